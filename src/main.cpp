// Glyphwise: a font browser. main only wires the application up and runs it; arguments name a
// command-line job instead (CommandLine.h).

#include <atomic>

#include "CommandLine.h"
#include "Glyphwise.h"

int main(int argc, char** argv)
{
    if (argc > 1) {
        const int status = run_command_line(argc, argv);
        if (status != kCommandStartWindow)
            return status;
    }

    FontApplication* app = new FontApplication();
    // The main window's thread already runs and reads myApp when a drag starts.
    std::atomic_ref<FontApplication*>(myApp).store(app, std::memory_order_release);
    app->Run();
    delete app;
    return 0;
}
