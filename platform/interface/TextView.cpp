// BTextView: wrapping, drawing and editing of text: the selection, the clipboard, the primary
// selection and undo.

#include <TextView.h>

#include <cmath>
#include <cstring>

#include <linebreak.h>

#include <algorithm>
#include <climits>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include <AppDefs.h>
#include <Clipboard.h>
#include <Font.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <Messenger.h>
#include <Window.h>

#include "app/private/ClipboardProvider.h"
#include "interface/private/Accessibility.h"
#include "interface/private/FontBridge.h"
#include "interface/private/InputOwner.h"
#include "interface/private/RepeatTimer.h"
#include "interface/private/TextLayout.h"
#include "interface/private/ViewPrivate.h"
#include "interface/private/WindowPrivate.h"
#include "support/private/UTF8.h"

namespace {

// The answer to a paste of another program's text, to the view that asked.
constexpr uint32 kPasteArrived = '_TVp';

// The caret is on for this long, then off as long, as the platform's text fields blink.
constexpr uint32 kCaretBlink = '_TVb';
constexpr bigtime_t kCaretBlinkTime = 500000;

// Tells the user that an edit was refused (or cut short).
void Beep()
{
    if (kit::display::DisplayServer* server = kit::display::DisplayServer::SharedIfRunning())
        server->Beep();
}

} // namespace

BTextView::BTextView(BRect frame, const char* name, BRect textRect, uint32 resizingMode,
    uint32 flags)
    : BView(frame, name, resizingMode, flags | B_WILL_DRAW),
      fTextRect(textRect),
      fWrap(true),
      fEditable(true),
      fSelectable(true),
      fMaxBytes(INT32_MAX)
{
    kit::interface::ViewAccess::MarkUserInterfaceText(this);
    kit::interface::ViewAccess::SetTakesText(this, fEditable);
}

BTextView::~BTextView()
{
    CancelPaste();
}

void BTextView::SetText(const char* text)
{
    fText = text != nullptr ? text : "";
    fAnchor = fCaret = fText.Length();
    fHasUndo = false;
    fLastEdit = EditKind::NoEdit;
    if (Window() != nullptr)
        CaretChanged();
    kit::interface::AnnounceView(this, B_ACCESSIBLE_TEXT_CHANGED);
}

const char* BTextView::Text() const
{
    return fText.String();
}

int32 BTextView::TextLength() const
{
    return fText.Length();
}

void BTextView::SetTextRect(BRect textRect)
{
    fTextRect = textRect;
    // The new rectangle alters wrapping and scrolling, but both are worked out from it on demand,
    // so a refresh is enough. Outside a window there is nothing to redraw yet.
    if (Window() != nullptr)
        CaretChanged();
}

BRect BTextView::TextRect() const
{
    return fTextRect;
}

void BTextView::SetWordWrap(bool wrap)
{
    fWrap = wrap;
    if (Window() != nullptr)
        CaretChanged();
}

bool BTextView::DoesWordWrap() const
{
    return fWrap;
}

void BTextView::MakeEditable(bool editable)
{
    fEditable = editable;
    if (!editable)
        CancelPaste();
    kit::interface::ViewAccess::SetTakesText(this, editable);
    if (BWindow* window = Window()) {
        kit::interface::WindowAccess::Data(window).input.TextInputChanged(this);
        Invalidate();
    }
}

bool BTextView::IsEditable() const
{
    return fEditable;
}

void BTextView::MakeSelectable(bool selectable)
{
    fSelectable = selectable;
    // An existing selection collapses to the caret, so no highlighted range outlives the
    // permission to select.
    if (!selectable)
        SetSelection(fCaret, fCaret);
}

bool BTextView::IsSelectable() const
{
    return fSelectable;
}

void BTextView::SetMaxBytes(int32 max)
{
    fMaxBytes = std::max(max, int32(0));
}

int32 BTextView::MaxBytes() const
{
    return fMaxBytes;
}

namespace {

// Tells which characters may hang past a line's end. A newline needs no mention, since Wrap cuts
// the text at newlines before any segment is built.
bool IsBreakingSpace(char c)
{
    return c == ' ' || c == '\t';
}

// Where a line may end inside a paragraph, after UAX #14: break[i] tells whether a line may
// end after byte i. Decoded with the kit's UTF-8 rules, so damaged text breaks like text.
std::vector<bool> BreakOpportunities(const char* text, int32 length)
{
    static std::once_flag sInit;
    // The break tables are shared by the whole process; call_once keeps two threads that wrap at
    // the same moment from both initialising them.
    std::call_once(sInit, init_linebreak);
    std::vector<utf32_t> chars;
    std::vector<int32> ends;   // byte offset just past each character
    for (int32 i = 0; i < length;) {
        uint32 c;
        i += int32(kit::utf8::Decode(text + i, size_t(length - i), &c));
        chars.push_back(c);
        ends.push_back(i);
    }
    std::vector<char> breaks(chars.size());
    if (!chars.empty())
        set_linebreaks_utf32(chars.data(), chars.size(), nullptr, breaks.data());
    std::vector<bool> out(size_t(length), false);
    for (size_t k = 0; k < chars.size(); k++) {
        // The break is marked on the character's last byte, because callers index by byte. With a
        // two-byte letter followed by a space and more text, the break after the space lands at
        // index 2, not at character index 1.
        if (breaks[k] == LINEBREAK_ALLOWBREAK || breaks[k] == LINEBREAK_MUSTBREAK)
            out[size_t(ends[k] - 1)] = true;
    }
    return out;
}

// One piece between two break opportunities, measured once: the width of its ink part and
// of the spaces that trail it (those may hang past the line's end).
struct Segment {
    // Byte offsets within the paragraph, not the whole text, each end exclusive. The ink runs from
    // start to inkEnd and the trailing spaces from inkEnd to end; the two ends are equal when no
    // space follows.
    int32 start;
    int32 inkEnd;
    int32 end;
    float inkWidth;
    float spaceWidth;
};

} // namespace

