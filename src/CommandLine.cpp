// The command line: the version, usage, the font lists and the export of one sample picture.
// The export draws the picture a drop on a file manager would deliver, with the saved setting,
// into a bitmap of its own: no application object, no window, no display.
#include "CommandLine.h"

#include <errno.h>
#include <fcntl.h>
#include <getopt.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include <BitmapStream.h>
#include <Catalog.h>
#include <Font.h>
#include <TranslatorRoster.h>

#include "ExportOutput.h"
#include "FontCatalogue.h"
#include "FontDisplaySetting.h"
#include "FontNames.h"
#include "PictureExport.h"
#include "SamplePicture.h"
#include "SettingsFile.h"

namespace {

const char kUsage[] = B_TRANSLATE_MARK(
    // TRANSLATORS: keep the options, FAMILY, STYLE, FILE, TEXT, N and MIME as they are.
    "Usage: glyphwise                 start the font browser\n"
    "       glyphwise FONTFILE...     start it with the fonts of these files first\n"
    "       glyphwise --list [--hiragana]\n"
    "       glyphwise --export [OPTION...] FAMILY STYLE -o FILE\n"
    "       glyphwise --version | --help\n"
    "\n"
    "  --list             print one line per font, family and style separated by a tab\n"
    "  --hiragana         only the fonts that cover the Japanese hiragana block\n"
    "  --export           write the sample picture of one font to FILE, in the saved\n"
    "                     colours; FAMILY and STYLE as --list names them, in any case\n"
    "  --text=TEXT        the sample text (default \"Glyphwise For BeOS!\")\n"
    "  --size=N           the point size, 1 to 1000 (default the saved size)\n"
    "  --format=MIME      the image type to write (default the one FILE's extension\n"
    "                     names, else image/png; --version lists the translators, a\n"
    "                     wrong type lists the formats they write)\n"
    "  -o, --output=FILE  the file to write, \"-\" for standard output; an existing\n"
    "                     file is replaced whole\n"
    "  -V, --version      print the version and the image translators found\n"
    "  -h, --help         print this help\n"
    "\n"
    "A value follows its option as the next argument or after \"=\"; \"--\" ends the\n"
    "options, before a FAMILY that begins with \"-\".\n");

const char kDefaultText[] = "Glyphwise For BeOS!";
const char kDefaultFormat[] = "image/png";
const int32 kMinimumSize = 1;
const int32 kMaximumSize = 1000;
// The largest picture the export makes, a side of the largest screens: what no screen could
// show is not drawn at all.
const double kMaximumSide = 16384;
// How many near names an unknown family's message offers.
const size_t kSuggestedFamilies = 3;
// A family with more styles than this lists only these in a message.
const size_t kListedStyles = 12;

// --- the arguments ---

enum class Mode { None, Help, Version, List, Export };

// Option codes of the long options that have no short form.
enum {
    kOptionList = 256,
    kOptionHiragana,
    kOptionExport,
    kOptionText,
    kOptionSize,
    kOptionFormat,
};

const option kOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"list", no_argument, nullptr, kOptionList},
    {"hiragana", no_argument, nullptr, kOptionHiragana},
    {"export", no_argument, nullptr, kOptionExport},
    {"text", required_argument, nullptr, kOptionText},
    {"size", required_argument, nullptr, kOptionSize},
    {"format", required_argument, nullptr, kOptionFormat},
    {"output", required_argument, nullptr, 'o'},
    {nullptr, 0, nullptr, 0},
};
// "-": operands come back in place, so that FAMILY STYLE may stand anywhere even when
// POSIXLY_CORRECT is set; ":": a missing value is told apart from an unknown option.
const char kShortOptions[] = "-:hVo:";

struct Request {
    Mode mode = Mode::None;
    std::string mode_option;   // as given, for messages
    bool hiragana = false;
    bool other_options = false;      // any option besides the mode's own
    std::string export_option;       // the first option that only --export takes
    std::vector<std::string> operands;

    std::string text = kDefaultText;
    std::string format;
    bool has_format = false;         // without --format the output's name decides
    std::string output;
    bool has_output = false;
    int32 size = 0;                  // 0: the saved size
};

// How messages name an option: "--size", "-o".
std::string option_name(int code)
{
    if (code == 'o')
        return "-o";
    for (const option* o = kOptions; o->name != nullptr; o++) {
        if (o->val == code)
            return std::string("--") + o->name;
    }
    return std::string("-") + char(code);
}

