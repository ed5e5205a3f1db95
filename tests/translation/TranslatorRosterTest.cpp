// The roster: where add-ons come from, which are refused, the catalogue the program builds from
// it, and finding a translator for a stream.
#include <gtest/gtest.h>

#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <TranslatorAddOn.h>
#include <TranslatorRoster.h>

#include "TranslationTestUtils.h"

using namespace translation_test;

namespace {

// These tests drive BTranslatorRoster against the built add-ons and damaged copies of them. Most
// fill a roster through AddTranslators or AddTranslatorFor and then ask it for formats, names,
// identification or translation. BuildCatalogue flattens a roster into the ordered list that many
// tests index, so the fixed indexes depend on add-ons being listed in file-name order. The later
// tests copy or patch add-ons in temporary folders and read the process's memory map to see which
// were really loaded, and when.
struct CatalogueEntry {
    std::string mime;
    translator_id id;
    uint32 type;
};

// What the program records: every output format of every translator that reads 'bits'.
std::vector<CatalogueEntry> BuildCatalogue(BTranslatorRoster& roster)
{
    std::vector<CatalogueEntry> catalogue;
    translator_id* ids = nullptr;
    int32 count = 0;
    // An empty roster is no failure here: it gives a count of 0 and a null array, so the loop is
    // skipped and the delete below does nothing.
    if (roster.GetAllTranslators(&ids, &count) < 0)
        return catalogue;
    for (int32 i = 0; i < count; i++) {
        // Both are left unset because they are read only after a call that succeeded. The format
        // arrays belong to the roster and are not freed here, unlike ids.
        const translation_format* formats;
        int32 n;
        if (roster.GetInputFormats(ids[i], &formats, &n) < 0)
            continue;
        bool readsBits = false;
        for (int32 j = 0; j < n; j++)
            readsBits |= formats[j].type == B_TRANSLATOR_BITMAP;
        // The same two variables now switch from the input formats to the output formats. The
        // short circuit matters: the second call is made only for translators that read 'bits'.
        if (!readsBits || roster.GetOutputFormats(ids[i], &formats, &n) < 0)
            continue;
        // A translator with two outputs gives two neighbouring entries with the same id. With the
        // built add-ons, bits takes index 0, bmp takes 1 and 2, and gif takes 3 and 4.
        for (int32 j = 0; j < n; j++)
            catalogue.push_back({formats[j].MIME, ids[i], formats[j].type});
    }
    delete[] ids;
    return catalogue;
}

// An EXPECT, unlike an ASSERT, may stand in a function that returns a value. A failed lookup is
// recorded as a test failure and the caller gets an empty string instead of a null pointer.
std::string TranslatorName(BTranslatorRoster& roster, translator_id id)
{
    const char* name = nullptr;
    const char* info = nullptr;
    int32 version = 0;
    EXPECT_EQ(B_OK, roster.GetTranslatorInfo(id, &name, &info, &version));
    return name != nullptr ? name : "";
}

} // namespace

TEST(TranslatorRosterTest, BuildTreeTranslatorsGiveTheCatalogueInRosterOrder)
{
    BTranslatorRoster roster;
    ASSERT_EQ(B_OK, roster.AddTranslators(BUILD_TRANSLATOR_DIR));

    // File-name order: bits, bmp, gif, jpeg, png, tiff, webp.
    std::vector<std::tuple<std::string, uint32>> expected = {
        {"image/x-be-bitmap", 'bits'},
        {"image/bmp", 'BMPf'}, {"image/x-be-bitmap", 'bits'},
        {"image/gif", 'GIFf'}, {"image/x-be-bitmap", 'bits'},
        {"image/jpeg", 'JPEG'}, {"image/x-be-bitmap", 'bits'},
        {"image/png", 'PNG '}, {"image/x-be-bitmap", 'bits'},
        {"image/tiff", 'TIFF'}, {"image/x-be-bitmap", 'bits'},
        {"image/webp", 'WEBP'}, {"image/x-be-bitmap", 'bits'},
    };
    std::vector<CatalogueEntry> catalogue = BuildCatalogue(roster);
    // The sizes must agree before the loop indexes both lists, so a mismatch ends the test here.
    // The expected size is 13: one entry for bits and two for each of the other six.
    ASSERT_EQ(expected.size(), catalogue.size());
    for (size_t i = 0; i < expected.size(); i++) {
        EXPECT_EQ(std::get<0>(expected[i]), catalogue[i].mime) << i;
        EXPECT_EQ(std::get<1>(expected[i]), catalogue[i].type) << i;
    }
    EXPECT_EQ("Standard bitmaps", TranslatorName(roster, catalogue[0].id));
    // Index 7 is the first PNG entry: bits has 0, bmp 1 and 2, gif 3 and 4, jpeg 5 and 6, png 7
    // and 8.
    EXPECT_EQ("PNG images", TranslatorName(roster, catalogue[7].id));

    // Every format is an image format with its name filled in.
    for (const CatalogueEntry& entry : catalogue) {
        const translation_format* formats;
        int32 n;
        ASSERT_EQ(B_OK, roster.GetOutputFormats(entry.id, &formats, &n));
        for (int32 j = 0; j < n; j++) {
            EXPECT_EQ(uint32(B_TRANSLATOR_BITMAP), formats[j].group);
            EXPECT_GT(strlen(formats[j].name), 0u);
            EXPECT_GT(formats[j].quality, 0.0f);
        }
    }
}

