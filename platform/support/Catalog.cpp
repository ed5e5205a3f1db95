// gettext behind B_TRANSLATE: one text domain, its catalogues found where the program is.
#include <Catalog.h>

#include <libintl.h>
#include <limits.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "support/private/Executable.h"

namespace {

const char kTextDomain[] = "glyphwise";

bool IsFolder(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// GLYPHWISE_LOCALEDIR first (tests, a catalogue being translated); a program run from the build
// tree takes the catalogues compiled there; an installed tree, even one moved elsewhere, those
// beside it; else the folder the package installs them in.
std::string CatalogueFolder()
{
    const char* custom = getenv("GLYPHWISE_LOCALEDIR");
    if (custom != nullptr && custom[0] == '/')
        return custom;
    const std::string exeDir = kit::support::ExecutableDirectory();
    char resolved[PATH_MAX];
    // /proc/self/exe is a resolved path, so compare it with the resolved build folder.
    const std::string buildDir = std::string(realpath(GLYPHWISE_BUILD_DIR, resolved) != nullptr
        ? resolved : GLYPHWISE_BUILD_DIR) + "/";
    if (exeDir.compare(0, buildDir.size(), buildDir) == 0)
        return buildDir + GLYPHWISE_LOCALE_SUBDIR;
    if (!exeDir.empty()) {
        const std::string beside = exeDir + "/../" GLYPHWISE_LOCALE_SUBDIR;
        if (IsFolder(beside))
            return beside;
    }
    return GLYPHWISE_LOCALE_DIR;
}

std::once_flag sCatalogueBound;

// The catalogue speaks UTF-8 whatever the locale's character set: the kit draws UTF-8.
void BindCatalogue()
{
    std::call_once(sCatalogueBound, [] {
        bindtextdomain(kTextDomain, CatalogueFolder().c_str());
        bind_textdomain_codeset(kTextDomain, "UTF-8");
    });
}

std::once_flag sLocaleTaken;

} // namespace

const char* translate_text(const char* text)
{
    if (text == nullptr || text[0] == '\0')
        return text;   // gettext("") is the catalogue's header
    BindCatalogue();
    return dgettext(kTextDomain, text);
}

void use_user_locale()
{
    std::call_once(sLocaleTaken, [] {
        // One category the system has no locale for fails them all: then take at least the
        // character set and the language; with neither the texts stay English.
        if (setlocale(LC_ALL, "") == nullptr) {
            setlocale(LC_CTYPE, "");
            setlocale(LC_MESSAGES, "");
        }
        setlocale(LC_NUMERIC, "C");
    });
    BindCatalogue();
}
