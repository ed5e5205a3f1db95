// Names folded, compared and ranked: for the list's type-ahead, the filter and the command
// line's font lookup.
#include "FontNames.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>

#include <Font.h>
#include <UTF8.h>

namespace {

// A typed name longer than any family cannot be one; its head is enough to rank by, and keeps
// the distance's cost bounded whatever was typed.
const size_t kComparedLength = 2 * B_FONT_FAMILY_LENGTH;

struct Ranked {
    bool holds;
    size_t distance;
    size_t order;
    bool operator<(const Ranked& other) const
    {
        if (holds != other.holds)
            return holds;
        if (distance != other.distance)
            return distance < other.distance;
        return order < other.order;
    }
};

// The C library's Unicode case tables, without touching the program's own locale.
locale_t unicode_ctype()
{
    static locale_t locale = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
        return l != locale_t(nullptr) ? l : newlocale(LC_CTYPE_MASK, "en_US.UTF-8", locale_t(nullptr));
    }();
    return locale;
}

uint32 fold_code_point(uint32 c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
    locale_t locale = unicode_ctype();
    if (locale == locale_t(nullptr))
        return c;
    return uint32(towlower_l(wint_t(c), locale));
}

} // namespace

std::string fold_case_utf8(const std::string& text)
{
    std::string folded;
    folded.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        uint32 c;
        at += utf8_decode_char(text.data() + at, text.size() - at, &c);
        utf8_append_char(folded, fold_code_point(c));
    }
    return folded;
}

std::string family_key(const std::string& name)
{
    std::string key = fold_case_utf8(name);
    key.erase(std::remove(key.begin(), key.end(), ' '), key.end());
    return key;
}

std::string style_key(const std::string& name)
{
    return fold_case_utf8(name);
}

size_t edit_distance(const std::string& a, const std::string& b)
{
    // One row of the table at a time: row[j] is the distance of a's prefix to b's first j bytes.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); j++)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); i++) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); j++) {
            const size_t above = row[j];
            const size_t substitution = diagonal + (a[i - 1] == b[j - 1] ? 0 : 1);
            row[j] = std::min({above + 1, row[j - 1] + 1, substitution});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::vector<std::string> nearest_families(const std::string& requested,
    const std::vector<std::string>& candidates, size_t count)
{
    const std::string wanted = family_key(requested.substr(0, kComparedLength));
    std::vector<Ranked> ranked;
    for (size_t i = 0; i < candidates.size(); i++) {
        const std::string key = family_key(candidates[i]);
        const bool holds = !wanted.empty() && key.find(wanted) != std::string::npos;
        const size_t distance = edit_distance(wanted, key);
        const size_t tolerated = std::max<size_t>(2, std::max(wanted.size(), key.size()) / 2);
        if (holds || distance <= tolerated)
            ranked.push_back({holds, distance, i});
    }
    std::sort(ranked.begin(), ranked.end());
    std::vector<std::string> nearest;
    for (const Ranked& entry : ranked) {
        const std::string& name = candidates[entry.order];
        if (nearest.size() == count)
            break;
        if (std::find(nearest.begin(), nearest.end(), name) == nearest.end())
            nearest.push_back(name);
    }
    return nearest;
}
