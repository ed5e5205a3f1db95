// ui_color and tint_color.
#include <InterfaceDefs.h>

#include <math.h>

// Maps colour constants to fixed opaque colours and derives lighter or darker shades by arithmetic
// on the channels; it keeps no state, so equal inputs give equal colours.
rgb_color ui_color(color_which which)
{
    switch (which) {
        case B_PANEL_BACKGROUND_COLOR:
        case B_MENU_BACKGROUND_COLOR: return rgb_color{216, 216, 216, 255};
        case B_MENU_SELECTION_BACKGROUND_COLOR: return rgb_color{168, 168, 168, 255};
        case B_KEYBOARD_NAVIGATION_COLOR:
        case B_CONTROL_HIGHLIGHT_COLOR: return rgb_color{0, 0, 229, 255};
        case B_WINDOW_TAB_COLOR: return rgb_color{255, 203, 0, 255};
        case B_DESKTOP_COLOR: return rgb_color{51, 102, 152, 255};
        case B_MENU_ITEM_TEXT_COLOR:
        case B_PANEL_TEXT_COLOR:
        case B_DOCUMENT_TEXT_COLOR:
        case B_CONTROL_TEXT_COLOR: return rgb_color{0, 0, 0, 255};
        case B_MENU_SELECTED_ITEM_TEXT_COLOR: return rgb_color{0, 0, 0, 255};
        case B_DOCUMENT_BACKGROUND_COLOR:
        case B_CONTROL_BACKGROUND_COLOR:
        case B_SHINE_COLOR: return rgb_color{255, 255, 255, 255};
        case B_CONTROL_BORDER_COLOR: return rgb_color{128, 128, 128, 255};
        case B_SHADOW_COLOR: return rgb_color{0, 0, 0, 255};
    }
    return rgb_color{0, 0, 0, 255};
}

rgb_color keyboard_navigation_color()
{
    return ui_color(B_KEYBOARD_NAVIGATION_COLOR);
}

rgb_color tint_color(rgb_color color, float tint)
{
    // NaN would slip past both range checks below, and converting it to uint8 is undefined, so it
    // leaves the colour unchanged.
    if (tint == B_NO_TINT || isnan(tint))
        return color;
    auto channel = [tint](uint8 c) {
        // Channel 216 with tint 1.147 gives 216 x 0.853 = 184.2, stored as 184; with tint 0.59 it
        // gives 255 - 39 x 0.59 = 231.99, stored as 232.
        double v = tint > 1.0f ? c * (2.0 - tint) : 255.0 - (255.0 - c) * tint;
        v = floor(v + 0.5);
        // Tints below 0 or above 2 can leave the byte range, so the result is clamped.
        return uint8(v < 0 ? 0 : (v > 255 ? 255 : v));
    };
    return rgb_color{channel(color.red), channel(color.green), channel(color.blue), color.alpha};
}