// The long options an abbreviation could stand for ("--h": --help and --hiragana).
std::string options_starting(const char* argument)
{
    std::string given = argument + 2;
    given = given.substr(0, given.find('='));
    std::string names;
    for (const option* o = kOptions; o->name != nullptr; o++) {
        if (strncmp(o->name, given.c_str(), given.size()) == 0)
            names += std::string(names.empty() ? "" : ", ") + "--" + o->name;
    }
    return names;
}

bool is_option_code(int code)
{
    for (const option* o = kOptions; o->name != nullptr; o++) {
        if (o->val == code)
            return true;
    }
    return false;
}

// getopt_long's '?': an unknown option, an ambiguous abbreviation, or a value given to an
// option that takes none. The argument it was is the one before optind for a long option.
int complain_about_option(int argc, char** argv)
{
    if (is_option_code(optopt))
        return complain(B_TRANSLATE("%s takes no value (see --help)"), option_name(optopt).c_str());
    if (optopt != 0)
        return complain(B_TRANSLATE("unknown option \"-%c\" (see --help)"), optopt);
    const char* argument = optind > 0 && optind <= argc ? argv[optind - 1] : "";
    const std::string candidates = strncmp(argument, "--", 2) == 0 ? options_starting(argument) : "";
    if (candidates.find(',') != std::string::npos)
        return complain(B_TRANSLATE("ambiguous option \"%s\" (%s)"), argument, candidates.c_str());
    return complain(B_TRANSLATE("unknown option \"%s\" (see --help)"), argument);
}

// A whole decimal number within the size range, nothing before or after it: "1e30", "inf",
// "nan" and numbers past the range are refused, whatever a float would make of them.
bool parse_size(const char* text, int32* size)
{
    if (text[0] < '0' || text[0] > '9')
        return false;
    char* end = nullptr;
    errno = 0;
    const long value = strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < kMinimumSize || value > kMaximumSize)
        return false;
    *size = int32(value);
    return true;
}

int set_mode(Request* request, Mode mode, int code)
{
    const std::string name = option_name(code);
    if (request->mode != Mode::None && request->mode != mode)
        return complain(B_TRANSLATE("%s and %s cannot be given together (see --help)"),
            request->mode_option.c_str(), name.c_str());
    request->mode = mode;
    request->mode_option = name;
    return kCommandDone;
}

// One option of the export: its value, and that it was given.
int take_export_option(Request* request, int code, const char* value)
{
    if (request->export_option.empty())
        request->export_option = option_name(code);
    switch (code) {
        case kOptionText:
            request->text = value;
            break;
        case kOptionSize:
            if (!parse_size(value, &request->size))
                return complain(B_TRANSLATE("bad size \"%s\": a whole number from %ld to %ld is needed"),
                    value, long(kMinimumSize), long(kMaximumSize));
            break;
        case kOptionFormat:
            request->format = value;
            request->has_format = true;
            break;
        default:
            request->output = value;
            request->has_output = true;
            break;
    }
    return kCommandDone;
}

int take_option(int argc, char** argv, int code, Request* request)
{
    switch (code) {
        case 1:
            request->operands.push_back(optarg);
            return kCommandDone;
        case 'h':
            return set_mode(request, Mode::Help, code);
        case 'V':
            return set_mode(request, Mode::Version, code);
        case kOptionList:
            return set_mode(request, Mode::List, code);
        case kOptionExport:
            return set_mode(request, Mode::Export, code);
        case kOptionHiragana:
            request->hiragana = true;
            request->other_options = true;
            return kCommandDone;
        case kOptionText:
        case kOptionSize:
        case kOptionFormat:
        case 'o':
            request->other_options = true;
            return take_export_option(request, code, optarg);
        case ':':
            return complain(B_TRANSLATE("%s needs a value"), option_name(optopt).c_str());
        default:
            return complain_about_option(argc, argv);
    }
}

