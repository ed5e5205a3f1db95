// The settings file: where it lives (the common settings folder's "glyphwise_setting"), and the
// display setting the program keeps in it under "__default_setting__".
#pragma once

#include <String.h>

#include "FontDisplaySetting.h"

// The name the program's own setting has in the file.
extern const char* const kDefaultSettingName;

// The settings file's full path; prints "config file location = ..." with it. False, after
// printing "setting directory not found", when there is no settings folder (createFolder: it
// could not be made either).
bool find_settings_file(bool createFolder, BString* path);

// Reads the saved setting from the settings file into setting, as the application does at
// start-up; without a file setting keeps what it holds. Named kDefaultSettingName afterwards
// unless the file was not found at all.
void load_saved_setting(FontDisplaySetting* setting);

// Writes setting as the file's only setting; prints why when it cannot.
void write_setting_file(const BString& path, const FontDisplaySetting& setting);
