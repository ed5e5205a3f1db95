#include "GlyphwiseConfig.h"

#include <ctype.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include <Directory.h>
#include <Entry.h>
#include <File.h>
#include <FindDirectory.h>
#include <Message.h>
#include <Path.h>

#include "rgb_color_util.h"

namespace {

// The list's storage grows in blocks of this many items; it does not limit the number of settings.
const int32 kListBlockSize = 20;
const int kTemporaryNameAttempts = 100;
// Far more than any real settings file; anything bigger is not ours.
const off_t kMaxSettingsFileSize = 1024 * 1024;
const mode_t kNewSettingsFileMode = 0600;

// Temporary files are ".<leaf>.tmp-<process>-<counter>" beside the settings file.
BString TemporaryPrefix(const BPath& target)
{
    BString prefix;
    prefix << "." << target.Leaf() << ".tmp-";
    return prefix;
}

// Steps *text past a run of decimal digits and wants at least one. On false the pointer has not
// moved.
bool ReadNumber(const char** text)
{
    if (!isdigit(static_cast<unsigned char>(**text)))
        return false;
    while (isdigit(static_cast<unsigned char>(**text)))
        (*text)++;
    return true;
}

// A temporary of ours whose process is gone was left by a save that never finished.
bool IsStaleTemporary(const char* name, const BString& prefix)
{
    if (strncmp(name, prefix.String(), prefix.Length()) != 0)
        return false;
    const char* rest = name + prefix.Length();
    const char* pidText = rest;
    // The rest must be exactly number, dash, number. For "812-3" the first call stops at the dash,
    // rest++ steps over it and the second call stops at the end; "812-" and "812-3x" do not match
    // and stay.
    if (!ReadNumber(&rest) || *rest++ != '-' || !ReadNumber(&rest) || *rest != '\0')
        return false;
    long pid = strtol(pidText, NULL, 10);
    // Our own process may be in the middle of another save under such a name, so its files are
    // left alone. Zero and below are excluded because kill would then address process groups
    // instead of one process.
    if (pid <= 0 || pid == static_cast<long>(getpid()))
        return false;
    // Signal 0 delivers nothing and just checks that the process exists. Only ESRCH proves it
    // gone; EPERM, for instance, means that it runs under another user, and its file stays.
    return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Cleaning up is best effort: a folder that cannot be opened or an entry that cannot be removed is
// passed over, and the save goes on.
void RemoveStaleTemporaries(const BPath& target)
{
    BPath folder;
    if (target.GetParent(&folder) != B_OK)
        return;
    BDirectory directory(folder.Path());
    if (directory.InitCheck() != B_OK)
        return;
    BString prefix = TemporaryPrefix(target);
    BEntry entry;
    char name[B_FILE_NAME_LENGTH];
    while (directory.GetNextEntry(&entry) == B_OK) {
        if (entry.GetName(name) == B_OK && IsStaleTemporary(name, prefix) && entry.IsFile())
            entry.Remove();
    }
}

// Opens a new, empty file beside target that nobody else has: the same folder, so that the
// final rename stays on one file system, and an exclusive create, so that no existing file
// is ever reused.
status_t CreateTemporaryBeside(const BPath& target, BFile* file, BPath* temporary)
{
    BPath folder;
    status_t status = target.GetParent(&folder);
    if (status != B_OK)
        return status;
    // Shared by all stores in the process, so the increment is atomic: two saves running at once
    // get different numbers and so different names.
    static int32 sCounter = 0;
    for (int attempt = 0; attempt < kTemporaryNameAttempts; attempt++) {
        BString leaf = TemporaryPrefix(target);
        leaf << static_cast<long>(getpid()) << "-"
             << static_cast<long>(__atomic_fetch_add(&sCounter, 1, __ATOMIC_RELAXED));
        status = temporary->SetTo(folder.Path(), leaf.String());
        if (status != B_OK)
            return status;
        status = file->SetTo(temporary->Path(), B_WRITE_ONLY | B_CREATE_FILE | B_FAIL_IF_EXISTS);
        // Only a name already taken is worth another try with the next number; success and all
        // other errors leave here. After 100 taken names the caller gets B_FILE_EXISTS.
        if (status != B_FILE_EXISTS)
            return status;
    }
    return status;
}

status_t ReadSettingsFile(const BPath& path, std::vector<char>* content)
{
    BFile file;
    status_t status = file.SetTo(path.Path(), B_READ_ONLY);
    if (status != B_OK)
        return status;
    struct stat info;
    // The open file is examined, not the path, so the answer is about the file that is read below
    // even if the path is replaced meanwhile.
    status = file.GetStat(&info);
    if (status != B_OK)
        return status;
    if (!S_ISREG(info.st_mode) || info.st_size > kMaxSettingsFileSize)
        return B_NOT_ALLOWED;
    // One byte more than the cap shows a file that grew meanwhile.
    content->resize(static_cast<size_t>(kMaxSettingsFileSize) + 1);
    size_t total = 0;
    // A read may deliver less than asked, so the loop goes on to the end of the file or a full
    // buffer. A file of exactly 1048576 bytes passes: the last read returns 0 with one byte of the
    // buffer still free.
    while (total < content->size()) {
        ssize_t got = file.Read(content->data() + total, content->size() - total);
        if (got < 0)
            return static_cast<status_t>(got);
        if (got == 0)
            break;
        total += static_cast<size_t>(got);
    }
    if (total > static_cast<size_t>(kMaxSettingsFileSize))
        return B_NOT_ALLOWED;
    content->resize(total);
    return B_OK;
}

// Saving, like loading, deals only with regular files: a FIFO, a device or a folder at the path
// (or at the end of its link) stays what it is.
bool IsRegularOrMissing(const BEntry& entry)
{
    return !entry.Exists() || entry.IsFile();
}

void RemoveFile(const BPath& path)
{
    BEntry entry(path.Path());
    entry.Remove();
}

// Prints every record of the store; false when the self-test has to end.
bool ListSettings(GlyphwiseConfig& config)
{
    // Held over the whole walk, since the accessors refuse to work without the lock and the count
    // must still fit the list when the last index is used.
    if (!config.Lock())
        return true;
    int32 count = 0;
    if (config.CountSettings(&count) != B_OK) {
        printf("config.CountSettings() error\n");
        config.Unlock();
        return false;
    }
    printf("::test() settings_num = %ld\n", static_cast<long>(count));
    for (int32 i = 0; i < count; i++) {
        printf(">>>> Setting(%d) name : <%s>\n", static_cast<int>(i),
               config.SettingNameAt(i).String());
        FontDisplaySetting* setting = config.SettingAt(i);
        if (setting != NULL)
            printf("%s", setting->ToString().String());
    }
    config.Unlock();
    return true;
}

} // namespace

GlyphwiseConfig::GlyphwiseConfig() : setting_list(kListBlockSize) {}

// BList holds bare pointers and does not delete what they point to. A record taken out with
// RemoveSetting is no longer listed and so is not freed here.
GlyphwiseConfig::~GlyphwiseConfig()
{
    for (int32 i = 0; i < setting_list.CountItems(); i++)
        delete static_cast<FontDisplaySetting*>(setting_list.ItemAt(i));
}

void GlyphwiseConfig::SetPath(BString newPath)
{
    bool locked = locker.Lock();
    path = newPath;
    if (locked)
        locker.Unlock();
}

bool GlyphwiseConfig::Lock()
{
    return locker.Lock();
}

void GlyphwiseConfig::Unlock()
{
    locker.Unlock();
}

// Adds to the list and never clears it, so loading twice gives each record twice. Reading and
// unflattening are finished before the first record is added, so a failure there leaves the list
// as it was.
status_t GlyphwiseConfig::Load()
{
    if (!locker.Lock())
        return B_OK;

    BPath file_path;
    if (file_path.SetTo(path.String()) != B_OK) {
        printf("GlyphwiseConfig::Load() can't load config file(path)\n");
        locker.Unlock();
        return B_ERROR;
    }
    // Only a regular file of a sane size is read: a FIFO or a device at the path must not
    // hang the start or fill the memory.
    std::vector<char> content;
    if (ReadSettingsFile(file_path, &content) != B_OK) {
        printf("GlyphwiseConfig::Load() can't load config file\n");
        locker.Unlock();
        return B_ERROR;
    }
    // Reads exactly one message; older files may carry a stale tail after it.
    BMessage config_data;
    if (config_data.Unflatten(content.data(), static_cast<ssize_t>(content.size())) != B_OK) {
        printf("GlyphwiseConfig::Load config_data.Unflatten() error\n");
        locker.Unlock();
        return B_ERROR;
    }

    type_code type;
    int32 count = 0;
    // A store saved while empty has no "settings" field at all, because AddMessage is what creates
    // it. A failed lookup therefore counts as zero records, and the load still returns B_OK.
    if (config_data.GetInfo("settings", &type, &count) != B_OK) {
        printf("GlyphwiseConfig::Load config_data.GetInfo(\"settings\") error\n");
        count = 0;
    }
    for (int32 i = 0; i < count; i++) {
        FontDisplaySetting* setting = new FontDisplaySetting();
        // A value that is not a message reads as an empty one: all fallbacks.
        BMessage setting_data;
        if (config_data.FindMessage("settings", i, &setting_data) != B_OK)
            setting_data = BMessage();
        setting->LoadFromMessage(&setting_data);
        // The list owns the record only once AddItem has taken it.
        if (!setting_list.AddItem(setting))
            delete setting;
    }

    locker.Unlock();
    return B_OK;
}

status_t GlyphwiseConfig::Update()
{
    bool locked = locker.Lock();
    status_t result = B_ERROR;

    BMessage config_data(0);
    for (int32 i = 0; i < setting_list.CountItems(); i++) {
        BMessage setting_data(0);
        static_cast<FontDisplaySetting*>(setting_list.ItemAt(i))->SaveToMessage(&setting_data);
        config_data.AddMessage("settings", &setting_data);
    }

    BPath file_path;
    BPath target;
    BPath temporary;
    BFile file;
    if (file_path.SetTo(path.String()) != B_OK) {
        printf("GlyphwiseConfig::Update() can't save config file(path)\n");
    } else {
        // Replace what a symbolic link points to, not the link. A link that leads nowhere
        // (dangling, or a loop) is an error: replacing it would lose the user's link.
        BEntry resolved(file_path.Path(), true);
        bool found = resolved.InitCheck() == B_OK && !resolved.IsSymLink()
            && resolved.GetPath(&target) == B_OK && IsRegularOrMissing(resolved);
        if (found)
            RemoveStaleTemporaries(target);
        if (!found || CreateTemporaryBeside(target, &file, &temporary) != B_OK) {
            printf("GlyphwiseConfig::Update() can't save config file(file)\n");
        } else {
            // The new file keeps the permissions the user gave the old one; a first file is
            // the user's alone.
            mode_t permissions;
            if (BEntry(target.Path()).GetPermissions(&permissions) != B_OK)
                permissions = kNewSettingsFileMode;
            file.SetPermissions(permissions);

            if (config_data.Flatten(&file) != B_OK || file.Sync() != B_OK) {
                printf("GlyphwiseConfig::Update() can't load config file(flatten)\n");
                file.Unset();
                RemoveFile(temporary);
            } else {
                file.Unset();
                BEntry written(temporary.Path());
                if (written.Rename(target.Path(), true) != B_OK) {
                    printf("GlyphwiseConfig::Update() can't save config file(file)\n");
                    RemoveFile(temporary);
                } else {
                    // Make the rename itself durable.
                    BPath folder;
                    if (target.GetParent(&folder) == B_OK)
                        BDirectory(folder.Path()).Sync();
                    result = B_OK;
                }
            }
        }
    }

    if (locked)
        locker.Unlock();
    return result;
}

// The copy leaves the caller free to change or delete its own object afterwards. Null gives
// B_ERROR and adds nothing.
status_t GlyphwiseConfig::AddSetting(FontDisplaySetting* setting)
{
    if (!locker.Lock())
        return B_ERROR;
    status_t result = B_ERROR;
    if (setting != NULL) {
        FontDisplaySetting* copy = new FontDisplaySetting(*setting);
        if (setting_list.AddItem(copy))
            result = B_OK;
        else
            delete copy;
    }
    locker.Unlock();
    return result;
}

// Matches by address, not by name or content: a pointer from SettingAt works, while one from
// GetSetting is a separate copy and gives B_ERROR. The record is taken off the list, not deleted.
status_t GlyphwiseConfig::RemoveSetting(FontDisplaySetting* setting)
{
    if (!locker.Lock())
        return B_ERROR;
    status_t result = setting_list.RemoveItem(setting) ? B_OK : B_ERROR;
    locker.Unlock();
    return result;
}

// Searches from the front, so among equal names the earliest record wins. When nothing matches,
// *setting is not written.
status_t GlyphwiseConfig::GetSetting(BString name, FontDisplaySetting** setting)
{
    if (setting == NULL)
        return B_BAD_VALUE;
    // The lock is gone only while the store is being destroyed.
    if (!locker.Lock())
        return B_ERROR;
    status_t result = B_NAME_NOT_FOUND;
    for (int32 i = 0; i < setting_list.CountItems(); i++) {
        FontDisplaySetting* stored = static_cast<FontDisplaySetting*>(setting_list.ItemAt(i));
        if (stored->name == name) {
            *setting = new FontDisplaySetting(*stored);
            result = B_OK;
            break;
        }
    }
    locker.Unlock();
    return result;
}

status_t GlyphwiseConfig::CountSettings(int32* count)
{
    // IsLocked asks whether the calling thread holds the lock, so a lock held by another thread
    // does not count.
    if (!locker.IsLocked()) {
        printf("GlyphwiseConfig::CountSettings() needs locked access!\n");
        return B_ERROR;
    }
    if (count == NULL)
        return B_BAD_VALUE;
    *count = setting_list.CountItems();
    return B_OK;
}

// An index out of range gives NULL, the same answer as a missing lock.
FontDisplaySetting* GlyphwiseConfig::SettingAt(int32 index)
{
    if (!locker.IsLocked()) {
        printf("GlyphwiseConfig::SettingAt() needs locked access!\n");
        return NULL;
    }
    return static_cast<FontDisplaySetting*>(setting_list.ItemAt(index));
}

// An empty result can mean a missing lock, an index out of range or a record whose name is empty.
BString GlyphwiseConfig::SettingNameAt(int32 index)
{
    if (!locker.IsLocked()) {
        printf("GlyphwiseConfig::SettingNameAt() needs locked access!");
        return BString();
    }
    FontDisplaySetting* setting = static_cast<FontDisplaySetting*>(setting_list.ItemAt(index));
    return setting != NULL ? setting->name : BString();
}

// Works on two stores of its own, so the object it is called on does not change. It writes a real
// file in the common settings directory and leaves it there.
void GlyphwiseConfig::test()
{
    BPath directory;
    if (find_directory(B_COMMON_SETTINGS_DIRECTORY, &directory, false) != B_OK) {
        printf("setting directory not found\n");
        return;
    }
    BString file_path(directory.Path());
    file_path += "/glyphwise_test_setting";
    printf("config file location = %s\n", file_path.String());

    GlyphwiseConfig config;
    config.SetPath(file_path);

    FontDisplaySetting setting;
    setting.name = "*setting1*";
    setting.fg_color = make_rgb_color(60, 50, 40, 255);
    setting.bg_color = make_rgb_color(1, 2, 3, 255);
    setting.font_size = 100;
    setting.enable_display_lines = false;
    setting.enable_antialiasing = true;
    setting.black_white_mode = false;
    if (config.AddSetting(&setting) != B_OK) {
        printf("config.AddSetting() error\n");
        return;
    }

    // AddSetting stored a copy, so reusing the object leaves the first record alone.
    setting.name = "setting_after";
    setting.fg_color = make_rgb_color(20, 30, 40, 255);
    setting.bg_color = make_rgb_color(11, 12, 13, 255);
    setting.font_size = 300;
    setting.enable_display_lines = false;
    setting.enable_antialiasing = true;
    setting.black_white_mode = true;
    // Saved before the second record is added: the file gets one record, so config lists two at
    // the end and config_load one.
    if (config.Update() != B_OK) {
        printf("config.Update() error\n");
        return;
    }
    if (config.AddSetting(&setting) != B_OK) {
        printf("config.AddSetting() error\n");
        return;
    }

    GlyphwiseConfig config_load;
    config_load.SetPath(file_path);
    if (config_load.Load() != B_OK) {
        printf("config.Load() error\n");
        return;
    }

    printf("------  config -------\n");
    if (!ListSettings(config))
        return;
    printf("------  config_load -------\n");
    if (!ListSettings(config_load))
        return;

    printf("GlyphwiseConfig::test() finished\n\n");
    fflush(stdout);
}
