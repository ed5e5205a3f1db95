// show_in_file_manager: which program runs, with which arguments, in each case; programs are
// fakes on PATH that write down their arguments. A path full of shell syntax must arrive as one
// argument, byte for byte, and run nothing.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <FileManager.h>

#include "Eventually.h"
#include "TempDir.h"
#include "storage/private/FileManagerPrivate.h"

using kit::storage::ShownBy;

namespace {

// Lines of a file, or nothing when there is no such file.
std::vector<std::string> Lines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

class FileManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fDir.Ok());
        std::filesystem::create_directory(fDir / "bin");
        std::filesystem::create_directory(fDir / "runtime");
        fSavedPath = getenv("PATH") != nullptr ? getenv("PATH") : "";
        // Only the fakes: neither the real gdbus nor a real file manager can run.
        setenv("PATH", (fDir / "bin").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (fDir / "runtime").c_str(), 1);
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
    void TearDown() override { setenv("PATH", fSavedPath.c_str(), 1); }

    // A fake program that writes its arguments, one a line, to <name>.args and exits with status.
    void Fake(const std::string& name, int status)
    {
        const std::string path = fDir / ("bin/" + name);
        std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << (fDir / (name + ".args.part"))
                            << "'\nexit " << status << "\n";
        chmod(path.c_str(), 0755);
    }
    std::vector<std::string> Args(const std::string& name) { return Lines(fDir / (name + ".args.part")); }

    TempDir fDir;
    std::string fSavedPath;
};

std::vector<std::string> GdbusArgs(const std::string& uri)
{
    return {"call", "--session", "--timeout", "10", "--dest", "org.freedesktop.FileManager1",
        "--object-path", "/org/freedesktop/FileManager1", "--method",
        "org.freedesktop.FileManager1.ShowItems", "['" + uri + "']", "''"};
}

} // namespace

TEST_F(FileManagerTest, FileManagerServiceFirstThenTheFolderOpener)
{
    struct Case {
        const char* name;
        bool busAddress;      // DBUS_SESSION_BUS_ADDRESS set
        int gdbusStatus;      // -1: no gdbus installed
        int openerStatus;
        ShownBy expected;
        bool gdbusRuns;
        bool openerRuns;
    };
    const Case cases[] = {
        {"the service takes the call", true, 0, 0, ShownBy::FileManager, true, false},
        {"no file manager offers the service", true, 1, 0, ShownBy::FolderOpener, true, true},
        {"no session bus to ask", false, 0, 0, ShownBy::FolderOpener, false, true},
        {"gdbus not installed", true, -1, 0, ShownBy::FolderOpener, false, true},
        {"neither works", true, 1, 4, ShownBy::Nothing, true, true},
    };
    const std::string file = "/usr/share/fonts/truetype/gw/GW Sans.ttf";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(fDir / "bin");
        std::filesystem::create_directory(fDir / "bin");
        std::filesystem::remove(fDir / "gdbus.args.part");
        std::filesystem::remove(fDir / "xdg-open.args.part");
        if (c.gdbusStatus >= 0)
            Fake("gdbus", c.gdbusStatus);
        Fake("xdg-open", c.openerStatus);
        if (c.busAddress)
            setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
        else
            unsetenv("DBUS_SESSION_BUS_ADDRESS");

        EXPECT_EQ(kit::storage::ShowInFileManagerNow(file), c.expected);
        if (c.gdbusRuns)
            EXPECT_EQ(Args("gdbus"), GdbusArgs("file:///usr/share/fonts/truetype/gw/GW%20Sans.ttf"));
        else
            EXPECT_TRUE(Args("gdbus").empty());
        if (c.openerRuns)
            EXPECT_EQ(Args("xdg-open"), std::vector<std::string>{"/usr/share/fonts/truetype/gw"});
        else
            EXPECT_TRUE(Args("xdg-open").empty());
    }
}

// The session bus found by its socket in the runtime folder, as GLib finds it.
TEST_F(FileManagerTest, SessionBusSocketInTheRuntimeFolderCounts)
{
    Fake("gdbus", 0);
    Fake("xdg-open", 0);
    EXPECT_EQ(kit::storage::ShowInFileManagerNow("/tmp/a.ttf"), ShownBy::FolderOpener);
    EXPECT_TRUE(Args("gdbus").empty());

    // A socket named bus, as a session bus leaves it.
    const std::string socketPath = fDir / "runtime/bus";
    ASSERT_EQ(mknod(socketPath.c_str(), S_IFSOCK | 0600, 0), 0);
    EXPECT_EQ(kit::storage::ShowInFileManagerNow("/tmp/a.ttf"), ShownBy::FileManager);
    EXPECT_EQ(Args("gdbus"), GdbusArgs("file:///tmp/a.ttf"));
}

TEST_F(FileManagerTest, ShellSyntaxInThePathIsOnlyBytes)
{
    Fake("gdbus", 1);
    Fake("xdg-open", 0);
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    const std::string folder = fDir / "it's \"a\" $(touch pwned) `touch pwned2`; touch pwned3 \\ ,x";
    const std::string file = folder + "/f'o,n\\t.ttf";
    EXPECT_EQ(kit::storage::ShowInFileManagerNow(file), ShownBy::FolderOpener);
    EXPECT_EQ(Args("xdg-open"), std::vector<std::string>{folder});
    ASSERT_EQ(Args("gdbus").size(), 12u);
    // No quote, backslash, comma or space is left to end the D-Bus string.
    EXPECT_EQ(Args("gdbus")[10], "['" + kit::storage::FileUri(file) + "']");
    EXPECT_EQ(Args("gdbus")[10].find_first_of("\\, \"", 0), std::string::npos);
    for (const char* name : {"pwned", "pwned2", "pwned3"}) {
        EXPECT_FALSE(std::filesystem::exists(fDir / name)) << name;
        EXPECT_FALSE(std::filesystem::exists(fDir / ("bin/" + std::string(name)))) << name;
    }
}

TEST(FileManagerUri, EveryByteButTheUnreservedAndSlashIsEncoded)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/a/b.ttf", "file:///a/b.ttf"},
        {"/A-Z_0.9~", "file:///A-Z_0.9~"},
        {"/with space", "file:///with%20space"},
        {"/it's,\"q\"\\", "file:///it%27s%2C%22q%22%5C"},
        {"/%25", "file:///%2525"},
        {"/\xc3\xa4.ttf", "file:///%C3%A4.ttf"},
    };
    for (const auto& [path, uri] : cases)
        EXPECT_EQ(kit::storage::FileUri(path), uri) << path;
}

// The public call returns at once and does the same in the background.
TEST_F(FileManagerTest, ShowInFileManagerRunsInTheBackground)
{
    Fake("xdg-open", 0);
    EXPECT_EQ(show_in_file_manager("relative/a.ttf"), B_BAD_VALUE);
    EXPECT_EQ(show_in_file_manager(nullptr), B_BAD_VALUE);
    EXPECT_EQ(show_in_file_manager("/srv/fonts/a.ttf"), B_OK);
    EXPECT_TRUE(Eventually([&] { return Args("xdg-open") == std::vector<std::string>{"/srv/fonts"}; }));
}
