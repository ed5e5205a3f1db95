/*
 * Finds the running program's folder by reading the /proc/self/exe link and cutting the path at
 * its last slash.
 */
#include "support/private/Executable.h"

#include <limits.h>
#include <string.h>
#include <unistd.h>

namespace kit::support {

std::string ExecutableDirectory()
{
    char buffer[PATH_MAX];
    // readlink adds no terminator, so one byte is kept free for it.
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0)
        return std::string();
    buffer[length] = '\0';
    char* slash = strrchr(buffer, '/');
    if (slash == nullptr)
        return std::string();
    *slash = '\0';
    return buffer;
}

} // namespace kit::support
