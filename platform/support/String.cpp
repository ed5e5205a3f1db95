/*
 * Keeps the text in one std::string and measures offsets and lengths in bytes; only CountChars
 * looks at UTF-8 character boundaries. Editing calls change that string in place and return the
 * object, so they can be chained. Length-limited copies go through ClippedCopy, and numbers pass
 * through Format before they are appended. Null text counts as empty or is ignored when editing
 * and comparing, while the searches answer it with B_BAD_VALUE.
 */
#include <String.h>

#include <algorithm>

#include <ctype.h>
#include <stdio.h>
#include <string.h>

namespace {

// strnlen looks at no more than maxLength bytes, so text needs no terminator within them: "hello"
// with 3 gives "hel", with 10 the whole "hello".
std::string ClippedCopy(const char* text, int32 maxLength)
{
    if (text == nullptr || maxLength <= 0)
        return std::string();
    size_t length = strnlen(text, static_cast<size_t>(maxLength));
    return std::string(text, length);
}

template <typename... Args>
std::string Format(const char* format, Args... args)
{
    char buffer[64];
    int length = snprintf(buffer, sizeof(buffer), format, args...);
    return std::string(buffer, length > 0 ? static_cast<size_t>(length) : 0);
}

} // namespace

BString::BString() = default;
BString::BString(const char* text) : fText(text != nullptr ? text : "") {}
BString::BString(const char* text, int32 maxLength) : fText(ClippedCopy(text, maxLength)) {}
BString::BString(const BString& other) = default;
BString::BString(BString&& other) noexcept = default;
BString::~BString() = default;

int32 BString::CountChars() const
{
    int32 count = 0;
    for (unsigned char c : fText) {
        // Continuation bytes have the form 10xxxxxx and are skipped, so a character counts once,
        // at its lead byte: C3 A9 counts C3, skips A9 and gives 1.
        if ((c & 0xC0) != 0x80)
            count++;
    }
    return count;
}

BString& BString::operator=(const BString& other) = default;
BString& BString::operator=(BString&& other) noexcept = default;

BString& BString::operator=(const char* text)
{
    return SetTo(text);
}

BString& BString::operator=(char c)
{
    fText.assign(1, c);
    return *this;
}

BString& BString::SetTo(const char* text)
{
    // NULL empties the string; being handed its own buffer leaves it as it is.
    if (text == nullptr)
        fText.clear();
    else if (text != fText.c_str())
        fText.assign(text);
    return *this;
}

BString& BString::SetTo(const char* text, int32 maxLength)
{
    // The clipped copy is complete before fText changes, so text may point into this string's own
    // buffer.
    fText = ClippedCopy(text, maxLength);
    return *this;
}

BString& BString::operator+=(const BString& other)
{
    fText += other.fText;
    return *this;
}

BString& BString::operator+=(const char* text)
{
    if (text != nullptr)
        fText += text;
    return *this;
}

BString& BString::operator+=(char c)
{
    fText += c;
    return *this;
}

// Stops at the first NUL even when length is larger, unlike Insert, which takes exactly length
// bytes.
BString& BString::Append(const char* text, int32 length)
{
    fText += ClippedCopy(text, length);
    return *this;
}

BString& BString::Prepend(const char* text)
{
    if (text != nullptr)
        fText.insert(0, text);
    return *this;
}

BString& BString::Truncate(int32 newLength)
{
    // Negative lengths empty the string; a length at or past the end changes nothing, so this
    // never pads.
    if (newLength < 0)
        newLength = 0;
    if (static_cast<size_t>(newLength) < fText.size())
        fText.resize(static_cast<size_t>(newLength));
    return *this;
}

BString& BString::Remove(int32 from, int32 length)
{
    // erase stops at the end of the text: Remove(3, 10) on "hello" leaves "hel". A start outside
    // the text removes nothing.
    if (from >= 0 && length > 0 && static_cast<size_t>(from) < fText.size())
        fText.erase(static_cast<size_t>(from), static_cast<size_t>(length));
    return *this;
}

BString& BString::Insert(const char* text, int32 length, int32 position)
{
    if (text == nullptr || length <= 0)
        return *this;
    // The negative position is raised to 0 before the cast; cast first, -1 would become a huge
    // offset and land at the end instead of the start.
    const size_t at = std::min(static_cast<size_t>(std::max<int32>(position, 0)), fText.size());
    fText.insert(at, text, static_cast<size_t>(length));
    return *this;
}

