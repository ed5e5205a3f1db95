// The whole program on the headless screen: start-up with no settings, the main window, the
// About alert and quitting by the close box.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include <AppDefs.h>
#include <Font.h>
#include <ScrollBar.h>
#include <ScrollView.h>
#include <Window.h>

#include "FontView.h"
#include "Glyphwise.h"
#include "ProgramHarness.h"
#include "display/headless/HeadlessControl.h"

namespace headless = kit::display::headless;

namespace {

// Each test starts the real program through the fixture, then looks at it from the test's own
// thread while the application and window threads run. Because of that, views are measured under
// the window's lock, and what happens asynchronously is waited for before it is checked. Tests
// that check printed text capture standard output around the step that prints it, and those that
// end the program wait for its exit before reading what it left behind.
class ApplicationTest : public ProgramTest {};

TEST_F(ApplicationTest, StartsWithDefaultsAndListsEveryFont)
{
    // Capturing begins before Start(), because the settings and font lines checked at the end are
    // printed during start-up.
    testing::internal::CaptureStdout();
    ASSERT_NO_FATAL_FAILURE(Start());
    FontApplication* app = App();
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(myApp, app);
    // Both pointers lead into the application's own lists, so they are used before the quit
    // request below.
    FontList* all = &app->Fonts().All();
    FontList* hiragana = &app->Fonts().Hiragana();
    EXPECT_FALSE(all->empty());
    EXPECT_FALSE(hiragana->empty());   // the fixture's kana faces
    EXPECT_EQ(app->CurrentSetting().font_size, 48.0f);
    EXPECT_STREQ(app->CurrentSetting().name.String(), "*no name*");

    FontView* view = app->ListView();
    ASSERT_NE(view, nullptr);
    BWindow* window = view->Window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->Lock());
    EXPECT_STREQ(window->Title(), kTitle);
    EXPECT_EQ(window->Type(), B_DOCUMENT_WINDOW);
    EXPECT_EQ(window->Frame(), BRect(50, 50, 800, 460));
    EXPECT_EQ(view->FontCount(), int32(all->size()));
    EXPECT_STREQ(view->Text(), "Glyphwise For BeOS!");
    // The list sits below the panel's space, the bars in the last 14 pixels.
    BRect inWindow = view->ConvertToScreen(view->Bounds());
    // Taking off the window's origin turns screen coordinates into window ones. The frame is 750
    // wide and 410 high, and 14 less on each side gives the right edge 736 and the bottom 396.
    inWindow.OffsetBy(-50, -50);
    EXPECT_EQ(inWindow, BRect(0, 92, 736, 396));
    auto* scroll = dynamic_cast<BScrollView*>(view->Parent());
    ASSERT_NE(scroll, nullptr);
    BScrollBar* bar = scroll->ScrollBar(B_VERTICAL);
    ASSERT_NE(bar, nullptr);
    EXPECT_NE(scroll->ScrollBar(B_HORIZONTAL), nullptr);
    float small, large, min, max;
    bar->GetSteps(&small, &large);
    bar->GetRange(&min, &max);
    EXPECT_EQ(small, 48);    // set after the window is shown
    EXPECT_EQ(large, 240);
    EXPECT_EQ(min, 1);
    // With five fonts the range ends at 370 - 222 = 148. With three or fewer the product is at
    // most 222, and the floor of 1 keeps the maximum from falling below the minimum.
    float expectedMax = std::max(1.0f, 74.0f * view->FontCount() - 222);
    EXPECT_EQ(max, expectedMax);
    // The lock goes back before the quit request: the window's thread needs it to close, and the
    // wait below would otherwise fail.
    window->Unlock();

    be_app->PostMessage(B_QUIT_REQUESTED);
    EXPECT_TRUE(WaitForExit());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("config file location = " + fConfigHome + "/glyphwise_setting\n"), std::string::npos);
    EXPECT_NE(out.find("config.Load() error\n"), std::string::npos);
    EXPECT_NE(out.find("has hiragana unicode block"), std::string::npos);
}

TEST_F(ApplicationTest, FirstSaveMakesTheMissingSettingsFolder)
{
    // A fresh account: the configuration folder does not exist yet.
    std::string folder = fConfigHome + "/not-yet";
    // The program runs in this process and reads the variable itself, so it has to be set before
    // Start().
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    ASSERT_NO_FATAL_FAILURE(Start());
    testing::internal::CaptureStdout();
    App()->SaveConfig();
    std::string out = testing::internal::GetCapturedStdout();
    // The whole output can be compared because capturing began after start-up, so saving must
    // print this one line and nothing else.
    EXPECT_EQ(out, "config file location = " + folder + "/glyphwise_setting\n");
    EXPECT_EQ(access((folder + "/glyphwise_setting").c_str(), R_OK), 0);
    EXPECT_STREQ(App()->CurrentSetting().name.String(), "__default_setting__");
    be_app->PostMessage(B_QUIT_REQUESTED);
    // The first run has to be over before the second Start(), as a process has one be_app at a
    // time; hence ASSERT rather than EXPECT.
    ASSERT_TRUE(WaitForExit());

    // The next start finds it.
    testing::internal::CaptureStdout();
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_STREQ(App()->CurrentSetting().name.String(), "__default_setting__");
    EXPECT_EQ(App()->CurrentSetting().font_size, 48.0f);
    be_app->PostMessage(B_QUIT_REQUESTED);
    ASSERT_TRUE(WaitForExit());
    out = testing::internal::GetCapturedStdout();
    // A count of 1 shows that the save wrote a single setting, which the second run read back from
    // the file.
    EXPECT_NE(out.find("::LoadConfig() settings_num = 1\n"), std::string::npos);
    EXPECT_NE(out.find("found setting name : <__default_setting__>\n"), std::string::npos);
}

