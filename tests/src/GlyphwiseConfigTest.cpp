#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <DataIO.h>
#include <Message.h>

#include <gtest/gtest.h>

#include "../storage/TempDir.h"
#include "Capture.h"
#include "GlyphwiseConfig.h"
#include "rgb_color_util.h"

namespace {

FontDisplaySetting MakeSetting(const char* name, float size, bool lines, bool antialiasing,
                               rgb_color fg, rgb_color bg)
{
    FontDisplaySetting s;
    s.name = name;
    s.font_size = size;
    s.enable_display_lines = lines;
    s.enable_antialiasing = antialiasing;
    s.black_white_mode = false;
    s.fg_color = fg;
    s.bg_color = bg;
    return s;
}

// Returns the exact bytes. The length is passed because a flattened message contains zero bytes,
// and the string copies the buffer before io frees it.
std::string Flattened(const BMessage& message)
{
    BMallocIO io;
    EXPECT_EQ(message.Flatten(&io), B_OK);
    return std::string(static_cast<const char*>(io.Buffer()), io.BufferLength());
}

// Hidden names are kept, since the store's temporaries begin with a dot. A folder that cannot be
// opened gives an empty set.
std::set<std::string> Names(const std::string& folder)
{
    std::set<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (struct dirent* item = readdir(dir)) {
            std::string name = item->d_name;
            if (name != "." && name != "..")
                names.insert(name);
        }
        closedir(dir);
    }
    return names;
}

// A store whose file lives in a private configuration directory.
class GlyphwiseConfigTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fTemp.Ok());
        // Kept as an optional so that TearDown can tell a variable that was unset from one that
        // was empty.
        if (const char* value = getenv("XDG_CONFIG_HOME"))
            fSavedConfig = value;
        setenv("XDG_CONFIG_HOME", fTemp.Path().c_str(), 1);
        fPath = fTemp / "glyphwise_setting";
    }
    void TearDown() override
    {
        if (fSavedConfig)
            setenv("XDG_CONFIG_HOME", fSavedConfig->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }

    static int32 Count(GlyphwiseConfig& config)
    {
        int32 count = -1;
        EXPECT_TRUE(config.Lock());
        EXPECT_EQ(config.CountSettings(&count), B_OK);
        config.Unlock();
        return count;
    }

    // Loads the file into a new store and returns its records, in order.
    std::vector<FontDisplaySetting> LoadAll(std::string* output = nullptr)
    {
        GlyphwiseConfig config;
        config.SetPath(fPath.c_str());
        status_t status = B_ERROR;
        std::string printed = CaptureOutput([&] { status = config.Load(); });
        if (output != nullptr)
            *output = printed;
        EXPECT_EQ(status, B_OK);
        std::vector<FontDisplaySetting> result;
        config.Lock();
        int32 count = 0;
        config.CountSettings(&count);
        // Copies each record while the lock is held, as the pointers from SettingAt belong to the
        // store, which ends with this function.
        for (int32 i = 0; i < count; i++)
            result.push_back(*config.SettingAt(i));
        config.Unlock();
        return result;
    }

    void Save(const std::vector<FontDisplaySetting>& settings)
    {
        GlyphwiseConfig config;
        config.SetPath(fPath.c_str());
        // Takes each setting by value because AddSetting wants a pointer to one that is not const.
        // The store copies it in turn, so the loop variable may go.
        for (FontDisplaySetting s : settings)
            ASSERT_EQ(config.AddSetting(&s), B_OK);
        ASSERT_EQ(config.Update(), B_OK);
    }

    TempDir fTemp;
    std::optional<std::string> fSavedConfig;
    std::string fPath;
};

// Load prints this for a valid message without a settings field and still returns B_OK, as LoadAll
// checks.
const char kGetInfoError[] = "GlyphwiseConfig::Load config_data.GetInfo(\"settings\") error\n";

