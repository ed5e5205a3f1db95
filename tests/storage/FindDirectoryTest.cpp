/*
 * Checks which path find_directory gives for the settings folders, in its BPath form and in its
 * character buffer form. The fixture points HOME at a fresh temporary folder and unsets
 * XDG_CONFIG_HOME, so the user's real settings play no part. Tests then set these variables as
 * they need, and TearDown puts the earlier values back. The environment belongs to the whole
 * process, so no other thread may use it meanwhile.
 */
#include <FindDirectory.h>
#include <Path.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "TempDir.h"

namespace {

// Sets HOME and XDG_CONFIG_HOME for one test and puts the old values back.
class FindDirectoryTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fRoot.Ok());
        // Both values are saved before either is changed; saved later, Restore would put the
        // temporary path back.
        Save("HOME", &fHome);
        Save("XDG_CONFIG_HOME", &fConfig);
        setenv("HOME", fRoot.Path().c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
    }
    void TearDown() override
    {
        Restore("HOME", fHome);
        Restore("XDG_CONFIG_HOME", fConfig);
    }

    static void Save(const char* name, std::optional<std::string>* slot)
    {
        // An unset variable leaves the slot empty, which Restore tells apart from one set to "".
        if (const char* value = getenv(name))
            *slot = value;
    }
    static void Restore(const char* name, const std::optional<std::string>& value)
    {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    static bool IsDirectory(const std::string& path, mode_t* mode = nullptr)
    {
        struct stat info;
        if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return false;
        if (mode != nullptr)
            *mode = info.st_mode & 0777;
        return true;
    }

    TempDir fRoot;
    std::optional<std::string> fHome;
    std::optional<std::string> fConfig;
};

TEST_F(FindDirectoryTest, SettingsFollowXdgConfigHomeAndCreateOnlyWhenAsked)
{
    std::string config = fRoot / "xdg/config";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);

    BPath path;
    ASSERT_EQ(find_directory(B_COMMON_SETTINGS_DIRECTORY, &path), B_OK);
    EXPECT_STREQ(path.Path(), config.c_str());
    EXPECT_FALSE(IsDirectory(config));

    ASSERT_EQ(find_directory(B_USER_SETTINGS_DIRECTORY, &path, true), B_OK);
    EXPECT_STREQ(path.Path(), config.c_str());
    mode_t mode = 0;
    ASSERT_TRUE(IsDirectory(config, &mode));
    EXPECT_EQ(mode, 0700u);
    // The parent "xdg" was missing too, so creating has to make the whole chain.
    EXPECT_TRUE(IsDirectory(fRoot / "xdg"));
}

TEST_F(FindDirectoryTest, SettingsFallBackToDotConfigInHome)
{
    // A relative XDG_CONFIG_HOME does not count.
    for (const char* value : {static_cast<const char*>(nullptr), "", "relative/config"}) {
        SCOPED_TRACE(value != nullptr ? value : "(unset)");
        // The null case relies on SetUp having unset the variable, so it has to come first in the
        // list.
        if (value != nullptr)
            setenv("XDG_CONFIG_HOME", value, 1);
        BPath path;
        ASSERT_EQ(find_directory(B_COMMON_SETTINGS_DIRECTORY, &path, false), B_OK);
        EXPECT_STREQ(path.Path(), (fRoot / ".config").c_str());
    }
}

TEST_F(FindDirectoryTest, FailsWithoutHome)
{
    unsetenv("HOME");
    // Starts out valid, so the checks below show that a failed lookup clears the old path.
    BPath path("/tmp");
    EXPECT_NE(find_directory(B_COMMON_SETTINGS_DIRECTORY, &path), B_OK);
    EXPECT_NE(path.InitCheck(), B_OK);
    EXPECT_EQ(path.Path(), nullptr);
    EXPECT_EQ(find_directory(B_COMMON_SETTINGS_DIRECTORY, nullptr), B_BAD_VALUE);
    EXPECT_EQ(find_directory(static_cast<directory_which>(12345), &path), B_BAD_VALUE);
}

TEST_F(FindDirectoryTest, CreateRefusesAFileInTheWay)
{
    WriteWhole(fRoot / ".config", "not a folder");
    BPath path;
    EXPECT_EQ(find_directory(B_COMMON_SETTINGS_DIRECTORY, &path, true), B_NOT_A_DIRECTORY);
}

TEST_F(FindDirectoryTest, BufferFormChecksItsLength)
{
    std::string expected = fRoot / ".config";
    char buffer[B_PATH_NAME_LENGTH];
    ASSERT_EQ(find_directory(B_COMMON_SETTINGS_DIRECTORY, -1, false, buffer, sizeof(buffer)), B_OK);
    EXPECT_EQ(std::string(buffer), expected);

    char small[8];
    EXPECT_EQ(find_directory(B_COMMON_SETTINGS_DIRECTORY, -1, false, small, sizeof(small)),
              B_NAME_TOO_LONG);
    // One byte short: a path of 34 characters needs 35 bytes with its closing NUL, and this call
    // offers 34.
    EXPECT_EQ(find_directory(B_COMMON_SETTINGS_DIRECTORY, -1, false,
                             buffer, static_cast<int32>(expected.size())), B_NAME_TOO_LONG);
}

} // namespace
