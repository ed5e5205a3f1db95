// The main window's layout: its menus, the control panel, the list and its popup menu, and the
// colour choosers, each control wired to its command.
#include "MainWindowLayout.h"

#include <math.h>
#include <stdio.h>

#include <AppDefs.h>
#include <Bitmap.h>
#include <Catalog.h>
#include <ColorControl.h>
#include <InterfaceDefs.h>
#include <MenuBar.h>
#include <MenuField.h>
#include <MenuItem.h>
#include <Message.h>
#include <Picture.h>
#include <PictureButton.h>
#include <PopUpMenu.h>
#include <ScrollBar.h>
#include <ScrollView.h>
#include <Slider.h>
#include <StringView.h>
#include <TextControl.h>
#include <View.h>

#include "ColorView.h"
#include "Commands.h"
#include "FontView.h"
#include "FontWindow.h"
#include "PictureExport.h"

namespace {

// A stored size truncated toward zero, held inside int32 whatever the file said.
int32 TruncToInt32(float value)
{
    // NaN compares false with everything, so without this test it would pass both range checks and
    // reach the cast, whose result is then undefined.
    if (isnan(value))
        return 0;
    // As a float this limit rounds up to 2147483648, the first value too large for int32. The next
    // float below it is 2147483520, which casts without trouble, so >= leaves no gap.
    if (value >= 2147483647.0f)
        return 2147483647;
    // The lower limit is exact as a float. The result is written as a subtraction because
    // 2147483648 does not fit an int before the minus sign is applied.
    if (value <= -2147483648.0f)
        return int32(-2147483647 - 1);
    // The fraction is dropped, not rounded: 12.9 gives 12 and -12.9 gives -12.
    return int32(value);
}

// Both buttons must keep the same size, because the faces for the two are recorded from this frame
// alone. They stack without overlap, rows 35 to 44 and 45 to 54, between the size field, which
// ends at x 90, and the slider, which starts at 108.
const BRect kSizeUpFrame(92, 35, 106, 44);
const BRect kSizeDownFrame(92, 45, 106, 54);
const BRect kForegroundLabelFrame(320, 32, 400, 52);

// A swatch sits beside its label: moved by (70, 3), inset by 4, cut to 30 wide.
BRect SwatchFrameFor(BRect label)
{
    // For the foreground label (320, 32, 400, 52) the offset gives (390, 35, 470, 55), the inset
    // (394, 39, 466, 51), and the cut moves the right edge to 424.
    BRect frame = label.OffsetByCopy(70, 3).InsetByCopy(4, 4);
    frame.right = frame.left + 30;
    return frame;
}

BMenuItem* NewItem(BHandler* target, const char* label, uint32 command, bool marked = false)
{
    // The item owns its message. With an explicit target it keeps sending to that handler; an item
    // left without one is given the window its menu is attached to.
    BMenuItem* item = new BMenuItem(label, new BMessage(command), 0, 0);
    item->SetTarget(target);
    item->SetMarked(marked);
    return item;
}

// Records the size buttons' faces: raised up, sunken up, raised down, sunken down. The view
// only records; nothing is drawn into the bitmap. Slots stay NULL if the bitmap cannot be locked.
void record_button_pictures(const ButtonFaceDrawer& drawButtonFace, BPicture* pictures[4])
{
    BRect face = kSizeUpFrame.OffsetToCopy(0, 0);
    // The first flag lets the bitmap take child views, which AddChild below depends on.
    BBitmap* bitmap = new BBitmap(face, B_CMAP8, true, false);
    BView* view = new BView(face, "draw_to_bmp", B_FOLLOW_NONE, B_WILL_DRAW);
    const BPoint upArrow[3] = {BPoint(7, 3), BPoint(4, 6), BPoint(10, 6)};
    const BPoint downArrow[3] = {BPoint(7, 6), BPoint(4, 3), BPoint(10, 3)};
    // A view can record only while attached to a locked window, and the bitmap stands in for that
    // window here.
    if (bitmap->Lock()) {
        bitmap->AddChild(view);
        for (int i = 0; i < 4; i++) {
            // EndPicture hands back the picture begun here, so the caller ends up owning the four
            // objects and must delete them.
            view->BeginPicture(new BPicture);
            drawButtonFace(view, face, i % 2 == 0);
            // The colour is set after the face is drawn, since the drawer may leave another one
            // behind, and the arrow then lands on top of the face.
            view->SetHighColor(0, 0, 0, 255);
            view->FillPolygon(i < 2 ? upArrow : downArrow, 3, B_SOLID_HIGH);
            pictures[i] = view->EndPicture();
        }
        // A bitmap deletes the views still attached to it. Detaching first lets both deletes below
        // work the same way whether or not the lock succeeded.
        bitmap->RemoveChild(view);
        bitmap->Unlock();
    }
    delete view;
    delete bitmap;
}

// "auto", then one entry per catalogue type; the platform's own bitmap type is offered in
// every drag but cannot be chosen alone.
BMenu* build_output_format_menu(BHandler* commands, const TranslatorCatalogue& catalogue)
{
    BMenu* menu = new BMenu("OutputFormat", B_ITEMS_IN_COLUMN);
    // Radio mode keeps one format marked at a time, and the label setting makes the field show
    // that format's name.
    menu->SetRadioMode(true);
    menu->SetLabelFromMarked(true);
    BMessage* automatic = new BMessage(kOutputFormatCommand);
    automatic->AddString("format", "auto");
    BMenuItem* item = new BMenuItem(B_TRANSLATE("auto"), automatic, 0, 0);
    item->SetTarget(commands);
    menu->AddItem(item);
    // Marked only once it is in the menu, because it is the menu that reacts to a mark by clearing
    // the others and updating its label.
    item->SetMarked(true);
    for (const auto& entry : catalogue) {
        if (entry.first == "image/x-be-bitmap")
            continue;
        BMessage* message = new BMessage(kOutputFormatCommand);
        message->AddString("format", entry.first.c_str());
        item = new BMenuItem(entry.first.c_str(), message, 0, 0);
        item->SetTarget(commands);
        menu->AddItem(item);
    }
    return menu;
}

// A hidden floating window holding one colour chooser, first placed beside its swatch.
void build_color_chooser(BHandler* commands, BWindow* mainWindow, rgb_color initial, bool foreground,
    ColorChoice* choice)
{
    BColorControl* control = new BColorControl(BPoint(0, 0), B_CELLS_32x8, 6.0,
        foreground ? "glyphwise color control fg" : "glyphwise color control bg",
        new BMessage(foreground ? kForegroundColorCommand : kBackgroundColorCommand), false);
    // The colour is set before the target, so the handler is not yet connected while the chooser
    // takes its first value.
    control->SetValue(initial);
    float width = 0, height = 0;
    control->GetPreferredSize(&width, &height);
    control->SetTarget(commands);

    // The swatch must already exist when this function is called, as its frame gives the starting
    // point.
    BPoint corner = choice->swatch->Frame().LeftTop();
    mainWindow->ConvertToScreen(&corner);
    // The background swatch lies 16 below the foreground one, so the extra 50 puts the two
    // choosers' corners 66 apart and keeps both title tabs in reach.
    corner += foreground ? BPoint(60, 0) : BPoint(60, 50);
    BRect frame(0, 0, width, height);
    frame.OffsetTo(corner);

    // The window is created but not shown here. It owns the control once that is added.
    BWindow* window = new ColorChooserWindow(frame,
        foreground ? B_TRANSLATE("Choose Foreground Color") : B_TRANSLATE("Choose Background Color"));
    window->AddChild(control);
    choice->window = window;
    choice->control = control;
}

} // namespace

