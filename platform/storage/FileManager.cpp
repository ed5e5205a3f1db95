// show_in_file_manager: gdbus calls the file manager's ShowItems; when no session bus is known,
// gdbus is missing or the call fails (no file manager offers the service), xdg-open opens the
// folder. Both run on a thread of their own, which waits for them, so a slow or absent file
// manager never holds up the caller.
#include "FileManager.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "storage/private/FileManagerPrivate.h"

extern char** environ;

namespace {

enum class Output { Keep, Discard };

// Runs argv[0] found on PATH with the arguments as they are; its exit status, or -1 when it
// could not be started or did not exit normally.
int Run(const std::vector<std::string>& argv, Output output)
{
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (output == Output::Discard) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    }
    // The program's display connection and files are none of the child's business.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether a session bus is there to ask: without one gdbus would start a bus of its own.
bool SessionBusKnown()
{
    const char* address = getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && address[0] != '\0')
        return true;
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] == '\0')
        return false;
    struct stat info;
    return stat((std::string(runtime) + "/bus").c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

std::string Folder(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace

namespace kit::storage {

// Percent-encoded so that it holds no quote, backslash, comma or space to end the D-Bus
// argument's string early.
std::string FileUri(const std::string& path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : path) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
            || c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            uri.push_back(static_cast<char>(c));
        } else {
            uri.push_back('%');
            uri.push_back(kHex[c >> 4]);
            uri.push_back(kHex[c & 0xF]);
        }
    }
    return uri;
}

ShownBy ShowInFileManagerNow(const std::string& path)
{
    if (SessionBusKnown()) {
        const int status = Run({"gdbus", "call", "--session", "--timeout", "10",
                                   "--dest", "org.freedesktop.FileManager1",
                                   "--object-path", "/org/freedesktop/FileManager1",
                                   "--method", "org.freedesktop.FileManager1.ShowItems",
                                   "['" + FileUri(path) + "']", "''"},
            Output::Discard);
        if (status == 0)
            return ShownBy::FileManager;
    }
    return Run({"xdg-open", Folder(path)}, Output::Keep) == 0 ? ShownBy::FolderOpener : ShownBy::Nothing;
}

} // namespace kit::storage

status_t show_in_file_manager(const char* path)
{
    if (path == nullptr || path[0] != '/')
        return B_BAD_VALUE;
    std::thread([file = std::string(path)] { kit::storage::ShowInFileManagerNow(file); }).detach();
    return B_OK;
}
