// The adapter that speaks for the program to the desktop's accessibility service: a module of
// its own, loaded on a thread of its own once the first window shows on a real screen, so that
// a program started where nobody listens loads nothing and says nothing.

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <TextControl.h>
#include <TextView.h>
#include <View.h>

#include "app/private/ApplicationStart.h"
#include "interface/private/Accessibility.h"
#include "support/private/Executable.h"

namespace kit::interface {
namespace {

// How long the end of the program waits for the adapter to let go of the desktop.
constexpr auto kStopWait = std::chrono::seconds(2);

std::atomic<BAccessibilityAdapter*> sAdapter{nullptr};

struct AdapterThread {
    std::mutex lock;
    std::condition_variable finished;
    bool started = false;    // StartAdapterSoon ran: it runs once per process
    bool stopping = false;
    bool done = false;
    std::thread thread;
    BAccessibilityAdapter* adapter = nullptr;   // the module's, kept to the end with the module
};

AdapterThread& TheThread()
{
    static AdapterThread* state = new AdapterThread;   // outlives every static destructor
    return *state;
}

void StopAtEnd()
{
    StopAdapter();
}

const bool sEndHookAdded = (app::AddApplicationEndHook(&StopAtEnd), true);

bool Exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// A session bus (or the accessibility bus itself) is where the desktop's service is found.
bool SessionMayListen()
{
    const char* disabled = getenv("NO_AT_BRIDGE");
    if (disabled != nullptr && atoi(disabled) == 1)
        return false;
    if (getenv("AT_SPI_BUS_ADDRESS") != nullptr || getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr)
        return true;
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    return runtime != nullptr && runtime[0] == '/' && Exists(std::string(runtime) + "/bus");
}

// The module built beside the program in its build tree, else the installed one.
std::vector<std::string> ModulePaths()
{
    std::vector<std::string> paths;
    const std::string exeDir = support::ExecutableDirectory();
    char resolved[PATH_MAX];
    // /proc/self/exe is a resolved path, so compare it with the resolved build folder.
    const std::string buildDir = std::string(realpath(GLYPHWISE_BUILD_DIR, resolved) != nullptr
        ? resolved : GLYPHWISE_BUILD_DIR) + "/";
    if (!exeDir.empty() && exeDir.compare(0, buildDir.size(), buildDir) == 0)
        paths.push_back(buildDir + GLYPHWISE_ACCESSIBILITY_MODULE);
    else if (!exeDir.empty())
        paths.push_back(exeDir + "/../" GLYPHWISE_ACCESSIBILITY_LIBDIR "/glyphwise/" GLYPHWISE_ACCESSIBILITY_MODULE);
    paths.push_back(GLYPHWISE_ACCESSIBILITY_DIR "/" GLYPHWISE_ACCESSIBILITY_MODULE);
    return paths;
}

BAccessibilityAdapter* LoadAdapter()
{
    for (const std::string& path : ModulePaths()) {
        if (!Exists(path))
            continue;
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr)
            continue;
        auto entry = reinterpret_cast<accessibility_adapter_entry>(dlsym(module, B_ACCESSIBILITY_ADAPTER_ENTRY));
        BAccessibilityAdapter* adapter = entry != nullptr ? entry(ApplicationElement()) : nullptr;
        if (adapter != nullptr)
            return adapter;   // the module stays loaded to the end
        dlclose(module);
    }
    return nullptr;
}

void RunAdapter()
{
    AdapterThread& state = TheThread();
    BAccessibilityAdapter* adapter = LoadAdapter();
    bool run = false;
    {
        std::lock_guard<std::mutex> guard(state.lock);
        state.adapter = adapter;
        if (adapter != nullptr && !state.stopping) {
            sAdapter.store(adapter, std::memory_order_release);
            run = true;
        }
    }
    if (run)
        adapter->Run();
    sAdapter.store(nullptr, std::memory_order_release);
    std::lock_guard<std::mutex> guard(state.lock);
    state.done = true;
    state.finished.notify_all();
}

} // namespace

bool AdapterRunning()
{
    return sAdapter.load(std::memory_order_acquire) != nullptr;
}

void AnnounceToAdapter(BAccessible* element, accessible_event event)
{
    BAccessibilityAdapter* adapter = sAdapter.load(std::memory_order_acquire);
    if (adapter != nullptr && element != nullptr)
        adapter->Announce(element, event);
}

void AnnounceView(BView* view, accessible_event event)
{
    if (!AdapterRunning() || view == nullptr)
        return;
    // A text control's field is the control itself to assistive technology.
    if (auto* control = dynamic_cast<BTextControl*>(view->Parent()); control != nullptr
        && static_cast<BView*>(control->TextView()) == view)
        view = control;
    AnnounceToAdapter(view->Accessible(), event);
}

void StartAdapterSoon()
{
    AdapterThread& state = TheThread();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.started)
        return;
    state.started = true;
    if (!SessionMayListen())
        return;
    state.thread = std::thread(RunAdapter);
    // A program that leaves without deleting its application still lets go in time.
    atexit(StopAtEnd);
}

void StopAdapter()
{
    AdapterThread& state = TheThread();
    std::unique_lock<std::mutex> guard(state.lock);
    if (!state.thread.joinable())
        return;
    state.stopping = true;
    if (BAccessibilityAdapter* adapter = sAdapter.load(std::memory_order_acquire))
        adapter->Stop();
    // A desktop service that does not answer must not keep the program from ending.
    if (state.finished.wait_for(guard, kStopWait, [&state] { return state.done; }))
        state.thread.join();
    else
        state.thread.detach();
}

} // namespace kit::interface
