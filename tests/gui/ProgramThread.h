// main's sequence for a test, on a thread of its own: construct, Run, delete. The test sees the
// application object while it runs.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <AppDefs.h>

#include "Eventually.h"
#include "Glyphwise.h"

class ProgramThread {
public:
    ProgramThread() = default;
    ProgramThread(const ProgramThread&) = delete;
    ProgramThread& operator=(const ProgramThread&) = delete;

    // fontFiles: as main passes the font files named on the command line.
    void Start(std::vector<std::string> fontFiles = {})
    {
        fDone.store(false);
        fThread = std::thread([this, fontFiles = std::move(fontFiles)] {
            FontApplication* app = new FontApplication(fontFiles);
            myApp = app;
            fApp.store(app);
            app->Run();
            fApp.store(nullptr);
            delete app;
            myApp = nullptr;
            fDone.store(true);
        });
    }

    // The application while it exists: NULL before it is made and once Run has returned.
    FontApplication* App() const { return fApp.load(); }
    bool Done() const { return fDone.load(); }

    // True once the thread has ended. A program that does not end in time is left to run on
    // its own (the test fails; the process ends it).
    bool WaitForExit()
    {
        if (!Eventually([&] { return fDone.load(); })) {
            fThread.detach();
            return false;
        }
        if (fThread.joinable())
            fThread.join();
        return true;
    }

    // Asks a program still running to quit and waits for it.
    void Stop()
    {
        if (!fThread.joinable())
            return;
        if (!fDone.load()) {
            if (FontApplication* app = fApp.load())
                app->PostMessage(B_QUIT_REQUESTED);
        }
        WaitForExit();
    }

private:
    std::thread fThread;
    std::atomic<FontApplication*> fApp{nullptr};
    std::atomic<bool> fDone{false};
};
