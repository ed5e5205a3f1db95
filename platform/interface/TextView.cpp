// BTextView: wrapping and drawing of read-only text.

#include <TextView.h>

#include <cmath>
#include <cstring>

#include <linebreak.h>

#include <algorithm>
#include <mutex>

#include <Font.h>
#include <Window.h>

#include "interface/private/FontBridge.h"
#include "interface/private/ViewPrivate.h"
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
}

BTextView::~BTextView() = default;

void BTextView::SetText(const char* text)
{
    fText = text != nullptr ? text : "";
    if (Window() != nullptr)
        Invalidate();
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
}

void BTextView::FrameResized(float, float)
{
    if (Window() != nullptr)
        Invalidate();
}
