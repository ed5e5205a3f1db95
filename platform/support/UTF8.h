// UTF-8 text as the whole kit reads it: one character at a time, a malformed sequence (a stray
// continuation byte, an overlong form, a surrogate, a value past U+10FFFF, a cut-off sequence)
// read as U+FFFD. Pure functions; any thread.
#pragma once

#include <stddef.h>

#include <string>

#include <SupportDefs.h>

#define B_UTF8_REPLACEMENT_CHARACTER 0xFFFD

// Decodes the character at the start of text, reading no more than length bytes, into
// *codePoint and returns how many bytes it took: 0 only when length is 0. A malformed sequence
// gives U+FFFD and takes its longest valid start, at least one byte, so reading always advances.
size_t utf8_decode_char(const char* text, size_t length, uint32* codePoint);

// Appends the encoding of codePoint to text; a surrogate or a value past U+10FFFF appends U+FFFD.
void utf8_append_char(std::string& text, uint32 codePoint);

// Whether the length bytes of text are UTF-8 throughout, with no malformed sequence.
bool utf8_is_well_formed(const char* text, size_t length);
