/*
 * Runs the include checker against the real source tree, and against small trees written to a
 * temporary folder where the right answer is known beforehand. Table text goes through ReadTable,
 * then the Table and the root of the tree go through CheckIncludes, and its messages are compared
 * with the expected ones. Each table is asserted free of errors before CheckIncludes gets it,
 * because a line that was not taken would leave files held to the wrong rules. The accessibility
 * test scans the sources itself, and the refusal test ends at ReadTable.
 */
#include "IncludeCheck.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../storage/TempDir.h"
#include "TreeFiles.h"

namespace fs = std::filesystem;

namespace {

using layering::Lines;
using layering::Write;

TEST(IncludeCheckTest, KitProgramAndTranslatorsFollowTheLayeringTable)
{
    const fs::path root = GLYPHWISE_SOURCE_DIR;
    layering::Table table = layering::ReadTable(root / "platform/layering.txt");
    ASSERT_TRUE(table.errors.empty()) << Lines(table.errors);
    // Without layers there would be no rules to break, and an empty list of violations would prove
    // nothing.
    ASSERT_FALSE(table.layers.empty());

    std::vector<std::string> violations = layering::CheckIncludes(root, table);
    EXPECT_TRUE(violations.empty()) << Lines(violations);
}

// The desktop's accessibility libraries (ATK, atk-bridge and the GLib beneath them) belong to
// the adapter modules alone: the program and every kit part reach assistive technology only
// through the elements' interface, and the adapters are add-ons no part links.
TEST(IncludeCheckTest, OnlyTheAccessibilityAdaptersSeeTheDesktopsLibraries)
{
    const fs::path root = GLYPHWISE_SOURCE_DIR;
    layering::Table table = layering::ReadTable(root / "platform/layering.txt");
    // The layer is looked up by its folder, so its name in the table can change without touching
    // this test; the name found here is what the loop below searches for.
    auto adapters = std::find_if(table.layers.begin(), table.layers.end(),
        [](const layering::Layer& layer) { return layer.folder == "platform/accessibility"; });
    // Has to stop the test on failure, since the iterator is dereferenced from here on.
    ASSERT_NE(adapters, table.layers.end());
    EXPECT_EQ(adapters->kind, "addons");
    for (const layering::Layer& layer : table.layers) {
        const auto& uses = layer.uses;
        EXPECT_EQ(std::count(uses.begin(), uses.end(), adapters->name), 0) << layer.name;
    }

    // Pieces searched for within an include line. One that ends in a slash covers a whole
    // directory: "<gio/" matches #include <gio/gio.h> and any other header below gio.
    const std::vector<std::string> banned = {"<atk/", "<atk-bridge.h>", "<glib.h>", "<glib-object.h>",
        "<glib/", "<gio/", "<gobject/"};
    std::vector<std::string> found;
    for (const char* folder : {"src", "platform", "translators"}) {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root / folder)) {
            const fs::path relative = entry.path().lexically_relative(root);
            // The slash at the end of the prefix matters: a sibling folder such as
            // platform/accessibility2 would still be scanned.
            if (!entry.is_regular_file() || relative.string().rfind("platform/accessibility/", 0) == 0)
                continue;
            const std::string ext = relative.extension().string();
            if (ext != ".h" && ext != ".cpp" && ext != ".c")
                continue;
            std::ifstream in(entry.path());
            std::string line;
            while (std::getline(in, line)) {
                // The directive has to start the line, so a comment that merely mentions an
                // include is not counted.
                if (line.rfind("#include", 0) != 0)
                    continue;
                for (const std::string& header : banned) {
                    if (line.find(header) != std::string::npos)
                        found.push_back(relative.string() + ": " + line);
                }
            }
        }
    }
    EXPECT_TRUE(found.empty()) << Lines(found);
}

