// find_directory: where the platform's well-known folders are on this system.
#pragma once

#include <SupportDefs.h>

class BPath;
class BVolume;

// The platform's values; only the folders that have a meaning on Linux are listed.
enum directory_which {
    B_DESKTOP_DIRECTORY = 0,

    B_COMMON_DIRECTORY = 2000,
    B_COMMON_SETTINGS_DIRECTORY = 2010,
    B_COMMON_TEMP_DIRECTORY = 2012,

    B_USER_DIRECTORY = 3000,
    B_USER_CONFIG_DIRECTORY = 3001,
    B_USER_FONTS_DIRECTORY = 3004,
    B_USER_SETTINGS_DIRECTORY = 3006
};

// The settings directories are the user's configuration directory ($XDG_CONFIG_HOME when it
// is an absolute path, else $HOME/.config). With create, missing folders are made with mode
// 0700. The user's fonts directory is where fontconfig looks for them: $XDG_DATA_HOME/fonts
// when that is an absolute path, else $HOME/.local/share/fonts. There is a single volume: the volume argument is ignored. Any thread.
status_t find_directory(directory_which which, BPath* path, bool create = false,
                        BVolume* volume = NULL);
// Writes the NUL-terminated path into buffer; B_NAME_TOO_LONG when length is too small.
status_t find_directory(directory_which which, dev_t volume, bool create, char* buffer,
                        int32 length);
