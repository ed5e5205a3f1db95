// FontWindow: the document window that holds the control panel and the font list.

#include "FontWindow.h"

#include <AppDefs.h>
#include <Application.h>
#include <Catalog.h>

FontWindow::FontWindow(BRect frame)
    // TRANSLATORS: the program's name and version, as the title of its window.
    : BWindow(frame, B_TRANSLATE("Glyphwise v0.561"), B_DOCUMENT_WINDOW, 0, B_CURRENT_WORKSPACE)
{
}

bool FontWindow::QuitRequested()
{
    be_app->PostMessage(B_QUIT_REQUESTED);
    return true;
}

void FontWindow::MessageReceived(BMessage* message)
{
    if (message->what == B_SIMPLE_DATA && message->WasDropped()) {
        be_app->PostMessage(message);
        return;
    }
    BWindow::MessageReceived(message);
}