// A small tree of its own with one include per line of the table below; the checker must
// name exactly the wrong ones, each with its file, its include and the rule it breaks.
TEST(IncludeCheckTest, NamesEveryIncludeThatBreaksTheTable)
{
    // What mid uses is handed on to top, what it takes privately is not. So Top.cpp may include
    // <Low.h> by way of mid, while its <Extra.h> is a violation although Mid.cpp may include the
    // same header.
    const std::string tableText =
        "# a comment, then the parts lowest first\n"
        "low      public    platform/low\n"
        "extra    public    platform/extra    uses low\n"
        "hidden   internal  platform/hidden   uses low\n"
        "mid      public    platform/mid      uses low  privately hidden extra\n"
        "top      public    platform/top      uses mid\n"
        "program  program   src               uses top\n";

    struct Case {
        const char* file;
        const char* include;
        const char* broken;   // a piece of the expected message; nullptr when the include is fine
    };
    // The rows also build the tree: a header exists only because some row names it as its file.
    // Dropping the last row for platform/top/Top.h would leave <Top.h> leading nowhere in the rows
    // that expect it to be reported or allowed. System headers such as <stdio.h> have no file here
    // and must pass.
    const Case cases[] = {
        {"platform/low/Low.h", "<stdio.h>", nullptr},
        {"platform/low/Low.cpp", "<Mid.h>", "low may not use mid (low uses nothing)"},
        {"platform/extra/Extra.h", "<Low.h>", nullptr},
        {"platform/hidden/Engine.h", "<Low.h>", nullptr},
        {"platform/hidden/Engine.cpp", "\"hidden/Engine.h\"", nullptr},
        {"platform/hidden/Engine.cpp", "<Top.h>", "hidden may not use top (hidden uses low)"},
        {"platform/mid/Mid.h", "<Low.h>", nullptr},
        {"platform/mid/Mid.h", "\"hidden/Engine.h\"",
         "a public header may include only public headers (platform/hidden/Engine.h is internal to hidden)"},
        {"platform/mid/Mid.h", "\"mid/private/MidPrivate.h\"",
         "a public header may include only public headers (platform/mid/private/MidPrivate.h is internal to mid)"},
        {"platform/mid/Mid.cpp", "\"hidden/Engine.h\"", nullptr},
        {"platform/mid/Mid.cpp", "<Extra.h>", nullptr},
        {"platform/mid/Mid.cpp", "\"private/MidPrivate.h\"", nullptr},
        {"platform/mid/private/MidPrivate.h", "\"hidden/Engine.h\"", nullptr},
        {"platform/top/Top.h", "<Mid.h>", nullptr},
        {"platform/top/Top.cpp", "<Low.h>", nullptr},
        {"platform/top/Top.cpp", "\"mid/private/MidPrivate.h\"", nullptr},
        {"platform/top/Top.cpp", "<Extra.h>", "top may not use extra (top uses mid)"},
        {"platform/top/Top.cpp", "\"hidden/Engine.h\"",
         "top may not see the internals of hidden, which it does not name (top uses mid)"},
        {"src/App.h", "<Top.h>", nullptr},
        {"src/App.cpp", "\"App.h\"", nullptr},
        {"src/App.cpp", "<Low.h>", nullptr},
        {"src/App.cpp", "<X11/Xlib.h>", nullptr},
        {"src/App.cpp", "<Engine.h>",
         "the program may include only the kit's public headers (platform/hidden/Engine.h is internal to hidden)"},
        {"src/App.cpp", "\"mid/private/MidPrivate.h\"",
         "the program may include only the kit's public headers (platform/mid/private/MidPrivate.h is internal to mid)"},
        {"src/App.cpp", "\"../platform/hidden/Engine.h\"",
         "the program may include only the kit's public headers (platform/hidden/Engine.h is internal to hidden)"},
        {"src/App.cpp", "<Extra.h>", "the program may not use extra (program uses top)"},
        // A public header and an internal one of the same name: the public one is meant.
        {"platform/mid/Shared.h", "<Low.h>", nullptr},
        {"platform/hidden/Shared.h", "<Low.h>", nullptr},
        {"src/App.cpp", "<Shared.h>", nullptr},
    };

    TempDir temp;
    ASSERT_TRUE(temp.Ok());
    const fs::path root = temp.Path();
    Write(root / "platform/layering.txt", tableText);
    // Includes are gathered per file before anything is written, because Write replaces what a
    // file held. Engine.cpp, for instance, has two rows and must end up with both lines.
    std::map<std::string, std::string> files;
    for (const Case& c : cases)
        files[c.file] += std::string("#include ") + c.include + "\n";
    for (const auto& [file, text] : files)
        Write(root / file, text);

    layering::Table table = layering::ReadTable(root / "platform/layering.txt");
    ASSERT_TRUE(table.errors.empty()) << Lines(table.errors);
    std::vector<std::string> violations = layering::CheckIncludes(root, table);

    // Counts the rows that must be reported, ten with the table above, for the comparison of
    // totals at the end.
    size_t expected = 0;
    for (const Case& c : cases) {
        // File and spelling together identify one row, for example "platform/low/Low.cpp: #include
        // <Mid.h>: ". A new row must not repeat both, or two rows would find the same message.
        std::string start = std::string(c.file) + ": #include " + c.include + ": ";
        auto found = std::find_if(violations.begin(), violations.end(), [&](const std::string& v) {
            return v.rfind(start, 0) == 0;
        });
        if (c.broken == nullptr) {
            // The message after << is evaluated only when the check fails, and then found points
            // at a real violation, so the end iterator is not dereferenced.
            EXPECT_EQ(found, violations.end()) << *found;
            continue;
        }
        ++expected;
        // Ends the test when nothing was found, because the next check reads *found.
        ASSERT_NE(found, violations.end()) << start << "was not reported; got:\n" << Lines(violations);
        EXPECT_EQ(*found, start + c.broken);
    }
    // Catches what the loop cannot see: a violation reported twice, or one that belongs to no row.
    EXPECT_EQ(violations.size(), expected) << Lines(violations);
}

