// FontFileInfoWindow: the details the kit reads from a face's file, as text, and the two
// actions on the file's path.
#include "FontFileInfoWindow.h"

#include <Catalog.h>
#include <stdio.h>

#include <Button.h>
#include <Clipboard.h>
#include <FileManager.h>
#include <InterfaceDefs.h>
#include <Message.h>
#include <ScrollView.h>
#include <TextView.h>
#include <View.h>

namespace {

const char* const kNone = "(none)";

// The tag's highest byte is its first character: 0x6B65726E gives 6B, 65, 72, 6E, which reads
// "kern".
BString TagText(uint32 tag)
{
    char text[5] = {char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag), '\0'};
    return BString(text);
}

BString NumberText(float value)
{
    char text[32];
    // The %g format drops trailing zeros, so 400 prints as "400" and 62.5 as "62.5"; it keeps six
    // significant digits.
    snprintf(text, sizeof(text), "%g", double(value));
    return BString(text);
}

// An empty value is printed as kNone, so the label keeps its line. The helpers below rely on this
// and return an empty string when they have nothing to show.
void AddLine(BString& report, const char* label, const BString& value)
{
    report << label << " : " << (value.Length() > 0 ? value.String() : kNone) << "\n";
}

// A name with its web address in brackets when the font gives one.
BString WithUrl(const BString& name, const BString& url)
{
    BString text = name;
    if (url.Length() > 0) {
        // The space is added only after a name, so an address on its own gives "<address>" and two
        // empty strings stay empty.
        if (text.Length() > 0)
            text << " ";
        text << "<" << url << ">";
    }
    return text;
}

BString FormatText(const font_file_info& info)
{
    BString text = info.format;
    if (info.variable)
        text << ", variable";
    // The index counts from zero and is shown from one: index 1 in a file of 4 faces adds ", face
    // 2 of 4 in a collection". A file with a single face gets no such note.
    if (info.face_count > 1)
        text << ", face " << info.face_index + 1 << " of " << info.face_count << " in a collection";
    return text;
}

BString TagList(const std::vector<uint32>& tags)
{
    BString text;
    for (uint32 tag : tags) {
        if (text.Length() > 0)
            text << " ";
        text << TagText(tag);
    }
    return text;
}

BString NameList(const std::vector<BString>& names)
{
    BString text;
    for (const BString& name : names) {
        if (text.Length() > 0)
            text << ", ";
        text << name;
    }
    return text;
}

void AddVariations(BString& report, const font_file_info& info)
{
    report << "Axes :\n";
    for (const font_axis_info& axis : info.axes) {
        report << "    " << TagText(axis.tag);
        if (axis.name.Length() > 0)
            report << " (" << axis.name << ")";
        report << " : " << NumberText(axis.minimum) << " to " << NumberText(axis.maximum)
               << ", default " << NumberText(axis.default_value) << "\n";
    }
    report << "Named instances :\n";
    if (info.instances.empty())
        report << "    " << kNone << "\n";
    for (const font_instance_info& instance : info.instances) {
        report << "    " << (instance.name.Length() > 0 ? instance.name.String() : kNone);
        // Coordinates belong to the axes by position, and the loop stops at the shorter of the two
        // lists, so neither is read past its end. Two axes give a line such as "Bold : wght 700,
        // wdth 100"; an instance without coordinates shows its name alone.
        for (size_t i = 0; i < instance.coordinates.size() && i < info.axes.size(); i++)
            report << (i == 0 ? " : " : ", ") << TagText(info.axes[i].tag) << " "
                   << NumberText(instance.coordinates[i]);
        report << "\n";
    }
}

} // namespace

BString build_font_file_report(const font_file_info& info)
{
    BString report;
    AddLine(report, "File", info.path);
    AddLine(report, "Format", FormatText(info));
    AddLine(report, "Version", info.version);
    AddLine(report, "Designer", WithUrl(info.designer, info.designer_url));
    AddLine(report, "Vendor", WithUrl(info.vendor, info.vendor_url));
    // The count is turned into text first because AddLine takes a string. Zero glyphs therefore
    // print as "0" and not as kNone.
    BString glyphs;
    glyphs << info.glyph_count;
    AddLine(report, "Glyphs", glyphs);
    AddLine(report, "Scripts", NameList(info.scripts));
    AddLine(report, "GSUB features", TagList(info.gsub_features));
    AddLine(report, "GPOS features", TagList(info.gpos_features));
    if (info.variable)
        AddVariations(report, info);
    // The long texts last, so that a full licence does not push the rest out of sight.
    AddLine(report, "Licence URL", info.license_url);
    AddLine(report, "Copyright", info.copyright);
    AddLine(report, "Licence", info.license);
    return report;
}

