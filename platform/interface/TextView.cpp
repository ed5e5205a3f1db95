// BTextView: wrapping, drawing and typing of text.

#include <TextView.h>

#include <cmath>
#include <cstring>

#include <linebreak.h>

#include <algorithm>
#include <mutex>
#include <string>

#include <Font.h>
#include <Window.h>

#include "interface/private/FontBridge.h"
#include "interface/private/InputOwner.h"
#include "interface/private/ViewPrivate.h"
#include "interface/private/WindowPrivate.h"
#include "support/private/UTF8.h"

BTextView::BTextView(BRect frame, const char* name, BRect textRect, uint32 resizingMode,
    uint32 flags)
    : BView(frame, name, resizingMode, flags | B_WILL_DRAW),
      fTextRect(textRect),
      fWrap(true),
      fEditable(true),
      fSelectable(true)
{
    kit::interface::ViewAccess::MarkUserInterfaceText(this);
    kit::interface::ViewAccess::SetTakesText(this, fEditable);
}

BTextView::~BTextView() = default;

void BTextView::SetText(const char* text)
{
    fText = text != nullptr ? text : "";
    fCaret = fText.Length();
    if (Window() != nullptr)
        CaretChanged();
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
    if (Window() != nullptr)
        Invalidate();
}

BRect BTextView::TextRect() const
{
    return fTextRect;
}

void BTextView::SetWordWrap(bool wrap)
{
    fWrap = wrap;
    if (Window() != nullptr)
        Invalidate();
}

bool BTextView::DoesWordWrap() const
{
    return fWrap;
}

void BTextView::MakeEditable(bool editable)
{
    fEditable = editable;
    kit::interface::ViewAccess::SetTakesText(this, editable);
    if (BWindow* window = Window())
        kit::interface::WindowAccess::Data(window).input.TextInputChanged(this);
}

bool BTextView::IsEditable() const
{
    return fEditable;
}

void BTextView::MakeSelectable(bool selectable)
{
    fSelectable = selectable;
}

bool BTextView::IsSelectable() const
{
    return fSelectable;
}

namespace {

bool IsBreakingSpace(char c)
{
    return c == ' ' || c == '\t';
}

// Where a line may end inside a paragraph, after UAX #14: break[i] tells whether a line may
// end after byte i. Decoded with the kit's UTF-8 rules, so damaged text breaks like text.
std::vector<bool> BreakOpportunities(const char* text, int32 length)
{
    static std::once_flag sInit;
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
        if (breaks[k] == LINEBREAK_ALLOWBREAK || breaks[k] == LINEBREAK_MUSTBREAK)
            out[size_t(ends[k] - 1)] = true;
    }
    return out;
}