// The display server is the window side's face: backends and drag files reach the loop through
// their host, and only the headless test face and the backend factory may name the server.
TEST(IncludeCheckTest, BackendsAndDragFilesNeverIncludeTheDisplayServer)
{
    struct Case {
        const char* file;
        // True when the include must be reported with a message that names BackendHost.
        bool barred;
    };
    // The folder alone does not decide. Under headless, HeadlessBackend.cpp is barred and
    // HeadlessControl.h is not; directly under display, DragSession.cpp is barred and Backend.cpp
    // is not.
    const Case cases[] = {
        {"platform/display/x11/X11Drag.cpp", true},
        {"platform/display/x11/X11Backend.h", true},
        {"platform/display/headless/HeadlessBackend.cpp", true},
        {"platform/display/DragSession.cpp", true},
        {"platform/display/DragService.h", true},
        {"platform/display/headless/HeadlessControl.h", false},
        {"platform/display/Backend.cpp", false},
        {"platform/display/DisplayServer.cpp", false},
        {"platform/display/SystemClipboard.cpp", false},
    };
    TempDir temp;
    ASSERT_TRUE(temp.Ok());
    const fs::path root = temp.Path();
    // With a single layer, no include can break a rule between two layers, which leaves the
    // display server's own rule as the one under test.
    Write(root / "platform/layering.txt", "display  internal  platform/display\n");
    Write(root / "platform/display/DisplayServer.h", "\n");
    for (const Case& c : cases)
        Write(root / c.file, "#include \"display/DisplayServer.h\"\n");

    layering::Table table = layering::ReadTable(root / "platform/layering.txt");
    ASSERT_TRUE(table.errors.empty()) << Lines(table.errors);
    std::vector<std::string> violations = layering::CheckIncludes(root, table);
    for (const Case& c : cases) {
        std::string start = std::string(c.file) + ": #include \"display/DisplayServer.h\": ";
        // The message must also mention BackendHost, so some other complaint about the same
        // include does not pass for this rule.
        bool reported = std::any_of(violations.begin(), violations.end(), [&](const std::string& v) {
            return v.rfind(start, 0) == 0 && v.find("BackendHost") != std::string::npos;
        });
        EXPECT_EQ(reported, c.barred) << c.file << "\n" << Lines(violations);
    }
}

// Puts one faulty line at a time into an otherwise good table and expects exactly one error for
// it.
TEST(IncludeCheckTest, RefusesATableItCannotHoldFilesTo)
{
    struct Case {
        const char* line;
        const char* error;
    };
    // Some rows depend on the lines around them. "later" is in the table but below its user, and
    // "app" stands above but is a program, so neither can be used. The second "low" also uses an
    // unknown "top", yet only the duplicate may be reported.
    const Case cases[] = {
        {"top public platform/top uses nowhere",
         "top uses \"nowhere\", which is not a kit part listed above it"},
        {"low public platform/low uses top", "low is listed twice"},
        {"up public platform/up uses later", "up uses \"later\", which is not a kit part listed above it"},
        {"word public platform/word low", "word: unexpected \"low\""},
        {"odd plugin platform/odd", "odd: unknown kind \"plugin\""},
        {"lost public platform/elsewhere", "the kit part lost lives in platform/lost, not platform/elsewhere"},
        {"shortline public", "needs a name, a kind and a folder"},
        {"user program src uses app", "user uses \"app\", which is not a kit part listed above it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TempDir temp;
        ASSERT_TRUE(temp.Ok());
        const fs::path file = fs::path(temp.Path()) / "layering.txt";
        // The faulty line comes third, after a kit part and a program and before another kit part,
        // so reading has to carry on past it without complaining about the good line that follows.
        Write(file, std::string("low public platform/low\napp program src\n") + c.line + "\nlater public platform/later\n");
        layering::Table table = layering::ReadTable(file);
        // One error exactly: none would mean the line was accepted, and more would mean that one
        // mistake set off others. The assertion also guards errors[0] below.
        ASSERT_EQ(table.errors.size(), 1u) << Lines(table.errors);
        EXPECT_NE(table.errors[0].find(c.error), std::string::npos) << table.errors[0];
    }
}

// A missing folder is no fault of the table's text: ReadTable takes the line for gone, and
// CheckIncludes is the one to report it.
TEST(IncludeCheckTest, AFolderMissingFromTheTreeIsReported)
{
    TempDir temp;
    ASSERT_TRUE(temp.Ok());
    const fs::path root = temp.Path();
    Write(root / "platform/layering.txt", "low public platform/low\ngone public platform/gone uses low\n");
    // Writing this header is what creates platform/low; nothing creates platform/gone.
    Write(root / "platform/low/Low.h", "#include <stdio.h>\n");
    layering::Table table = layering::ReadTable(root / "platform/layering.txt");
    ASSERT_TRUE(table.errors.empty()) << Lines(table.errors);
    // The whole list is compared, so the <stdio.h> in Low.h must not add a message.
    EXPECT_EQ(layering::CheckIncludes(root, table),
              std::vector<std::string>{"platform/gone: the folder of gone is missing"});
}

}   // namespace
