// The Glyphwise unit: program entry, the application object, and the font catalogue helpers.
#pragma once

#include <vector>

#include <Font.h>

// A font list: font handles in enumeration order. Whoever fills it owns the fonts in it.
typedef std::vector<BFont*> FontList;

// Appends one new font per installed family/style pair, family by family in the font list's
// order. Returns the number of families the platform reported.
int32 count_fonts2(FontList& list);
// The same walk, keeping only the fonts that cover the hiragana block; prints one verdict
// per style, with no line breaks. The fonts are new objects, never shared with another list.
int32 count_fonts_only_japanese(FontList& list);

// The text of the font information report for one font and the current sample text.
// Returns a static buffer that the next call overwrites; application thread only.
const char* build_font_info_report(const BFont* font, const char* sampleText);
