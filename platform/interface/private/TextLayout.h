// How a text view lays out a line of mixed scripts: the bidirectional algorithm (UAX #9, by
// FriBidi) puts the line's runs in visual order and each run is shaped in its own direction,
// while offsets, the caret and the selection stay logical (bytes of the UTF-8 text).
#pragma once

#include <utility>
#include <vector>

#include <Font.h>
#include <SupportDefs.h>

namespace kit::interface {

// The resolved levels of one paragraph (text without newlines). Its direction comes from its
// first strong character; a paragraph without one is left to right.
class BidiParagraph {
public:
    BidiParagraph(const char* text, int32 length);

    bool IsRightToLeft() const { return fRightToLeft; }

    struct Run {
        int32 start;   // bytes of the paragraph
        int32 end;
        bool rightToLeft;
    };
    // The runs of the line [start, end) of the paragraph, from left to right.
    std::vector<Run> LineRuns(int32 start, int32 end) const;

private:
    int32 CharIndex(int32 byteOffset) const;   // of the character starting there, or after it

    std::vector<int32> fCharStart;   // each character's first byte, then the paragraph's length
    std::vector<uint32> fTypes;      // FriBidi's bidi type of each character
    std::vector<int8> fLevels;       // its resolved embedding level
    bool fRightToLeft = false;
};

// A line of text in a font, its runs placed from the line's left end. Offsets are bytes of
// the whole text, from the line's start to its end.
class LineLayout {
public:
    // The line [start, end) of text, part of paragraph, which begins at paragraphStart.
    LineLayout(const BFont& font, const char* text, const BidiParagraph& paragraph,
        int32 paragraphStart, int32 start, int32 end);

    struct Run {
        int32 start;
        int32 end;
        bool rightToLeft;
        float left;    // from the line's left end
        float width;
    };
    const std::vector<Run>& Runs() const { return fRuns; }
    float Width() const { return fWidth; }
    bool IsRightToLeft() const { return fRightToLeft; }

    // Where the caret stands before the character at offset (after the last one at the end).
    float CaretX(int32 offset) const;
    // The character boundary nearest to x: past a character once x passes its middle, taken
    // in the direction of the run that holds it.
    int32 OffsetAt(float x) const;
    // Where the characters [from, to) show: a span (left, right end past the last pixel) for
    // each run they touch, left to right, with spans that meet joined.
    std::vector<std::pair<float, float>> Spans(int32 from, int32 to) const;

private:
    float Advance(const Run& run, int32 offset) const;   // of the run's characters before offset
    float EdgeX(const Run& run, int32 offset) const;     // where that boundary lies in the run

    BFont fFont;
    const char* fText;
    int32 fStart;
    int32 fEnd;
    bool fRightToLeft;
    std::vector<Run> fRuns;
    float fWidth = 0;
};

} // namespace kit::interface