// Splits each paragraph at its break opportunities and fills lines greedily. Each segment and
// each character of an over-long word is measured once, so the cost grows with the text.
void BTextView::Wrap(std::vector<Line>* lines) const
{
    BFont font;
    GetFont(&font);
    const char* text = fText.String();
    const int32 length = fText.Length();
    // A BRect's width is one less than the pixels it covers, so a rectangle from 0 to 99 gives 100
    // to fill.
    const float width = fTextRect.Width() + 1;
    int32 start = 0;
    // The test is <= so that the position after a final newline still yields a line: "a\n" gives
    // {0, 1} and {2, 0}. Empty text gives the single line {0, 0}. CaretPoint, ScrollToCaret and
    // OffsetAtPoint index the result without checking, and so depend on getting at least one line.
    while (start <= length) {
        const char* nl = static_cast<const char*>(memchr(text + start, '\n', size_t(length - start)));
        const int32 end = nl != nullptr ? int32(nl - text) : length;
        // With wrapping off, no usable width or an empty paragraph, the paragraph becomes one line
        // as it stands.
        if (!fWrap || width <= 0 || end == start) {
            lines->push_back({start, end - start});
        } else {
            WrapParagraph(text + start, end - start, width, font, start, lines);
        }
        if (nl == nullptr)
            break;
        start = end + 1;
    }
}

// Works on one paragraph with offsets relative to it, and adds base when a line is stored so that
// the results index the whole text. A break moves the line's start but drops no text: spaces at
// the break merely fall outside the stored length.
void BTextView::WrapParagraph(const char* text, int32 length, float width, const BFont& font,
    int32 base, std::vector<Line>* lines)
{
    const auto measure = [&font](const char* s, int32 n) {
        return n > 0 ? kit::interface::UITextWidth(font, s, n) : 0.0f;
    };
    const std::vector<bool> breaks = BreakOpportunities(text, length);
    std::vector<Segment> segments;
    for (int32 i = 0; i < length;) {
        int32 end = i;
        while (end < length && !breaks[size_t(end)])
            end++;
        // Steps past the byte that carries the break mark. When no mark was found, end already
        // equals length, and the clamp keeps it there.
        end = std::min(end + 1, length);
        int32 inkEnd = end;
        while (inkEnd > i && IsBreakingSpace(text[inkEnd - 1]))
            inkEnd--;
        segments.push_back({i, inkEnd, end, measure(text + i, inkEnd - i),
            measure(text + inkEnd, end - inkEnd)});
        i = end;
    }

    int32 lineStart = 0;
    int32 lineInkEnd = 0;
    float lineWidth = 0;   // up to the end of the last segment, its trailing spaces included
    bool lineEmpty = true;
    // Closes the current line at its last ink and starts the next at nextStart. Spaces between the
    // two belong to neither line's length, so they are not drawn.
    const auto finishLine = [&](int32 nextStart) {
        lines->push_back({base + lineStart, lineInkEnd - lineStart});
        lineStart = lineInkEnd = nextStart;
        lineWidth = 0;
        lineEmpty = true;
    };
    for (const Segment& segment : segments) {
        // Only the ink has to fit; the spaces after it may overhang. With every character 10 wide
        // and a width of 50, "aa bb cc" fits "aa " (30) and the ink of "bb" (exactly 50), which
        // brings lineWidth to 60. Then "cc" would need 80, so the first line is stored as {0, 5}
        // and the next starts at 6.
        if (!lineEmpty && lineWidth + segment.inkWidth > width)
            finishLine(segment.start);
        if (lineEmpty && segment.inkWidth > width) {
            // A word wider than the line: break it between characters, each measured once.
            float used = 0;
            int32 lastEnd = segment.start;
            for (int32 i = segment.start; i < segment.inkEnd;) {
                const int32 next = int32(kit::utf8::Next(text, size_t(segment.inkEnd), size_t(i)));
                const float w = measure(text + i, next - i);
                // The i > lineStart test gives each line at least one character even when that
                // character alone is too wide; without it an empty line would be stored first. At
                // 10 a character and a width of 30, "abcdefg" stores "abc" and "def" and leaves
                // "g" open.
                if (used + w > width && i > lineStart) {
                    lineInkEnd = i;
                    finishLine(i);
                    used = 0;
                }
                used += w;
                lastEnd = next;
                i = next;
            }
            lineInkEnd = lastEnd;
            // The leftover piece stays open as an ordinary line, so following words can still join
            // it if they fit.
            lineWidth = used + segment.spaceWidth;
            lineEmpty = false;
            continue;
        }
        lineInkEnd = segment.inkEnd;
        lineWidth += segment.inkWidth + segment.spaceWidth;
        lineEmpty = false;
    }
    // The loop stores a line only when another one starts, so the last is still open here.
    lines->push_back({base + lineStart, lineInkEnd - lineStart});
}

