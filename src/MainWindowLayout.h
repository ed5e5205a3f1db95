// The main window's layout and wiring: the menu bar, the control panel, the list in its scroll
// view with its popup menu, and the two hidden colour chooser windows. Every control sends its
// command (Commands.h) to one handler and takes its first state from the loaded setting.
#pragma once

#include <functional>

#include <Rect.h>

#include "FontCatalogue.h"
#include "FontDisplaySetting.h"

class BColorControl;
class BHandler;
class BMenuField;
class BSlider;
class BTextControl;
class BView;
class BWindow;
class ColorView;
class FontView;
class PictureExport;

// A colour's swatch in the panel and the floating chooser window it shows, with its control.
struct ColorChoice {
    ColorView* swatch = nullptr;
    BWindow* window = nullptr;
    BColorControl* control = nullptr;
};

// The views and windows the commands work on; all belong to the platform's window and view
// ownership.
struct MainWindowControls {
    BWindow* window = nullptr;
    FontView* font_view = nullptr;
    BTextControl* text_control = nullptr;
    BTextControl* size_control = nullptr;
    BSlider* size_slider = nullptr;
    BMenuField* format_field = nullptr;
    ColorChoice foreground;
    ColorChoice background;
};

// Draws a size button's face, raised or pressed, filling the rectangle.
typedef std::function<void(BView* view, BRect& rect, bool raised)> ButtonFaceDrawer;

// Builds the main window showing fonts, with setting applied, commands as every control's
// target, the drag formats of pictures in its format menu, and shows it.
MainWindowControls build_main_window(BHandler* commands, const FontDisplaySetting& setting, FontList& fonts,
    const PictureExport& pictures, const ButtonFaceDrawer& drawButtonFace);
