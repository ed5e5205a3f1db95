// The font catalogue: the installed fonts as the program lists them (all of them, and those that
// cover the hiragana block), the faces of files opened without installing first, and the text
// of the font report.
#pragma once

#include <string>
#include <vector>

#include <Font.h>
#include <SupportDefs.h>

// A font list: font handles in enumeration order. Whoever fills it owns the fonts in it.
typedef std::vector<BFont*> FontList;

// Appends one new font per installed family/style pair, family by family in the font list's
// order. Returns the number of families the platform reported.
int32 count_fonts2(FontList& list);
// The same walk, keeping only the fonts that cover the hiragana block; prints one verdict
// per style, with no line breaks. The fonts are new objects, never shared with another list.
int32 count_fonts_only_japanese(FontList& list);

// Whether the font covers the Japanese hiragana block: the test of the hiragana list.
bool covers_hiragana(const BFont* font);

// The text of the font information report for one font and the current sample text; empty for
// no font.
std::string build_font_info_report(const BFont* font, const char* sampleText);

// Both lists and every font in them, which it owns. Application thread; the window thread reads
// the fonts the view shows, so the lists change only while the view shows none of the old ones'
// storage (the view keeps its own copy of a list).
class FontCatalogue {
public:
    FontCatalogue() = default;
    ~FontCatalogue();   // frees every font, those dropped by Refresh too
    FontCatalogue(const FontCatalogue&) = delete;
    FontCatalogue& operator=(const FontCatalogue&) = delete;

    // Opens the font files (absolute paths) for this run without installing them, then lists
    // every installed face, the files' faces first in the order given.
    void Fill(const std::vector<std::string>& fontFiles);
    // Reads both lists again after fonts were installed. Faces listed before keep their font
    // objects (the views and windows that show one go on with it); faces gone are kept aside
    // until the end. New fonts get antialiasing off when antialiasingOff.
    void Refresh(bool antialiasingOff);
    // A file opened at start-up was installed as installedCopy: its faces keep their place first.
    void ReplaceFrontFile(const std::string& file, const std::string& installedCopy);

    FontList& All() { return fAll; }
    FontList& Hiragana() { return fHiragana; }

private:
    void PutFrontFilesFirst(FontList& list) const;

    FontList fAll;
    FontList fHiragana;
    FontList fRetired;
    // Files whose faces come first in the lists: those opened at start-up (their installed
    // copies once installed).
    std::vector<std::string> fFrontFiles;
};

// The file the font comes from; empty when the platform cannot say.
std::string font_file_of(const BFont* font);
