// Installing font files for the user: a copy in the user's fonts folder (find_directory's
// B_USER_FONTS_DIRECTORY), which fontconfig lists. The files come from other programs (a drop)
// or the command line, so their names are outside input: only a plain name of a font file is
// taken, and only ever into that folder.
#pragma once

#include <string>

#include <String.h>
#include <SupportDefs.h>

// A name another program gave that may name a file in the fonts folder: not empty, not "." or
// "..", no "/" and no control characters, valid UTF-8.
bool is_acceptable_font_name(const std::string& name);
// The extensions of the files the program installs: .ttf, .otf, .ttc and .otc, in any case.
bool has_font_file_extension(const std::string& name);

// A translated sentence with a name from outside put in place of its "%s" (the name is never read
// as a pattern itself).
BString with_name(const char* sentence, const BString& name);

// Why a file cannot be installed, in words for an alert (the file's name comes first: "x.txt
// is not a font file."); empty when it can be: a regular file with an acceptable font name and
// an extension above that FreeType reads as a font.
BString font_file_problem(const char* path);

// Copies the font file at source into folder under its own name or, when that is taken, the
// first free "name 1.ttf", "name 2.ttf" ... The copy is written under a hidden temporary name,
// checked to read as a font and only then renamed (never over an existing file), so the folder
// never holds part of a font, even after a crash. *installed is the copy's path. B_OK;
// B_BAD_VALUE when source or its copy is not a font file; otherwise the failing call's status.
status_t install_font_file(const char* source, const char* folder, BString* installed);
