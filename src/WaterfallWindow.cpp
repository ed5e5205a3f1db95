// The waterfall: ten lines of one face, from 8 to 96 points, scrolling both ways; a primary
// press drags a line out as the list's rows are dragged.
#include "WaterfallWindow.h"

#include <Catalog.h>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include <AppDefs.h>
#include <Bitmap.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <ScrollBar.h>
#include <ScrollView.h>
#include <String.h>

#include "FontView.h"
#include "PictureExport.h"
#include "SampleDrag.h"
#include "SamplePicture.h"

const int32 kWaterfallSizes[10] = {8, 10, 12, 14, 18, 24, 36, 48, 72, 96};

namespace {

const float kLabelLeft = 10;
const float kMargin = 10;

// As high as a list row at that size.
float LineHeightFor(float size)
{
    return std::trunc(1.5f * size) + 2;
}

void SizeLabel(float size, char* text, size_t length)
{
    snprintf(text, length, "%d pt", int(size));
}

} // namespace

WaterfallView::WaterfallView(BRect frame, const BFont& font, const char* text, rgb_color fg,
    rgb_color bg, BMessenger listView, const PictureExport& pictures)
    : BView(frame, "waterfall", B_FOLLOW_ALL_SIDES, B_WILL_DRAW | B_FRAME_EVENTS),
      fText(text != nullptr ? text : ""),
      fFG(fg),
      fBG(bg),
      fListView(listView),
      fPictures(pictures)
{
    float top = 0;
    for (int32 size : kWaterfallSizes) {
        BFont line(font);
        line.SetSize(float(size));
        fLines.push_back(line);
        fTops.push_back(top);
        top += LineHeightFor(float(size));
    }
    fTops.push_back(top);
    SetViewColor(fBG);
    SetLowColor(fBG);
    SetHighColor(fFG);
}

BRect WaterfallView::LineFrame(int32 line) const
{
    if (line < 0 || line >= CountLines())
        return BRect();
    BRect bounds = Bounds();
    return BRect(bounds.left, fTops[size_t(line)], bounds.right, fTops[size_t(line) + 1] - 1);
}

int32 WaterfallView::LineAt(BPoint where) const
{
    for (int32 line = 0; line < CountLines(); line++) {
        if (where.y >= fTops[size_t(line)] && where.y < fTops[size_t(line) + 1])
            return line;
    }
    return -1;
}

float WaterfallView::LineSize(int32 line) const
{
    return line >= 0 && line < CountLines() ? fLines[size_t(line)].Size() : 0;
}

// The labels' column is as wide as the widest label, "96 pt".
float WaterfallView::SampleLeft() const
{
    char label[16];
    SizeLabel(float(kWaterfallSizes[9]), label, sizeof(label));
    return std::ceil(kLabelLeft + be_plain_font->StringWidth(label) + kMargin);
}

float WaterfallView::ContentWidth() const
{
    float widest = 0;
    for (const BFont& font : fLines)
        widest = std::max(widest, font.StringWidth(fText.c_str()));
    return SampleLeft() + std::ceil(widest) + kMargin;
}

float WaterfallView::ContentHeight() const
{
    return fTops.back();
}

void WaterfallView::AttachedToWindow()
{
    SetViewColor(fBG);
    AdjustScrollRanges();
}

void WaterfallView::FrameResized(float, float)
{
    AdjustScrollRanges();
}

void WaterfallView::AdjustScrollRanges()
{
    BScrollView* scrollView = dynamic_cast<BScrollView*>(Parent());
    if (scrollView == nullptr)
        return;
    BRect bounds = Bounds();
    if (BScrollBar* bar = scrollView->ScrollBar(B_VERTICAL)) {
        float hidden = std::max(0.0f, ContentHeight() - (bounds.Height() + 1));
        bar->SetRange(0, hidden);
        bar->SetProportion(std::min(1.0f, (bounds.Height() + 1) / ContentHeight()));
        bar->SetSteps(LineHeightFor(float(kWaterfallSizes[4])), std::max(1.0f, bounds.Height() - 20));
    }
    if (BScrollBar* bar = scrollView->ScrollBar(B_HORIZONTAL)) {
        float width = ContentWidth();
        bar->SetRange(0, std::max(0.0f, width - (bounds.Width() + 1)));
        bar->SetProportion(std::min(1.0f, (bounds.Width() + 1) / width));
        bar->SetSteps(20, std::max(1.0f, bounds.Width() - 20));
    }
}