// One piece between two break opportunities, measured once: the width of its ink part and
// of the spaces that trail it (those may hang past the line's end).
struct Segment {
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
    const float width = fTextRect.Width() + 1;
    int32 start = 0;
    while (start <= length) {
        const char* nl = static_cast<const char*>(memchr(text + start, '\n', size_t(length - start)));
        const int32 end = nl != nullptr ? int32(nl - text) : length;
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
    const auto finishLine = [&](int32 nextStart) {
        lines->push_back({base + lineStart, lineInkEnd - lineStart});
        lineStart = lineInkEnd = nextStart;
        lineWidth = 0;
        lineEmpty = true;
    };
    for (const Segment& segment : segments) {
        if (!lineEmpty && lineWidth + segment.inkWidth > width)
            finishLine(segment.start);
        if (lineEmpty && segment.inkWidth > width) {
            // A word wider than the line: break it between characters, each measured once.
            float used = 0;
            int32 lastEnd = segment.start;
            for (int32 i = segment.start; i < segment.inkEnd;) {
                const int32 next = int32(kit::utf8::Next(text, size_t(segment.inkEnd), size_t(i)));
                const float w = measure(text + i, next - i);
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
            lineWidth = used + segment.spaceWidth;
            lineEmpty = false;
            continue;
        }
        lineInkEnd = segment.inkEnd;
        lineWidth += segment.inkWidth + segment.spaceWidth;
        lineEmpty = false;
    }
    lines->push_back({base + lineStart, lineInkEnd - lineStart});
}

int32 BTextView::CountLines() const
{
    std::vector<Line> lines;
    Wrap(&lines);
    return int32(lines.size());
}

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
    return std::ceil(height.ascent + height.descent + height.leading);
}

float BTextView::TextHeight() const
{
    return CountLines() * LineHeight();
}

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

void BTextView::Draw(BRect updateRect)
{
    BFont font;
    GetFont(&font);
    font_height height;
    font.GetHeight(&height);
    float lineHeight = LineHeight();
    std::vector<Line> lines;
    Wrap(&lines);
    SetLowColor(ViewColor());
    float y = fTextRect.top + std::ceil(height.ascent);
    for (const Line& line : lines) {
        if (y - lineHeight > updateRect.bottom)
            break;
        if (y + lineHeight >= updateRect.top && line.length > 0)
            DrawString(fText.String() + line.offset, line.length, BPoint(fTextRect.left, y));
        y += lineHeight;
    }
    if (fEditable && IsFocus()) {
        // The caret in the text's own colour.
        BPoint caret = CaretPoint();
        StrokeLine(BPoint(caret.x, caret.y - std::ceil(height.ascent)),
            BPoint(caret.x, caret.y + std::ceil(height.descent) - 1));
    }
}

void BTextView::FrameResized(float, float)
{
    if (Window() != nullptr)
        Invalidate();
}

// --- editing -------------------------------------------------------------------------------

void BTextView::Insert(const char* text)
{
    if (text == nullptr || text[0] == '\0')
        return;
    int32 length = int32(strlen(text));
    std::string edited(fText.String(), size_t(fText.Length()));
    edited.insert(size_t(fCaret), text, size_t(length));
    fText.SetTo(edited.c_str(), int32(edited.size()));
    fCaret += length;
    if (Window() != nullptr)
        CaretChanged();
}

void BTextView::Select(int32 start, int32 end)
{
    (void)start;
    end = std::clamp(end, int32(0), TextLength());
    // Never inside a character: step back to where it begins.
    while (end > 0 && end < TextLength() && (uint8(fText.String()[end]) & 0xc0) == 0x80)
        end--;
    fCaret = end;
    if (Window() != nullptr)
        CaretChanged();
}

void BTextView::GetSelection(int32* start, int32* end) const
{
    if (start != nullptr)
        *start = fCaret;
    if (end != nullptr)
        *end = fCaret;
}

void BTextView::KeyDown(const char* bytes, int32 numBytes)
{
    if (!fEditable || numBytes <= 0) {
        BView::KeyDown(bytes, numBytes);
        return;
    }
    const char* text = fText.String();
    const int32 length = TextLength();
    if (numBytes == 1) {
        switch (bytes[0]) {
            case B_BACKSPACE:
                if (fCaret > 0) {
                    int32 start = int32(kit::utf8::Previous(text, size_t(fCaret)));
                    fText.Remove(start, fCaret - start);
                    fCaret = start;
                    CaretChanged();
                }
                return;
            case B_DELETE:
                if (fCaret < length) {
                    int32 end = int32(kit::utf8::Next(text, size_t(length), size_t(fCaret)));
                    fText.Remove(fCaret, end - fCaret);
                    CaretChanged();
                }
                return;
            case B_LEFT_ARROW:
                Select(0, int32(kit::utf8::Previous(text, size_t(fCaret))));
                return;
            case B_RIGHT_ARROW:
                Select(0, int32(kit::utf8::Next(text, size_t(length), size_t(fCaret))));
                return;
            case B_HOME:
                Select(0, 0);
                return;
            case B_END:
                Select(0, length);
                return;
            case B_ENTER:
                Insert("\n");
                return;
            default:
                break;
        }
        if (uint8(bytes[0]) < 0x20 || bytes[0] == 0x7f) {
            BView::KeyDown(bytes, numBytes);   // Tab moves the focus; other keys type nothing
            return;
        }
    }
    Insert(std::string(bytes, size_t(numBytes)).c_str());
}

void BTextView::MouseDown(BPoint where)
{
    if (!fEditable && !fSelectable)
        return;
    MakeFocus(true);
    Select(0, OffsetAtPoint(where));
}

void BTextView::MakeFocus(bool focus)
{
    BView::MakeFocus(focus);
    if (Window() != nullptr)
        CaretChanged();
}

void BTextView::AttachedToWindow()
{
    BView::AttachedToWindow();
    fCaret = std::min(fCaret, TextLength());
}

int32 BTextView::LineOfOffset(const std::vector<Line>& lines, int32 offset) const
{
    int32 index = 0;
    for (size_t i = 0; i < lines.size(); i++) {
        if (lines[i].offset <= offset)
            index = int32(i);
    }
    return index;
}

BPoint BTextView::CaretPoint() const
{
    BFont font;
    GetFont(&font);
    font_height height;
    font.GetHeight(&height);
    std::vector<Line> lines;
    Wrap(&lines);
    int32 index = LineOfOffset(lines, fCaret);
    const Line& line = lines[size_t(index)];
    int32 before = std::clamp(fCaret - line.offset, int32(0), line.length);
    float x = fTextRect.left
        + (before > 0 ? kit::interface::UITextWidth(font, fText.String() + line.offset, before) : 0.0f);
    float y = fTextRect.top + std::ceil(height.ascent) + index * LineHeight();
    return BPoint(x, y);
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
    const char* text = fText.String() + line.offset;
    // The boundary nearest the point: past a character once the point passes its middle.
    float x = fTextRect.left;
    for (int32 i = 0; i < line.length;) {
        int32 next = int32(kit::utf8::Next(text, size_t(line.length), size_t(i)));
        float w = kit::interface::UITextWidth(font, text + i, next - i);
        if (where.x < x + w / 2)
            return line.offset + i;
        x += w;
        i = next;
    }
    return line.offset + line.length;
}

void BTextView::CaretChanged()
{
    Invalidate();
    BWindow* window = Window();
    if (window == nullptr || !fEditable || !IsFocus())
        return;
    kit::interface::WindowAccess::Data(window).input.CaretMoved(this, CaretPoint(), LineHeight());
}
