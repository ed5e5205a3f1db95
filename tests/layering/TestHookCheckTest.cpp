/*
 * Runs FindTestHooks over the real sources, which must give no findings, and over a small tree
 * that mixes real hooks with lookalikes. The second test compares the complete list, so a missed
 * hook, a false alarm and a changed order all fail it.
 */
#include "TestHookCheck.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../storage/TempDir.h"
#include "TreeFiles.h"

namespace fs = std::filesystem;

namespace {

using layering::Lines;
using layering::Write;

TEST(TestHookCheckTest, NoProductSourceCarriesCodeForTests)
{
    std::vector<std::string> findings = layering::FindTestHooks(GLYPHWISE_SOURCE_DIR);
    EXPECT_TRUE(findings.empty()) << Lines(findings);
}

TEST(TestHookCheckTest, NamesEveryHookOutsideTheTestsAndTheHeadlessScreen)
{
    TempDir temp;
    ASSERT_TRUE(temp.Ok());
    const fs::path root = temp.Path();
    Write(root / "platform/part/Hooks.h",
        "// The part's hooks.\n"
        "int CountForTesting();\n"
        "// Tests only: a look at what goes out.\n"
        "void Observe();   /* test-only */\n"
        "int HitTest(int x);   // hit tests and the tests use it\n"
        "/* a block comment\n"
        "   kept for the tests only */\n"
        "const char* kText = \"Testing\";\n");
    // The last line has both "only" and "for tests", but not together as one phrase, so it passes.
    Write(root / "src/Unit.cpp",
        "#include \"display/headless/HeadlessControl.h\"\n"
        "void UnitForTests() {}\n"
        "// Read-only state, for the application and for tests.\n");
    Write(root / "translators/Reader.cpp", "bool ReadTestOnlyHeader();\n");
    // This file and the next three must yield nothing: two lie in the headless screen, one is
    // under tests/, and Notes.md is not a source by its extension.
    Write(root / "platform/display/headless/Screen.h", "// Tests only.\nint PixelsForTesting();\n");
    Write(root / "platform/display/headless/Control.cpp", "#include \"display/headless/HeadlessControl.h\"\n");
    Write(root / "tests/HookTest.cpp", "int CountForTesting();\n");
    Write(root / "platform/part/Notes.md", "CountForTesting, for tests only\n");

    EXPECT_EQ(layering::FindTestHooks(root), (std::vector<std::string>{
        "platform/part/Hooks.h:2: names the test hook CountForTesting",
        "platform/part/Hooks.h:3: says it is there \"Tests only\"",
        "platform/part/Hooks.h:4: says it is there \"test-only\"",
        "platform/part/Hooks.h:7: says it is there \"for the tests only\"",
        "src/Unit.cpp:1: includes the headless screen's test side",
        "src/Unit.cpp:2: names the test hook UnitForTests",
        "translators/Reader.cpp:1: names the test hook ReadTestOnlyHeader",
    }));
}

}   // namespace
