// UTF-8 text, one way for the whole kit: decoding with replacement of malformed sequences,
// encoding, counting and stepping over characters, cutting at a character boundary.
// Pure functions; any thread.
#pragma once

#include <stddef.h>

#include <string>

#include <SupportDefs.h>

namespace kit::utf8 {

constexpr uint32 kReplacement = 0xFFFD;
constexpr size_t kMaxBytes = 4;

// Decodes the character at text[0], reading no more than length bytes, and returns how many
// bytes it took (0 only when length is 0). A malformed sequence (a stray continuation byte,
// an overlong form, a surrogate, a value past U+10FFFF, a truncated sequence) decodes as
// U+FFFD and takes its longest valid prefix, at least one byte, so decoding always advances.
size_t Decode(const char* text, size_t length, uint32* codePoint);

// Appends the encoding of codePoint; surrogates and values past U+10FFFF append U+FFFD.
void Append(std::string& out, uint32 codePoint);
// Writes the encoding into out (room for kMaxBytes) and returns its length.
size_t Encode(uint32 codePoint, char out[kMaxBytes]);

// The number of characters, counting each malformed sequence as one.
size_t CountChars(const char* text, size_t length);

// The offset of the next character after offset, never past length.
size_t Next(const char* text, size_t length, size_t offset);
// The offset of the character before offset, 0 at the start.
size_t Previous(const char* text, size_t offset);

// The largest prefix of at most maxBytes bytes that does not split a character.
size_t CutLength(const char* text, size_t length, size_t maxBytes);
std::string Cut(const std::string& text, size_t maxBytes);

} // namespace kit::utf8