TEST(TranslatorRosterTest, DefaultRosterFollowsTheEnvironmentFolders)
{
    // The test's environment names the build tree's folder.
    BTranslatorRoster* roster = BTranslatorRoster::Default();
    ASSERT_NE(nullptr, roster);
    // A second call must give the same object, not a second roster with the same contents.
    EXPECT_EQ(roster, BTranslatorRoster::Default());
    translator_id* ids = nullptr;
    int32 count = 0;
    ASSERT_EQ(B_OK, roster->GetAllTranslators(&ids, &count));
    // One translator for each of the seven add-ons in the folder.
    EXPECT_EQ(7, count);
    delete[] ids;
}

TEST(TranslatorRosterTest, WithoutTheEnvironmentTheDefaultRosterFindsTheBuildTreesTranslators)
{
    // In a child process, so that the environment of this one stays as it is.
    TempFolder home;
    // The child reports only through its exit status, because a failed expectation there would be
    // recorded in its own copy of the test's state and not reach the parent.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        unsetenv("GLYPHWISE_TRANSLATORS");
        unsetenv("XDG_DATA_HOME");
        // HOME points at an empty folder, so no add-ons of the user running the test can change
        // the count.
        setenv("HOME", home.Path().c_str(), 1);
        // The first use of the default roster, from several threads at once: it loads once.
        BTranslatorRoster* seen[4] = {};
        std::vector<std::thread> threads;
        // The loop variable is a reference, so the lambda's capture refers to the array element
        // itself and stays valid after the iteration ends. Each thread writes its own element, so
        // no lock is needed.
        for (BTranslatorRoster*& slot : seen)
            threads.emplace_back([&slot] { slot = BTranslatorRoster::Default(); });
        // Joining first makes the threads' writes to seen visible to the comparison below.
        for (std::thread& thread : threads)
            thread.join();
        translator_id* ids = nullptr;
        int32 count = 0;
        // The status is not checked here: count starts at 0, so a call that leaves it alone still
        // ends in exit status 1.
        seen[0]->GetAllTranslators(&ids, &count);
        delete[] ids;
        bool same = seen[1] == seen[0] && seen[2] == seen[0] && seen[3] == seen[0];
        // _exit skips destructors and exit handlers, so the child neither runs the destructor of
        // home, which the parent still uses, nor goes on into the rest of the test program.
        _exit(count == 7 && same ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    // Both conditions are needed: a child killed by a signal has no exit status to read, and
    // WIFEXITED is false for it.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(TranslatorRosterTest, EmptyFolderGivesAnEmptyRoster)
{
    TempFolder folder;
    BTranslatorRoster roster;
    EXPECT_EQ(B_OK, roster.AddTranslators(folder.Path().c_str()));
    // The odd starting values prove that the call writes both results for an empty roster. The
    // pointer is never followed.
    translator_id* ids = reinterpret_cast<translator_id*>(1);
    int32 count = -1;
    ASSERT_EQ(B_OK, roster.GetAllTranslators(&ids, &count));
    EXPECT_EQ(0, count);
    EXPECT_EQ(nullptr, ids);
    EXPECT_TRUE(BuildCatalogue(roster).empty());

    BMallocIO source, destination;
    std::vector<uint8_t> bits = MakeBits(SamplePicture(false));
    source.Write(bits.data(), bits.size());
    // Writing leaves the position at the end of the stream, so it must go back to the start before
    // anything can read the picture.
    source.Seek(0, SEEK_SET);
    translator_info info;
    EXPECT_EQ(B_NO_TRANSLATOR, roster.Identify(&source, nullptr, &info));
    EXPECT_EQ(B_NO_TRANSLATOR, roster.Translate(&source, nullptr, nullptr, &destination, 'PNG '));
    // With nothing loaded, id 1 names no translator, and asking by id gives the same error as
    // searching.
    EXPECT_EQ(B_NO_TRANSLATOR, roster.Translate(1, &source, nullptr, &destination, 'PNG '));
    EXPECT_EQ(B_NO_TRANSLATOR, roster.GetTranslatorInfo(1, nullptr, nullptr, nullptr));
}

TEST(TranslatorRosterTest, BrokenAddOnsAreSkippedWithOneLineEach)
{
    TempFolder folder;
    // The name ends in .so, so the file counts as an add-on and has to be refused for its
    // contents, with a message.
    folder.Write("garbage.so", {'n', 'o', 't', ' ', 'E', 'L', 'F'});
    folder.Write("readme.txt", {'x'});   // not an add-on name: ignored silently
    const char* bogus[] = {"wrong_abi.so", "no_formats.so", "null_name.so", "no_symbol.so", "no_translate.so"};
    for (const char* name : bogus)
        std::filesystem::copy_file(std::string(BOGUS_ADDON_DIR) + "/" + name, folder.Path() + "/" + name);
    // One good add-on among the bad ones shows that a refusal does not stop the scan.
    std::filesystem::copy_file(std::string(BUILD_TRANSLATOR_DIR) + "/png.so", folder.Path() + "/png.so");

    BTranslatorRoster roster;
    testing::internal::CaptureStderr();
    roster.AddTranslators(folder.Path().c_str());
    std::string errors = testing::internal::GetCapturedStderr();

    translator_id* ids = nullptr;
    int32 count = 0;
    ASSERT_EQ(B_OK, roster.GetAllTranslators(&ids, &count));
    ASSERT_EQ(1, count);
    EXPECT_EQ("PNG images", TranslatorName(roster, ids[0]));
    delete[] ids;

    std::vector<std::string> lines;
    size_t start = 0;
    // Cuts the text at each newline. Text after the last newline would not be counted, so each
    // message has to end its line.
    for (size_t end; (end = errors.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(errors.substr(start, end - start));
    // Six is garbage.so plus the five copied from the bogus folder. readme.txt adds no line.
    EXPECT_EQ(6u, lines.size()) << errors;
    for (const char* name : {"garbage.so", "wrong_abi.so", "no_formats.so", "null_name.so", "no_symbol.so",
                             "no_translate.so"}) {
        // Each matching line adds 1. The slash and colon around the name make it match a whole
        // file name at the end of a path, as in "/no_symbol.so:".
        int mentions = 0;
        for (const std::string& line : lines)
            mentions += line.find(std::string("/") + name + ":") != std::string::npos;
        EXPECT_EQ(1, mentions) << name << "\n" << errors;
    }
}

TEST(TranslatorRosterTest, SameFileNameInALaterFolderIsNotLoadedTwice)
{
    TempFolder first, second;
    std::filesystem::copy_file(std::string(BUILD_TRANSLATOR_DIR) + "/png.so", first.Path() + "/png.so");
    std::filesystem::copy_file(std::string(BUILD_TRANSLATOR_DIR) + "/png.so", second.Path() + "/png.so");
    std::filesystem::copy_file(std::string(BUILD_TRANSLATOR_DIR) + "/gif.so", second.Path() + "/gif.so");
    BTranslatorRoster roster;
    // A colon separates the folders, which are taken in the order given.
    ASSERT_EQ(B_OK, roster.AddTranslators((first.Path() + ":" + second.Path()).c_str()));
    std::vector<CatalogueEntry> catalogue = BuildCatalogue(roster);
    // Two entries each for PNG and GIF. Loading the second png.so as well would give six.
    ASSERT_EQ(4u, catalogue.size());
    EXPECT_EQ("image/png", catalogue[0].mime);
    // PNG comes before GIF although gif.so sorts first by name: the order of folders counts before
    // the order of names within a folder.
    EXPECT_EQ("image/gif", catalogue[2].mime);

    EXPECT_EQ(B_ENTRY_NOT_FOUND, roster.AddTranslators("/nonexistent/glyphwise/translators"));
}

TEST(TranslatorRosterTest, IdentifyFindsTheReaderAndLeavesThePosition)
{
    BTranslatorRoster roster;
    ASSERT_EQ(B_OK, roster.AddTranslators(BUILD_TRANSLATOR_DIR));

    // Make a PNG, then put it after a few bytes of something else.
    std::vector<uint8_t> bits = MakeBits(SamplePicture(true));
    BMemoryIO bitsSource(bits.data(), bits.size());
    BMallocIO png;
    const char prefix[] = "abc";
    // Only the three letters are written, not the terminating zero, so the PNG that follows starts
    // at position 3.
    png.Write(prefix, 3);
    ASSERT_EQ(B_OK, roster.Translate(&bitsSource, nullptr, nullptr, &png, B_PNG_FORMAT));

    // Identify has to read from the current position. From 0 it would meet the letters instead of
    // a PNG signature.
    png.Seek(3, SEEK_SET);
    translator_info info;
    ASSERT_EQ(B_OK, roster.Identify(&png, nullptr, &info, 0, nullptr, B_TRANSLATOR_BITMAP));
    EXPECT_EQ(3, png.Position());
    EXPECT_EQ(uint32(B_PNG_FORMAT), info.type);
    EXPECT_EQ(uint32(B_TRANSLATOR_BITMAP), info.group);
    EXPECT_STREQ("image/png", info.MIME);
    EXPECT_EQ("PNG images", TranslatorName(roster, info.translator));

    // A reader is found for a 'bits' stream too, and wanting an unknown type finds nothing.
    BMemoryIO again(bits.data(), bits.size());
    EXPECT_EQ(B_OK, roster.Identify(&again, nullptr, &info));
    EXPECT_EQ(uint32(B_TRANSLATOR_BITMAP), info.type);
    EXPECT_EQ("Standard bitmaps", TranslatorName(roster, info.translator));
    // The stream is not rewound between these two calls, so the test leans on Identify having put
    // the position back.
    EXPECT_EQ(B_NO_TRANSLATOR, roster.Identify(&again, nullptr, &info, 0, nullptr, 'XYZ?'));

    BMallocIO decoded;
    // This works without another Seek because Identify left the stream at 3, where the PNG begins.
    ASSERT_EQ(B_OK, roster.Translate(&png, nullptr, nullptr, &decoded, B_TRANSLATOR_BITMAP));
    Picture picture;
    // The pixels can be compared only if the decoded stream parses, so a failure here ends the
    // test.
    ASSERT_TRUE(ParseBits(decoded.Buffer(), decoded.BufferLength(), picture));
    EXPECT_EQ(SamplePicture(true).pixels, picture.pixels);

    EXPECT_EQ(B_BAD_VALUE, roster.Identify(nullptr, nullptr, &info));
    EXPECT_EQ(B_BAD_VALUE, roster.Translate(&png, nullptr, nullptr, nullptr, B_TRANSLATOR_BITMAP));
}

TEST(TranslatorRosterTest, NamedTranslatorRefusesWhatItCannotRead)
{
    BTranslatorRoster roster;
    ASSERT_EQ(B_OK, roster.AddTranslators(BUILD_TRANSLATOR_DIR));
    std::vector<CatalogueEntry> catalogue = BuildCatalogue(roster);
    // Index 5 is the first of the two JPEG entries. The next line confirms it, so a change in the
    // set of add-ons shows up here and not as a puzzling failure below.
    translator_id jpeg = catalogue[5].id;
    ASSERT_EQ("image/jpeg", catalogue[5].mime);

    const char text[] = "plain text, not a picture";
    BMemoryIO source(text, sizeof(text));
    BMallocIO destination;
    EXPECT_EQ(B_NO_TRANSLATOR, roster.Translate(jpeg, &source, nullptr, &destination, B_JPEG_FORMAT));
    // A 'bits' source cannot become a PNG through the JPEG translator.
    std::vector<uint8_t> bits = MakeBits(SamplePicture(false));
    BMemoryIO bitsSource(bits.data(), bits.size());
    EXPECT_EQ(B_NO_TRANSLATOR, roster.Translate(jpeg, &bitsSource, nullptr, &destination, B_PNG_FORMAT));
    // Both refused calls were given this destination, so one check shows that neither wrote
    // anything to it.
    EXPECT_EQ(0u, destination.BufferLength());
}

namespace {

std::vector<std::string> BuiltAddOnNames()
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(BUILD_TRANSLATOR_DIR)) {
        if (entry.path().extension() == ".so")
            names.push_back(entry.path().filename());
    }
    // Directory iteration has no set order. Sorting makes the tests that loop over these names run
    // the same way each time.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> NamesIn(BTranslatorRoster& roster)
{
    std::vector<std::string> names;
    translator_id* ids = nullptr;
    int32 count = 0;
    EXPECT_EQ(B_OK, roster.GetAllTranslators(&ids, &count));
    for (int32 i = 0; i < count; i++)
        names.push_back(TranslatorName(roster, ids[i]));
    delete[] ids;
    return names;
}

// The add-on files under folder that this process has mapped.
std::set<std::string> MappedFrom(const std::string& folder)
{
    std::set<std::string> files;
    // Linux lists one mapping per line with the file's path at the end, so the text from the
    // folder to the newline names the file.
    std::vector<uint8_t> maps = ReadFile("/proc/self/maps");
    std::string text(maps.begin(), maps.end());
    const std::string prefix = folder + "/";
    for (size_t at = text.find(prefix); at != std::string::npos; at = text.find(prefix, at + 1)) {
        const size_t end = text.find('\n', at);
        // For the folder "/tmp/a", a line ending in "/tmp/a/png.so" adds "png.so". One library is
        // mapped in several pieces, each with its own line, and the set merges them.
        files.insert(text.substr(at + prefix.size(), end - at - prefix.size()));
    }
    return files;
}

// A copy of a built add-on with every occurrence of from (debug data may repeat it) replaced
// by to, of the same length.
void CopyReplacing(const std::string& name, const TempFolder& folder, const std::string& from,
    const std::string& to)
{
    // Equal lengths keep every offset in the binary valid. A failed ASSERT returns from this
    // helper only, and the calling test goes on with the failure recorded.
    ASSERT_EQ(from.size(), to.size());
    std::vector<uint8_t> bytes = ReadFile(std::string(BUILD_TRANSLATOR_DIR) + "/" + name);
    const std::string text(bytes.begin(), bytes.end());
    // Without this check, a text that is no longer in the add-on would give an unchanged copy, and
    // the test using it would prove nothing.
    ASSERT_NE(std::string::npos, text.find(from)) << from;
    // The search runs over the untouched text while the changes go into bytes, so a replacement
    // cannot produce a new match.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 1))
        std::copy(to.begin(), to.end(), bytes.begin() + at);
    folder.Write(name, bytes);
}

} // namespace

TEST(TranslatorRosterTest, OneFormatRosterHoldsWhatTheFullRosterListsFirst)
{
    BTranslatorRoster full;
    ASSERT_EQ(B_OK, full.AddTranslators(BUILD_TRANSLATOR_DIR));
    std::vector<CatalogueEntry> catalogue = BuildCatalogue(full);
    ASSERT_FALSE(catalogue.empty());
    std::set<std::string> asked;
    for (const CatalogueEntry& entry : catalogue) {
        // insert reports false in second for a MIME type seen before. "image/x-be-bitmap" occurs
        // seven times, but only its first entry, from the bits translator, is compared.
        if (!asked.insert(entry.mime).second)
            continue;   // the program takes a type's first entry
        BTranslatorRoster one;
        ASSERT_EQ(B_OK, one.AddTranslatorFor(B_TRANSLATOR_BITMAP, entry.mime.c_str(), BUILD_TRANSLATOR_DIR))
            << entry.mime;
        // Comparing whole lists checks two things: the right translator was taken, and it is the
        // only one.
        EXPECT_EQ(std::vector<std::string>{TranslatorName(full, entry.id)}, NamesIn(one)) << entry.mime;
    }

    BTranslatorRoster none;
    EXPECT_EQ(B_NO_TRANSLATOR, none.AddTranslatorFor(B_TRANSLATOR_BITMAP, "image/none", BUILD_TRANSLATOR_DIR));
    // The output type exists but nothing reads this input type, so a match on one side alone is
    // not enough.
    EXPECT_EQ(B_NO_TRANSLATOR, none.AddTranslatorFor('none', "image/png", BUILD_TRANSLATOR_DIR));
    EXPECT_EQ(B_BAD_VALUE, none.AddTranslatorFor(B_TRANSLATOR_BITMAP, nullptr, BUILD_TRANSLATOR_DIR));
    EXPECT_TRUE(NamesIn(none).empty());
}

TEST(TranslatorRosterTest, EveryBuiltAddOnIsFoundAloneForEachOfItsFormats)
{
    // An add-on's note that left out a format would hide the add-on from a one-format roster.
    for (const std::string& name : BuiltAddOnNames()) {
        BTranslatorRoster alone;
        // The path names a single file here, which AddTranslators accepts as well as a folder.
        ASSERT_EQ(B_OK, alone.AddTranslators((std::string(BUILD_TRANSLATOR_DIR) + "/" + name).c_str()));
        translator_id* ids = nullptr;
        int32 count = 0;
        ASSERT_EQ(B_OK, alone.GetAllTranslators(&ids, &count));
        ASSERT_EQ(1, count) << name;
        const translator_id id = ids[0];
        delete[] ids;
        const translation_format* inputs;
        const translation_format* outputs;
        int32 inputCount, outputCount;
        ASSERT_EQ(B_OK, alone.GetInputFormats(id, &inputs, &inputCount));
        ASSERT_EQ(B_OK, alone.GetOutputFormats(id, &outputs, &outputCount));
        for (int32 i = 0; i < inputCount; i++) {
            // Each input is paired with each output, so two inputs and two outputs make four
            // lookups. Only success is checked, since another add-on may be the one taken for a
            // shared format.
            for (int32 o = 0; o < outputCount; o++) {
                BTranslatorRoster one;
                EXPECT_EQ(B_OK, one.AddTranslatorFor(inputs[i].type, outputs[o].MIME, BUILD_TRANSLATOR_DIR))
                    << name << " " << inputs[i].name << " -> " << outputs[o].MIME;
            }
        }
    }
}

TEST(TranslatorRosterTest, OneFormatRosterLoadsOnlyTheAddOnItTakes)
{
    // The add-ons are copied because MappedFrom looks at one folder only: libraries that this
    // process has loaded from the build folder cannot disturb the result.
    TempFolder folder;
    for (const std::string& name : BuiltAddOnNames())
        std::filesystem::copy_file(std::string(BUILD_TRANSLATOR_DIR) + "/" + name, folder.Path() + "/" + name);
    {
        BTranslatorRoster one;
        ASSERT_EQ(B_OK, one.AddTranslatorFor(B_TRANSLATOR_BITMAP, "image/png", folder.Path().c_str()));
        EXPECT_EQ(std::set<std::string>{"png.so"}, MappedFrom(folder.Path()));
    }

    // An add-on without a note is loaded to be asked.
    TempFolder unnoted;
    // Renaming the section hides the note from a lookup by name while the code stays intact.
    // CopyReplacing requires the section's name to be as long as the replacement, 17 characters.
    CopyReplacing("gif.so", unnoted, GLYPHWISE_TRANSLATOR_FORMAT_SECTION, "glyphwise_unnoted");
    {
        BTranslatorRoster one;
        EXPECT_EQ(B_OK, one.AddTranslatorFor(B_TRANSLATOR_BITMAP, "image/gif", unnoted.Path().c_str()));
        EXPECT_EQ(std::vector<std::string>{"GIF images"}, NamesIn(one));
    }

    // A note is believed when it says no; when it says yes, the loaded add-on has the last word.
    TempFolder misnoted;
    // The tabs and the newline limit the match to the note's own line, so the add-on's format
    // table still says image/gif.
    CopyReplacing("gif.so", misnoted, "\timage/gif\tGIF image\n", "\timage/gix\tGIF image\n");
    BTranslatorRoster one;
    EXPECT_EQ(B_NO_TRANSLATOR, one.AddTranslatorFor(B_TRANSLATOR_BITMAP, "image/gif", misnoted.Path().c_str()));
    // The empty set proves that the refusal came from the note alone, without loading the file.
    EXPECT_TRUE(MappedFrom(misnoted.Path()).empty());
    // Here the note promises image/gix, but the add-on's own formats do not offer it, so it is not
    // kept in the roster.
    EXPECT_EQ(B_NO_TRANSLATOR, one.AddTranslatorFor(B_TRANSLATOR_BITMAP, "image/gix", misnoted.Path().c_str()));
    EXPECT_TRUE(NamesIn(one).empty());
}

namespace {

// Everything a roster says about its translators, in its order, as one text.
std::string Description(BTranslatorRoster& roster)
{
    std::string text;
    translator_id* ids = nullptr;
    int32 count = 0;
    EXPECT_EQ(B_OK, roster.GetAllTranslators(&ids, &count));
    for (int32 i = 0; i < count; i++) {
        const char* name = nullptr;
        const char* info = nullptr;
        int32 version = 0;
        EXPECT_EQ(B_OK, roster.GetTranslatorInfo(ids[i], &name, &info, &version));
        text += std::string(name) + " | " + info + " | " + std::to_string(version) + "\n";
        // Inputs are written first, then outputs, so two descriptions can be compared as plain
        // strings.
        for (bool outputs : {false, true}) {
            const translation_format* formats = nullptr;
            int32 n = 0;
            EXPECT_EQ(B_OK, outputs ? roster.GetOutputFormats(ids[i], &formats, &n)
                                    : roster.GetInputFormats(ids[i], &formats, &n));
            for (int32 j = 0; j < n; j++) {
                char line[700];
                // Nine significant digits tell any two different float values apart, so a rounding
                // difference between a note and the add-on would show.
                snprintf(line, sizeof(line), "  %s %08x %08x %.9g %.9g %s | %s\n", outputs ? "out" : "in",
                    unsigned(formats[j].type), unsigned(formats[j].group), double(formats[j].quality),
                    double(formats[j].capability), formats[j].MIME, formats[j].name);
                text += line;
            }
        }
    }
    delete[] ids;
    return text;
}

// The 'bits' stream of the sample picture, at its start.
void SampleBits(BMallocIO& stream)
{
    std::vector<uint8_t> bits = MakeBits(SamplePicture(false));
    stream.Write(bits.data(), bits.size());
    stream.Seek(0, SEEK_SET);
}

} // namespace

TEST(TranslatorRosterTest, AddOnsAreListedFromTheirNotesAndLoadedAtTheirFirstUse)
{
    TempFolder noted, unnoted;
    for (const std::string& name : BuiltAddOnNames()) {
        std::filesystem::copy_file(std::string(BUILD_TRANSLATOR_DIR) + "/" + name, noted.Path() + "/" + name);
        // The copies without notes have to be loaded to be listed, so their description comes from
        // the add-ons' code and serves as the reference for the notes.
        CopyReplacing(name, unnoted, GLYPHWISE_TRANSLATOR_FORMAT_SECTION, "glyphwise_unnoted");
    }
    BTranslatorRoster loaded;
    ASSERT_EQ(B_OK, loaded.AddTranslators(unnoted.Path().c_str()));

    BTranslatorRoster roster;
    ASSERT_EQ(B_OK, roster.AddTranslators(noted.Path().c_str()));
    // What the catalogue, the format menu and --version read is the add-ons' own description.
    EXPECT_EQ(Description(loaded), Description(roster));
    // This comes after Description on purpose: reading names, versions and formats must not load
    // anything either. The other roster's add-ons lie in a different folder and are not counted.
    EXPECT_TRUE(MappedFrom(noted.Path()).empty());

    // Writing a format loads the translators that write it, and no other.
    BMallocIO source, destination;
    SampleBits(source);
    translator_id png = 0;
    // Keeps the first image/png entry, with 0 standing for not found yet. Building the catalogue
    // asks for formats only, so it loads nothing before the check below.
    for (const CatalogueEntry& entry : BuildCatalogue(roster))
        png = png == 0 && entry.mime == "image/png" ? entry.id : png;
    ASSERT_EQ(B_OK, roster.Translate(png, &source, nullptr, &destination, 'PNG '));
    EXPECT_EQ(std::set<std::string>{"png.so"}, MappedFrom(noted.Path()));
    BMallocIO again;
    // The first translation read the source, so it has to be rewound before it is used again.
    source.Seek(0, SEEK_SET);
    ASSERT_EQ(B_OK, roster.Translate(&source, nullptr, nullptr, &again, 'GIFf'));
    // png.so stays mapped from the translation before, so the search by type has added gif.so
    // alone.
    EXPECT_EQ((std::set<std::string>{"gif.so", "png.so"}), MappedFrom(noted.Path()));
    EXPECT_EQ(Contents(destination), Encode(SamplePicture(false), 'PNG '));
}

TEST(TranslatorRosterTest, AListedAddOnThatCannotBeUsedFailsAtEachUseAndSaysSoOnce)
{
    struct Damage {
        const char* what;
        std::function<void(const TempFolder&)> make;
    };
    const Damage damages[] = {
        {"no entry point", [](const TempFolder& f) {
             // Only the entry point's name is changed. The note is still readable, so the add-on
             // gets listed and the failure waits until its first use.
             CopyReplacing("gif.so", f, GLYPHWISE_TRANSLATOR_INFO_SYMBOL, "glyphwise_translator_infx");
         }},
        {"a note that differs from the add-on", [](const TempFolder& f) {
             // The note now gives the output type as 'GIFx' while the loaded add-on says 'GIFf'.
             // The MIME type is unchanged, so the catalogue check below holds for this case too.
             CopyReplacing("gif.so", f, "output\t'GIFf'", "output\t'GIFx'");
         }},
        {"made for another machine", [](const TempFolder& f) {
             std::vector<uint8_t> bytes = ReadFile(std::string(BUILD_TRANSLATOR_DIR) + "/gif.so");
             // XOR with a nonzero value is certain to change the byte, whatever machine the add-on
             // was built for. The rest of the file is left alone, so its note can still be read.
             bytes[18] ^= 0x5a;   // e_machine
             f.Write("gif.so", bytes);
         }},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.what);
        TempFolder folder;
        damage.make(folder);
        BTranslatorRoster roster;
        testing::internal::CaptureStderr();
        ASSERT_EQ(B_OK, roster.AddTranslators(folder.Path().c_str()));
        std::string errors = testing::internal::GetCapturedStderr();
        // Listing stays silent in all three cases, because the damage shows only when the add-on
        // is loaded.
        EXPECT_EQ("", errors);
        const std::vector<CatalogueEntry> catalogue = BuildCatalogue(roster);
        // Two entries, the GIF output and the 'bits' output, show that the damaged add-on is
        // listed as if it were usable.
        ASSERT_EQ(2u, catalogue.size());
        EXPECT_EQ("image/gif", catalogue[0].mime);

        testing::internal::CaptureStderr();
        // Two rounds of Translate and Identify make four attempts. Each must fail with the same
        // error, yet the capture around the loop may hold only one line.
        for (int use = 0; use < 2; use++) {
            BMallocIO source, destination;
            SampleBits(source);
            // The type comes from the catalogue and not from a constant because the altered note
            // lists a different one.
            EXPECT_EQ(B_NO_TRANSLATOR, roster.Translate(catalogue[0].id, &source, nullptr, &destination,
                catalogue[0].type));
            EXPECT_EQ(0, destination.BufferLength());
            translator_info info;
            // Identify should start from the beginning of the picture whether or not the failed
            // translation moved the position.
            source.Seek(0, SEEK_SET);
            EXPECT_EQ(B_NO_TRANSLATOR, roster.Identify(&source, nullptr, &info));
        }
        errors = testing::internal::GetCapturedStderr();
        EXPECT_EQ(1, std::count(errors.begin(), errors.end(), '\n')) << errors;
        EXPECT_NE(std::string::npos, errors.find(folder.Path() + "/gif.so:")) << errors;
    }
}
