// FontFilter: which faces of a font list a filter leaves: every word typed found in the face's
// "family style" (case-insensitive, any order), a script the face covers, monospace only.
// What it matches by is read from the fonts once per list, so a keystroke touches no font.
#pragma once

#include <string>
#include <vector>

#include <Font.h>
#include <SupportDefs.h>

#include "FontCatalogue.h"

// The scripts the filter offers, in menu order; kAnyScript keeps every face.
enum filter_script {
    kAnyScript = 0,
    kLatinScript,
    kGreekScript,
    kCyrillicScript,
    kArabicScript,
    kHebrewScript,
    kDevanagariScript,
    kThaiScript,
    kHangulScript,
    kHanScript,
    kKanaScript,
    kSymbolsScript,
    kScriptCount
};

// The menu label of a script ("Any", "Latin" ...).
const char* filter_script_name(int32 script);
// The Unicode blocks that stand for a script: a face covering any of them has it.
unicode_block filter_script_blocks(int32 script);

struct FontFilterQuery {
    std::string text;               // as typed
    int32 script = kAnyScript;
    bool monospace_only = false;

    bool IsEmpty() const;           // leaves every face: no word, any script, any spacing
    bool operator==(const FontFilterQuery& other) const;
    bool operator!=(const FontFilterQuery& other) const { return !(*this == other); }
};

class FontFilter {
public:
    // One face as the filter sees it.
    struct Face {
        BFont* font;
        std::string folded_name;   // "family style", case-folded
        unicode_block blocks;
        bool fixed;
    };

    // Reads every font's names and traits (from the font list, no font file is opened).
    // The fonts stay their owner's; the filter only points at them.
    void Build(const FontList& list);
    // The same from faces already read (for tests and benchmarks).
    void Build(std::vector<Face> faces);

    // The faces the query leaves, in list order.
    void Apply(const FontFilterQuery& query, FontList* out) const;
    size_t CountFaces() const { return fFaces.size(); }

private:
    std::vector<Face> fFaces;
};