TEST_F(GlyphwiseConfigTest, LoadFailuresLeaveTheListAlone)
{
    GlyphwiseConfig config;
    // One record in memory before each load: the count of 1 afterwards shows that a failed load
    // neither cleared the list nor added to it.
    FontDisplaySetting kept;
    ASSERT_EQ(config.AddSetting(&kept), B_OK);

    struct Case {
        const char* name;
        std::optional<std::string> content;   // none: no file
        std::string path;
        const char* output;
    };
    // A damaged file whose header promises far more than it holds.
    std::string huge("GWMF\x01\0\0\0\xff\xff\xff\x7f\0\0\0\0", 16);
    const Case cases[] = {
        {"no path", std::nullopt, "", "GlyphwiseConfig::Load() can't load config file(path)\n"},
        {"no file", std::nullopt, fPath, "GlyphwiseConfig::Load() can't load config file\n"},
        {"not a message", "hello, this is plain text and no message", fPath,
         "GlyphwiseConfig::Load config_data.Unflatten() error\n"},
        {"empty file", "", fPath, "GlyphwiseConfig::Load config_data.Unflatten() error\n"},
        {"truncated", huge + "short", fPath,
         "GlyphwiseConfig::Load config_data.Unflatten() error\n"},
        {"a folder", std::nullopt, fTemp.Path(), "GlyphwiseConfig::Load() can't load config file\n"},
        // Read whole, these would block the start or take gigabytes.
        {"a FIFO", std::nullopt, fTemp / "fifo", "GlyphwiseConfig::Load() can't load config file\n"},
        {"a device", std::nullopt, "/dev/zero", "GlyphwiseConfig::Load() can't load config file\n"},
        {"over 1 MiB", std::nullopt, fTemp / "big", "GlyphwiseConfig::Load() can't load config file\n"},
    };
    // No process has this FIFO open for writing, so a plain blocking open for reading would wait
    // for ever.
    ASSERT_EQ(mkfifo((fTemp / "fifo").c_str(), 0600), 0);
    // A sparse file whose header claims all of it: only its size shows that it is too big.
    const off_t bigSize = 1024 * 1024 + 1;
    // The length is given because the zeros would end the literal early. The loop adds the size in
    // little-endian order: 1048577 is 0x100001, stored as 01 00 10 00.
    std::string bigHeader("GWMF\x01\0\0\0", 8);
    for (int i = 0; i < 4; i++)
        bigHeader += char((bigSize >> (8 * i)) & 0xff);
    WriteWhole(fTemp / "big", bigHeader);
    ASSERT_EQ(truncate((fTemp / "big").c_str(), bigSize), 0);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unlink(fPath.c_str());
        if (c.content)
            WriteWhole(fPath, *c.content);
        config.SetPath(c.path.c_str());
        status_t status = B_OK;
        EXPECT_EQ(CaptureOutput([&] { status = config.Load(); }), c.output);
        EXPECT_EQ(status, B_ERROR);
        EXPECT_EQ(Count(config), 1);
        // Every way out releases the lock: another thread can take it.
        auto other = std::async(std::launch::async, [&config] {
            // The lock is recursive: the test's own thread would get it again even if Load had
            // kept it, so only another thread can tell.
            bool locked = config.Lock();
            if (locked)
                config.Unlock();
            return locked;
        });
        ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_TRUE(other.get());
    }
}

TEST_F(GlyphwiseConfigTest, EmptyStoreWritesAMessageWithoutSettings)
{
    GlyphwiseConfig config;
    config.SetPath(fPath.c_str());
    EXPECT_EQ(CaptureOutput([&] { EXPECT_EQ(config.Update(), B_OK); }), "");

    BMessage written;
    std::string content = ReadWhole(fPath);
    ASSERT_EQ(written.Unflatten(content.data(), content.size()), B_OK);
    EXPECT_EQ(written.what, 0u);
    EXPECT_TRUE(written.IsEmpty());

    std::string output;
    EXPECT_TRUE(LoadAll(&output).empty());
    EXPECT_EQ(output, kGetInfoError);
}

