// Runs the whole program on the headless screen for a test: main's sequence on a thread of its
// own, a private settings folder, and synchronous commands to the application.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <AppDefs.h>
#include <Message.h>
#include <Messenger.h>
#include <OS.h>
#include <Window.h>

#include "Eventually.h"
#include "FontView.h"
#include "Glyphwise.h"
#include "ProgramThread.h"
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
        fProgram.Stop();
        kit::display::headless::Stop();
        std::string command = "rm -rf '" + fConfigHome + "'";
        (void)system(command.c_str());
    }

    void Start(std::vector<std::string> fontFiles = {})
    {
        fProgram.Start(std::move(fontFiles));
        // The window shows inside the constructor; the test needs the finished object too.
        Eventually([&] {
            return App() != nullptr && kit::display::headless::FindWindow(kTitle) != kit::display::kNoWindow;
        });
        ASSERT_NE(App(), nullptr);
        ASSERT_NE(kit::display::headless::FindWindow(kTitle), kit::display::kNoWindow);
        ASSERT_TRUE(kit::display::headless::WaitForIdle());
    }
    bool WaitForExit() { return fProgram.WaitForExit(); }
    void Quit()
    {
        be_app->PostMessage(B_QUIT_REQUESTED);
        ASSERT_TRUE(WaitForExit());
    }
    // present: on screen with the keyboard; else gone.
    bool WaitForWindow(const char* title, bool present)
    {
        return Eventually([&] {
            bool there = false;
            for (const auto& info : kit::display::headless::Windows()) {
                if (info.title == title && (!present || (info.visible && info.focused)))
                    there = true;
            }
            return there == present;
        });
    }

    // Hands the message to the application and returns once it has been handled: the
    // application drops it unanswered, which answers the wait. False when it is not handled in
    // time (a handler that blocks, or a deadlock).
    bool Command(BMessage message, bigtime_t timeout = 10000000)
    {
        BMessage reply;
        return BMessenger(App()).SendMessage(&message, &reply, timeout, timeout) == B_OK;
    }
    bool Command(uint32 what, bigtime_t timeout = 10000000) { return Command(BMessage(what), timeout); }

    FontApplication* App() { return fProgram.App(); }
    FontView* View() { return App()->ListView(); }
    BWindow* MainWindow() { return App()->ListView()->Window(); }

    std::string fConfigHome;
    ProgramThread fProgram;
};
