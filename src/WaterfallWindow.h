// WaterfallWindow: one face's sample at ten sizes, one line each, in the colours and the
// antialiasing the list had when it was opened; each line drags out as a list row does.
#pragma once

#include <string>
#include <vector>

#include <Font.h>
#include <GraphicsDefs.h>
#include <Messenger.h>
#include <View.h>
#include <Window.h>

class PictureExport;

// The sizes of a waterfall, smallest first.
extern const int32 kWaterfallSizes[10];

class WaterfallView : public BView {
public:
    // font is copied, one copy per size; listView is the list whose drag format the lines use,
    // pictures what their drags offer and answer with.
    WaterfallView(BRect frame, const BFont& font, const char* text, rgb_color fg, rgb_color bg,
        BMessenger listView, const PictureExport& pictures);

    int32 CountLines() const { return int32(fLines.size()); }
    BRect LineFrame(int32 line) const;        // in the view's coordinates
    int32 LineAt(BPoint where) const;         // -1 below the last line
    float LineSize(int32 line) const;
    const BFont& LineFont(int32 line) const { return fLines[size_t(line)]; }
    float SampleLeft() const;
    float ContentWidth() const;               // the widest line, its label and margins
    float ContentHeight() const;

    void AttachedToWindow() override;
    void Draw(BRect update) override;
    void MouseDown(BPoint where) override;
    void FrameResized(float width, float height) override;
    void MessageReceived(BMessage* message) override;   // a drop target's answer

private:
    void AdjustScrollRanges();
    std::string DragFormat();

    std::vector<BFont> fLines;
    std::vector<float> fTops;    // each line's top; one more: the bottom of the last
    std::string fText;
    rgb_color fFG;
    rgb_color fBG;
    BMessenger fListView;
    const PictureExport& fPictures;
};

class WaterfallWindow : public BWindow {
public:
    WaterfallWindow(BRect frame, const BFont& font, const char* text, rgb_color fg, rgb_color bg,
        BMessenger listView, const PictureExport& pictures);
    WaterfallView* View() const { return fView; }

private:
    WaterfallView* fView;
};