namespace {

const float kWidth = 520;
const float kHeight = 400;
const float kButtonWidth = 120;
const float kButtonHeight = 24;
const float kMargin = 10;

BString TitleFor(const BFont& font)
{
    font_family family;
    font_style style;
    font.GetFamilyAndStyle(&family, &style);
    BString title = B_TRANSLATE("Font File Info: ");
    title << family << " " << style;
    return title;
}

// Returns the text to show and stores the file's path in path, which the window's two buttons work
// with.
BString ReportFor(const BFont& font, BString* path)
{
    font_file_info info;
    const status_t status = font.GetFileInfo(&info);
    *path = info.path;
    // Only this status replaces the whole report. After another failure the report is still built
    // from what info holds, with a note added at the end.
    if (status == B_NAME_NOT_FOUND)
        return BString(B_TRANSLATE("This font is no longer installed.\n"));
    BString report = build_font_file_report(info);
    if (status != B_OK)
        report << B_TRANSLATE("\nThe file cannot be read as a font: it may have been changed or damaged.\n");
    return report;
}

} // namespace

FontFileInfoWindow::FontFileInfoWindow(BPoint leftTop, const BFont& font)
    : BWindow(BRect(leftTop.x, leftTop.y, leftTop.x + kWidth, leftTop.y + kHeight), TitleFor(font).String(),
          B_TITLED_WINDOW, B_NOT_ZOOMABLE | B_ASYNCHRONOUS_CONTROLS)
{
    // This call also fills fPath, so it has to come before the buttons are enabled or disabled
    // below. The font is not kept: the window goes on with the text and the path alone.
    const BString report = ReportFor(font, &fPath);

    BView* panel = new BView(Bounds(), "file_info_panel", B_FOLLOW_ALL_SIDES, B_WILL_DRAW);
    panel->SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));
    AddChild(panel);

    // The scroll view adds its bar outside the text view's frame, so the frame leaves the bar's
    // width free on the right. Its bottom is 400 - 20 - 24 = 356 and the buttons start at 366,
    // which leaves one margin between them.
    BRect textFrame(kMargin, kMargin, kWidth - kMargin - B_V_SCROLL_BAR_WIDTH,
        kHeight - 2 * kMargin - kButtonHeight);
    // The text rectangle is in the text view's own coordinates, hence the move to 0, 0 before the
    // inset of 4 on each side.
    BRect textRect = textFrame.OffsetToCopy(0, 0).InsetByCopy(4, 4);
    BTextView* text = new BTextView(textFrame, "file_info_text", textRect, B_FOLLOW_ALL_SIDES,
        B_WILL_DRAW | B_NAVIGABLE);
    text->SetWordWrap(true);
    text->SetText(report.String());
    text->MakeEditable(false);
    text->MakeSelectable(true);
    panel->AddChild(new BScrollView("file_info_scroll", text, B_FOLLOW_ALL_SIDES, 0, false, true));
    // The view can take the focus only once it belongs to a window, so this follows AddChild; the
    // panel was attached further up.
    text->MakeFocus(true);   // select all and copy work at once

    BRect buttonFrame(kWidth - kMargin - kButtonWidth, kHeight - kMargin - kButtonHeight,
        kWidth - kMargin, kHeight - kMargin);
    BButton* show = new BButton(buttonFrame, "show_in_folder", B_TRANSLATE("Show in Folder"),
        new BMessage(kShowInFolderCommand), B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
    // The same frame is moved left by 130 for the second button: Show in Folder spans 390 to 510,
    // Copy Path 260 to 380.
    buttonFrame.OffsetBy(-(kButtonWidth + kMargin), 0);
    BButton* copy = new BButton(buttonFrame, "copy_path", B_TRANSLATE("Copy Path"), new BMessage(kCopyPathCommand),
        B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
    // Without a path neither action has anything to work on, so both buttons are greyed out; the
    // two methods check for an empty path as well.
    const bool hasPath = fPath.Length() > 0;
    copy->SetEnabled(hasPath);
    show->SetEnabled(hasPath);
    panel->AddChild(copy);
    panel->AddChild(show);
    // The minimum width is 2 * 120 + 3 * 10 + 20 = 290. Both buttons follow the right edge, and at
    // that width Copy Path still starts 30 from the left.
    SetSizeLimits(2 * kButtonWidth + 3 * kMargin + 20, 100000, 160, 100000);
}

void FontFileInfoWindow::MessageReceived(BMessage* message)
{
    switch (message->what) {
        case kCopyPathCommand:
            CopyPath();
            break;
        case kShowInFolderCommand:
            ShowInFolder();
            break;
        default:
            BWindow::MessageReceived(message);
            break;
    }
}

void FontFileInfoWindow::CopyPath()
{
    // The path is tested first, so an empty one returns without taking the lock, and a failed Lock
    // returns without an Unlock.
    if (fPath.Length() == 0 || !be_clipboard->Lock())
        return;
    be_clipboard->Clear();
    // Clipboard text goes under its MIME type as raw bytes, with a length that leaves out the
    // terminating zero. Other programs see it only after Commit.
    be_clipboard->Data()->AddData("text/plain", B_MIME_TYPE, fPath.String(), fPath.Length());
    be_clipboard->Commit();
    be_clipboard->Unlock();
}

void FontFileInfoWindow::ShowInFolder()
{
    // A failure is only printed; the window stays as it is.
    if (fPath.Length() > 0 && show_in_file_manager(fPath.String()) != B_OK)
        printf("cannot show %s in a file manager\n", fPath.String());
}
