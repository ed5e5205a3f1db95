// Glyphwise: a font browser. main only wires the application up and runs it.

#include "Glyphwise.h"

int main(int, char**)
{
    FontApplication* app = new FontApplication();
    myApp = app;
    app->Run();
    delete app;
    return 0;
}
