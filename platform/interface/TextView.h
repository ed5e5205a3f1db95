// BTextView: a multi-line text area. It shows text (wrapped at the text rectangle's width) in
// the view's font; an editable one takes typed text at its caret (no selection yet).
#pragma once

#include <vector>

#include <Font.h>
#include <String.h>
#include <View.h>

class BTextView : public BView {
public:
    // textRect is in the view's coordinates; its width is where lines wrap.
    BTextView(BRect frame, const char* name, BRect textRect, uint32 resizingMode, uint32 flags);
    ~BTextView() override;

    void SetText(const char* text);   // copied
    const char* Text() const;
    int32 TextLength() const;
    void SetTextRect(BRect textRect);
    BRect TextRect() const;
    void SetWordWrap(bool wrap);
    bool DoesWordWrap() const;
    void MakeEditable(bool editable);
    bool IsEditable() const;
    void MakeSelectable(bool selectable);
    bool IsSelectable() const;

    // Editing at the caret; offsets are bytes of the UTF-8 text, kept on character boundaries.
    void Insert(const char* text);                  // at the caret, which moves past it
    void Select(int32 start, int32 end);            // places the caret at end (no range yet)
    void GetSelection(int32* start, int32* end) const;

    // Layout in the current font: lines after wrapping, their height, and all lines' height.
    int32 CountLines() const;
    int32 OffsetAt(int32 line) const;   // where a line starts; TextLength() past the last
    float LineHeight() const;
    float TextHeight() const;
    float LongestLineWidth() const;   // widest line before wrapping

    // BView hooks
    void Draw(BRect updateRect) override;
    void FrameResized(float width, float height) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void MouseDown(BPoint where) override;
    void MakeFocus(bool focus = true) override;
    void AttachedToWindow() override;

private:
    struct Line {
        int32 offset;
        int32 length;
    };
    void Wrap(std::vector<Line>* lines) const;
    static void WrapParagraph(const char* text, int32 length, float width, const BFont& font,
        int32 base, std::vector<Line>* lines);
    int32 LineOfOffset(const std::vector<Line>& lines, int32 offset) const;
    BPoint CaretPoint() const;                      // where the caret meets the baseline
    void CaretChanged();                            // redraw and tell the input method
    int32 OffsetAtPoint(BPoint where) const;

    BString fText;
    BRect fTextRect;
    bool fWrap;
    bool fEditable;
    bool fSelectable;
    int32 fCaret = 0;
};