TEST_F(GlyphwiseConfigTest, UpdateThenLoadRestoresEveryRecordInOrder)
{
    // 12.25 has an exact binary form, so the sizes can be compared without a tolerance. The alphas
    // below 255 and the empty name must survive as they are.
    std::vector<FontDisplaySetting> saved = {
        MakeSetting("first", 12.25f, false, true, make_rgb_color(1, 2, 3, 4),
                    make_rgb_color(250, 251, 252, 253)),
        MakeSetting("__default_setting__", 1000, true, false, make_rgb_color(0, 0, 0, 0),
                    make_rgb_color(255, 255, 255, 255)),
        MakeSetting("", 1, false, false, make_rgb_color(9, 8, 7, 255),
                    make_rgb_color(0, 0, 0, 255)),
    };
    Save(saved);

    // The file is exactly one message in the documented layout.
    BMessage written;
    std::string content = ReadWhole(fPath);
    ASSERT_EQ(written.Unflatten(content.data(), content.size()), B_OK);
    EXPECT_EQ(written.what, 0u);
    type_code type = 0;
    int32 count = 0;
    ASSERT_EQ(written.GetInfo("settings", &type, &count), B_OK);
    EXPECT_EQ(type, static_cast<type_code>(B_MESSAGE_TYPE));
    EXPECT_EQ(count, 3);
    // The message holds this one field, with the three records as its items.
    EXPECT_EQ(written.CountNames(B_ANY_TYPE), 1);
    BMessage nested;
    ASSERT_EQ(written.FindMessage("settings", 0, &nested), B_OK);
    EXPECT_EQ(nested.what, 0u);
    // The name, the two enable flags, the size and the two colours; black_white_mode is not among
    // them, which is why it is true after loading although it was false when saved.
    EXPECT_EQ(nested.CountNames(B_ANY_TYPE), 6);
    int32 packed = 0;
    ASSERT_EQ(nested.FindInt32("bg_color", &packed), B_OK);
    // Red is in the top byte and alpha in the lowest: 250, 251, 252, 253 are FA, FB, FC, FD. The
    // cast is needed because the top bit makes the int32 negative.
    EXPECT_EQ(static_cast<uint32>(packed), 0xFAFBFCFDu);

    std::string output;
    std::vector<FontDisplaySetting> loaded = LoadAll(&output);
    EXPECT_EQ(output, "");
    ASSERT_EQ(loaded.size(), saved.size());
    for (size_t i = 0; i < saved.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(loaded[i].name, saved[i].name);
        EXPECT_EQ(loaded[i].enable_display_lines, saved[i].enable_display_lines);
        EXPECT_EQ(loaded[i].enable_antialiasing, saved[i].enable_antialiasing);
        EXPECT_EQ(loaded[i].font_size, saved[i].font_size);
        EXPECT_EQ(loaded[i].fg_color, saved[i].fg_color);
        EXPECT_EQ(loaded[i].bg_color, saved[i].bg_color);
        EXPECT_TRUE(loaded[i].black_white_mode);
    }

    // Loading again appends a second copy of everything.
    GlyphwiseConfig config;
    config.SetPath(fPath.c_str());
    ASSERT_EQ(config.Load(), B_OK);
    ASSERT_EQ(config.Load(), B_OK);
    ASSERT_TRUE(config.Lock());
    int32 total = 0;
    ASSERT_EQ(config.CountSettings(&total), B_OK);
    ASSERT_EQ(total, 6);
    // Indexes 0 to 2 are the first load's records, so 3 is the first record of the second copy.
    EXPECT_STREQ(config.SettingNameAt(3).String(), "first");
    EXPECT_STREQ(config.SettingNameAt(4).String(), "__default_setting__");
    config.Unlock();
}

TEST_F(GlyphwiseConfigTest, DuplicateNamesAndCopies)
{
    GlyphwiseConfig config;
    config.SetPath(fPath.c_str());
    FontDisplaySetting a = MakeSetting("same", 10, true, true, make_rgb_color(1, 1, 1, 255),
                                       make_rgb_color(2, 2, 2, 255));
    FontDisplaySetting b = MakeSetting("same", 20, true, true, make_rgb_color(3, 3, 3, 255),
                                       make_rgb_color(4, 4, 4, 255));
    ASSERT_EQ(config.AddSetting(&a), B_OK);
    ASSERT_EQ(config.AddSetting(&b), B_OK);
    a.font_size = 99;   // the store holds its own copy
    EXPECT_EQ(Count(config), 2);

    // With two records of the same name the first one is returned, as a new object that the caller
    // must delete.
    FontDisplaySetting* found = nullptr;
    ASSERT_EQ(config.GetSetting("same", &found), B_OK);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->font_size, 10);
    config.Lock();
    EXPECT_NE(found, config.SettingAt(0));
    config.Unlock();
    delete found;

    // Names are compared with case, and a lookup that fails leaves the caller's pointer as it was.
    FontDisplaySetting* untouched = &a;
    EXPECT_EQ(config.GetSetting("Same", &untouched), B_NAME_NOT_FOUND);
    EXPECT_EQ(untouched, &a);

    ASSERT_EQ(config.Update(), B_OK);
    std::vector<FontDisplaySetting> loaded = LoadAll();
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded[0].font_size, 10);
    EXPECT_EQ(loaded[1].font_size, 20);

    // Removing matches the very record, not an equal one, and hands it to the caller.
    FontDisplaySetting equal = b;
    EXPECT_EQ(config.RemoveSetting(&equal), B_ERROR);
    config.Lock();
    // The pointer is the store's own, which RemoveSetting compares by address. It stays valid
    // after Unlock here because nothing else changes the store.
    FontDisplaySetting* first = config.SettingAt(0);
    config.Unlock();
    EXPECT_EQ(config.RemoveSetting(first), B_OK);
    // Removal passes ownership out; the store no longer frees this record.
    delete first;
    EXPECT_EQ(Count(config), 1);
    EXPECT_EQ(config.RemoveSetting(nullptr), B_ERROR);
}

