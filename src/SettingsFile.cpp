// The settings file: its path, and the program's setting read from it and written to it.
#include "SettingsFile.h"

#include <stdio.h>

#include <FindDirectory.h>
#include <Path.h>

#include "GlyphwiseConfig.h"

// Finds the settings file, copies the program's display setting out of it and writes one back.
// Reading looks the entry up by this name and also gives the name to the setting in memory, so
// that a later write of it can be found again. Writing keeps whatever name the setting carries.
// Problems in reading or writing are printed, not returned to the caller.
const char* const kDefaultSettingName = "__default_setting__";

namespace {

// Whether a step of the store succeeded; prints failure when it did not.
bool succeeded(status_t status, const char* failure)
{
    if (status != B_OK)
        printf("%s", failure);
    return status == B_OK;
}

} // namespace

bool find_settings_file(bool createFolder, BString* path)
{
    BPath folder;
    // Only the folder is looked up, so success does not mean that the file exists. On failure path
    // is left unchanged.
    if (find_directory(B_COMMON_SETTINGS_DIRECTORY, &folder, createFolder) != B_OK) {
        printf("setting directory not found\n");
        return false;
    }
    *path = folder.Path();
    *path += "/glyphwise_setting";
    printf("config file location = %s\n", path->String());
    return true;
}

void load_saved_setting(FontDisplaySetting* setting)
{
    BString path;
    if (!find_settings_file(false, &path))
        return;
    GlyphwiseConfig config;
    config.SetPath(path);
    // Lock is tried only after a successful load, and leaving here keeps the setting's values and
    // its name as they were.
    if (!succeeded(config.Load(), "config.Load() error\n") || !config.Lock())
        return;
    int32 count = 0;
    if (!succeeded(config.CountSettings(&count), "config.CountSettings() error\n")) {
        config.Unlock();
        return;
    }
    printf("::LoadConfig() settings_num = %ld\n", long(count));
    for (int32 i = 0; i < count; i++) {
        BString name = config.SettingNameAt(i);
        printf("found setting name : <%s>\n", name.String());
        // The loop runs on after a match, so of two entries with this name the later one wins.
        if (name == kDefaultSettingName) {
            if (FontDisplaySetting* stored = config.SettingAt(i)) {
                *setting = *stored;
                printf("%s\n", setting->ToString().String());
            }
        }
    }
    // Reached even when no entry matched: the values then stay and only the name changes.
    setting->name = kDefaultSettingName;
    config.Unlock();
}

void write_setting_file(const BString& path, const FontDisplaySetting& setting)
{
    GlyphwiseConfig config;
    config.SetPath(path);
    FontDisplaySetting copy(setting);
    // The config was not loaded first, so it holds just this setting when Update runs.
    if (succeeded(config.AddSetting(&copy), "config.AddSetting() error\n"))
        succeeded(config.Update(), "config.Update() error\n");
}
