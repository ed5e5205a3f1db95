// BTextView: a multi-line text area. This one shows text (wrapped at the text rectangle's
// width) in the view's font; it does not edit yet.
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

    // Layout in the current font: lines after wrapping, their height, and all lines' height.
    int32 CountLines() const;
    int32 OffsetAt(int32 line) const;   // where a line starts; TextLength() past the last
    float LineHeight() const;
    float TextHeight() const;
    float LongestLineWidth() const;   // widest line before wrapping

    // BView hooks
    void Draw(BRect updateRect) override;
    void FrameResized(float width, float height) override;

private:
    struct Line {
        int32 offset;
        int32 length;
    };
    void Wrap(std::vector<Line>* lines) const;
    static void WrapParagraph(const char* text, int32 length, float width, const BFont& font,
        int32 base, std::vector<Line>* lines);

    BString fText;
    BRect fTextRect;
    bool fWrap;
    bool fEditable;
    bool fSelectable;
};