// Each line as a list row draws its sample: the baseline leaves the descent below it; the size
// stands to the left in the system font.
void WaterfallView::Draw(BRect update)
{
    SetDrawingMode(B_OP_COPY);
    SetLowColor(fBG);
    const float textLeft = SampleLeft();
    for (int32 line = 0; line < CountLines(); line++) {
        BRect frame = LineFrame(line);
        if (!frame.Intersects(update))
            continue;
        char label[16];
        SizeLabel(LineSize(line), label, sizeof(label));
        SetHighColor(fFG);
        SetFont(be_plain_font, B_FONT_ALL);
        DrawString(label, BPoint(kLabelLeft, frame.bottom - 4));

        const BFont& font = fLines[size_t(line)];
        font_height height;
        font.GetHeight(&height);
        SetFont(&font, B_FONT_ALL);
        DrawString(fText.c_str(), BPoint(textLeft, frame.bottom - height.descent));
    }
}

void WaterfallView::MouseDown(BPoint where)
{
    BPoint point;
    uint32 buttons = 0;
    GetMouse(&point, &buttons, true);
    // A quick click's release may be queued already: the press says which button went down.
    BMessage* press = Window() != nullptr ? Window()->CurrentMessage() : nullptr;
    int32 pressed = 0;
    if (press != nullptr && press->what == B_MOUSE_DOWN && press->FindInt32("buttons", &pressed) == B_OK)
        buttons |= uint32(pressed);
    int32 line = LineAt(where);
    if ((buttons & B_PRIMARY_MOUSE_BUTTON) == 0 || line < 0)
        return;
    const std::string format = DragFormat();
    SampleLine sample{&fLines[size_t(line)], fText.c_str(), LineSize(line), fFG, LineFrame(line),
        SampleLeft(), line};
    drag_sample_line(this, fPictures, sample, where, format);
}

// The list's "DnD format" as it is now; "auto" once the list is gone.
std::string WaterfallView::DragFormat()
{
    std::string format = "auto";
    // This window's lock is held, the list's is taken inside it: the choosers' order.
    if (!fListView.LockTarget())
        return format;
    BLooper* looper = nullptr;
    if (FontView* list = dynamic_cast<FontView*>(fListView.Target(&looper)))
        format = list->DnDOutputFormat();
    if (looper != nullptr)
        looper->Unlock();
    return format;
}

void WaterfallView::MessageReceived(BMessage* message)
{
    if (message->what != B_COPY_TARGET) {
        BView::MessageReceived(message);
        return;
    }
    // The picture of the line the drag started from, at its size, in the colours of the window.
    const BMessage* drag = message->Previous();
    int32 line = -1;
    BRect rect;
    BPoint edgeOffset;
    if (drag == nullptr || drag->FindInt32("glyphwise:line", &line) != B_OK || line < 0
        || line >= CountLines() || drag->FindRect("glyphwise:rect", &rect) != B_OK
        || drag->FindPoint("glyphwise:edge_offset", &edgeOffset) != B_OK)
        return;
    fPictures.AnswerDrop(message, draw_delivered_picture(&fLines[size_t(line)], rect, fText.c_str(), fFG, fBG,
        edgeOffset));
}

WaterfallWindow::WaterfallWindow(BRect frame, const BFont& font, const char* text, rgb_color fg,
    rgb_color bg, BMessenger listView, const PictureExport& pictures)
    : BWindow(frame, "", B_TITLED_WINDOW, B_ASYNCHRONOUS_CONTROLS)
{
    font_family family;
    font_style style;
    font.GetFamilyAndStyle(&family, &style);
    BString title;
    title << B_TRANSLATE("Waterfall: ") << family << " " << style;
    SetTitle(title.String());

    BRect viewFrame = Bounds();
    viewFrame.right -= B_V_SCROLL_BAR_WIDTH;
    viewFrame.bottom -= B_H_SCROLL_BAR_HEIGHT;
    fView = new WaterfallView(viewFrame, font, text, fg, bg, listView, pictures);
    AddChild(new BScrollView("waterfall_scroll", fView, B_FOLLOW_ALL_SIDES, 0, true, true, B_NO_BORDER));
    SetSizeLimits(120, 100000, 80, 100000);
}
