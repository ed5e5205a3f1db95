// Loading a backend from its module, and the backend that stands for it until it is loaded.
#include "display/BackendModule.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "display/AppIcon.h"
#include "display/FileDrop.h"
#include "support/private/Executable.h"

namespace kit::display {

namespace {

// Kit functions that only the modules call: named here so that every program linking this part
// carries them for the modules to find (ModuleExports.list exports them).
[[gnu::used]] void* const kCalledOnlyByModules[] = {
    reinterpret_cast<void*>(&FileDropEvent),
    reinterpret_cast<void*>(&LoadApplicationIcons),
};

} // namespace

std::vector<std::string> BackendModulePaths(const std::string& name)
{
    const std::string file = "/" + name + ".so";
    const char* custom = getenv("GLYPHWISE_BACKENDS");
    if (custom != nullptr && custom[0] != '\0')
        return {custom + file};

    std::vector<std::string> paths;
    const std::string exeDir = kit::support::ExecutableDirectory();
    char resolved[PATH_MAX];
    // /proc/self/exe is a resolved path, so compare it with the resolved build folder.
    const std::string buildDir = std::string(realpath(GLYPHWISE_BUILD_DIR, resolved) != nullptr
        ? resolved : GLYPHWISE_BUILD_DIR) + "/";
    if (exeDir.compare(0, buildDir.size(), buildDir) == 0)
        paths.push_back(buildDir + "backends" + file);
    else if (!exeDir.empty())
        paths.push_back(exeDir + "/../" GLYPHWISE_BACKEND_LIBDIR "/glyphwise/backends" + file);
    paths.push_back(GLYPHWISE_BACKEND_DIR + file);
    return paths;
}

namespace {

// The module's backend, made from the first of its paths that holds the module. The module
// stays loaded for the process's life: its code runs until the last window buffer goes.
std::unique_ptr<Backend> LoadBackend(const std::string& name)
{
    const std::vector<std::string> paths = BackendModulePaths(name);
    for (const std::string& path : paths) {
        struct stat info;
        if (stat(path.c_str(), &info) != 0)
            continue;
        void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module == nullptr) {
            fprintf(stderr, "glyphwise: cannot load the %s display backend: %s\n", name.c_str(), dlerror());
            return nullptr;
        }
        auto entry = reinterpret_cast<BackendModuleEntry>(dlsym(module, kBackendModuleEntry));
        Backend* backend = entry != nullptr ? entry(GLYPHWISE_KIT_VERSION) : nullptr;
        if (backend == nullptr) {
            fprintf(stderr, "glyphwise: %s is not a display backend of this program's version (%s)\n",
                path.c_str(), GLYPHWISE_KIT_VERSION);
            return nullptr;
        }
        return std::unique_ptr<Backend>(backend);
    }
    std::string tried;
    for (const std::string& path : paths)
        tried += (tried.empty() ? "" : ", ") + path;
    fprintf(stderr, "glyphwise: the %s display backend is not installed (looked for %s)\n", name.c_str(),
        tried.c_str());
    return nullptr;
}

class ModuleBackend final : public Backend {
public:
    explicit ModuleBackend(std::string name) : fName(std::move(name)) {}

    status_t Open() override
    {
        std::unique_ptr<Backend> loaded = LoadBackend(fName);
        if (!loaded)
            return B_ERROR;
        loaded->SetHost(Host());
        const status_t status = loaded->Open();
        // Kept even when it did not open: it may hold what it made before failing.
        fLoaded = std::move(loaded);
        return status;
    }

    ScreenInfo Screen() const override { return fLoaded ? fLoaded->Screen() : ScreenInfo{}; }

    void WaitEvents(std::vector<Event>& out, int wakeFd, bigtime_t timeout) override
    {
        if (fLoaded)
            fLoaded->WaitEvents(out, wakeFd, timeout);
    }

    std::shared_ptr<WindowBuffer> MakeWindowBuffer(int32 width, int32 height) override
    {
        return fLoaded ? fLoaded->MakeWindowBuffer(width, height) : nullptr;
    }

#define KIT_FORWARD_Required(Struct, Method) \
    void Method(const Struct& request) override { if (fLoaded) fLoaded->Method(request); }
#define KIT_FORWARD_Optional(Struct, Method) KIT_FORWARD_Required(Struct, Method)
#define KIT_FORWARD_Server(Struct, Method)
#define REQUEST(Struct, Method, Who, ...) KIT_FORWARD_##Who(Struct, Method)
#include "display/Requests.def"
#undef KIT_FORWARD_Required
#undef KIT_FORWARD_Optional
#undef KIT_FORWARD_Server

private:
    const std::string fName;
    std::unique_ptr<Backend> fLoaded;   // set once, on the display thread, before any request
};

} // namespace

std::unique_ptr<Backend> MakeModuleBackend(const std::string& name)
{
    return std::make_unique<ModuleBackend>(name);
}

} // namespace kit::display
