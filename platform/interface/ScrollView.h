// BScrollView: frames a target view and gives it scroll bars.
#pragma once

#include <ScrollBar.h>
#include <View.h>

enum border_style {
    B_PLAIN_BORDER,
    B_FANCY_BORDER,
    B_NO_BORDER
};

class BScrollView : public BView {
public:
    // The target must have no parent; it keeps its place, and the scroll view is built around
    // it, its border and its bars (B_V_SCROLL_BAR_WIDTH to the right, B_H_SCROLL_BAR_HEIGHT
    // below). The target becomes a child and is told through TargetedByScrollView().
    BScrollView(const char* name, BView* target, uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
        uint32 flags = 0, bool horizontal = false, bool vertical = false,
        border_style border = B_FANCY_BORDER);
    ~BScrollView() override;

    BScrollBar* ScrollBar(orientation posture) const;   // NULL when there is no such bar
    BView* Target() const;
    border_style Border() const;
    status_t SetBorderHighlighted(bool highlighted);    // fancy border only
    bool IsBorderHighlighted() const;

    // BView hooks
    void Draw(BRect updateRect) override;
    void FrameResized(float width, float height) override;

    static float BorderSize(border_style border);

private:
    BView* fTarget;
    BScrollBar* fHorizontal;
    BScrollBar* fVertical;
    border_style fBorder;
    bool fHighlighted;
};
