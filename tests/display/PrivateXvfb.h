// A private Xvfb for tests, and helpers that run other programs against it. Every helper process
// dies with the test process, so a crashed test leaves nothing behind.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include <OS.h>

namespace kit::display::testing {

inline bool Executable(const char* path)
{
    return access(path, X_OK) == 0;
}

// Starts path (a bare name is looked up in PATH) with argv; stdout goes to outFd (else
// /dev/null), stderr to /dev/null; keepFd stays open.
inline pid_t SpawnTied(const char* path, const std::vector<std::string>& args, int keepFd = -1, int outFd = -1)
{
    // Everything allocated before the fork: the child of a threaded process may only make
    // plain system calls, or it can block for ever on a lock another thread held (the
    // sanitizers' allocators show it under load).
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(outFd >= 0 ? outFd : null, 1);
    dup2(null, 2);
    for (int fd = 3; fd < 1024; fd++) {
        if (fd != keepFd)
            close(fd);
    }
    execvp(path, argv.data());
    _exit(127);
}

// Runs a program to its end and returns what it wrote to stdout; ok says whether it exited with 0.
inline std::string CaptureOutput(const char* path, const std::vector<std::string>& args, bool* ok)
{
    int fds[2];
    *ok = false;
    if (pipe(fds) != 0)
        return {};
    pid_t pid = SpawnTied(path, args, -1, fds[1]);
    close(fds[1]);
    std::string out;
    char buffer[65536];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof(buffer))) > 0)
        out.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    *ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return out;
}

// Runs a program (a bare name is looked up in PATH) to its end; true when it exits with 0.
inline bool RunProgram(const std::vector<std::string>& args)
{
    pid_t pid = SpawnTied(args[0].c_str(), args);
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Ends the helper programs a test started and waits for each. A spawn that failed (-1) is
// passed over: kill(-1) would reach every process of the user.
inline void EndHelpers(std::vector<pid_t>& helpers)
{
    for (pid_t pid : helpers) {
        if (pid <= 0)
            continue;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    helpers.clear();
}

// A private X server; it picks a free display number itself and tells us through a pipe. It
// never resets, so a test that connects just as the previous one let go is not refused.
// extraArgs go to Xvfb as well (e.g. "-extension", "MIT-SHM" to turn it off).
class PrivateXvfb {
public:
    bool Start(const std::vector<std::string>& extraArgs = {})
    {
        int fds[2];
        if (!Executable("/usr/bin/Xvfb") || pipe(fds) != 0)
            return false;
        std::vector<std::string> args{
            "Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        fPid = SpawnTied("/usr/bin/Xvfb", args, fds[1]);
        close(fds[1]);
        std::string number;
        bigtime_t deadline = system_time() + 10000000;
        while (fPid > 0 && system_time() < deadline) {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        close(fds[0]);
        if (number.empty())
            return false;
        fName = ":" + number;
        return true;
    }
    ~PrivateXvfb()
    {
        if (fPid > 0) {
            kill(fPid, SIGTERM);
            waitpid(fPid, nullptr, 0);
        }
    }
    const std::string& Name() const { return fName; }

private:
    pid_t fPid = -1;
    std::string fName;
};

// The server a test suite shares: started by the first test that needs it, left as it is when
// it runs already. False when Xvfb cannot start (the test skips).
inline bool EnsureStarted(std::unique_ptr<PrivateXvfb>& server, const std::vector<std::string>& extraArgs = {})
{
    if (server == nullptr) {
        server = std::make_unique<PrivateXvfb>();
        if (!server->Start(extraArgs))
            server.reset();
    }
    return server != nullptr;
}

} // namespace kit::display::testing
