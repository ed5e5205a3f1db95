// Glyphwise: a font browser. main only wires the application up and runs it.

#include <stdio.h>
#include <string.h>

#include <TranslatorRoster.h>

#include "Glyphwise.h"

namespace {

// For bug reports and for checking an installation: the version and the translators found.
int print_version()
{
    printf("Glyphwise 0.561\n");
    translator_id* ids = nullptr;
    int32 count = 0;
    BTranslatorRoster* roster = BTranslatorRoster::Default();
    if (roster != nullptr && roster->GetAllTranslators(&ids, &count) == B_OK) {
        for (int32 i = 0; i < count; i++) {
            const char* name = nullptr;
            const char* info = nullptr;
            int32 version = 0;
            if (roster->GetTranslatorInfo(ids[i], &name, &info, &version) == B_OK)
                printf("translator: %s\n", name);
        }
    }
    delete[] ids;
    printf("translators found: %ld\n", long(count));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && strcmp(argv[1], "--version") == 0)
        return print_version();

    FontApplication* app = new FontApplication();
    myApp = app;
    app->Run();
    delete app;
    return 0;
}