int32 BTextView::CountLines() const
{
    std::vector<Line> lines;
    Wrap(&lines);
    return int32(lines.size());
}

// A negative line gives the start of the text, and a line past the last gives its end, so the
// result is a valid offset either way.
int32 BTextView::OffsetAt(int32 line) const
{
    if (line < 0)
        return 0;
    std::vector<Line> lines;
    Wrap(&lines);
    return size_t(line) < lines.size() ? lines[size_t(line)].offset : TextLength();
}

float BTextView::LineHeight() const
{
    BFont font;
    GetFont(&font);
    font_height height;
    font.GetHeight(&height);
    // Rounded up so that each line starts a whole number of pixels below the previous one: 9.3 +
    // 2.4 + 0.5 makes 13.
    return std::ceil(height.ascent + height.descent + height.leading);
}

float BTextView::TextHeight() const
{
    return CountLines() * LineHeight();
}

// Measures paragraphs from newline to newline and ignores wrapping, so the result is the width the
// text needs when no line is broken for space.
float BTextView::LongestLineWidth() const
{
    BFont font;
    GetFont(&font);
    const char* text = fText.String();
    int32 length = fText.Length();
    float widest = 0;
    int32 start = 0;
    while (start <= length) {
        const char* nl = static_cast<const char*>(memchr(text + start, '\n', length - start));
        int32 end = nl != nullptr ? int32(nl - text) : length;
        widest = std::max(widest, kit::interface::UITextWidth(font, text + start, end - start));
        if (nl == nullptr)
            break;
        start = end + 1;
    }
    return std::ceil(widest);
}

// --- drawing -------------------------------------------------------------------------------

namespace {

// The selection's background: the view colour darkened, as the platform's text views do.
rgb_color HighlightColor(rgb_color background)
{
    return tint_color(background, B_HIGHLIGHT_BACKGROUND_TINT);
}

// Lays out lines one after another, each paragraph (the text between two newlines) ordered
// once for all its lines.
class LineLayouts {
public:
    LineLayouts(const BFont& font, const char* text, int32 length)
        : fFont(font), fText(text), fLength(length)
    {
    }

    kit::interface::LineLayout Of(int32 offset, int32 length)
    {
        if (!fParagraph || offset < fParagraphStart || offset > fParagraphEnd) {
            fParagraphStart = offset;
            while (fParagraphStart > 0 && fText[fParagraphStart - 1] != '\n')
                fParagraphStart--;
            const void* nl = memchr(fText + offset, '\n', size_t(fLength - offset));
            fParagraphEnd = nl != nullptr ? int32(static_cast<const char*>(nl) - fText) : fLength;
            fParagraph.emplace(fText + fParagraphStart, fParagraphEnd - fParagraphStart);
        }
        return kit::interface::LineLayout(fFont, fText, *fParagraph, fParagraphStart, offset, offset + length);
    }

private:
    BFont fFont;
    const char* fText;
    int32 fLength;
    std::optional<kit::interface::BidiParagraph> fParagraph;
    int32 fParagraphStart = 0;
    int32 fParagraphEnd = 0;
};

} // namespace

float BTextView::LineX(const Line& line, int32 offset) const
{
    BFont font;
    GetFont(&font);
    LineLayouts layouts(font, fText.String(), fText.Length());
    return layouts.Of(line.offset, line.length).CaretX(offset);
}

void BTextView::Draw(BRect updateRect)
{
    BFont font;
    GetFont(&font);
    font_height height;
    font.GetHeight(&height);
    const float lineHeight = LineHeight();
    const float ascent = std::ceil(height.ascent);
    std::vector<Line> lines;
    Wrap(&lines);
    const int32 selStart = std::min(fAnchor, fCaret), selEnd = std::max(fAnchor, fCaret);
    const bool showSelection = selStart < selEnd && IsFocus();
    const float left = fTextRect.left - fScrollX;

    PushState();
    SetLowColor(ViewColor());
    LineLayouts layouts(font, fText.String(), fText.Length());
    float top = fTextRect.top;
    for (const Line& line : lines) {
        if (top > updateRect.bottom)
            break;
        if (top + lineHeight >= updateRect.top) {
            const kit::interface::LineLayout layout = layouts.Of(line.offset, line.length);
            const int32 lineEnd = line.offset + line.length;
            if (showSelection && selStart <= lineEnd && selEnd >= line.offset) {
                // A selection across scripts may show in several pieces.
                std::vector<std::pair<float, float>> spans = layout.Spans(selStart, selEnd);
                if (selEnd > lineEnd) {
                    // The line's end is selected too.
                    const float end = layout.Width() + font.StringWidth(" ");
                    if (!spans.empty() && spans.back().second >= layout.Width() - 0.5f)
                        spans.back().second = end;
                    else
                        spans.emplace_back(layout.Width(), end);
                }
                PushState();
                SetHighColor(HighlightColor(ViewColor()));
                for (const auto& [from, to] : spans) {
                    if (to > from)
                        FillRect(BRect(left + from, top, left + to - 1, top + lineHeight - 1));
                }
                PopState();
            }
            // Over the background, so that text on the highlight blends with it; each run
            // shaped in its own direction where the line puts it.
            SetDrawingMode(B_OP_OVER);
            for (const kit::interface::LineLayout::Run& run : layout.Runs()) {
                kit::interface::ViewAccess::SetTextDirection(this, run.rightToLeft
                    ? kit::render::TextDirection::RightToLeft : kit::render::TextDirection::LeftToRight);
                DrawString(fText.String() + run.start, run.end - run.start, BPoint(left + run.left, top + ascent));
            }
            kit::interface::ViewAccess::SetTextDirection(this, kit::render::TextDirection::FromScript);
            SetDrawingMode(B_OP_COPY);
        }
        top += lineHeight;
    }
    PopState();
    if (CaretShows() && fCaretOn) {
        // The caret in the text's own colour.
        const BRect caret = CaretRect();
        StrokeLine(caret.LeftTop(), caret.LeftBottom());
    }
}

