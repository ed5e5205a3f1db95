// Glyphwise: a font browser. main only wires the application up and runs it; arguments name a
// command-line job instead (CommandLine.h).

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
    myApp = app;
    app->Run();
    delete app;
    return 0;
}