// The options of each mode belong to it alone.
int check_request(const Request& request)
{
    const char* mode = request.mode_option.c_str();
    const bool withOperands = !request.operands.empty();
    switch (request.mode) {
        case Mode::None:
            if (withOperands && !request.other_options)
                return kCommandDone;   // font files, checked when they are opened
            if (request.hiragana)
                return complain(B_TRANSLATE("--hiragana goes with --list (see --help)"));
            return complain(B_TRANSLATE("%s goes with --export (see --help)"), request.export_option.c_str());
        case Mode::Help:
        case Mode::Version:
            if (withOperands || request.other_options)
                return complain(B_TRANSLATE("%s takes nothing else"), mode);
            return kCommandDone;
        case Mode::List:
            if (!request.export_option.empty())
                return complain(B_TRANSLATE("%s goes with --export, not --list"),
                    request.export_option.c_str());
            if (withOperands)
                return complain(B_TRANSLATE("unexpected argument \"%s\": --list takes only --hiragana"),
                    request.operands[0].c_str());
            return kCommandDone;
        case Mode::Export:
            if (request.hiragana)
                return complain(B_TRANSLATE("--hiragana goes with --list, not --export"));
            if (request.operands.size() < 2)
                return complain(B_TRANSLATE("--export needs a family and a style (see --help)"));
            if (request.operands.size() > 2)
                return complain(B_TRANSLATE("unexpected argument \"%s\": --export takes a family and a style"),
                    request.operands[2].c_str());
            if (!request.has_output)
                return complain(B_TRANSLATE("--export needs -o FILE"));
            if (request.output.empty())
                return complain(B_TRANSLATE("the output file name is empty"));
            return kCommandDone;
    }
    return kCommandDone;
}

