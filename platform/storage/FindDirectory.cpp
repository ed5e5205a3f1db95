/*
 * Turns a directory constant into an absolute path taken from the environment, with fixed
 * fallbacks under the home folder or /tmp. Both find_directory overloads go through FindPath,
 * where Locate picks the location, MakeAbsolute cleans it and CreateFolders runs last, only on
 * request. Nothing is cached, so a changed environment variable shows in the next call. A failing
 * step skips the ones after it, and its status goes back to the caller.
 */
#include <FindDirectory.h>

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>

#include <Path.h>

#include "storage/private/PathUtil.h"

using namespace kit::storage;

namespace {

// An environment value counts only when it is an absolute path, as the XDG rules ask.
const char* AbsoluteVariable(const char* name)
{
    const char* value = getenv(name);
    return value != nullptr && value[0] == '/' ? value : nullptr;
}

status_t Home(std::string* out)
{
    const char* home = AbsoluteVariable("HOME");
    if (home == nullptr)
        return B_ENTRY_NOT_FOUND;
    *out = home;
    return B_OK;
}

// Constants without a case end in B_BAD_VALUE, while B_ENTRY_NOT_FOUND means that HOME was needed
// but unusable. With HOME=/home/u and a relative XDG_CONFIG_HOME, the settings cases give
// /home/u/.config.
status_t Locate(directory_which which, std::string* out)
{
    std::string home;
    switch (which) {
        case B_COMMON_SETTINGS_DIRECTORY:
        case B_USER_SETTINGS_DIRECTORY:
        case B_USER_CONFIG_DIRECTORY:
            if (const char* config = AbsoluteVariable("XDG_CONFIG_HOME")) {
                *out = config;
                return B_OK;
            }
            if (Home(&home) != B_OK)
                return B_ENTRY_NOT_FOUND;
            *out = home + "/.config";
            return B_OK;
        case B_USER_FONTS_DIRECTORY:
            if (const char* data = AbsoluteVariable("XDG_DATA_HOME")) {
                *out = std::string(data) + "/fonts";
                return B_OK;
            }
            if (Home(&home) != B_OK)
                return B_ENTRY_NOT_FOUND;
            *out = home + "/.local/share/fonts";
            return B_OK;
        case B_USER_DIRECTORY:
        case B_COMMON_DIRECTORY:
            return Home(out);
        case B_DESKTOP_DIRECTORY:
            if (Home(&home) != B_OK)
                return B_ENTRY_NOT_FOUND;
            *out = home + "/Desktop";
            return B_OK;
        case B_COMMON_TEMP_DIRECTORY: {
            const char* temp = AbsoluteVariable("TMPDIR");
            *out = temp != nullptr ? temp : "/tmp";
            return B_OK;
        }
    }
    return B_BAD_VALUE;
}

// Makes every missing folder of path, private to the user as the XDG rules ask.
status_t CreateFolders(const std::string& path)
{
    struct stat info;
    if (stat(path.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode) ? status_t(B_OK) : status_t(B_NOT_A_DIRECTORY);
    size_t slash = path.rfind('/');
    // Parents are made first, since mkdir adds a single level. A slash at position 0, as in "/a",
    // ends the recursion because the root needs no making.
    if (slash != std::string::npos && slash > 0) {
        status_t status = CreateFolders(path.substr(0, slash));
        if (status != B_OK)
            return status;
    }
    // Another process may make the folder between the stat and this call, so EEXIST counts as
    // success.
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return StatusFromLastError();
    return B_OK;
}

status_t FindPath(directory_which which, bool create, std::string* out)
{
    std::string location;
    status_t status = Locate(which, &location);
    if (status == B_OK)
        status = MakeAbsolute(location.c_str(), &location);
    if (status == B_OK && create)
        status = CreateFolders(location);
    if (status == B_OK)
        *out = location;
    return status;
}

} // namespace

status_t find_directory(directory_which which, BPath* path, bool create, BVolume*)
{
    if (path == nullptr)
        return B_BAD_VALUE;
    std::string location;
    status_t status = FindPath(which, create, &location);
    if (status != B_OK) {
        // Clears the caller's object so that a path from an earlier call is not mistaken for this
        // result.
        path->Unset();
        return status;
    }
    return path->SetTo(location.c_str());
}

status_t find_directory(directory_which which, dev_t, bool create, char* buffer, int32 length)
{
    if (buffer == nullptr || length <= 0)
        return B_BAD_VALUE;
    std::string location;
    status_t status = FindPath(which, create, &location);
    if (status != B_OK)
        return status;
    // Equality fails too, because the NUL needs a byte: "/tmp" fits a length of 5 but not 4. With
    // create, the folders have been made by this point even if the buffer is too small.
    if (location.size() >= static_cast<size_t>(length))
        return B_NAME_TOO_LONG;
    memcpy(buffer, location.c_str(), location.size() + 1);
    return B_OK;
}