void BTextView::FrameResized(float, float)
{
    if (Window() != nullptr)
        CaretChanged();
}

// --- the selection -------------------------------------------------------------------------

int32 BTextView::Boundary(int32 offset) const
{
    // Clamping comes first, so the byte test reads inside the text. UTF-8 continuation bytes have
    // the form 10xxxxxx: offset 1 within a two-byte letter at 0 steps back to 0.
    offset = std::clamp(offset, int32(0), TextLength());
    // Never inside a character: step back to where it begins.
    while (offset > 0 && offset < TextLength() && (uint8(fText.String()[offset]) & 0xc0) == 0x80)
        offset--;
    return offset;
}

// anchor may lie after caret; code that needs them in order takes the minimum and maximum. An
// unchanged pair returns early without a redraw, which is why edits set the fields directly: the
// text can change while the offsets stay the same.
void BTextView::SetSelection(int32 anchor, int32 caret)
{
    anchor = Boundary(anchor);
    caret = Boundary(caret);
    if (anchor == fAnchor && caret == fCaret)
        return;
    fAnchor = anchor;
    fCaret = caret;
    if (Window() != nullptr)
        CaretChanged();
}

void BTextView::Select(int32 start, int32 end)
{
    // Ordering the ends puts the caret at the later one, and that is the end ScrollToCaret brings
    // into view.
    if (start > end)
        std::swap(start, end);
    SetSelection(start, end);
}

void BTextView::SelectAll()
{
    Select(0, TextLength());
}

void BTextView::GetSelection(int32* start, int32* end) const
{
    if (start != nullptr)
        *start = std::min(fAnchor, fCaret);
    if (end != nullptr)
        *end = std::max(fAnchor, fCaret);
}

void BTextView::MoveCaret(int32 offset, bool extend)
{
    SetSelection(extend ? fAnchor : offset, offset);
    // Ends the current run of typing. Otherwise moving left and back right would return the caret
    // to fLastEditCaret, and the next letter would join the earlier undo step.
    fLastEdit = EditKind::NoEdit;
}

namespace {

bool IsWordCharacter(uint32 c)
{
    if (c < 0x80)
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    // Letters of other scripts; their spaces and the ideographic full stops are not.
    return c != 0xa0 && c != 0x3000 && c != 0x3001 && c != 0x3002;
}

// offset has to be below length, so that there is a character to decode; WordAround steps back
// from the end of the text before it asks.
uint32 CharAt(const char* text, int32 length, int32 offset)
{
    uint32 c = 0;
    kit::utf8::Decode(text + offset, size_t(length - offset), &c);
    return c;
}

} // namespace

// The word under offset (the run of word characters, or of other characters, it belongs to).
void BTextView::WordAround(int32 offset, int32* start, int32* end) const
{
    const char* text = fText.String();
    const int32 length = TextLength();
    offset = Boundary(offset);
    if (length == 0) {
        *start = *end = 0;
        return;
    }
    // At the end, or just after a word, the character before the point counts.
    int32 probe = offset;
    // In "foo bar", offset 3 is on the space but just after a word, so probe moves to 2 and the
    // result is 0 to 3.
    if (probe == length || (probe > 0 && !IsWordCharacter(CharAt(text, length, probe))
        && IsWordCharacter(CharAt(text, length, int32(kit::utf8::Previous(text, size_t(probe)))))))
        probe = int32(kit::utf8::Previous(text, size_t(probe)));
    const bool word = IsWordCharacter(CharAt(text, length, probe));
    int32 s = probe;
    while (s > 0) {
        int32 previous = int32(kit::utf8::Previous(text, size_t(s)));
        // A newline is a non-word character like a space, so it needs its own test; without it a
        // run of blanks would reach into the previous paragraph.
        if (IsWordCharacter(CharAt(text, length, previous)) != word || text[previous] == '\n')
            break;
        s = previous;
    }
    int32 e = probe;
    while (e < length && IsWordCharacter(CharAt(text, length, e)) == word && text[e] != '\n')
        e = int32(kit::utf8::Next(text, size_t(length), size_t(e)));
    *start = s;
    *end = std::max(e, s);
}

