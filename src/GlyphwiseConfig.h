// GlyphwiseConfig: the settings store. An ordered list of named display settings behind a
// recursive lock, read from and written to one file as a single flattened message.
#ifndef GLYPHWISE_CONFIG_H
#define GLYPHWISE_CONFIG_H

#include <List.h>
#include <Locker.h>
#include <String.h>
#include <SupportDefs.h>

#include "FontDisplaySetting.h"

class GlyphwiseConfig {
public:
    GlyphwiseConfig();
    ~GlyphwiseConfig();   // deletes the records still in the list

    void SetPath(BString path);   // the full file path; the store never guesses one
    bool Lock();
    void Unlock();

    // Appends the file's records to the list: B_OK or B_ERROR. Only a regular file of at
    // most 1 MiB is read.
    status_t Load();
    // Replaces the file with the whole list. The new content goes to a temporary file
    // beside it first, so the old content survives whole when anything fails; temporaries
    // left by saves that died are removed. Through a symbolic link the link's target is
    // written; a link that leads nowhere is an error, and so is anything but a regular file
    // at the path or at the link's end (a FIFO, a device, a folder). A new file gets mode 0600.
    status_t Update();
    status_t AddSetting(FontDisplaySetting* setting);      // stores a copy
    status_t RemoveSetting(FontDisplaySetting* setting);   // the caller becomes the owner
    // A new copy of the first record with that name, owned by the caller.
    status_t GetSetting(BString name, FontDisplaySetting** setting);

    // The caller must hold the lock for these three.
    status_t CountSettings(int32* count);
    FontDisplaySetting* SettingAt(int32 index);   // lent: valid while the lock is held
    BString SettingNameAt(int32 index);

    void test();

private:
    GlyphwiseConfig(const GlyphwiseConfig&) = delete;
    GlyphwiseConfig& operator=(const GlyphwiseConfig&) = delete;

    BString path;
    BList setting_list;
    BLocker locker;
};

#endif // GLYPHWISE_CONFIG_H
