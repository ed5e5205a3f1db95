// BStringView: a line of text drawn along the bottom of its frame.
#pragma once

#include <InterfaceDefs.h>
#include <String.h>
#include <View.h>

class BStringView : public BView {
public:
    BStringView(BRect frame, const char* name, const char* text,
        uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP, uint32 flags = B_WILL_DRAW);
    ~BStringView() override;

    void SetText(const char* text);   // copied
    const char* Text() const;         // NULL when there is none
    void SetAlignment(alignment flag);
    alignment Alignment() const;

    // BView hooks
    void Draw(BRect updateRect) override;
    void AttachedToWindow() override;   // takes the parent's view colour

private:
    BString fText;
    bool fHasText;
    alignment fAlignment;
};
