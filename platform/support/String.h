// BString: an owned, growable UTF-8 text. Not thread-safe; copies are independent.
#pragma once

#include <string>

#include <SupportDefs.h>

class BString {
public:
    BString();
    // Not explicit, so a C string converts wherever a BString is expected; NULL makes an empty
    // string.
    BString(const char* text);
    // Copies up to maxLength bytes, ending earlier at a NUL; a length of zero or less makes an
    // empty string.
    BString(const char* text, int32 maxLength);
    BString(const BString& other);
    BString(BString&& other) noexcept;
    ~BString();

    // The pointer belongs to this object: don't free it, and fetch it again after any change to
    // the text.
    const char* String() const { return fText.c_str(); }
    // Bytes, without the terminator; CountChars gives characters.
    int32 Length() const { return static_cast<int32>(fText.size()); }
    int32 CountChars() const;
    bool IsEmpty() const { return fText.empty(); }

    BString& operator=(const BString& other);
    BString& operator=(BString&& other) noexcept;
    BString& operator=(const char* text);
    BString& operator=(char c);
    BString& SetTo(const char* text);
    BString& SetTo(const char* text, int32 maxLength);

    BString& operator+=(const BString& other);
    BString& operator+=(const char* text);
    BString& operator+=(char c);
    BString& Append(const char* text, int32 length);
    BString& Prepend(const char* text);
    BString& Truncate(int32 newLength);
    BString& Remove(int32 from, int32 length);
    // length bytes of text (NULs included) before byte position, which is clamped to the text.
    BString& Insert(const char* text, int32 length, int32 position);
    BString& ReplaceAll(const char* oldText, const char* newText);
    BString& ToLower();
    BString& ToUpper();

    // Appends numbers as text; a float gets two decimals ("48.00").
    BString& operator<<(const char* text);
    BString& operator<<(const BString& other);
    // Appends the character itself. An int8 or uint8 promotes to int instead and is appended as a
    // number.
    BString& operator<<(char c);
    BString& operator<<(int value);
    BString& operator<<(unsigned int value);
    // Both long and long long have overloads, so int64 finds an exact match whichever of them it
    // is.
    BString& operator<<(long value);
    BString& operator<<(unsigned long value);
    BString& operator<<(long long value);
    BString& operator<<(unsigned long long value);
    BString& operator<<(float value);
    BString& operator<<(double value);

    // Offsets are in bytes, in the argument and in the result. Compare the result with B_ERROR and
    // B_BAD_VALUE before using it as a position.
    int32 FindFirst(const char* text, int32 fromOffset = 0) const;
    int32 FindLast(const char* text) const;
    int32 FindFirst(char c, int32 fromOffset = 0) const;
    int32 FindLast(char c) const;
    BString& CopyInto(BString& into, int32 fromOffset, int32 length) const;
    int Compare(const char* text) const;
    int ICompare(const char* text) const;

    bool operator==(const BString& other) const { return fText == other.fText; }
    bool operator!=(const BString& other) const { return fText != other.fText; }
    // Orders by unsigned byte value, without regard to locale.
    bool operator<(const BString& other) const { return fText < other.fText; }
    bool operator==(const char* text) const;
    bool operator!=(const char* text) const { return !(*this == text); }

    // Does no range check: index must lie between 0 and Length(). ByteAt accepts any index.
    char operator[](int32 index) const { return fText[static_cast<size_t>(index)]; }
    // Gives NUL outside the text, which looks the same as a NUL stored inside it.
    char ByteAt(int32 index) const;

private:
    std::string fText;
};

BString operator+(const BString& left, const char* right);
BString operator+(const BString& left, const BString& right);
