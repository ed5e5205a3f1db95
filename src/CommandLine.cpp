// The command line: the version, usage, the font lists and the export of one sample picture.
// The export draws the picture a drop on a file manager would deliver, with the saved setting,
// into a bitmap of its own: no application object, no window, no display.
#include "CommandLine.h"

#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <BitmapStream.h>
#include <Directory.h>
#include <Entry.h>
#include <File.h>
#include <Font.h>
#include <NodeInfo.h>
#include <Path.h>
#include <TranslatorRoster.h>

#include "FontDisplaySetting.h"
#include "Glyphwise.h"
#include "SamplePicture.h"

namespace {

const char kUsage[] =
    "Usage: glyphwise                 start the font browser\n"
    "       glyphwise --list [--hiragana]\n"
    "       glyphwise --export FAMILY STYLE [--text TEXT] [--size N] [--format MIME] -o FILE\n"
    "       glyphwise --version | --help\n"
    "\n"
    "  --list          print one line per font, family and style separated by a tab\n"
    "  --hiragana      only the fonts that cover the Japanese hiragana block\n"
    "  --export        write the sample picture of one font to FILE, in the saved colours\n"
    "  --text TEXT     the sample text (default \"Glyphwise For BeOS!\")\n"
    "  --size N        the point size, 1 to 1000 (default the saved size)\n"
    "  --format MIME   the image type to write (default image/png; --version lists the\n"
    "                  translators, a wrong type lists the formats they write)\n"
    "  -o FILE         the file to write; an existing file is replaced whole\n";

const char kDefaultText[] = "Glyphwise For BeOS!";
const char kDefaultFormat[] = "image/png";
const int32 kMinimumSize = 1;
const int32 kMaximumSize = 1000;

// One line on standard error; the status the command ends with.
int complain(const char* format, ...) __attribute__((format(printf, 1, 2)));
int complain(const char* format, ...)
{
    fputs("glyphwise: ", stderr);
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fputc('\n', stderr);
    return kCommandBadInput;
}

const char* describe(status_t status)
{
    switch (status) {
        case B_PERMISSION_DENIED: return "permission denied";
        case B_ENTRY_NOT_FOUND:
        case B_FILE_NOT_FOUND: return "no such file or folder";
        case B_NOT_A_DIRECTORY: return "a part of the path is not a folder";
        case B_NAME_TOO_LONG: return "name too long";
        case B_DEVICE_FULL: return "no space left on the device";
        case B_READ_ONLY_DEVICE: return "read-only file system";
        case B_IS_A_DIRECTORY: return "is a folder";
        case B_LINK_LIMIT: return "too many levels of symbolic links";
        case B_NO_MEMORY: return "out of memory";
        case B_NO_TRANSLATOR: return "no translator for the picture";
        default: return "input/output error";
    }
}

// --- the version and the lists ---

// For bug reports and for checking an installation: the version and the translators found.
int print_version()
{
    printf("Glyphwise 0.561\n");
    translator_id* ids = nullptr;
    int32 count = 0;
    BTranslatorRoster* roster = BTranslatorRoster::Default();
    if (roster != nullptr && roster->GetAllTranslators(&ids, &count) == B_OK) {
        for (int32 i = 0; i < count; i++) {
            const char* name = nullptr;
            const char* info = nullptr;
            int32 version = 0;
            if (roster->GetTranslatorInfo(ids[i], &name, &info, &version) == B_OK)
                printf("translator: %s\n", name);
        }
    }
    delete[] ids;
    printf("translators found: %ld\n", long(count));
    return kCommandDone;
}

// The rows of the window's list, or of its hiragana list, in the same order.
int print_list(bool hiraganaOnly)
{
    FontList fonts;
    count_fonts2(fonts);
    for (BFont* font : fonts) {
        if (!hiraganaOnly || covers_hiragana(font)) {
            font_family family;
            font_style style;
            font->GetFamilyAndStyle(&family, &style);
            printf("%s\t%s\n", family, style);
        }
        delete font;
    }
    return fflush(stdout) == 0 ? kCommandDone : kCommandFailed;
}

// --- the export ---

struct ExportRequest {
    std::string family;
    std::string style;
    std::string text = kDefaultText;
    std::string format = kDefaultFormat;
    std::string output;
    int32 size = 0;   // 0: the saved size
    bool has_output = false;
};

// A whole decimal number within the size range, nothing before or after it.
bool parse_size(const char* text, int32* size)
{
    if (text[0] < '0' || text[0] > '9')
        return false;
    char* end = nullptr;
    long value = strtol(text, &end, 10);
    if (*end != '\0' || value < kMinimumSize || value > kMaximumSize)
        return false;
    *size = int32(value);
    return true;
}

// argv[first] is "--export"; fills request or says what is wrong.
int parse_export(int argc, char** argv, ExportRequest* request)
{
    if (argc < 4)
        return complain("--export needs a family and a style (see --help)");
    request->family = argv[2];
    request->style = argv[3];
    for (int i = 4; i < argc; i++) {
        const char* option = argv[i];
        const bool known = strcmp(option, "--text") == 0 || strcmp(option, "--size") == 0
            || strcmp(option, "--format") == 0 || strcmp(option, "-o") == 0;
        if (!known)
            return complain("unknown option \"%s\" (see --help)", option);
        if (i + 1 >= argc)
            return complain("%s needs a value", option);
        const char* value = argv[++i];
        if (strcmp(option, "--text") == 0) {
            request->text = value;
        } else if (strcmp(option, "--size") == 0) {
            if (!parse_size(value, &request->size))
                return complain("bad size \"%s\": a whole number from %ld to %ld is needed", value,
                    long(kMinimumSize), long(kMaximumSize));
        } else if (strcmp(option, "--format") == 0) {
            request->format = value;
        } else {
            request->output = value;
            request->has_output = true;
        }
    }
    if (!request->has_output)
        return complain("--export needs -o FILE");
    if (request->output.empty())
        return complain("the output file name is empty");
    return kCommandDone;
}

// The installed family and style exactly as the list names them. Only a name that is not
// there needs the list, to say which of the two is wrong.
int find_font(const ExportRequest& request, BFont* font)
{
    const bool fits = request.family.size() <= B_FONT_FAMILY_LENGTH
        && request.style.size() <= B_FONT_STYLE_LENGTH;
    if (fits && font->SetFamilyAndStyle(request.family.c_str(), request.style.c_str()) == B_OK)
        return kCommandDone;
    if (request.family.size() <= B_FONT_FAMILY_LENGTH) {
        font_family family;
        strcpy(family, request.family.c_str());
        if (count_font_styles(family) > 0)
            return complain("the family \"%s\" has no style \"%s\" (see --list)", family,
                request.style.c_str());
    }
    return complain("no font family \"%s\" is installed (see --list)", request.family.c_str());
}

// The id and output code of the one translator in roster that writes the type.
bool only_translator(BTranslatorRoster* roster, const std::string& format, translator_id* id,
    int32* code)
{
    translator_id* ids = nullptr;
    int32 count = 0;
    if (roster->GetAllTranslators(&ids, &count) != B_OK || count != 1) {
        delete[] ids;
        return false;
    }
    *id = ids[0];
    delete[] ids;
    const translation_format* formats = nullptr;
    int32 n = 0;
    if (roster->GetOutputFormats(*id, &formats, &n) != B_OK)
        return false;
    for (int32 i = 0; i < n; i++) {
        if (format == formats[i].MIME) {
            *code = int32(formats[i].type);
            return true;
        }
    }
    return false;
}

// The translator the drag's catalogue names first for the format. Only that one is loaded,
// into own; the whole catalogue is built only when it is not found, to say which formats there
// are. *roster is the roster that holds the translator found.
int find_translator(const std::string& format, BTranslatorRoster* own, BTranslatorRoster** roster,
    translator_id* id, int32* code)
{
    *roster = own;
    if (own->AddTranslatorFor(B_TRANSLATOR_BITMAP, format.c_str()) == B_OK
        && only_translator(own, format, id, code))
        return kCommandDone;
    TranslatorCatalogue catalogue;
    fill_translator_catalogue(&catalogue);
    *roster = BTranslatorRoster::Default();
    if (find_catalogue_translator(catalogue, format.c_str(), id, code))
        return kCommandDone;
    std::string known;
    for (auto entry = catalogue.begin(); entry != catalogue.end();
         entry = catalogue.upper_bound(entry->first)) {
        known += known.empty() ? "" : ", ";
        known += entry->first;
    }
    if (known.empty())
        return complain("no image translator is installed");
    return complain("no translator writes \"%s\" (formats: %s)", format.c_str(), known.c_str());
}

// Where the picture goes: the file itself, or the regular file a symbolic link names. A folder,
// a device, a link that leads nowhere or a missing folder are refused before anything is drawn.
int resolve_output(const std::string& path, BEntry* target)
{
    const char* name = path.c_str();
    BEntry entry(name, false);
    if (entry.InitCheck() != B_OK)
        return complain("cannot write \"%s\": %s", name, describe(entry.InitCheck()));
    if (entry.IsSymLink()) {
        BEntry linked(name, true);   // a link it cannot follow it leaves as it is
        if (linked.InitCheck() != B_OK || !linked.Exists() || linked.IsSymLink())
            return complain("\"%s\" is a symbolic link that leads nowhere", name);
        entry = linked;
    }
    if (entry.Exists()) {
        if (entry.IsDirectory())
            return complain("\"%s\" is a folder", name);
        if (!entry.IsFile())
            return complain("\"%s\" is not a regular file", name);
    }
    *target = entry;
    return kCommandDone;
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

// Translates the picture into a temporary file in the target's folder and renames it over the
// target, so the target is either the old file or the whole new picture, never a part of one.
int write_picture(BBitmapStream* picture, BTranslatorRoster* roster, translator_id id, int32 code,
    const char* mimeType, const BEntry& target, const char* shownName)
{
    BDirectory folder;
    status_t status = target.GetParent(&folder);
    char leaf[B_FILE_NAME_LENGTH];
    if (status == B_OK)
        status = target.GetName(leaf);
    BFile file;
    std::string temporaryName;
    if (status == B_OK)
        status = create_temporary(folder, &file, &temporaryName);
    if (status != B_OK)
        return complain("cannot write \"%s\": %s", shownName, describe(status));
    BEntry temporary(&folder, temporaryName.c_str());

    // A replaced file keeps its permissions.
    struct stat old;
    if (target.Exists() && target.GetStat(&old) == B_OK)
        file.SetPermissions(old.st_mode & 07777);

    status = roster->Translate(id, picture, nullptr, &file, uint32(code));
    if (status == B_OK) {
        BNodeInfo info(&file);
        info.SetType(mimeType);   // a file system without attributes keeps the file untyped
    }
    file.Unset();
    if (status == B_OK)
        status = temporary.Rename(leaf, true);
    if (status != B_OK) {
        temporary.Remove();
        complain("cannot write \"%s\": %s", shownName, describe(status));
        return kCommandFailed;
    }
    return kCommandDone;
}

// The export's own output is the file: the diagnostic lines that the shared code prints for the
// window's sake go nowhere while it runs.
class QuietStandardOutput {
public:
    QuietStandardOutput()
    {
        fflush(stdout);
        saved = dup(STDOUT_FILENO);
        int nothing = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (nothing >= 0) {
            dup2(nothing, STDOUT_FILENO);
            close(nothing);
        }
    }
    ~QuietStandardOutput()
    {
        fflush(stdout);
        if (saved >= 0) {
            dup2(saved, STDOUT_FILENO);
            close(saved);
        }
    }
    QuietStandardOutput(const QuietStandardOutput&) = delete;
    QuietStandardOutput& operator=(const QuietStandardOutput&) = delete;

private:
    int saved;
};

int export_picture(int argc, char** argv)
{
    ExportRequest request;
    int result = parse_export(argc, argv, &request);
    if (result != kCommandDone)
        return result;
    BEntry target;
    result = resolve_output(request.output, &target);
    if (result != kCommandDone)
        return result;

    QuietStandardOutput quiet;
    FontDisplaySetting setting;
    load_saved_setting(&setting);
    BFont font;
    result = find_font(request, &font);
    if (result != kCommandDone)
        return result;
    BTranslatorRoster own;
    BTranslatorRoster* roster = nullptr;
    translator_id id;
    int32 code;
    result = find_translator(request.format, &own, &roster, &id, &code);
    if (result != kCommandDone)
        return result;

    // The font as the list draws it: the view's whole-point size and the saved antialiasing.
    int32 size = request.size;
    if (size == 0)
        size = int32(std::min(std::max(setting.font_size, float(kMinimumSize)), float(kMaximumSize)));
    font.SetSize(float(size));
    if (!setting.enable_antialiasing)
        font.SetFlags(font.Flags() | B_DISABLE_ANTIALIASING);

    // The picture a drop delivers: the full sample, the background's alpha cleared, copied.
    SamplePictureGeometry geometry = measure_sample_picture(&font, request.text.c_str(), float(size));
    rgb_color background = setting.bg_color;
    background.alpha = 0;
    BBitmap* bitmap = draw_sample_bitmap(&font, geometry.image, request.text.c_str(),
        setting.fg_color, background, geometry.edge_offset, false);
    if (bitmap == nullptr || bitmap->InitCheck() != B_OK) {
        delete bitmap;
        complain("the picture of %ld x %ld pixels cannot be made", long(geometry.image.Width() + 1),
            long(geometry.image.Height() + 1));
        return kCommandFailed;
    }
    BBitmapStream stream(bitmap);
    result = write_picture(&stream, roster, id, code, request.format.c_str(), target,
        request.output.c_str());
    BBitmap* back = nullptr;
    stream.DetachBitmap(&back);
    delete back;
    return result;
}

} // namespace

int run_command_line(int argc, char** argv)
{
    const char* command = argv[1];
    const bool help = strcmp(command, "--help") == 0 || strcmp(command, "-h") == 0;
    if ((help || strcmp(command, "--version") == 0) && argc > 2)
        return complain("%s takes nothing after it", command);
    if (help) {
        fputs(kUsage, stdout);
        return kCommandDone;
    }
    if (strcmp(command, "--version") == 0)
        return print_version();
    if (strcmp(command, "--list") == 0) {
        if (argc == 2)
            return print_list(false);
        if (argc == 3 && strcmp(argv[2], "--hiragana") == 0)
            return print_list(true);
        return complain("--list takes only --hiragana (see --help)");
    }
    if (strcmp(command, "--export") == 0)
        return export_picture(argc, argv);
    return complain("unknown argument \"%s\" (see --help)", command);
}