BString& BString::ReplaceAll(const char* oldText, const char* newText)
{
    // An empty pattern would match at every offset, so it is refused.
    if (oldText == nullptr || *oldText == '\0')
        return *this;
    std::string replacement = newText != nullptr ? newText : "";
    size_t oldLength = strlen(oldText);
    // The search resumes after the inserted text, so a replacement that contains oldText is not
    // replaced again: "a" to "aa" turns "aba" into "aabaa" and ends.
    for (size_t at = fText.find(oldText); at != std::string::npos;
         at = fText.find(oldText, at + replacement.size()))
        fText.replace(at, oldLength, replacement);
    return *this;
}

BString& BString::ToLower()
{
    // Works byte by byte under the C locale. The unsigned cast matters because tolower is
    // undefined for negative values other than EOF.
    for (char& c : fText)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return *this;
}

BString& BString::ToUpper()
{
    for (char& c : fText)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return *this;
}

BString& BString::operator<<(const char* text) { return *this += text; }
BString& BString::operator<<(const BString& other) { return *this += other; }
BString& BString::operator<<(char c) { return *this += c; }
BString& BString::operator<<(int value) { fText += Format("%d", value); return *this; }
BString& BString::operator<<(unsigned int value) { fText += Format("%u", value); return *this; }
BString& BString::operator<<(long value) { fText += Format("%ld", value); return *this; }
BString& BString::operator<<(unsigned long value) { fText += Format("%lu", value); return *this; }
BString& BString::operator<<(long long value) { fText += Format("%lld", value); return *this; }
BString& BString::operator<<(unsigned long long value)
{
    fText += Format("%llu", value);
    return *this;
}
BString& BString::operator<<(float value) { fText += Format("%.2f", static_cast<double>(value)); return *this; }
BString& BString::operator<<(double value) { fText += Format("%.2f", value); return *this; }

int32 BString::FindFirst(const char* text, int32 fromOffset) const
{
    // Two distinct failures: B_BAD_VALUE for unusable arguments, B_ERROR for no match.
    if (text == nullptr || fromOffset < 0)
        return B_BAD_VALUE;
    size_t at = fText.find(text, static_cast<size_t>(fromOffset));
    return at == std::string::npos ? B_ERROR : static_cast<int32>(at);
}

int32 BString::FindLast(const char* text) const
{
    if (text == nullptr)
        return B_BAD_VALUE;
    size_t at = fText.rfind(text);
    return at == std::string::npos ? B_ERROR : static_cast<int32>(at);
}

int32 BString::FindFirst(char c, int32 fromOffset) const
{
    if (fromOffset < 0)
        return B_BAD_VALUE;
    size_t at = fText.find(c, static_cast<size_t>(fromOffset));
    return at == std::string::npos ? B_ERROR : static_cast<int32>(at);
}

int32 BString::FindLast(char c) const
{
    size_t at = fText.rfind(c);
    return at == std::string::npos ? B_ERROR : static_cast<int32>(at);
}

BString& BString::CopyInto(BString& into, int32 fromOffset, int32 length) const
{
    // An offset equal to the size is allowed and gives an empty result; substr shortens a length
    // that runs past the end.
    if (fromOffset < 0 || length < 0 || static_cast<size_t>(fromOffset) > fText.size())
        into.fText.clear();
    else
        into.fText = fText.substr(static_cast<size_t>(fromOffset), static_cast<size_t>(length));
    return into;
}

int BString::Compare(const char* text) const
{
    // strcmp stops at the first NUL, whereas operator== compares the full stored length, so the
    // two can disagree on text with embedded NULs.
    return strcmp(String(), text != nullptr ? text : "");
}

int BString::ICompare(const char* text) const
{
    return strcasecmp(String(), text != nullptr ? text : "");
}

bool BString::operator==(const char* text) const
{
    return fText == (text != nullptr ? text : "");
}

char BString::ByteAt(int32 index) const
{
    if (index < 0 || static_cast<size_t>(index) >= fText.size())
        return '\0';
    return fText[static_cast<size_t>(index)];
}

BString operator+(const BString& left, const char* right)
{
    BString result(left);
    result += right;
    return result;
}

BString operator+(const BString& left, const BString& right)
{
    BString result(left);
    result += right;
    return result;
}