int parse_arguments(int argc, char** argv, Request* request)
{
    opterr = 0;   // the messages are ours, one line each
    optind = 1;
    int code;
    while ((code = getopt_long(argc, argv, kShortOptions, kOptions, nullptr)) != -1) {
        const int result = take_option(argc, argv, code, request);
        if (result != kCommandDone)
            return result;
    }
    for (int i = optind; i < argc; i++)   // after "--"
        request->operands.push_back(argv[i]);
    return kCommandDone;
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

// --- the font ---

std::vector<std::string> installed_families()
{
    std::vector<std::string> families;
    const int32 count = count_font_families();
    for (int32 i = 0; i < count; i++) {
        font_family family;
        if (get_font_family(i, &family) == B_OK)
            families.push_back(family);
    }
    return families;
}

std::vector<std::string> styles_of(const std::string& familyName)
{
    font_family family;
    strcpy(family, familyName.c_str());   // a name from the list: it fits
    std::vector<std::string> styles;
    const int32 count = count_font_styles(family);
    for (int32 i = 0; i < count; i++) {
        font_style style;
        if (get_font_style(family, i, &style) == B_OK)
            styles.push_back(style);
    }
    return styles;
}

// The name as it is spelled, else the first in the list's order with the same key.
std::string find_name(const std::string& wanted, const std::vector<std::string>& names,
    std::string (*key)(const std::string&))
{
    if (std::find(names.begin(), names.end(), wanted) != names.end())
        return wanted;
    const std::string wantedKey = key(wanted);
    for (const std::string& name : names) {
        if (key(name) == wantedKey)
            return name;
    }
    return "";
}

std::string quoted_list(const std::vector<std::string>& names, size_t count)
{
    std::string list;
    for (size_t i = 0; i < names.size() && i < count; i++)
        list += (i > 0 ? ", \"" : "\"") + names[i] + "\"";
    if (names.size() > count)
        list += ", ...";
    return list;
}

int complain_unknown_family(const std::string& family, const std::vector<std::string>& families)
{
    const std::vector<std::string> nearest = nearest_families(family, families, kSuggestedFamilies);
    if (nearest.empty())
        return complain(B_TRANSLATE("no font family \"%s\" is installed (see --list)"), family.c_str());
    return complain(B_TRANSLATE("no font family \"%s\" is installed; the nearest: %s (see --list)"),
        family.c_str(), quoted_list(nearest, kSuggestedFamilies).c_str());
}

// The installed family and style the request names: spelled as the list spells them (one
// lookup, without reading the whole list), or matching as fontconfig matches names, families
// whatever their case and blanks, styles whatever their case.
int find_font(const std::string& family, const std::string& style, BFont* font)
{
    const bool fits = family.size() <= B_FONT_FAMILY_LENGTH && style.size() <= B_FONT_STYLE_LENGTH;
    if (fits && font->SetFamilyAndStyle(family.c_str(), style.c_str()) == B_OK)
        return kCommandDone;

    const std::vector<std::string> families = installed_families();
    const std::string foundFamily = find_name(family, families, family_key);
    if (foundFamily.empty())
        return complain_unknown_family(family, families);
    const std::vector<std::string> styles = styles_of(foundFamily);
    const std::string foundStyle = find_name(style, styles, style_key);
    if (foundStyle.empty())
        return complain(B_TRANSLATE("the family \"%s\" has no style \"%s\"; its styles: %s"),
            foundFamily.c_str(), style.c_str(), quoted_list(styles, kListedStyles).c_str());
    if (font->SetFamilyAndStyle(foundFamily.c_str(), foundStyle.c_str()) != B_OK)
        return complain(B_TRANSLATE("the font \"%s\" \"%s\" cannot be opened"), foundFamily.c_str(),
            foundStyle.c_str());
    return kCommandDone;
}

// --- the format ---

// The one translator in roster, when it writes the type.
bool only_translator(BTranslatorRoster* roster, const std::string& format, PictureTranslator* translator)
{
    translator_id* ids = nullptr;
    int32 count = 0;
    if (roster->GetAllTranslators(&ids, &count) != B_OK || count != 1) {
        delete[] ids;
        return false;
    }
    translator->roster = roster;
    translator->id = ids[0];
    delete[] ids;
    const translation_format* formats = nullptr;
    int32 n = 0;
    if (roster->GetOutputFormats(translator->id, &formats, &n) != B_OK)
        return false;
    for (int32 i = 0; i < n; i++) {
        if (format == formats[i].MIME) {
            translator->code = int32(formats[i].type);
            return true;
        }
    }
    return false;
}

// The translator the drag's catalogue names first for the format. Only that one is loaded,
// into own; the whole catalogue is built only when it is not found, to say which formats there
// are.
int find_translator(const std::string& format, BTranslatorRoster* own, PictureTranslator* translator)
{
    if (own->AddTranslatorFor(B_TRANSLATOR_BITMAP, format.c_str()) == B_OK
        && only_translator(own, format, translator))
        return kCommandDone;
    TranslatorCatalogue catalogue;
    fill_translator_catalogue(&catalogue);
    if (find_catalogue_translator(catalogue, format.c_str(), translator))
        return kCommandDone;
    std::string known;
    for (auto entry = catalogue.begin(); entry != catalogue.end();
         entry = catalogue.upper_bound(entry->first)) {
        known += known.empty() ? "" : ", ";
        known += entry->first;
    }
    if (known.empty())
        return complain(B_TRANSLATE("no image translator is installed"));
    return complain(B_TRANSLATE("no translator writes \"%s\" (formats: %s)"), format.c_str(), known.c_str());
}

// --- the export ---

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

// The saved size as the list draws it, whole points within the range. A size that is no
// number at all (a damaged or hand-edited settings file) gives the default; converting it
// would be undefined.
int32 saved_point_size(float saved)
{
    if (!std::isfinite(saved))
        saved = FontDisplaySetting().font_size;
    return int32(std::min(std::max(saved, float(kMinimumSize)), float(kMaximumSize)));
}

// A picture no screen could show is refused before it is drawn; the bounds are measured in
// floats, which a huge or broken measure makes infinite or NaN.
bool fits_a_screen(const BRect& image)
{
    const double width = double(image.Width()) + 1;
    const double height = double(image.Height()) + 1;
    return width >= 1 && width <= kMaximumSide && height >= 1 && height <= kMaximumSide;
}

// The type asked for, else the one the output's name stands for, else PNG. *named is the
// name's type when it contradicts the one asked for, which is written all the same.
std::string choose_format(const Request& request, std::string* named)
{
    const std::string type = request.output == "-" ? "" : type_named_by(request.output);
    if (!request.has_format)
        return type.empty() ? kDefaultFormat : type;
    if (!type.empty() && strcasecmp(type.c_str(), request.format.c_str()) != 0)
        *named = type;
    return request.format;
}

int export_picture(const Request& request)
{
    ExportTarget target;
    int result = target.Resolve(request.output);
    if (result != kCommandDone)
        return result;

    QuietStandardOutput quiet;
    FontDisplaySetting setting;
    load_saved_setting(&setting);
    BFont font;
    result = find_font(request.operands[0], request.operands[1], &font);
    if (result != kCommandDone)
        return result;
    std::string namedFormat;
    const std::string format = choose_format(request, &namedFormat);
    BTranslatorRoster own;
    PictureTranslator translator;
    result = find_translator(format, &own, &translator);
    if (result != kCommandDone)
        return result;

    // The font as the list draws it: the view's whole-point size and the saved antialiasing.
    const int32 size = request.size != 0 ? request.size : saved_point_size(setting.font_size);
    font.SetSize(float(size));
    if (!setting.enable_antialiasing)
        font.SetFlags(font.Flags() | B_DISABLE_ANTIALIASING);

    // The picture a drop delivers: the full sample, the background's alpha cleared, copied.
    SamplePictureGeometry geometry = measure_sample_picture(&font, request.text.c_str(), float(size));
    if (!fits_a_screen(geometry.image))
        return complain(B_TRANSLATE("the picture would be %.0f x %.0f pixels, more than %.0f x %.0f: "
            "a smaller --size or a shorter --text is needed"),
            double(geometry.image.Width()) + 1, double(geometry.image.Height()) + 1, kMaximumSide, kMaximumSide);
    BBitmap* bitmap = draw_delivered_picture(&font, geometry.image, request.text.c_str(),
        setting.fg_color, setting.bg_color, geometry.edge_offset);
    if (bitmap == nullptr || bitmap->InitCheck() != B_OK) {
        delete bitmap;
        complain(B_TRANSLATE("the picture of %.0f x %.0f pixels cannot be made"),
            double(geometry.image.Width()) + 1, double(geometry.image.Height()) + 1);
        return kCommandFailed;
    }
    PictureWriter picture(bitmap);
    result = target.Write(&picture, translator, format.c_str());
    if (result == kCommandDone && !namedFormat.empty())
        fprintf(stderr, B_TRANSLATE("glyphwise: wrote %s into \"%s\" as asked, although its name says %s\n"),
            format.c_str(), request.output.c_str(), namedFormat.c_str());
    return result;
}

// --- font files to show ---

// Each operand must be a font file; the window gets their absolute paths, each once.
int open_font_files(const std::vector<std::string>& operands, std::vector<std::string>* fontFiles)
{
    std::vector<std::string> files;
    for (const std::string& operand : operands) {
        struct stat info;
        if (stat(operand.c_str(), &info) != 0) {
            if (errno == ENOENT && operand.find('/') == std::string::npos)
                return complain("unknown argument \"%s\": no such file or option (see --help)", operand.c_str());
            return complain("cannot open \"%s\": %s", operand.c_str(), strerror(errno));
        }
        if (S_ISDIR(info.st_mode))
            return complain("\"%s\" is a folder, not a font file", operand.c_str());
        char* resolved = realpath(operand.c_str(), nullptr);
        if (resolved == nullptr)
            return complain("cannot open \"%s\": %s", operand.c_str(), strerror(errno));
        const std::string path = resolved;
        free(resolved);
        if (count_font_file_faces(path.c_str()) <= 0)
            return complain("\"%s\" is not a font file", operand.c_str());
        if (std::find(files.begin(), files.end(), path) == files.end())
            files.push_back(path);
    }
    if (fontFiles != nullptr)
        *fontFiles = std::move(files);
    return kCommandStartWindow;
}

} // namespace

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
        case B_PERMISSION_DENIED: return B_TRANSLATE("permission denied");
        case B_ENTRY_NOT_FOUND:
        case B_FILE_NOT_FOUND: return B_TRANSLATE("no such file or folder");
        case B_NOT_A_DIRECTORY: return B_TRANSLATE("a part of the path is not a folder");
        case B_NAME_TOO_LONG: return B_TRANSLATE("name too long");
        case B_DEVICE_FULL: return B_TRANSLATE("no space left on the device");
        case B_READ_ONLY_DEVICE: return B_TRANSLATE("read-only file system");
        case B_IS_A_DIRECTORY: return B_TRANSLATE("is a folder");
        case B_LINK_LIMIT: return B_TRANSLATE("too many levels of symbolic links");
        case B_NO_MEMORY: return B_TRANSLATE("out of memory");
        case B_NO_TRANSLATOR: return B_TRANSLATE("no translator for the picture");
        default: return B_TRANSLATE("input/output error");
    }
}

int run_command_line(int argc, char** argv, std::vector<std::string>* fontFiles)
{
    use_user_locale();   // the messages and --help in the user's language
    Request request;
    int result = parse_arguments(argc, argv, &request);
    if (result != kCommandDone)
        return result;
    if (request.mode == Mode::None && request.operands.empty() && !request.other_options)
        return kCommandStartWindow;   // "glyphwise --": no options at all
    result = check_request(request);
    if (result != kCommandDone)
        return result;
    switch (request.mode) {
        case Mode::None:
            return open_font_files(request.operands, fontFiles);
        case Mode::Help:
            fputs(B_TRANSLATE_NOCOLLECT(kUsage), stdout);
            return kCommandDone;
        case Mode::Version:
            return print_version();
        case Mode::List:
            return print_list(request.hiragana);
        case Mode::Export:
            return export_picture(request);
    }
    return kCommandBadInput;
}
