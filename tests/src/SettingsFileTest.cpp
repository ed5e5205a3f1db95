// The settings file helper: the path that loading and saving share, and the setting through it.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "../storage/TempDir.h"
#include "Capture.h"
#include "GlyphwiseConfig.h"
#include "SettingsFile.h"
#include "rgb_color_util.h"

namespace {

TEST(SettingsFileTest, WhatASaveWritesTheNextStartReads)
{
    TempDir home;
    ASSERT_TRUE(home.Ok());
    const std::string folder = home / "settings";   // a fresh account: no folder yet
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    const std::string file = folder + "/glyphwise_setting";

    // Loading does not make the folder; without a file the setting stays as it was.
    FontDisplaySetting loaded;
    std::string printed = CaptureOutput([&] { load_saved_setting(&loaded); });
    EXPECT_EQ(printed.rfind("config file location = " + file + "\n", 0), 0u) << printed;
    EXPECT_STREQ(loaded.name.String(), "*no name*");
    struct stat info;
    EXPECT_NE(stat(folder.c_str(), &info), 0);

    // Saving makes it, and writes over a file of several settings with the one setting.
    BString path;
    printed = CaptureOutput([&] { ASSERT_TRUE(find_settings_file(true, &path)); });
    EXPECT_EQ(printed, "config file location = " + file + "\n");
    EXPECT_EQ(std::string(path.String()), file);
    GlyphwiseConfig older;
    older.SetPath(path);
    FontDisplaySetting other;
    other.name = "other";
    CaptureOutput([&] {
        older.AddSetting(&other);
        older.AddSetting(&other);
        ASSERT_EQ(older.Update(), B_OK);
    });
    FontDisplaySetting saved;
    saved.name = kDefaultSettingName;
    saved.font_size = 72;
    saved.enable_display_lines = false;
    saved.fg_color = make_rgb_color(10, 20, 30, 255);
    printed = CaptureOutput([&] { write_setting_file(path, saved); });
    EXPECT_EQ(printed, "");

    printed = CaptureOutput([&] { load_saved_setting(&loaded); });
    EXPECT_NE(printed.find("::LoadConfig() settings_num = 1\n"), std::string::npos) << printed;
    EXPECT_STREQ(loaded.name.String(), kDefaultSettingName);
    EXPECT_EQ(loaded.font_size, 72.0f);
    EXPECT_FALSE(loaded.enable_display_lines);
    EXPECT_EQ(loaded.fg_color, make_rgb_color(10, 20, 30, 255));
    unsetenv("XDG_CONFIG_HOME");
}

} // namespace