MainWindowControls build_main_window(BHandler* commands, const FontDisplaySetting& setting, FontList& fonts,
    const PictureExport& pictures, const ButtonFaceDrawer& drawButtonFace)
{
    // The order matters: the bar is attached before its height is read, the swatches exist before
    // the choosers are placed, and the views are all in place before Show starts the window's
    // thread.
    MainWindowControls c;
    FontWindow* window = new FontWindow(BRect(50, 50, 800, 460));
    c.window = window;

    // The last argument makes the bar fit itself to its items, so the 40 given here is not its
    // final height.
    BMenuBar* bar = new BMenuBar(BRect(0, 0, 200, 40), "menu1",
        B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, B_ITEMS_IN_ROW, true);
    BMenu* file = new BMenu(B_TRANSLATE("File"), B_ITEMS_IN_COLUMN);
    file->AddItem(NewItem(commands, B_TRANSLATE("About Glyphwise...\xE2\x80\xA6"), B_ABOUT_REQUESTED));
    file->AddItem(new BSeparatorItem);
    file->AddItem(new BMenuItem(B_TRANSLATE("Quit"), new BMessage(B_QUIT_REQUESTED), 'Q', 0));   // to the window
    bar->AddItem(file);
    BMenu* option = new BMenu(B_TRANSLATE("Option"), B_ITEMS_IN_COLUMN);
    option->AddItem(NewItem(commands, B_TRANSLATE("Enable Antialiasing"), kAntialiasingCommand,
        setting.enable_antialiasing));
    option->AddItem(NewItem(commands, B_TRANSLATE("Enable Lines"), kLinesCommand, setting.enable_display_lines));
    option->AddItem(NewItem(commands, B_TRANSLATE("Show Only Hiragana Fonts"), kHiraganaCommand));
    option->AddSeparatorItem();
    option->AddItem(NewItem(commands, B_TRANSLATE("Save Current Setting"), kSaveCommand));
    option->AddSeparatorItem();
    // Built by hand because NewItem gives no shortcut key.
    BMenuItem* filter = new BMenuItem(B_TRANSLATE("Filter..."), new BMessage(kFilterCommand), 'F', 0);
    filter->SetTarget(commands);
    option->AddItem(filter);
    bar->AddItem(option);
    window->AddChild(bar);
    window->SetKeyMenuBar(bar);   // the window only takes a bar that is one of its views

    // The same sample text is passed to the list below; change both together, or the field and the
    // list start out different.
    c.text_control = new BTextControl(BRect(10, 10, 310, 30), "textcontrol1", B_TRANSLATE("Text :"),
        "Glyphwise For BeOS!", new BMessage(kTextCommand));
    // The size field uses the same divider, so both edit areas begin at x 50.
    c.text_control->SetDivider(40);
    c.text_control->SetTarget(commands);
    char sizeText[32];
    // The cast to long matches the format on platforms where int32 is an int. The longest result,
    // -2147483648, needs 12 bytes with its terminator.
    sprintf(sizeText, "%ld", long(TruncToInt32(setting.font_size)));
    c.size_control = new BTextControl(BRect(10, 34, 90, 54), "textcontrol2", B_TRANSLATE("Size :"), sizeText,
        new BMessage(kSizeFieldCommand));
    c.size_control->SetDivider(40);
    c.size_control->SetTarget(commands);

    BMessage* upMessage = new BMessage(kSizeUpCommand);
    BMessage* downMessage = new BMessage(kSizeDownCommand);
    // The slots start as null because recording may fill none of them, and the deletes below must
    // still be valid.
    BPicture* faces[4] = {nullptr, nullptr, nullptr, nullptr};
    record_button_pictures(drawButtonFace, faces);
    // The raised face is the off picture and the sunken one the on picture, shown while the button
    // is pressed.
    BPictureButton* up = new BPictureButton(kSizeUpFrame, "button_fontsize_up", faces[0],
        faces[1], upMessage, B_ONE_STATE_BUTTON);
    BPictureButton* down = new BPictureButton(kSizeDownFrame, "button_fontsize_down",
        faces[2], faces[3], downMessage, B_ONE_STATE_BUTTON);
    up->SetTarget(commands);
    down->SetTarget(commands);
    // The buttons keep copies of the faces.
    for (BPicture* face : faces)
        delete face;

    c.size_slider = new BSlider(BRect(108, 34, 308, 54), "fontsize_slider", nullptr,
        new BMessage(kSliderCommand), 10, 60, B_BLOCK_THUMB);
    c.size_slider->SetTarget(commands);
    // The slider holds its value within 10 to 60, so a stored size of 72 reads 72 in the text
    // field while the thumb rests at 60.
    c.size_slider->SetValue(TruncToInt32(setting.font_size));
    c.size_slider->SetLimitLabels(B_TRANSLATE("10 point"), "60");
    c.size_slider->SetHashMarks(B_HASH_MARKS_BOTH);
    // Six marks over 10 to 60 fall on every tenth point size, both ends included.
    c.size_slider->SetHashMarkCount(6);

    c.format_field = new BMenuField(BRect(320, 10, 560, 30), "output_format_menu", B_TRANSLATE("DnD format :"),
        build_output_format_menu(commands, pictures.Catalogue()));
    c.format_field->SetDivider(70);

    BStringView* fgLabel = new BStringView(kForegroundLabelFrame, "fgcolor_label", B_TRANSLATE("Foreground : "));
    // Moved by 16 the labels overlap by 4 rows, but the swatches stay apart: rows 39 to 51 and 55
    // to 67.
    BRect bgLabelFrame = kForegroundLabelFrame.OffsetByCopy(0, 16);
    BStringView* bgLabel = new BStringView(bgLabelFrame, "bgcolor_label", B_TRANSLATE("Background : "));
    c.foreground.swatch = new ColorView(SwatchFrameFor(kForegroundLabelFrame), new BMessage(kForegroundSwatchCommand));
    c.foreground.swatch->SetColor(setting.fg_color);
    c.foreground.swatch->SetTarget(commands);
    c.background.swatch = new ColorView(SwatchFrameFor(bgLabelFrame), new BMessage(kBackgroundSwatchCommand));
    c.background.swatch->SetColor(setting.bg_color);
    c.background.swatch->SetTarget(commands);

    BRect panelFrame = window->Bounds();
    BRect barFrame = bar->Frame();
    // The panel starts at the bar's fitted height and ends at 91, one row above the list. Its
    // children use panel coordinates and reach down to 68, so they fit as long as the bar is at
    // most 23 high.
    panelFrame.top += barFrame.bottom - barFrame.top;
    panelFrame.bottom = 91;
    BView* panel = new BView(panelFrame, "upper_view", B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP, B_WILL_DRAW);
    panel->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    // Keyboard navigation follows the order in which views are added, so this list also sets the
    // tab order.
    BView* children[] = {c.text_control, c.size_control, up, down, c.format_field, fgLabel, bgLabel,
        c.foreground.swatch, c.background.swatch, c.size_slider};
    for (BView* child : children)
        panel->AddChild(child);
    window->AddChild(panel);

    BRect viewFrame = window->Bounds();
    viewFrame.top += 92;
    // The scroll view wraps itself around this frame and puts its bars outside it. Without the two
    // subtractions the bars would lie beyond the window's edge.
    viewFrame.right -= B_V_SCROLL_BAR_WIDTH;
    viewFrame.bottom -= B_H_SCROLL_BAR_HEIGHT;
    c.font_view = new FontView(viewFrame, "FontView", "font_view", new BMessage(kLinesCommand),
        fonts);
    c.font_view->SetText("Glyphwise For BeOS!");
    c.font_view->SetDrawingMode(B_OP_OVER);
    c.font_view->SetHighColor(0, 0, 0, 255);
    c.font_view->SetLowColor(255, 255, 255, 255);
    c.font_view->SetViewColor(255, 255, 255, 255);
    // The scroll view becomes the list's parent, so only the scroll view is added to the window.
    BScrollView* scrollView = new BScrollView("scrollview1", c.font_view, B_FOLLOW_ALL_SIDES,
        B_NAVIGABLE, true, true, B_FANCY_BORDER);

    BPopUpMenu* popup = new BPopUpMenu("font_popupmenu", true, true, B_ITEMS_IN_COLUMN);
    popup->AddItem(NewItem(commands, B_TRANSLATE("Info"), kInfoCommand));
    popup->AddItem(NewItem(commands, B_TRANSLATE("Copy Image"), kCopyImageCommand));
    popup->AddItem(NewItem(commands, B_TRANSLATE("Font File Info"), kFileInfoCommand));
    popup->AddItem(NewItem(commands, B_TRANSLATE("Waterfall"), kWaterfallCommand));
    c.font_view->SetPopUpMenu(popup);
    // Handed over on its own and not added to the popup here.
    c.font_view->SetInstallItem(NewItem(commands, B_TRANSLATE("Install"), kInstallCommand));
    // The setting is const, so the list works from a copy. That copy ends with this function.
    FontDisplaySetting applied(setting);
    c.font_view->SetPictureExport(&pictures);
    c.font_view->ApplySetting(&applied);

    build_color_chooser(commands, window, setting.fg_color, true, &c.foreground);
    build_color_chooser(commands, window, setting.bg_color, false, &c.background);

    window->AddChild(scrollView);
    // The arguments are minimum and maximum width, then minimum and maximum height. At 126 high,
    // 34 rows remain below the list's top at 92 for the list and its horizontal bar.
    window->SetSizeLimits(10, 100000, 126, 100000);
    window->Show();
    // From Show on the window runs in its own thread, so touching its views needs the lock.
    if (window->Lock()) {
        // An arrow click moves 48 and a page click 240, five times as far.
        if (BScrollBar* vertical = scrollView->ScrollBar(B_VERTICAL))
            vertical->SetSteps(48, 240);
        window->Unlock();
    }
    // The struct holds plain pointers that own nothing; they are valid only while the windows and
    // views exist.
    return c;
}
