// The formats an add-on declares in its own file, read without loading it.
//
// An add-on may carry a section named GLYPHWISE_TRANSLATOR_FORMAT_SECTION (TranslatorAddOn.h)
// holding NUL-terminated text, one line per format: "reads 'bits'" names an input type code,
// "writes image/png" an output MIME type. A roster looking for one format reads only the
// section of each add-on, a few hundred bytes, instead of mapping the add-on and the libraries
// it needs. The note comes from the same literals as the format tables, so it cannot drift from
// them; an add-on without one is simply loaded.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace kit::translation {

struct FormatNote {
    std::vector<uint32_t> reads;        // input type codes
    std::vector<std::string> writes;    // output MIME types

    bool Reads(uint32_t type) const;
    bool Writes(const char* mimeType) const;
};

// False when the file is no ELF file of this machine's class, has no such section, or its text
// does not parse: the caller then learns the add-on's formats by loading it.
bool ReadFormatNote(const std::string& path, FormatNote* note);

// The text of a note; false on a line it does not understand.
bool ParseFormatNote(const char* text, size_t length, FormatNote* note);

} // namespace kit::translation