TEST_F(ApplicationTest, TranslatorCatalogueListsWhatTheBitmapReadersWrite)
{
    setenv("GLYPHWISE_TRANSLATORS", GLYPHWISE_TRANSLATOR_DIR, 1);
    testing::internal::CaptureStdout();
    ASSERT_NO_FATAL_FAILURE(Start());
    TranslatorCatalogue catalogue = App()->Pictures().Catalogue();   // a copy: the app goes
    EXPECT_NE(catalogue.find("image/png"), catalogue.end());
    EXPECT_NE(catalogue.find("image/x-be-bitmap"), catalogue.end());
    be_app->PostMessage(B_QUIT_REQUESTED);
    EXPECT_TRUE(WaitForExit());
    std::string out = testing::internal::GetCapturedStdout();
    // Every entry is listed once more at the end, in the catalogue's byte order.
    std::string listed;
    // The lines are joined into one string, so the search below succeeds only if they stand
    // together in the output, in map order. An empty catalogue would match anything, which the two
    // entries expected above rule out.
    for (const auto& entry : catalogue)
        listed += "translator: " + entry.first + "\n";
    EXPECT_NE(out.find(listed), std::string::npos);
    EXPECT_NE(out.find("format = image/png\n"), std::string::npos);
}

TEST_F(ApplicationTest, NoTranslatorsLeaveTheCatalogueEmpty)
{
    setenv("GLYPHWISE_TRANSLATORS", "", 1);
    testing::internal::CaptureStdout();
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_TRUE(App()->Pictures().Catalogue().empty());
    be_app->PostMessage(B_QUIT_REQUESTED);
    EXPECT_TRUE(WaitForExit());
    // The search covers the output up to the exit, so neither start-up nor the closing list may
    // print an entry.
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("translator: "), std::string::npos);
}

TEST_F(ApplicationTest, AboutAlertIsDismissedByEnter)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    be_app->PostMessage(B_ABOUT_REQUESTED);
    // The application thread waits in Go() meanwhile, so the program is never idle here.
    ASSERT_TRUE(WaitForWindow("About Glyphwise", true));
    // The key is typed only once the alert is known to be up; posting the request returns before
    // the window exists.
    headless::TypeKey("\n");
    EXPECT_TRUE(WaitForWindow("About Glyphwise", false));
    // The application goes on running afterwards.
    EXPECT_FALSE(fProgram.Done());
    // Finding the main window as well shows that Enter closed the alert alone.
    EXPECT_NE(headless::FindWindow(kTitle), kit::display::kNoWindow);
}

TEST_F(ApplicationTest, ClosingTheWindowEndsRun)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    // No quit message is posted here: closing the main window must by itself end the application's
    // loop.
    headless::ClickCloseBox(headless::FindWindow(kTitle));
    EXPECT_TRUE(WaitForExit());
    EXPECT_EQ(headless::FindWindow(kTitle), kit::display::kNoWindow);
}

TEST_F(ApplicationTest, ResizingKeepsThePanelAndGrowsTheList)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    headless::UserResizeWindow(headless::FindWindow(kTitle), 901, 611);
    // The resize is handled on the window's thread, so measuring before it is idle could still see
    // the old layout.
    ASSERT_TRUE(headless::WaitForIdle());
    FontView* view = App()->ListView();
    BWindow* window = view->Window();
    ASSERT_TRUE(window->Lock());
    BRect inWindow = view->ConvertToScreen(view->Bounds());
    inWindow.OffsetBy(-50, -50);
    // A width of 901 pixels spans coordinates 0 to 900, so the list ends at 900 - 14 = 886 and 610
    // - 14 = 596. Its top stays at 92, below the panel.
    EXPECT_EQ(inWindow, BRect(0, 92, 886, 596));
    // The start-up test checks this parent with a dynamic_cast; here its type is taken as given.
    auto* scroll = static_cast<BScrollView*>(view->Parent());
    float small, large;
    scroll->ScrollBar(B_VERTICAL)->GetSteps(&small, &large);
    EXPECT_EQ(small, 74);                        // recomputed by the resize
    // The list is 596 - 92 = 504 high. Integer division gives 6 whole rows, and one less makes a
    // large step of 5 * 74 = 370, so a row stays in view when paging.
    EXPECT_EQ(large, (504 / 74 - 1) * 74);
    window->Unlock();
}

} // namespace