// The paragraph holding offset, without its newline.
void BTextView::LineAround(int32 offset, int32* start, int32* end) const
{
    const char* text = fText.String();
    const int32 length = TextLength();
    int32 s = std::clamp(offset, int32(0), length);
    while (s > 0 && text[s - 1] != '\n')
        s--;
    int32 e = std::clamp(offset, int32(0), length);
    while (e < length && text[e] != '\n')
        e++;
    *start = s;
    *end = e;
}

// --- editing -------------------------------------------------------------------------------

void BTextView::InsertText(const char* text, int32 length, int32 offset)
{
    fText.Insert(text, length, offset);
}

void BTextView::DeleteText(int32 fromOffset, int32 toOffset)
{
    fText.Remove(fromOffset, toOffset - fromOffset);
}

void BTextView::Insert(const char* text)
{
    if (text == nullptr || text[0] == '\0')
        return;
    const int32 at = std::min(fAnchor, fCaret);
    const int32 before = TextLength();
    InsertText(text, int32(strlen(text)), at);
    const int32 after = at + TextLength() - before;
    fAnchor = fCaret = after;
    fHasUndo = false;
    fLastEdit = EditKind::NoEdit;
    if (Window() != nullptr)
        CaretChanged();
    kit::interface::AnnounceView(this, B_ACCESSIBLE_TEXT_CHANGED);
}

void BTextView::Delete()
{
    int32 start, end;
    GetSelection(&start, &end);
    if (start < end)
        Replace(start, end, std::string(), EditKind::Other);
}

int32 BTextView::Room(int32 from, int32 to) const
{
    return std::max(int32(0), fMaxBytes - (TextLength() - (to - from)));
}

void BTextView::Replace(int32 from, int32 to, const std::string& text, EditKind kind)
{
    // What would take the text past its limit is refused, at a character boundary.
    size_t fits = text.size();
    if (fits > size_t(Room(from, to))) {
        fits = kit::utf8::CutLength(text.data(), text.size(), size_t(Room(from, to)));
        Beep();
        if (fits == 0 && from == to)
            return;
    }
    // A run of typing (or of erasing) with the caret left where the last edit put it is one
    // edit; anything else starts a new one.
    const bool continues = kind != EditKind::Other && kind == fLastEdit && fAnchor == fCaret
        && fCaret == fLastEditCaret;
    if (!continues) {
        fUndo = Snapshot{std::string(fText.String(), size_t(fText.Length())), fAnchor, fCaret};
        fHasUndo = true;
    }
    if (from < to)
        DeleteText(from, to);
    const int32 before = TextLength();
    if (fits > 0)
        InsertText(text.data(), int32(fits), from);
    fAnchor = fCaret = from + TextLength() - before;
    fLastEdit = kind;
    fLastEditCaret = fCaret;
    if (Window() != nullptr)
        CaretChanged();
    kit::interface::AnnounceView(this, B_ACCESSIBLE_TEXT_CHANGED);
}

// Puts back a whole earlier state, through the hooks like any other edit.
void BTextView::ReplaceAll(const Snapshot& state)
{
    if (TextLength() > 0)
        DeleteText(0, TextLength());
    if (!state.text.empty())
        InsertText(state.text.data(), int32(state.text.size()), 0);
    // The offsets fitted the saved text; Boundary keeps them valid should a hook have stored
    // something different.
    fAnchor = Boundary(state.anchor);
    fCaret = Boundary(state.caret);
    fLastEdit = EditKind::NoEdit;
    if (Window() != nullptr)
        CaretChanged();
}

bool BTextView::CanUndo() const
{
    return fHasUndo && fEditable;
}

void BTextView::Undo(BClipboard*)
{
    if (!CanUndo())
        return;
    // The present state must be copied before ReplaceAll overwrites it. ReplaceAll reads fUndo by
    // reference, so fUndo is reassigned only once that is done.
    Snapshot now{std::string(fText.String(), size_t(fText.Length())), fAnchor, fCaret};
    ReplaceAll(fUndo);
    fUndo = std::move(now);   // the next Undo puts the edit back
}

// --- the clipboard and the primary selection -----------------------------------------------

namespace {

// The clipboard has to stay locked from Clear to Commit, and other programs see the new contents
// only after Commit. If the lock fails, the old contents stay.
void CommitText(BClipboard* clipboard, const std::string& text)
{
    if (!clipboard->Lock())
        return;
    clipboard->Clear();
    clipboard->Data()->AddData("text/plain", B_MIME_TYPE, text.data(), ssize_t(text.size()));
    clipboard->Commit();
    clipboard->Unlock();
}

} // namespace

std::string BTextView::ClipboardText(BClipboard* clipboard)
{
    if (!clipboard->Lock())
        return {};
    const void* data = nullptr;
    ssize_t size = 0;
    std::string text;
    // FindData hands out a pointer into the clipboard's own message, so the bytes are copied
    // before Unlock. A failed lock, a missing type and empty data all come back as an empty
    // string.
    if (clipboard->Data()->FindData("text/plain", B_MIME_TYPE, &data, &size) == B_OK && size > 0)
        text.assign(static_cast<const char*>(data), size_t(size));
    clipboard->Unlock();
    return text;
}

