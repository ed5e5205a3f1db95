// Shared pieces of the control tests: a headless screen per test and a plain window.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include <Window.h>

#include "display/headless/HeadlessControl.h"

namespace controls_test {

namespace headless = kit::display::headless;

class PlainWindow : public BWindow {
public:
    PlainWindow(BRect frame, const char* title) : BWindow(frame, title, B_TITLED_WINDOW, 0) {}
};

class HeadlessTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(headless::Start(), B_OK); }
    void TearDown() override
    {
        for (BWindow* window : fWindows) {
            if (window->Lock())
                window->Quit();
        }
        // Windows that quit themselves (an answered alert) are gone before the test ends.
        EXPECT_TRUE(headless::WaitForIdle());
        headless::Stop();
    }
    // A window at (100, 100) with a content area of the given size; not shown yet.
    PlainWindow* Open(const char* title, float width, float height)
    {
        auto* window = new PlainWindow(BRect(100, 100, 100 + width - 1, 100 + height - 1), title);
        fWindows.push_back(window);
        return window;
    }
    void Settle() { ASSERT_TRUE(headless::WaitForIdle()); }
    // Whether a window with that title is on screen and has the keyboard.
    static bool IsShown(const char* title)
    {
        for (const auto& info : headless::Windows()) {
            if (info.title == title && info.visible && info.focused)
                return true;
        }
        return false;
    }

    std::vector<BWindow*> fWindows;
};

} // namespace controls_test
