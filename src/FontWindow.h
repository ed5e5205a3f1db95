// FontWindow: the main window; closing it quits the application.
#ifndef FONT_WINDOW_H
#define FONT_WINDOW_H

#include <Window.h>

class FontWindow : public BWindow {
public:
    explicit FontWindow(BRect frame);
    bool QuitRequested() override;   // window thread: asks the application to quit
    // Files dropped anywhere on the window go to the application, which installs them.
    void MessageReceived(BMessage* message) override;
};

#endif // FONT_WINDOW_H