TEST_F(GlyphwiseConfigTest, IndexOperationsNeedTheLock)
{
    GlyphwiseConfig config;
    FontDisplaySetting s;
    ASSERT_EQ(config.AddSetting(&s), B_OK);

    // Makes the three index calls without holding the lock and checks what each leaves behind: the
    // count untouched, the item null and the name empty. The item and the name start with other
    // values, so the change shows. It runs on this thread and then on a second one.
    auto unlockedCalls = [&] {
        int32 count = 1234;
        status_t status = B_OK;
        FontDisplaySetting* item = &s;
        BString name("unchanged");
        std::string output = CaptureOutput([&] {
            status = config.CountSettings(&count);
            item = config.SettingAt(0);
            name = config.SettingNameAt(0);
        });
        EXPECT_EQ(output,
                  "GlyphwiseConfig::CountSettings() needs locked access!\n"
                  "GlyphwiseConfig::SettingAt() needs locked access!\n"
                  "GlyphwiseConfig::SettingNameAt() needs locked access!");
        EXPECT_EQ(status, B_ERROR);
        EXPECT_EQ(count, 1234);
        EXPECT_EQ(item, nullptr);
        EXPECT_STREQ(name.String(), "");
    };

    unlockedCalls();

    // Holding the lock on one thread does not let another thread through.
    ASSERT_TRUE(config.Lock());
    // The main thread only waits while this runs, since the capture redirects standard output for
    // the whole process.
    auto other = std::async(std::launch::async, unlockedCalls);
    ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    other.get();

    // Recursive: the holder may take it again, and the index operations work.
    ASSERT_TRUE(config.Lock());
    int32 count = 0;
    EXPECT_EQ(config.CountSettings(&count), B_OK);
    EXPECT_EQ(count, 1);
    // A setting that was never named carries this text, whereas an index past the end gives an
    // empty name and a null item.
    EXPECT_STREQ(config.SettingNameAt(0).String(), "*no name*");
    EXPECT_EQ(config.SettingAt(1), nullptr);
    EXPECT_STREQ(config.SettingNameAt(5).String(), "");
    EXPECT_EQ(config.AddSetting(&s), B_OK);   // takes the lock itself, again
    // One Unlock for each of the two holds; AddSetting has given back its own. Count then takes
    // the lock afresh.
    config.Unlock();
    config.Unlock();
    EXPECT_EQ(Count(config), 2);
}

TEST_F(GlyphwiseConfigTest, OlderFilesWithTailsStillLoad)
{
    // Earlier versions wrote in place, so a shorter message could leave the old tail behind.
    BMessage message;
    BMessage nested;
    FontDisplaySetting s = MakeSetting("tailed", 33, false, true, make_rgb_color(5, 6, 7, 8),
                                       make_rgb_color(9, 10, 11, 12));
    s.SaveToMessage(&nested);
    message.AddMessage("settings", &nested);
    // Loading must stop at the message's own length and ignore the 507 bytes after it.
    WriteWhole(fPath, Flattened(message) + std::string(500, '\xEE') + "garbage");

    std::vector<FontDisplaySetting> loaded = LoadAll();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].name, "tailed");
    EXPECT_EQ(loaded[0].font_size, 33);
    EXPECT_EQ(loaded[0].bg_color, make_rgb_color(9, 10, 11, 12));
}

