// Glyphwise: a font browser. main only wires the application up and runs it; arguments name a
// command-line job instead (CommandLine.h).

#include <atomic>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Glyphwise.h"

int main(int argc, char** argv)
{
    std::vector<std::string> fontFiles;
    if (argc > 1) {
        const int status = run_command_line(argc, argv, &fontFiles);
        if (status != kCommandStartWindow)
            return status;
    }

    FontApplication* app = new FontApplication(fontFiles);
    // The main window's thread already runs and reads myApp when a drag starts.
    std::atomic_ref<FontApplication*>(myApp).store(app, std::memory_order_release);
    app->Run();
    delete app;
    return 0;
}
