// A window of the kit with a view that drags as the program's font list does (the test view of
// the display tests), for end-to-end drags into other programs. Runs until it is killed, and
// says on stdout what it was asked, for the test's failure report.
#include <stdio.h>
#include <unistd.h>

#include <Window.h>

#include "DragSourceView.h"

namespace {

class TellingSourceView : public kit::display::testing::DragSourceView {
public:
    using DragSourceView::DragSourceView;

    void MouseDown(BPoint where) override
    {
        printf("pressed at (%g, %g): a drag starts\n", where.x, where.y);
        fflush(stdout);
        DragSourceView::MouseDown(where);
    }

    void MessageReceived(BMessage* message) override
    {
        const char* type = "";
        if (message->what == B_COPY_TARGET && message->FindString("be:types", &type) == B_OK) {
            printf("asked for %s\n", type);
            fflush(stdout);
        }
        DragSourceView::MessageReceived(message);
    }
};

} // namespace

int main()
{
    auto* window = new BWindow(BRect(0, 0, 199, 99), "drag source", B_BORDERED_WINDOW, 0);
    window->AddChild(new TellingSourceView(BRect(0, 0, 199, 99)));
    window->Show();
    for (;;)
        pause();
}