TEST_F(GlyphwiseConfigTest, ShorterContentReplacesALongerFileWhole)
{
    std::vector<FontDisplaySetting> many;
    for (int i = 0; i < 8; i++) {
        many.push_back(MakeSetting(("setting number " + std::to_string(i)).c_str(), 10.0f + i,
                                   true, true, make_rgb_color(i, i, i, 255),
                                   make_rgb_color(0, 0, 0, 255)));
    }
    Save(many);
    off_t longSize = static_cast<off_t>(ReadWhole(fPath).size());

    FontDisplaySetting one = MakeSetting("short", 7, false, false, make_rgb_color(1, 2, 3, 4),
                                         make_rgb_color(5, 6, 7, 8));
    Save({one});
    std::string content = ReadWhole(fPath);
    EXPECT_LT(static_cast<off_t>(content.size()), longSize);

    // Nothing but the new message is in the file.
    BMessage expected;
    BMessage nested;
    one.SaveToMessage(&nested);
    expected.AddMessage("settings", &nested);
    // Comparing the bytes rather than the loaded record matters, because the loader ignores a tail
    // and would hide one.
    EXPECT_EQ(content, Flattened(expected));

    std::vector<FontDisplaySetting> loaded = LoadAll();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].name, "short");
    EXPECT_EQ(loaded[0].fg_color, make_rgb_color(1, 2, 3, 4));
}

TEST_F(GlyphwiseConfigTest, SettingsThatAreNotMessagesLoadAsReadErrors)
{
    BMessage message;
    // The field has the right name and a count of 2 but the wrong type, so each item gives a
    // record of fallback values named read_error and not a failed load.
    message.AddInt32("settings", 1);
    message.AddInt32("settings", 2);
    WriteWhole(fPath, Flattened(message));

    std::string output;
    std::vector<FontDisplaySetting> loaded = LoadAll(&output);
    ASSERT_EQ(loaded.size(), 2u);
    for (const FontDisplaySetting& s : loaded) {
        EXPECT_EQ(s.name, "read_error");
        EXPECT_EQ(s.font_size, 48.0f);
        EXPECT_TRUE(s.enable_display_lines);
        EXPECT_EQ(s.fg_color, make_rgb_color(0, 0, 0, 255));
        EXPECT_EQ(s.bg_color, make_rgb_color(255, 255, 255, 255));
    }
    // Each unreadable record prints one message per field, in this order and without newlines, so
    // the two records' texts run together.
    std::string six;
    for (const char* field : {"setting_name", "enable_display_lines", "enable_antialiasing",
                              "font_size", "fg_color", "bg_color"}) {
        six += std::string("FontDisplaySetting::LoadFromMessage load setting error : ") + field
            + " :result = 2147483655x";
    }
    EXPECT_EQ(output, six + six);
}