void BTextView::Copy(BClipboard* clipboard)
{
    int32 start, end;
    GetSelection(&start, &end);
    // With nothing selected the clipboard keeps what it held.
    if (!fSelectable || start == end)
        return;
    std::string text(fText.String() + start, size_t(end - start));
    if (clipboard != nullptr || be_clipboard != nullptr) {
        CommitText(clipboard != nullptr ? clipboard : be_clipboard, text);
    } else {
        BClipboard system("system");   // no application: the shared clipboard all the same
        CommitText(&system, text);
    }
}

void BTextView::Cut(BClipboard* clipboard)
{
    int32 start, end;
    GetSelection(&start, &end);
    if (!fEditable || start == end)
        return;
    // Copy reads the selection from the text, so it must run before Replace removes it.
    Copy(clipboard);
    Replace(start, end, std::string(), EditKind::Other);
}

void BTextView::Paste(BClipboard* clipboard)
{
    if (!fEditable)
        return;
    BClipboard* source = clipboard != nullptr ? clipboard : be_clipboard;
    if (PasteLater(source != nullptr ? source->Name() : "system"))
        return;
    // The program's own clipboard, or no screen: nobody to wait for.
    std::string text;
    if (source != nullptr) {
        text = ClipboardText(source);
    } else {
        BClipboard system("system");
        text = ClipboardText(&system);
    }
    PasteText(text, false);
}

bool BTextView::IsPasting() const
{
    return fPendingPaste != nullptr;
}

// The answer comes as a message to this view, so the window never waits for another program;
// only as much is asked for as the selection's place can take.
bool BTextView::PasteLater(const char* clipboard)
{
    if (fPendingPaste != nullptr)
        return true;   // the paste under way lands; pressing again does not start it over
    BMessenger self(this);
    if (!self.IsValid())
        return false;
    int32 start, end;
    GetSelection(&start, &end);
    const uint64 serial = ++fPasteSerial;
    fPendingPaste = kit::app::FetchClipboardTextLater(clipboard, size_t(Room(start, end)),
        [self, serial](kit::app::ClipboardFetch fetch) {
            BMessage arrived(kPasteArrived);
            arrived.AddInt64("serial", int64(serial));
            arrived.AddBool("text", fetch.outcome == kit::app::ClipboardFetch::Outcome::Text);
            arrived.AddBool("cut", fetch.cut);
            arrived.AddData("bytes", B_RAW_TYPE, fetch.text.data(), ssize_t(fetch.text.size()));
            self.SendMessage(&arrived);
        });
    return fPendingPaste != nullptr;
}

void BTextView::PasteArrived(BMessage* message)
{
    int64 serial = 0;
    if (fPendingPaste == nullptr || message->FindInt64("serial", &serial) != B_OK || uint64(serial) != fPasteSerial)
        return;   // a paste given up
    fPendingPaste.reset();
    const void* bytes = nullptr;
    ssize_t size = 0;
    bool text = false, cut = false;
    message->FindBool("text", &text);
    message->FindBool("cut", &cut);
    if (text && message->FindData("bytes", B_RAW_TYPE, &bytes, &size) == B_OK && size >= 0)
        PasteText(std::string(static_cast<const char*>(bytes), size_t(size)), cut);
    PasteEnded(false);
}

void BTextView::PasteEnded(bool)
{
}

// In place of the selection; cut says the clipboard held more than that, refused with a beep.
void BTextView::PasteText(const std::string& text, bool cut)
{
    if (!fEditable)
        return;
    int32 start, end;
    GetSelection(&start, &end);
    if (!text.empty())
        Replace(start, end, text, EditKind::Other);
    if (cut)
        Beep();
}

void BTextView::CancelPaste()
{
    if (fPendingPaste == nullptr)
        return;
    fPendingPaste->Cancel();
    fPendingPaste.reset();
    PasteEnded(true);
}

// Called when a selection gesture ends, not from SetSelection, so a drag does not commit to the
// shared clipboard at every step. An empty selection leaves the previous primary text available.
void BTextView::ClaimPrimary()
{
    int32 start, end;
    GetSelection(&start, &end);
    if (start == end)
        return;
    BClipboard primary("primary");
    CommitText(&primary, std::string(fText.String() + start, size_t(end - start)));
}

// The middle button's paste: the primary selection's text at the point, as X programs do.
void BTextView::PastePrimary(int32 offset)
{
    SetSelection(offset, offset);
    if (PasteLater("primary"))
        return;
    BClipboard primary("primary");
    PasteText(ClipboardText(&primary), false);
}

void BTextView::MessageReceived(BMessage* message)
{
    switch (message->what) {
        case B_CUT: Cut(be_clipboard); return;
        case B_COPY: Copy(be_clipboard); return;
        case B_PASTE: Paste(be_clipboard); return;
        case B_UNDO: Undo(be_clipboard); return;
        case kPasteArrived: PasteArrived(message); return;
        case kCaretBlink: Blink(message); return;
        case B_SELECT_ALL:
            if (fSelectable) {
                SelectAll();
                ClaimPrimary();
            }
            return;
        default: BView::MessageReceived(message); return;
    }
}

// --- keys ----------------------------------------------------------------------------------

