// Runs the whole program on the headless screen for a test: main's sequence on a thread of its
// own, a private settings folder, and synchronous commands to the application.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include <AppDefs.h>
#include <Message.h>
#include <Messenger.h>
#include <OS.h>
#include <Window.h>

#include "FontView.h"
#include "Glyphwise.h"
#include "display/headless/HeadlessControl.h"

class ProgramTest : public ::testing::Test {
protected:
    static constexpr const char* kTitle = "Glyphwise v0.561";

    void SetUp() override
    {
        char dir[] = "/tmp/glyphwise-gui-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        fConfigHome = dir;
        setenv("XDG_CONFIG_HOME", dir, 1);
        ASSERT_EQ(kit::display::headless::Start(), B_OK);
    }
    // Ends the screen SetUp started and starts one of scale device pixels per unit, as large in
    // units. Before Start.
    void RestartScreen(int32 scale)
    {
        kit::display::headless::Stop();
        ASSERT_EQ(kit::display::headless::Start(kit::display::headless::HeadlessBackend::kDefaultWidth * scale,
                      kit::display::headless::HeadlessBackend::kDefaultHeight * scale, scale),
            B_OK);
    }
    void TearDown() override
    {
        if (fThread.joinable()) {
            if (!fDone.load() && be_app != nullptr)
                be_app->PostMessage(B_QUIT_REQUESTED);
            WaitForExit();
        }
        kit::display::headless::Stop();
        std::string command = "rm -rf '" + fConfigHome + "'";
        (void)system(command.c_str());
    }

    // Runs main's sequence on a thread of its own: construct, Run, delete.
    void Start()
    {
        fDone.store(false);
        fThread = std::thread([this] {
            FontApplication* app = new FontApplication();
            myApp = app;
            fApp.store(app);
            app->Run();
            fApp.store(nullptr);
            delete app;
            myApp = nullptr;
            fDone.store(true);
        });
        // The window shows inside the constructor; the test needs the finished object too.
        for (int i = 0; i < 3000 && (fApp.load() == nullptr || kit::display::headless::FindWindow(kTitle) == kit::display::kNoWindow); i++)
            snooze(10000);
        ASSERT_NE(fApp.load(), nullptr);
        ASSERT_NE(kit::display::headless::FindWindow(kTitle), kit::display::kNoWindow);
        ASSERT_TRUE(kit::display::headless::WaitForIdle());
    }
    bool WaitForExit()
    {
        for (int i = 0; i < 3000 && !fDone.load(); i++)
            snooze(10000);
        if (!fDone.load()) {
            fThread.detach();
            return false;
        }
        fThread.join();
        return true;
    }
    void Quit()
    {
        be_app->PostMessage(B_QUIT_REQUESTED);
        ASSERT_TRUE(WaitForExit());
    }
    // present: on screen with the keyboard; else gone.
    bool WaitForWindow(const char* title, bool present)
    {
        for (int i = 0; i < 1000; i++) {
            bool there = false;
            for (const auto& info : kit::display::headless::Windows()) {
                if (info.title == title && (!present || (info.visible && info.focused)))
                    there = true;
            }
            if (there == present)
                return true;
            snooze(10000);
        }
        return false;
    }

    // Hands the message to the application and returns once it has been handled: the
    // application drops it unanswered, which answers the wait. False when it is not handled in
    // time (a handler that blocks, or a deadlock).
    bool Command(BMessage message, bigtime_t timeout = 10000000)
    {
        BMessage reply;
        return BMessenger(fApp.load()).SendMessage(&message, &reply, timeout, timeout) == B_OK;
    }
    bool Command(uint32 what, bigtime_t timeout = 10000000) { return Command(BMessage(what), timeout); }

    FontApplication* App() { return fApp.load(); }
    FontView* View() { return fApp.load()->font_view; }
    BWindow* MainWindow() { return fApp.load()->font_view->Window(); }

    std::string fConfigHome;
    std::thread fThread;
    std::atomic<FontApplication*> fApp{nullptr};
    std::atomic<bool> fDone{false};
};
