// A window of the kit with a view that drags as the program's font list does (the test view of
// the display tests), for end-to-end drags into other programs. Runs until it is killed.
#include <unistd.h>

#include <Window.h>

#include "DragSourceView.h"

int main()
{
    auto* window = new BWindow(BRect(0, 0, 199, 99), "drag source", B_BORDERED_WINDOW, 0);
    window->AddChild(new kit::display::testing::DragSourceView(BRect(0, 0, 199, 99)));
    window->Show();
    for (;;)
        pause();
}