void BTextView::KeyDown(const char* bytes, int32 numBytes)
{
    RestartBlink();
    if (numBytes == 1 && bytes[0] == B_ESCAPE && IsPasting()) {
        CancelPaste();   // the user gives up waiting for the other program
        return;
    }
    if (!fEditable || numBytes <= 0) {
        BView::KeyDown(bytes, numBytes);
        return;
    }
    int32 modifiers = 0;
    if (BMessage* current = Window() != nullptr ? Window()->CurrentMessage() : nullptr)
        current->FindInt32("modifiers", &modifiers);
    const bool extend = (modifiers & B_SHIFT_KEY) != 0;
    const char* text = fText.String();
    const int32 length = TextLength();
    int32 start, end;
    GetSelection(&start, &end);
    if (numBytes == 1) {
        int32 target = -1;
        switch (bytes[0]) {
            case B_BACKSPACE:
                if (start < end)
                    Replace(start, end, std::string(), EditKind::Other);
                else if (fCaret > 0)
                    Replace(int32(kit::utf8::Previous(text, size_t(fCaret))), fCaret, std::string(), EditKind::Erasing);
                return;
            case B_DELETE:
                if (start < end)
                    Replace(start, end, std::string(), EditKind::Other);
                else if (fCaret < length)
                    Replace(fCaret, int32(kit::utf8::Next(text, size_t(length), size_t(fCaret))), std::string(), EditKind::Erasing);
                return;
            case B_LEFT_ARROW:
                // Without shift a selection collapses to its start.
                target = !extend && start < end ? start : int32(kit::utf8::Previous(text, size_t(fCaret)));
                break;
            case B_RIGHT_ARROW:
                target = !extend && start < end ? end : int32(kit::utf8::Next(text, size_t(length), size_t(fCaret)));
                break;
            case B_HOME: LineAround(fCaret, &target, &end); break;
            case B_END: LineAround(fCaret, &start, &target); break;
            case B_ENTER: Replace(start, end, "\n", EditKind::Other); return;
            default: break;
        }
        if (target >= 0) {
            MoveCaret(target, extend && fSelectable);
            if (extend)
                ClaimPrimary();
            return;
        }
        if (uint8(bytes[0]) < 0x20 || bytes[0] == 0x7f) {
            BView::KeyDown(bytes, numBytes);   // Tab moves the focus; other keys type nothing
            return;
        }
    }
    // Typed text, or what the input method committed: it replaces the selection.
    Replace(start, end, std::string(bytes, size_t(numBytes)), start < end ? EditKind::Other : EditKind::Typing);
}

// --- the mouse -----------------------------------------------------------------------------

void BTextView::MouseDown(BPoint where)
{
    if (!fEditable && !fSelectable)
        return;
    RestartBlink();
    int32 buttons = B_PRIMARY_MOUSE_BUTTON, clicks = 1, modifiers = 0;
    if (BMessage* current = Window() != nullptr ? Window()->CurrentMessage() : nullptr) {
        current->FindInt32("buttons", &buttons);
        current->FindInt32("clicks", &clicks);
        current->FindInt32("modifiers", &modifiers);
    }
    // Where the press is in the text as it shows now: taking the focus may select all and
    // scroll, which the click then undoes.
    const int32 offset = OffsetAtPoint(where);
    if (!IsFocus()) {
        const float scroll = fScrollX;
        MakeFocus(true);
        fScrollX = scroll;
    }
    if ((buttons & B_PRIMARY_MOUSE_BUTTON) == 0) {
        if ((buttons & B_TERTIARY_MOUSE_BUTTON) != 0 && fEditable)
            PastePrimary(offset);
        return;
    }
    fLastEdit = EditKind::NoEdit;
    if (!fSelectable) {
        SetSelection(offset, offset);
        return;
    }
    fTrackClicks = std::clamp(clicks, int32(1), int32(3));
    if (fTrackClicks == 3)
        LineAround(offset, &fTrackStart, &fTrackEnd);
    else if (fTrackClicks == 2)
        WordAround(offset, &fTrackStart, &fTrackEnd);
    if (fTrackClicks > 1)
        SetSelection(fTrackStart, fTrackEnd);
    else if (modifiers & B_SHIFT_KEY)
        SetSelection(fAnchor, offset);
    else
        SetSelection(offset, offset);
    fTracking = SetMouseEventMask(B_POINTER_EVENTS) == B_OK;
}

void BTextView::MouseMoved(BPoint where, uint32, const BMessage*)
{
    if (!fTracking)
        return;
    const int32 offset = OffsetAtPoint(where);
    if (fTrackClicks == 1) {
        SetSelection(fAnchor, offset);
        return;
    }
    // Past the first word (or line) the selection grows by whole words (or lines).
    int32 start, end;
    if (fTrackClicks == 3)
        LineAround(offset, &start, &end);
    else
        WordAround(offset, &start, &end);
    // The anchor goes to the far side of the first word, so that word stays selected in both
    // directions. In "the cat sat", with "cat" (4 to 7) double-clicked, dragging to 9 selects from
    // 4 to 11, and dragging to 1 puts the anchor at 7 and the caret at 0.
    if (offset < fTrackStart)
        SetSelection(fTrackEnd, start);
    else if (offset > fTrackEnd)
        SetSelection(fTrackStart, end);
    else
        SetSelection(fTrackStart, fTrackEnd);
}

