// BTextView: wrapping and drawing of read-only text.

#include <TextView.h>

#include <cmath>
#include <cstring>

#include <Font.h>
#include <Window.h>

BTextView::BTextView(BRect frame, const char* name, BRect textRect, uint32 resizingMode,
    uint32 flags)
    : BView(frame, name, resizingMode, flags | B_WILL_DRAW),
      fTextRect(textRect),
      fWrap(true),
      fEditable(true),
      fSelectable(true)
{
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

void BTextView::Wrap(std::vector<Line>* lines) const
{
    BFont font;
    GetFont(&font);
    const char* text = fText.String();
    int32 length = fText.Length();
    float width = fTextRect.Width() + 1;
    int32 start = 0;
    while (start <= length) {
        const char* nl = static_cast<const char*>(memchr(text + start, '\n', length - start));
        int32 end = nl != nullptr ? int32(nl - text) : length;
        // Break the paragraph at spaces; a word longer than the width is broken where it must.
        int32 lineStart = start;
        while (fWrap && width > 0 && font.StringWidth(text + lineStart, end - lineStart) > width) {
            int32 fit = lineStart;
            int32 lastSpace = -1;
            for (int32 i = lineStart + 1; i <= end; i++) {
                if ((text[i - 1] & 0xc0) == 0x80 && i < end)
                    continue;   // inside a UTF-8 sequence
                if (font.StringWidth(text + lineStart, i - lineStart) > width)
                    break;
                fit = i;
                if (i < end && text[i] == ' ')
                    lastSpace = i;
            }
            int32 breakAt = lastSpace > lineStart ? lastSpace : (fit > lineStart ? fit : lineStart + 1);
            while (breakAt < end && (text[breakAt] & 0xc0) == 0x80)
                breakAt++;
            lines->push_back({lineStart, breakAt - lineStart});
            lineStart = breakAt;
            while (lineStart < end && text[lineStart] == ' ')
                lineStart++;
        }
        lines->push_back({lineStart, end - lineStart});
        if (nl == nullptr)
            break;
        start = end + 1;
    }
}

int32 BTextView::CountLines() const
{
    std::vector<Line> lines;
    Wrap(&lines);
    return int32(lines.size());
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
        widest = std::max(widest, font.StringWidth(text + start, end - start));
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
