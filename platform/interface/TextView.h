// BTextView: a multi-line text area. It shows text (wrapped at the text rectangle's width) in
// the view's font; an editable one takes typed text at its caret, with a selection made by the
// mouse or the shifted arrows, the clipboard, the primary selection and one step of undo.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <Font.h>
#include <String.h>
#include <View.h>

class BClipboard;

namespace kit::app {
class PendingClipboardFetch;
}

class BTextView : public BView {
public:
    // textRect is in the view's coordinates; its width is where lines wrap.
    BTextView(BRect frame, const char* name, BRect textRect, uint32 resizingMode, uint32 flags);
    ~BTextView() override;

    void SetText(const char* text);   // copied; the caret goes to the end; forgets the undo
    const char* Text() const;
    int32 TextLength() const;
    void SetTextRect(BRect textRect);
    BRect TextRect() const;
    void SetWordWrap(bool wrap);      // without wrapping the text scrolls sideways to the caret
    bool DoesWordWrap() const;
    void MakeEditable(bool editable);
    bool IsEditable() const;
    void MakeSelectable(bool selectable);
    bool IsSelectable() const;

    // Offsets are bytes of the UTF-8 text, kept on character boundaries.
    void Insert(const char* text);                  // at the selection's start; the caret moves past it
    void Delete();                                  // the selection
    void Select(int32 start, int32 end);            // the range; the caret goes to end
    void SelectAll();
    void GetSelection(int32* start, int32* end) const;

    // The user's editing commands; a null clipboard means be_clipboard. Undo takes back the
    // last edit; a second Undo puts it back. Paste from a clipboard shared with other programs
    // does not wait for them: the window goes on drawing and taking input, and the text lands
    // at the selection of that moment once it has come. Escape gives it up, and so does the
    // clipboard's own deadline; another paste while one is under way is ignored.
    virtual void Cut(BClipboard* clipboard);
    virtual void Copy(BClipboard* clipboard);
    virtual void Paste(BClipboard* clipboard);
    virtual void Undo(BClipboard* clipboard);
    bool CanUndo() const;
    bool IsPasting() const;   // a paste is waiting for another program's text

    // The most bytes the user's typing and pasting may make the text (SetText is not held to
    // it); what does not fit is refused with a beep. Unlimited by default.
    void SetMaxBytes(int32 max);
    int32 MaxBytes() const;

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
    void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
    void MouseUp(BPoint where) override;
    void MakeFocus(bool focus = true) override;
    void AttachedToWindow() override;
    // B_CUT, B_COPY, B_PASTE, B_SELECT_ALL and B_UNDO, as the window's shortcuts send them.
    void MessageReceived(BMessage* message) override;

protected:
    // Every change the user makes to the text goes through these two, so a subclass can watch
    // or filter it; SetText does not.
    virtual void InsertText(const char* text, int32 length, int32 offset);
    virtual void DeleteText(int32 fromOffset, int32 toOffset);
    // A paste under way has ended: its text landed (or never came), or the user gave it up.
    virtual void PasteEnded(bool givenUp);

private:
    struct Line {
        int32 offset;
        int32 length;
    };
    enum class EditKind { NoEdit, Typing, Erasing, Other };
    struct Snapshot {
        std::string text;
        int32 anchor;
        int32 caret;
    };

    void Wrap(std::vector<Line>* lines) const;
    static void WrapParagraph(const char* text, int32 length, float width, const BFont& font,
        int32 base, std::vector<Line>* lines);
    int32 LineOfOffset(const std::vector<Line>& lines, int32 offset) const;
    float LineX(const Line& line, int32 offset) const;   // unscrolled, from the text rect's left
    BPoint CaretPoint() const;                      // where the caret meets the baseline
    void CaretChanged();                            // scroll to it, redraw, tell the input method
    void ScrollToCaret();
    int32 OffsetAtPoint(BPoint where) const;
    int32 Boundary(int32 offset) const;             // offset clamped, stepped back onto a character
    void SetSelection(int32 anchor, int32 caret);
    void MoveCaret(int32 offset, bool extend);
    void WordAround(int32 offset, int32* start, int32* end) const;
    void LineAround(int32 offset, int32* start, int32* end) const;

    // The user's edits: [from, to) becomes text, remembered for Undo.
    void Replace(int32 from, int32 to, const std::string& text, EditKind kind);
    void ReplaceAll(const Snapshot& state);
    void ClaimPrimary();                            // the user's selection becomes PRIMARY
    void PastePrimary(int32 offset);
    static std::string ClipboardText(BClipboard* clipboard);
    // Pasting: asks for a shared clipboard's text without waiting (false when the clipboard
    // answers at once instead), takes the answer, or gives it up.
    bool PasteLater(const char* clipboard);
    void PasteArrived(BMessage* message);
    void PasteText(const std::string& text, bool cut);
    void CancelPaste();
    int32 Room(int32 from, int32 to) const;         // bytes that fit in place of [from, to)

    BString fText;
    BRect fTextRect;
    bool fWrap;
    bool fEditable;
    bool fSelectable;
    int32 fAnchor = 0;   // the fixed end of the selection
    int32 fCaret = 0;    // the end that moves, where the caret shows
    float fScrollX = 0;  // how far the text is scrolled to the left, when it does not wrap

    // Mouse tracking from a press to its release.
    bool fTracking = false;
    int32 fTrackClicks = 0;
    int32 fTrackStart = 0;   // the word (or line) first clicked
    int32 fTrackEnd = 0;

    int32 fMaxBytes;
    std::shared_ptr<kit::app::PendingClipboardFetch> fPendingPaste;
    uint64 fPasteSerial = 0;     // tells the answer of the paste under way from earlier ones

    // One step of undo: the state before the last edit; consecutive typing is one edit.
    bool fHasUndo = false;
    Snapshot fUndo;
    EditKind fLastEdit = EditKind::NoEdit;
    int32 fLastEditCaret = -1;
};
