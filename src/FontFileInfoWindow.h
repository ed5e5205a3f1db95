// FontFileInfoWindow: what and where a font's file is (path, format, names, licence, coverage,
// OpenType features, variations), with buttons that copy the path and show the file in the
// desktop's file manager. One window per request; it closes on its own.
#pragma once

#include <Font.h>
#include <String.h>
#include <Window.h>

class BTextView;

// The window's text for a face's details: one "Label : value" line each, the axes and named
// instances of a variable face one per line below their heading.
BString build_font_file_report(const font_file_info& info);

class FontFileInfoWindow : public BWindow {
public:
    // Reads the font's file details now; leftTop is where the window's content starts.
    FontFileInfoWindow(BPoint leftTop, const BFont& font);

    void MessageReceived(BMessage* message) override;

    static constexpr uint32 kCopyPathCommand = 'gwCP';
    static constexpr uint32 kShowInFolderCommand = 'gwSF';

private:
    void CopyPath();
    void ShowInFolder();

    BString fPath;
};
