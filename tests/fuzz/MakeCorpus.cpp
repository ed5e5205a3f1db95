// Writes a few well-formed flattened messages into the folder named on the command line,
// one per file, for the fuzzer to start from.

#include <stdio.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <Message.h>

namespace {

// Flattens into a buffer of exactly FlattenedSize() bytes. False means the flattening, the open,
// the write or the close failed; a short write leaves a partial file behind.
bool Write(const std::string& folder, const char* name, const BMessage& message)
{
    std::vector<char> flat(static_cast<size_t>(message.FlattenedSize()));
    if (message.Flatten(flat.data(), static_cast<ssize_t>(flat.size())) != B_OK)
        return false;
    std::string path = folder + "/" + name;
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    bool ok = fwrite(flat.data(), 1, flat.size(), file) == flat.size();
    // fclose comes first in the expression so that the file is closed even after a short write,
    // and an error while flushing the last buffered bytes still counts as failure.
    return fclose(file) == 0 && ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    std::string folder = argv[1];
    std::error_code error;
    // A folder that already exists is no error, but the call then returns false, so the error code
    // is tested instead.
    std::filesystem::create_directories(folder, error);
    if (error) {
        fprintf(stderr, "%s: %s\n", folder.c_str(), error.message().c_str());
        return 1;
    }

    BMessage record;
    record.AddString("setting_name", "__default_setting__");
    record.AddBool("enable_display_lines", true);
    record.AddBool("enable_antialiasing", false);
    record.AddFloat("font_size", 48.0f);
    record.AddInt32("fg_color", 255);
    record.AddInt32("bg_color", -1);
    BMessage settings;
    settings.AddMessage("settings", &record);
    // The same name again adds a second item to the field, giving a list of two records.
    settings.AddMessage("settings", &record);

    entry_ref ref(1, 2, "file.png");
    ref.directory_path = strdup("/tmp");
    BMessage drop('DDCP');
    drop.AddString("be:types", "image/png");
    drop.AddString("be:types", "application/octet-stream");
    drop.AddRef("directory", &ref);
    drop.AddString("name", "sample.png");
    drop.AddInt32("be:actions", 'DDCP');
    drop.AddRect("glyphwise:rect", BRect(0, 0, 300, 100));
    drop.AddPoint("_drop_point_", BPoint(10, 20));
    // The length of 6 covers 0x89, P, N, G, CR and LF and leaves out the literal's NUL.
    drop.AddData("image/png", 'MIME', "\x89PNG\r\n", 6, false);
    // Messages nest two deep here: drop holds settings, which holds the records.
    drop.AddMessage("settings", &settings);

    BMessage numbers('nums');
    numbers.AddInt8("i8", -1);
    numbers.AddInt16("i16", 300);
    // 2^40 needs more than 32 bits, so a reader that drops the upper half gets 0.
    numbers.AddInt64("i64", 1LL << 40);
    numbers.AddDouble("d", 0.5);
    numbers.AddPointer("p", nullptr);
    numbers.AddData("raw", B_RAW_TYPE, "abcd", 4, true);
    numbers.AddData("raw", B_RAW_TYPE, "efgh", 4, true);

    // Sizes no save writes, and a "settings" value that is no message.
    BMessage odd;
    BMessage wild(record);
    wild.ReplaceFloat("font_size", __builtin_nanf(""));
    odd.AddMessage("settings", &wild);
    // AddMessage stored a copy, so the first record keeps its NaN while this one gets 1e30.
    wild.ReplaceFloat("font_size", 1e30f);
    odd.AddMessage("settings", &wild);
    BMessage other;
    other.AddInt32("settings", 7);

    // The chain stops at the first failure; files written before it stay in the folder.
    bool ok = Write(folder, "settings", settings) && Write(folder, "settings-odd", odd)
        && Write(folder, "settings-not-messages", other) && Write(folder, "drop", drop)
        && Write(folder, "numbers", numbers) && Write(folder, "empty", BMessage('emty'));
    return ok ? 0 : 1;
}
