// Lines in visual order: FriBidi resolves the levels of each paragraph and orders each line;
// the font engine shapes and measures each run in its own direction.

#include "interface/private/TextLayout.h"

#include <fribidi.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <type_traits>

#include "interface/private/FontBridge.h"
#include "support/private/UTF8.h"

namespace kit::interface {

static_assert(std::is_same_v<FriBidiCharType, uint32> && std::is_same_v<FriBidiLevel, int8>
    && std::is_same_v<FriBidiChar, uint32>);

BidiParagraph::BidiParagraph(const char* text, int32 length)
{
    // Decoded with the kit's UTF-8 rules, so damaged text orders like the text it draws as.
    std::vector<FriBidiChar> chars;
    for (int32 i = 0; i < length;) {
        uint32 c;
        fCharStart.push_back(i);
        i += int32(kit::utf8::Decode(text + i, size_t(length - i), &c));
        chars.push_back(c);
    }
    fCharStart.push_back(length);
    const auto count = FriBidiStrIndex(chars.size());
    fTypes.resize(chars.size());
    fLevels.assign(chars.size(), 0);
    if (count == 0)
        return;
    fribidi_get_bidi_types(chars.data(), count, fTypes.data());
    std::vector<FriBidiBracketType> brackets(chars.size());
    fribidi_get_bracket_types(chars.data(), count, fTypes.data(), brackets.data());
    FriBidiParType direction = FRIBIDI_PAR_ON;   // from the first strong character
    if (fribidi_get_par_embedding_levels_ex(fTypes.data(), brackets.data(), count, &direction,
            fLevels.data()) == 0) {
        std::fill(fLevels.begin(), fLevels.end(), 0);   // out of memory: as plain text
        direction = FRIBIDI_PAR_LTR;
    }
    fRightToLeft = FRIBIDI_IS_RTL(direction);
}

int32 BidiParagraph::CharIndex(int32 byteOffset) const
{
    return int32(std::lower_bound(fCharStart.begin(), fCharStart.end() - 1, byteOffset) - fCharStart.begin());
}

std::vector<BidiParagraph::Run> BidiParagraph::LineRuns(int32 start, int32 end) const
{
    std::vector<Run> runs;
    const int32 first = CharIndex(start), last = CharIndex(end);
    const FriBidiStrIndex count = last - first;
    if (count <= 0)
        return runs;
    // The line on its own: reordering resets its trailing blanks to the paragraph's level.
    std::vector<FriBidiLevel> levels(fLevels.begin() + first, fLevels.begin() + last);
    std::vector<FriBidiStrIndex> visual(static_cast<size_t>(count));   // visual position -> character
    std::iota(visual.begin(), visual.end(), 0);
    const FriBidiParType base = fRightToLeft ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_LTR;
    if (fribidi_reorder_line(0, fTypes.data() + first, count, 0, base, levels.data(), nullptr,
            visual.data()) == 0) {
        runs.push_back({start, end, false});
        return runs;
    }
    // Neighbours on screen in one direction that are neighbours in the text that way too
    // make one run.
    struct Span {
        int32 low, high;   // characters of the line, inclusive
        bool rtl;
    };
    std::vector<Span> spans;
    for (FriBidiStrIndex v = 0; v < count; v++) {
        const int32 c = visual[size_t(v)];
        const bool rtl = FRIBIDI_LEVEL_IS_RTL(levels[size_t(c)]);
        if (!spans.empty() && spans.back().rtl == rtl) {
            Span& span = spans.back();
            if (!rtl && c == span.high + 1) {
                span.high = c;
                continue;
            }
            if (rtl && c == span.low - 1) {
                span.low = c;
                continue;
            }
        }
        spans.push_back({c, c, rtl});
    }
    for (const Span& span : spans)
        runs.push_back({fCharStart[size_t(first + span.low)], fCharStart[size_t(first + span.high + 1)], span.rtl});
    return runs;
}

namespace {

kit::render::TextDirection DirectionOf(bool rightToLeft)
{
    return rightToLeft ? kit::render::TextDirection::RightToLeft : kit::render::TextDirection::LeftToRight;
}

} // namespace

LineLayout::LineLayout(const BFont& font, const char* text, const BidiParagraph& paragraph,
    int32 paragraphStart, int32 start, int32 end)
    : fFont(font), fText(text), fStart(start), fEnd(end), fRightToLeft(paragraph.IsRightToLeft())
{
    for (const BidiParagraph::Run& r : paragraph.LineRuns(start - paragraphStart, end - paragraphStart)) {
        Run run{paragraphStart + r.start, paragraphStart + r.end, r.rightToLeft, fWidth, 0};
        run.width = UITextWidth(fFont, fText + run.start, run.end - run.start, DirectionOf(run.rightToLeft));
        fWidth += run.width;
        fRuns.push_back(run);
    }
}

float LineLayout::Advance(const Run& run, int32 offset) const
{
    if (offset <= run.start)
        return 0;
    if (offset >= run.end)
        return run.width;
    return UITextWidth(fFont, fText + run.start, offset - run.start, DirectionOf(run.rightToLeft));
}

float LineLayout::EdgeX(const Run& run, int32 offset) const
{
    const float advance = Advance(run, offset);
    return run.rightToLeft ? run.left + run.width - advance : run.left + advance;
}

float LineLayout::CaretX(int32 offset) const
{
    offset = std::clamp(offset, fStart, fEnd);
    for (const Run& run : fRuns) {
        if (run.start <= offset && offset < run.end)
            return EdgeX(run, offset);
    }
    // The line's end: after its last character, on that character's side.
    for (const Run& run : fRuns) {
        if (run.end == offset)
            return EdgeX(run, offset);
    }
    return 0;   // an empty line
}

int32 LineLayout::OffsetAt(float x) const
{
    if (fRuns.empty())
        return fStart;
    const Run* run = &fRuns.back();
    for (const Run& r : fRuns) {
        if (x < r.left + r.width) {
            run = &r;
            break;
        }
    }
    // How far x lies from the run's first character, in the run's direction.
    const float along = run->rightToLeft ? run->left + run->width - x : x - run->left;
    std::vector<int32> bounds;   // the run's character boundaries, in text order
    for (int32 i = run->start; i < run->end;
         i = int32(kit::utf8::Next(fText, size_t(run->end), size_t(i))))
        bounds.push_back(i);
    bounds.push_back(run->end);
    // The last boundary whose advance is within reach: advances grow along the run, so a
    // binary search shapes only a few of its prefixes.
    size_t low = 0, high = bounds.size() - 1;
    while (low < high) {
        const size_t middle = (low + high + 1) / 2;
        if (Advance(*run, bounds[middle]) <= along)
            low = middle;
        else
            high = middle - 1;
    }
    if (low + 1 >= bounds.size())
        return bounds.back();
    const float before = Advance(*run, bounds[low]), after = Advance(*run, bounds[low + 1]);
    return along < (before + after) / 2 ? bounds[low] : bounds[low + 1];
}

std::vector<std::pair<float, float>> LineLayout::Spans(int32 from, int32 to) const
{
    std::vector<std::pair<float, float>> spans;
    for (const Run& run : fRuns) {
        const int32 a = std::max(from, run.start), b = std::min(to, run.end);
        if (a >= b)
            continue;
        float left = EdgeX(run, a), right = EdgeX(run, b);
        if (left > right)
            std::swap(left, right);
        if (!spans.empty() && std::abs(spans.back().second - left) < 0.5f)
            spans.back().second = right;
        else
            spans.emplace_back(left, right);
    }
    return spans;
}

} // namespace kit::interface
