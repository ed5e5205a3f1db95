#include "MappedCopy.h"

#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <string.h>

#include <atomic>
#include <mutex>

namespace kit::render {

namespace {

// Where a fault inside a copy on this thread returns to; null outside copies.
thread_local sigjmp_buf* tRecovery = nullptr;
struct sigaction sPrevious;

void OnBusError(int signal, siginfo_t* info, void* context)
{
    if (sigjmp_buf* recovery = tRecovery) {
        tRecovery = nullptr;
        // The jump keeps the signal mask of the handler (the copy saves none, which would
        // cost a system call each), and a later fault must not find SIGBUS blocked. Not
        // deferring it says as much, but not every runtime that wraps handlers honours that.
        sigset_t bus;
        sigemptyset(&bus);
        sigaddset(&bus, SIGBUS);
        pthread_sigmask(SIG_UNBLOCK, &bus, nullptr);
        siglongjmp(*recovery, 1);
    }
    // Not ours: as though this handler were not there.
    if ((sPrevious.sa_flags & SA_SIGINFO) != 0 && sPrevious.sa_sigaction != nullptr) {
        sPrevious.sa_sigaction(signal, info, context);
    } else if (sPrevious.sa_handler != SIG_DFL && sPrevious.sa_handler != SIG_IGN) {
        sPrevious.sa_handler(signal);
    } else {
        // The faulting access runs again on return and meets the default action (a fault is
        // not ignored).
        struct sigaction fallback{};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        sigaction(SIGBUS, &fallback, nullptr);
    }
}

void InstallHandler()
{
    struct sigaction action{};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &sPrevious);
}

} // namespace

bool CopyFromMapping(void* to, const void* from, size_t bytes)
{
    static std::once_flag sInstalled;
    std::call_once(sInstalled, InstallHandler);
    // Not saving the signal mask keeps a system call off every copy.
    sigjmp_buf recovery;
    if (sigsetjmp(recovery, 0) != 0)
        return false;
    tRecovery = &recovery;
    std::atomic_signal_fence(std::memory_order_seq_cst);   // the handler sees it before the copy
    memcpy(to, from, bytes);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    tRecovery = nullptr;
    return true;
}

} // namespace kit::render