void BTextView::MouseUp(BPoint where)
{
    if (!fTracking)
        return;
    // Takes in the release point, and must run while fTracking is still set because MouseMoved
    // ignores calls without it.
    MouseMoved(where, B_INSIDE_VIEW, nullptr);
    fTracking = false;
    ClaimPrimary();
}

// --- focus and the caret -------------------------------------------------------------------

void BTextView::MakeFocus(bool focus)
{
    // The base class goes first so that IsFocus is up to date when CaretChanged decides whether to
    // report the caret. Losing the focus also abandons a drag.
    BView::MakeFocus(focus);
    if (!focus)
        fTracking = false;
    if (Window() != nullptr)
        CaretChanged();
}

void BTextView::WindowActivated(bool active)
{
    BView::WindowActivated(active);
    RestartBlink();
}

void BTextView::AttachedToWindow()
{
    BView::AttachedToWindow();
    fAnchor = Boundary(fAnchor);
    fCaret = Boundary(fCaret);
    RestartBlink();
}

void BTextView::DetachedFromWindow()
{
    fBlink.reset();
    BView::DetachedFromWindow();
}

bool BTextView::CaretShows() const
{
    BWindow* window = Window();
    return fEditable && window != nullptr && window->IsActive() && IsFocus() && fAnchor == fCaret;
}

BRect BTextView::CaretRect() const
{
    BFont font;
    GetFont(&font);
    font_height height;
    font.GetHeight(&height);
    const BPoint caret = CaretPoint();
    return BRect(caret.x, caret.y - std::ceil(height.ascent), caret.x, caret.y + std::ceil(height.descent) - 1);
}

// The blink is a timer of the window's looper, which runs only while the caret shows; each
// step redraws the caret's few pixels and nothing else.
void BTextView::RestartBlink()
{
    fCaretOn = true;
    fBlink.reset();
    if (Window() == nullptr || !fEditable || !IsFocus())
        return;
    if (CaretShows())
        fBlink = std::make_unique<kit::interface::RepeatTimer>(this, kCaretBlink, kCaretBlinkTime, kCaretBlinkTime);
    Invalidate(CaretRect().InsetByCopy(-1, -1));   // on again, or gone with the window's activity
}

void BTextView::Blink(const BMessage* tick)
{
    if (fBlink == nullptr || !fBlink->Take(tick))
        return;   // a step from before the caret last changed
    fCaretOn = !fCaretOn;
    Invalidate(CaretRect().InsetByCopy(-1, -1));
}

// Picks the last line that starts at or before offset. Where a long word is split into {0, 3} and
// {3, 3}, offset 3 therefore belongs to the second line, at its left edge; an offset among hanging
// spaces stays with the line before them.
int32 BTextView::LineOfOffset(const std::vector<Line>& lines, int32 offset) const
{
    int32 index = 0;
    for (size_t i = 0; i < lines.size(); i++) {
        if (lines[i].offset <= offset)
            index = int32(i);
    }
    return index;
}

// The point is on the baseline, not at the top of the line, in view coordinates with the sideways
// scroll taken off.
BPoint BTextView::CaretPoint() const
{
    font_height height;
    GetFontHeight(&height);
    std::vector<Line> lines;
    Wrap(&lines);
    int32 index = LineOfOffset(lines, fCaret);
    float x = fTextRect.left - fScrollX + LineX(lines[size_t(index)], fCaret);
    float y = fTextRect.top + std::ceil(height.ascent) + index * LineHeight();
    return BPoint(x, y);
}

// Text that does not wrap scrolls sideways just enough to show the caret, and never further
// than its end needs.
void BTextView::ScrollToCaret()
{
    if (fWrap) {
        fScrollX = 0;
        return;
    }
    std::vector<Line> lines;
    Wrap(&lines);
    const float caret = LineX(lines[size_t(LineOfOffset(lines, fCaret))], fCaret);
    const float width = fTextRect.Width();   // the caret's own pixel fits at the right end
    // With a width of 100 and the caret at 130, an unscrolled view moves to 30, just enough to
    // show it.
    if (caret - fScrollX > width)
        fScrollX = caret - width;
    if (caret < fScrollX)
        fScrollX = caret;
    // Pulls the view back when the text has become shorter: once the longest line fits, the upper
    // limit is 0. The next line then gives the caret the last word over that limit.
    fScrollX = std::clamp(fScrollX, 0.0f, std::max(0.0f, LongestLineWidth() - width));
    fScrollX = std::max(std::min(fScrollX, caret), caret - width);
}

int32 BTextView::OffsetAtPoint(BPoint where) const
{
    BFont font;
    GetFont(&font);
    std::vector<Line> lines;
    Wrap(&lines);
    int32 index = std::clamp(int32(std::floor((where.y - fTextRect.top) / LineHeight())), int32(0),
        int32(lines.size()) - 1);
    const Line& line = lines[size_t(index)];
    LineLayouts layouts(font, fText.String(), fText.Length());
    return layouts.Of(line.offset, line.length).OffsetAt(where.x - (fTextRect.left - fScrollX));
}

void BTextView::CaretChanged()
{
    ScrollToCaret();
    RestartBlink();
    Invalidate();
    BWindow* window = Window();
    if (window == nullptr || !fEditable || !IsFocus())
        return;
    kit::interface::WindowAccess::Data(window).input.CaretMoved(this, CaretPoint(), LineHeight());
}
