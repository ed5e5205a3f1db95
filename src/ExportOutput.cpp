// The export's output: resolving -o, writing a regular file whole, and streaming to standard
// output or a pipe.
#include "ExportOutput.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <random>

#include <Catalog.h>
#include <DataIO.h>
#include <Directory.h>
#include <File.h>

#include "CommandLine.h"

namespace {

// Two names for one file: the same device and inode.
bool same_file(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether path names the very file that standard output is (/dev/stdout, /proc/self/fd/1, or
// the file the shell redirected it to): then the picture goes to the descriptor the shell
// set up, at its position and in its mode, and not through a new file renamed over it.
bool is_standard_output(const char* path)
{
    struct stat output;
    struct stat named;
    return fstat(STDOUT_FILENO, &output) == 0 && stat(path, &named) == 0
        && same_file(output, named);
}

bool is_pipe(const char* path)
{
    struct stat named;
    return stat(path, &named) == 0 && S_ISFIFO(named.st_mode);
}

// A new file of a fresh name beside the target, made by us alone (never an existing entry).
status_t create_temporary(const BDirectory& folder, BFile* file, std::string* name)
{
    std::random_device entropy;
    std::mt19937 random(entropy());
    const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    status_t status = B_ERROR;
    for (int attempt = 0; attempt < 100; attempt++) {
        *name = ".glyphwise-export-";
        for (int i = 0; i < 8; i++)
            *name += letters[random() % (sizeof(letters) - 1)];
        status = file->SetTo(&folder, name->c_str(), B_READ_WRITE | B_CREATE_FILE | B_FAIL_IF_EXISTS);
        if (status != B_FILE_EXISTS)
            return status;
    }
    return status;
}

// All of the bytes, or the errno of the write that failed.
int write_all(int fd, const void* bytes, size_t length)
{
    const char* next = static_cast<const char*>(bytes);
    while (length > 0) {
        const ssize_t written = write(fd, next, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written < 0 ? errno : EIO;
        next += written;
        length -= size_t(written);
    }
    return 0;
}

// Extensions whose type is known without asking the translators.
struct ExtensionType {
    const char* extension;
    const char* type;
};
const ExtensionType kKnownExtensions[] = {
    {"png", "image/png"}, {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"jpe", "image/jpeg"},
    {"gif", "image/gif"}, {"bmp", "image/bmp"}, {"tif", "image/tiff"}, {"tiff", "image/tiff"},
    {"webp", "image/webp"}, {"bits", "image/x-be-bitmap"},
};

// "image/x-portable-pixmap" stands for the extension "portable-pixmap": its subtype, without
// the "x-" of an unregistered type.
bool subtype_is(const std::string& type, const std::string& extension)
{
    const size_t slash = type.find('/');
    if (slash == std::string::npos)
        return false;
    std::string subtype = type.substr(slash + 1);
    if (strncasecmp(subtype.c_str(), "x-", 2) == 0)
        subtype.erase(0, 2);
    return strcasecmp(subtype.c_str(), extension.c_str()) == 0;
}

} // namespace

ExportTarget::~ExportTarget()
{
    if (fStandardOutput >= 0)
        close(fStandardOutput);
}

int ExportTarget::Resolve(const std::string& output)
{
    fPath = output;
    fShownName = output;
    const char* name = output.c_str();
    if (output == "-" || is_standard_output(name)) {
        fKind = Kind::StandardOutput;
        fShownName = B_TRANSLATE("standard output");
        // Our own descriptor: the export silences file descriptor 1 while it draws.
        fStandardOutput = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
        if (fStandardOutput < 0)
            return complain(B_TRANSLATE("cannot write to standard output: it is closed"));
        return kCommandDone;
    }
    if (is_pipe(name)) {
        fKind = Kind::Pipe;
        return kCommandDone;
    }

    fKind = Kind::File;
    BEntry entry(name, false);
    if (entry.InitCheck() != B_OK)
        return complain(B_TRANSLATE("cannot write \"%s\": %s"), name, describe(entry.InitCheck()));
    if (entry.IsSymLink()) {
        BEntry linked(name, true);   // a link it cannot follow it leaves as it is
        if (linked.InitCheck() != B_OK || !linked.Exists() || linked.IsSymLink())
            return complain(B_TRANSLATE("\"%s\" is a symbolic link that leads nowhere"), name);
        entry = linked;
    }
    if (entry.Exists()) {
        if (entry.IsDirectory())
            return complain(B_TRANSLATE("\"%s\" is a folder"), name);
        if (!entry.IsFile())
            return complain(B_TRANSLATE("\"%s\" is not a regular file"), name);
    }
    fFile = entry;
    return kCommandDone;
}

int ExportTarget::Write(PictureWriter* picture, const PictureTranslator& translator, const char* mimeType)
{
    if (fKind == Kind::File)
        return WriteFile(picture, translator, mimeType);
    return WriteStream(picture, translator);
}

// Translates the picture into a temporary file in the target's folder and renames it over the
// target, so the target is either the old file or the whole new picture, never a part of one.
int ExportTarget::WriteFile(PictureWriter* picture, const PictureTranslator& translator, const char* mimeType)
{
    BDirectory folder;
    status_t status = fFile.GetParent(&folder);
    char leaf[B_FILE_NAME_LENGTH];
    if (status == B_OK)
        status = fFile.GetName(leaf);
    BFile file;
    std::string temporaryName;
    if (status == B_OK)
        status = create_temporary(folder, &file, &temporaryName);
    if (status != B_OK) {
        complain(B_TRANSLATE("cannot write \"%s\": %s"), fShownName.c_str(), describe(status));
        return kCommandFailed;
    }
    BEntry temporary(&folder, temporaryName.c_str());

    // A replaced file keeps its permissions.
    struct stat old;
    if (fFile.Exists() && fFile.GetStat(&old) == B_OK)
        file.SetPermissions(old.st_mode & 07777);

    status = picture->WriteFile(translator, &file, mimeType);
    file.Unset();
    if (status == B_OK)
        status = temporary.Rename(leaf, true);
    if (status != B_OK) {
        temporary.Remove();
        complain(B_TRANSLATE("cannot write \"%s\": %s"), fShownName.c_str(), describe(status));
        return kCommandFailed;
    }
    return kCommandDone;
}

// A stream cannot seek back, and translators may: the file is made in memory first, then
// written out front to back.
int ExportTarget::WriteStream(PictureWriter* picture, const PictureTranslator& translator)
{
    BMallocIO bytes;
    const status_t status = picture->Write(translator, &bytes);
    if (status != B_OK) {
        complain(B_TRANSLATE("cannot write %s: %s"), fShownName.c_str(), describe(status));
        return kCommandFailed;
    }
    int fd = fStandardOutput;
    if (fKind == Kind::Pipe) {
        // Opening a named pipe waits for its reader, as any writer of a pipe does.
        do
            fd = open(fPath.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            complain(B_TRANSLATE("cannot write \"%s\": %s"), fShownName.c_str(), strerror(errno));
            return kCommandFailed;
        }
    }
    const int error = write_all(fd, bytes.Buffer(), bytes.BufferLength());
    if (fKind == Kind::Pipe)
        close(fd);
    if (error != 0) {
        const bool quoted = fKind == Kind::Pipe;
        complain(quoted ? B_TRANSLATE("cannot write \"%s\": %s") : B_TRANSLATE("cannot write %s: %s"),
            fShownName.c_str(), strerror(error));
        return kCommandFailed;
    }
    return kCommandDone;
}

std::string type_named_by(const std::string& output)
{
    const size_t slash = output.rfind('/');
    const std::string leaf = slash == std::string::npos ? output : output.substr(slash + 1);
    const size_t dot = leaf.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == leaf.size())
        return "";
    const std::string extension = leaf.substr(dot + 1);
    for (const ExtensionType& known : kKnownExtensions) {
        if (strcasecmp(extension.c_str(), known.extension) == 0)
            return known.type;
    }
    TranslatorCatalogue catalogue;
    fill_translator_catalogue(&catalogue);
    for (const auto& entry : catalogue) {
        if (subtype_is(entry.first, extension))
            return entry.first;
    }
    return "";
}