TEST_F(GlyphwiseConfigTest, UpdateReplacesTheFileAndKeepsItsPermissionsAndLinks)
{
    Save({FontDisplaySetting()});
    // Differs from the 0600 of a new file, so the second save must have taken the mode from the
    // file it replaced.
    ASSERT_EQ(chmod(fPath.c_str(), 0640), 0);
    Save({MakeSetting("again", 5, true, true, make_rgb_color(0, 0, 0, 255),
                      make_rgb_color(0, 0, 0, 255))});
    struct stat info;
    ASSERT_EQ(stat(fPath.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // No temporary file stays behind.
    EXPECT_EQ(Names(fTemp.Path()), std::set<std::string>{"glyphwise_setting"});

    // A settings file kept elsewhere through a link stays linked.
    ASSERT_EQ(mkdir((fTemp / "dotfiles").c_str(), 0755), 0);
    ASSERT_EQ(rename(fPath.c_str(), (fTemp / "dotfiles/glyphwise_setting").c_str()), 0);
    // The target is relative to the link's folder. The save must replace the file in dotfiles and
    // leave the link, which a plain rename onto fPath would have overwritten.
    ASSERT_EQ(symlink("dotfiles/glyphwise_setting", fPath.c_str()), 0);
    Save({MakeSetting("linked", 6, true, true, make_rgb_color(0, 0, 0, 255),
                      make_rgb_color(0, 0, 0, 255))});
    ASSERT_EQ(lstat(fPath.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    std::vector<FontDisplaySetting> loaded = LoadAll();
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0].name, "linked");
    EXPECT_EQ(Names(fTemp / "dotfiles"), std::set<std::string>{"glyphwise_setting"});
}

// Sets the umask for one scope.
class ScopedUmask {
public:
    // umask sets the new mask and returns the old one, which the destructor puts back even when an
    // assertion leaves the test early. The mask belongs to the whole process, so without this the
    // following tests would inherit it.
    explicit ScopedUmask(mode_t mask) : fSaved(umask(mask)) {}
    ~ScopedUmask() { umask(fSaved); }

private:
    mode_t fSaved;
};

TEST_F(GlyphwiseConfigTest, NewFileIsPrivateAndLinksThatLeadNowhereAreKept)
{
    // With a mask of 0 nothing is taken from the mode asked for, so the 0600 below comes from the
    // store and not from the environment.
    ScopedUmask open(0);
    struct stat info;
    Save({FontDisplaySetting()});
    ASSERT_EQ(stat(fPath.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    // The first link leads into a folder that does not exist, the second to itself; neither can be
    // resolved to a file to replace.
    struct Case {
        const char* name;
        const char* link;   // the settings path is a link to this
    } cases[] = {
        {"dangling", "nowhere/glyphwise_setting"},
        {"loop", "glyphwise_setting"},
    };
    GlyphwiseConfig config;
    config.SetPath(fPath.c_str());
    FontDisplaySetting setting;
    ASSERT_EQ(config.AddSetting(&setting), B_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unlink(fPath.c_str());
        ASSERT_EQ(symlink(c.link, fPath.c_str()), 0);
        status_t status = B_OK;
        EXPECT_EQ(CaptureOutput([&] { status = config.Update(); }),
                  "GlyphwiseConfig::Update() can't save config file(file)\n");
        EXPECT_EQ(status, B_ERROR);
        ASSERT_EQ(lstat(fPath.c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode));
        char target[64] = {};
        ASSERT_GT(readlink(fPath.c_str(), target, sizeof(target) - 1), 0);
        EXPECT_STREQ(target, c.link);
        EXPECT_EQ(Names(fTemp.Path()), std::set<std::string>{"glyphwise_setting"});
    }
}

// What a save finds at the settings path: only a regular file (directly or through a link) or
// nothing is written; anything else stays exactly what it was.
TEST_F(GlyphwiseConfigTest, SaveWritesOnlyARegularFileOrANewOne)
{
    // A device node of our own where we may make one (as root); otherwise /dev/null, which a
    // user cannot replace anyway.
    const std::string device = fTemp / "null";
    const bool ownDevice = mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    const std::string someDevice = ownDevice ? device : "/dev/null";
    ASSERT_EQ(mkfifo((fTemp / "pipe").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((fTemp / "folder").c_str(), 0700), 0);
    WriteWhole(fTemp / "real", "old content");

    struct Case {
        const char* name;
        std::function<void()> make;   // puts it at fPath
        std::string end;              // where the path leads (what must keep its kind)
        bool written;
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(fPath.c_str(), 0600), 0); }, fPath, false},
        {"a link to a FIFO", [&] { ASSERT_EQ(symlink("pipe", fPath.c_str()), 0); }, fTemp / "pipe", false},
        {"a device", [&] {
             if (ownDevice)
                 ASSERT_EQ(mknod(fPath.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
             else
                 ASSERT_EQ(symlink("/dev/null", fPath.c_str()), 0);
         }, ownDevice ? fPath : someDevice, false},
        {"a link to a device", [&] { ASSERT_EQ(symlink(someDevice.c_str(), fPath.c_str()), 0); }, someDevice, false},
        {"a folder", [&] { ASSERT_EQ(mkdir(fPath.c_str(), 0700), 0); }, fPath, false},
        {"a link to a folder", [&] { ASSERT_EQ(symlink("folder", fPath.c_str()), 0); }, fTemp / "folder", false},
        {"a dangling link", [&] { ASSERT_EQ(symlink("gone", fPath.c_str()), 0); }, fPath, false},
        {"a link to a regular file", [&] { ASSERT_EQ(symlink("real", fPath.c_str()), 0); }, fTemp / "real", true},
        {"a regular file", [&] { WriteWhole(fPath, "old"); }, fPath, true},
        {"nothing", [] {}, fPath, true},
    };
    GlyphwiseConfig config;
    config.SetPath(fPath.c_str());
    FontDisplaySetting setting = MakeSetting("saved", 30, true, true, make_rgb_color(0, 0, 0, 255),
                                             make_rgb_color(0, 0, 0, 255));
    ASSERT_EQ(config.AddSetting(&setting), B_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        remove(fPath.c_str());
        c.make();
        struct stat before = {};
        lstat(c.end.c_str(), &before);
        std::set<std::string> names = Names(fTemp.Path());

        status_t status = B_OK;
        std::string output = CaptureOutput([&] { status = config.Update(); });
        if (c.written) {
            EXPECT_EQ(status, B_OK);
            EXPECT_EQ(output, "");
            std::vector<FontDisplaySetting> loaded = LoadAll();
            ASSERT_EQ(loaded.size(), 1u);
            EXPECT_EQ(loaded[0].name, "saved");
            continue;
        }
        EXPECT_EQ(status, B_ERROR);
        EXPECT_EQ(output, "GlyphwiseConfig::Update() can't save config file(file)\n");
        struct stat after = {};
        ASSERT_EQ(lstat(c.end.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
        EXPECT_EQ(after.st_rdev, before.st_rdev);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(Names(fTemp.Path()), names) << "nothing made or left beside it";
    }
    struct stat info;
    ASSERT_EQ(lstat(someDevice.c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
}

TEST_F(GlyphwiseConfigTest, SaveRemovesTemporariesLeftBySavesThatDied)
{
    // A process that has ended: its temporaries can only be leftovers.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // _exit ends the child without running exit handlers or flushing the stdio buffers copied from
    // the test program.
    if (child == 0)
        _exit(0);
    // Once waited for, the process is gone completely; before that its number would still count as
    // existing.
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    const std::string dead = std::to_string(child);
    // The parent of the test is a process that is running and is not the one that saves.
    const std::string alive = std::to_string(getppid());

    // The names follow the pattern dot, file name, .tmp-, process number, dash, counter; the
    // counter may have several digits.
    const std::set<std::string> stale = {
        ".glyphwise_setting.tmp-" + dead + "-0",
        ".glyphwise_setting.tmp-" + dead + "-17",
    };
    // Each name after the first belongs to a running process or breaks the pattern in one place: a
    // suffix after the counter, no counter, a doubled dash, no leading dot, another file's name.
    // The store must match the whole name and not just its start.
    const std::set<std::string> kept = {
        "glyphwise_setting",
        ".glyphwise_setting.tmp-" + alive + "-3",            // a save running in another process
        ".glyphwise_setting.tmp-" + dead + "-1.bak",         // not the store's pattern
        ".glyphwise_setting.tmp-" + dead + "-",
        ".glyphwise_setting.tmp--" + dead + "-1",
        "glyphwise_setting.tmp-" + dead + "-1",
        ".other_file.tmp-" + dead + "-1",
        ".glyphwise_setting.tmp-" + dead + "-2-folder",
    };
    for (const std::string& name : stale)
        WriteWhole(fTemp / name, "half a save");
    for (const std::string& name : kept)
        WriteWhole(fTemp / name, "not ours to remove");
    ASSERT_EQ(mkdir((fTemp / (".glyphwise_setting.tmp-" + dead + "-9")).c_str(), 0700), 0);

    Save({FontDisplaySetting()});
    std::set<std::string> expected = kept;
    expected.insert(".glyphwise_setting.tmp-" + dead + "-9");   // a folder is never a temporary
    EXPECT_EQ(Names(fTemp.Path()), expected);
    EXPECT_EQ(LoadAll().size(), 1u);
}

TEST_F(GlyphwiseConfigTest, FailedUpdateLeavesTheOldFileWhole)
{
    Save({MakeSetting("old", 11, true, true, make_rgb_color(0, 0, 0, 255),
                      make_rgb_color(0, 0, 0, 255))});
    std::string old = ReadWhole(fPath);

    GlyphwiseConfig config;
    config.SetPath(fPath.c_str());
    // Forty records with long names make the message larger than the 2048 bytes allowed below, so
    // the write must stop part way.
    for (int i = 0; i < 40; i++) {
        FontDisplaySetting s = MakeSetting("a long enough name for a big file", i, true, true,
                                           make_rgb_color(0, 0, 0, 255),
                                           make_rgb_color(0, 0, 0, 255));
        ASSERT_EQ(config.AddSetting(&s), B_OK);
    }

    // The write runs out of room half way: a file size limit stands in for a full disk or
    // a crash. It works for root too, which ignores folder permissions.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct sigaction ignore = {};
    // By default SIGXFSZ kills the process. Ignored, it lets the write fail with an error that
    // Update can report.
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous;
    ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
    struct rlimit small = saved;
    // Only the soft limit is lowered, as it can be raised again up to the hard one without
    // privileges.
    small.rlim_cur = 2048;
    status_t status = B_OK;
    std::string output = CaptureOutput([&] {
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        status = config.Update();
        setrlimit(RLIMIT_FSIZE, &saved);
    });
    sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_EQ(status, B_ERROR);
    // The word in brackets names the stage that failed: flatten for writing the message, file for
    // reaching or making the file, path when none was set.
    EXPECT_EQ(output, "GlyphwiseConfig::Update() can't load config file(flatten)\n");
    EXPECT_EQ(ReadWhole(fPath), old);
    EXPECT_EQ(Names(fTemp.Path()), std::set<std::string>{"glyphwise_setting"});
    EXPECT_EQ(Count(config), 40);

    // A folder where no new file can be made: the update fails before touching anything.
    ASSERT_EQ(chmod(fTemp.Path().c_str(), 0500), 0);
    // Permissions do not stop root, so the case is run only where the folder really refuses
    // writes.
    bool writable = access(fTemp.Path().c_str(), W_OK) == 0;   // root writes anyway
    if (!writable) {
        output = CaptureOutput([&] { status = config.Update(); });
        EXPECT_EQ(status, B_ERROR);
        EXPECT_EQ(output, "GlyphwiseConfig::Update() can't save config file(file)\n");
        EXPECT_EQ(ReadWhole(fPath), old);
    }
    chmod(fTemp.Path().c_str(), 0700);

    GlyphwiseConfig pathless;
    EXPECT_EQ(CaptureOutput([&] { status = pathless.Update(); }),
              "GlyphwiseConfig::Update() can't save config file(path)\n");
    EXPECT_EQ(status, B_ERROR);
    config.SetPath((fTemp / "missing/glyphwise_setting").c_str());
    EXPECT_EQ(CaptureOutput([&] { status = config.Update(); }),
              "GlyphwiseConfig::Update() can't save config file(file)\n");
    EXPECT_EQ(status, B_ERROR);
}

TEST_F(GlyphwiseConfigTest, SelfTestOutput)
{
    // The %s is filled by withMode, not printf: the same record shows false before saving and true
    // after loading, where the mode is not restored from the file.
    const char* setting1 =
        "< FontDisplaySetting >\n"
        "  | Name :*setting1*\n"
        "  | enable_display_lines :false\n"
        "  | enable_antialiasing :true\n"
        "  | black_white_mode :%s\n"
        "  | font_size :100.00\n"
        "  | fg_color :rgb_color red[60] green[50]  blue[40] alpha[255]\n"
        "  | bg_color :rgb_color red[1] green[2]  blue[3] alpha[255]\n";
    auto withMode = [&](const char* mode) {
        std::string text = setting1;
        text.replace(text.find("%s"), 2, mode);
        return text;
    };
    // The first part lists the two settings held in memory. The second lists one, so the file that
    // was loaded holds just *setting1*.
    std::string expected = "config file location = " + fTemp.Path()
        + "/glyphwise_test_setting\n"
          "------  config -------\n"
          "::test() settings_num = 2\n"
          ">>>> Setting(0) name : <*setting1*>\n"
        + withMode("false")
        + ">>>> Setting(1) name : <setting_after>\n"
          "< FontDisplaySetting >\n"
          "  | Name :setting_after\n"
          "  | enable_display_lines :false\n"
          "  | enable_antialiasing :true\n"
          "  | black_white_mode :true\n"
          "  | font_size :300.00\n"
          "  | fg_color :rgb_color red[20] green[30]  blue[40] alpha[255]\n"
          "  | bg_color :rgb_color red[11] green[12]  blue[13] alpha[255]\n"
          "------  config_load -------\n"
          "::test() settings_num = 1\n"
          ">>>> Setting(0) name : <*setting1*>\n"
        + withMode("true") + "GlyphwiseConfig::test() finished\n\n";

    GlyphwiseConfig config;
    EXPECT_EQ(CaptureOutput([&] { config.test(); }), expected);
    EXPECT_EQ(Names(fTemp.Path()), std::set<std::string>{"glyphwise_test_setting"});

    unsetenv("XDG_CONFIG_HOME");
    std::optional<std::string> home;
    // Copied before unsetenv, after which the pointer from getenv may no longer be valid.
    if (const char* value = getenv("HOME"))
        home = value;
    unsetenv("HOME");
    // With neither variable there is no place to look, so test() prints this one line and stops.
    // TearDown restores XDG_CONFIG_HOME; HOME has to be put back here.
    EXPECT_EQ(CaptureOutput([&] { config.test(); }), "setting directory not found\n");
    if (home)
        setenv("HOME", home->c_str(), 1);
}

} // namespace
