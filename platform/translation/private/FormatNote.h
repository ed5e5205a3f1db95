// The description an add-on carries in its own file, read without loading it.
//
// An add-on may carry a section named GLYPHWISE_TRANSLATOR_FORMAT_SECTION (TranslatorAddOn.h)
// holding NUL-terminated text, one line per item. A full note gives the translator's name,
// version and info and its input and output format tables: the roster lists such an add-on
// from its note and loads it only when it is first used. A short note ("reads 'bits'",
// "writes image/png") only tells a roster looking for one format which add-ons to pass over.
// Reading a note costs a few hundred bytes of the file instead of mapping the add-on and the
// libraries it needs.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace kit::translation {

struct NoteFormat {
    uint32_t type = 0;
    uint32_t group = 0;
    float quality = 0;
    float capability = 0;
    std::string mime;
    std::string name;
};

struct FormatNote {
    std::vector<uint32_t> reads;        // input type codes, of either kind of note
    std::vector<std::string> writes;    // output MIME types, of either kind of note

    // The full note's description; complete is false for a short note.
    bool complete = false;
    std::string name;
    std::string info;
    int32_t version = 0;
    std::vector<NoteFormat> inputs;
    std::vector<NoteFormat> outputs;

    bool Reads(uint32_t type) const;
    bool Writes(const char* mimeType) const;
};

// False when the file is no ELF file of this machine's class, has no such section, or its text
// does not parse: the caller then learns the add-on's formats by loading it.
bool ReadFormatNote(const std::string& path, FormatNote* note);

// The text of a note; false on a line it does not understand, or a note that names no input
// or no output format.
bool ParseFormatNote(const char* text, size_t length, FormatNote* note);

} // namespace kit::translation
