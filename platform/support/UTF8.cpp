// UTF-8 decoding and encoding after RFC 3629: only the shortest form of each scalar value
// is accepted, so overlong forms and surrogates never become code points.
#include "support/private/UTF8.h"

#include <string.h>

#include <UTF8.h>

namespace kit::utf8 {

namespace {

bool IsContinuation(uint8 byte)
{
    return (byte & 0xC0) == 0x80;
}

// The bounds the second byte must keep for a lead byte: the rest only need 0x80..0xBF.
// They rule out overlong forms (E0, F0), surrogates (ED) and values past U+10FFFF (F4).
void SecondByteRange(uint8 lead, uint8* low, uint8* high)
{
    *low = 0x80;
    *high = 0xBF;
    if (lead == 0xE0)
        *low = 0xA0;
    else if (lead == 0xED)
        *high = 0x9F;
    else if (lead == 0xF0)
        *low = 0x90;
    else if (lead == 0xF4)
        *high = 0x8F;
}

} // namespace

size_t Decode(const char* text, size_t length, uint32* codePoint)
{
    uint32 dummy;
    uint32& out = codePoint != nullptr ? *codePoint : dummy;
    if (length == 0) {
        out = kReplacement;
        return 0;
    }
    const uint8* s = reinterpret_cast<const uint8*>(text);
    const uint8 lead = s[0];
    if (lead < 0x80) {
        out = lead;
        return 1;
    }
    size_t extra;
    uint32 value;
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        value = lead & 0x07;
    } else {
        // A continuation byte, C0/C1 (always overlong) or F5..FF (past U+10FFFF).
        out = kReplacement;
        return 1;
    }
    uint8 low, high;
    SecondByteRange(lead, &low, &high);
    for (size_t i = 1; i <= extra; i++) {
        if (i >= length || !IsContinuation(s[i]) || (i == 1 && (s[i] < low || s[i] > high))) {
            out = kReplacement;
            return i;
        }
        value = (value << 6) | (s[i] & 0x3F);
    }
    out = value;
    return extra + 1;
}

size_t Encode(uint32 c, char out[kMaxBytes])
{
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        c = kReplacement;
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | (c >> 6));
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (c >> 12));
        out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (c >> 18));
    out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

void Append(std::string& out, uint32 codePoint)
{
    char bytes[kMaxBytes];
    out.append(bytes, Encode(codePoint, bytes));
}

size_t CountChars(const char* text, size_t length)
{
    size_t count = 0;
    for (size_t i = 0; i < length; i += Decode(text + i, length - i, nullptr))
        count++;
    return count;
}

size_t Next(const char* text, size_t length, size_t offset)
{
    if (offset >= length)
        return length;
    return offset + Decode(text + offset, length - offset, nullptr);
}

size_t Previous(const char* text, size_t offset)
{
    if (offset == 0)
        return 0;
    // Back over at most three continuation bytes to a lead byte, then check that the
    // character starting there really ends at offset; otherwise the last byte stands alone.
    size_t start = offset - 1;
    const uint8* s = reinterpret_cast<const uint8*>(text);
    while (start > 0 && offset - start < kMaxBytes && IsContinuation(s[start]))
        start--;
    if (start + Decode(text + start, offset - start, nullptr) == offset)
        return start;
    return offset - 1;
}

size_t CutLength(const char* text, size_t length, size_t maxBytes)
{
    if (length <= maxBytes)
        return length;
    size_t cut = 0;
    while (cut < maxBytes) {
        const size_t next = Next(text, length, cut);
        if (next > maxBytes)
            break;
        cut = next;
    }
    return cut;
}

std::string Cut(const std::string& text, size_t maxBytes)
{
    return text.substr(0, CutLength(text.data(), text.size(), maxBytes));
}

} // namespace kit::utf8

// The public face: the same rules, for the program.

size_t utf8_decode_char(const char* text, size_t length, uint32* codePoint)
{
    return kit::utf8::Decode(text, length, codePoint);
}

void utf8_append_char(std::string& text, uint32 codePoint)
{
    kit::utf8::Append(text, codePoint);
}

bool utf8_is_well_formed(const char* text, size_t length)
{
    // U+FFFD also stands for itself: only its own three bytes are well-formed.
    static const char kReplacementBytes[] = "\xEF\xBF\xBD";
    for (size_t at = 0; at < length;) {
        uint32 c;
        const size_t taken = kit::utf8::Decode(text + at, length - at, &c);
        if (c == kit::utf8::kReplacement && (taken != 3 || memcmp(text + at, kReplacementBytes, 3) != 0))
            return false;
        at += taken;
    }
    return true;
}
