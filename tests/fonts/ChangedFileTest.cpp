// Font files changed in place while faces from them are open: cut short or written over with
// other bytes, as a package upgrade or a font manager may leave them. Nothing faults; the face
// is dropped and measures empty, opens again once its file is whole, and the user-interface
// font moves to another face meanwhile.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include <Font.h>

#include "interface/private/FontBridge.h"
#include "render/FontEngine.h"

namespace fs = std::filesystem;
using kit::interface::SpecFromFont;
using kit::interface::TextFallback;
using kit::interface::UITextWidth;
using kit::render::FontEngine;

namespace {

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes the bytes over the file in place (the same inode, as a program writing it does).
void WriteInPlace(const fs::path& path, const std::string& bytes)
{
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fd);
}

// A font folder of the process's own, with the fixture faces the tests change, and
// fontconfig pointed at it before anything reads the font list.
const fs::path& FontFolder()
{
    static const fs::path sFolder = [] {
        char dir[] = "/tmp/glyphwise-changed-fonts-XXXXXX";
        EXPECT_NE(mkdtemp(dir), nullptr);
        const fs::path root = dir;
        const fs::path fixtures = fs::path(GLYPHWISE_FIXTURES_DIR) / "fonts";
        fs::create_directories(root / "fonts");
        for (const char* name : {"gwsans-regular.ttf", "gwsans-bold.ttf", "gwmono.ttf"})
            fs::copy_file(fixtures / name, root / "fonts" / name);
        std::ofstream(root / "fonts.conf")
            << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
               "<fontconfig>\n  <dir>" << (root / "fonts").string() << "</dir>\n"
               "  <cachedir>" << (root / "cache").string() << "</cachedir>\n"
               "  <alias binding=\"same\"><family>sans-serif</family><prefer><family>GW Sans</family></prefer></alias>\n"
               "</fontconfig>\n";
        setenv("FONTCONFIG_FILE", (root / "fonts.conf").c_str(), 1);
        return root / "fonts";
    }();
    return sFolder;
}

std::string RandomBytes(size_t size)
{
    std::mt19937 random(18);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

} // namespace

TEST(ChangedFileTest, AFaceWhoseFileChangesIsDroppedAndOpensAgainOnceWhole)
{
    const fs::path file = FontFolder() / "gwmono.ttf";
    const std::string original = ReadAll(file);
    struct Damage {
        const char* name;
        std::string bytes;
    };
    const Damage damages[] = {
        {"cut to nothing", ""},
        {"cut short inside its tables", original.substr(0, 64)},
        {"written over", RandomBytes(original.size())},
    };
    BFont mono;
    ASSERT_EQ(mono.SetFamilyAndStyle("GW Mono", "Regular"), B_OK);
    mono.SetSize(10);
    FontEngine& engine = FontEngine::Default();
    int round = 0;
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        // Each round measures text of its own, which no cache answers.
        const std::string before = "ab" + std::to_string(round++);
        const std::string after = before + "cd";
        EXPECT_FLOAT_EQ(mono.StringWidth(before.c_str()), 6.0f * before.size());
        ASSERT_EQ(engine.Shape(SpecFromFont(mono), before.c_str(), -1).glyphs.size(), before.size());

        WriteInPlace(file, damage.bytes);
        EXPECT_EQ(mono.StringWidth(after.c_str()), 0.0f);
        EXPECT_TRUE(engine.Shape(SpecFromFont(mono), after.c_str(), -1).glyphs.empty());
        font_height height{1, 1, 1};
        mono.GetHeight(&height);
        EXPECT_EQ(height.ascent + height.descent, 0.0f);
        edge_info edges[2] = {{1, 1}, {1, 1}};
        mono.GetEdges("ab", 2, edges);
        EXPECT_EQ(edges[0].left, 0.0f);

        WriteInPlace(file, original);
        EXPECT_FLOAT_EQ(mono.StringWidth((after + "e").c_str()), 6.0f * (after.size() + 1));
        mono.GetHeight(&height);
        EXPECT_GT(height.ascent, 0.0f);
    }
}

TEST(ChangedFileTest, TheUserInterfaceFontMovesToAFaceThatOpens)
{
    const fs::path file = FontFolder() / "gwsans-regular.ttf";
    const std::string original = ReadAll(file);
    font_family family;
    font_style style;
    be_plain_font->GetFamilyAndStyle(&family, &style);
    ASSERT_STREQ(family, "GW Sans");
    ASSERT_STREQ(style, "Regular");
    BFont plain(be_plain_font);
    EXPECT_GT(UITextWidth(plain, "abc", 3), 0.0f);

    WriteInPlace(file, "");
    // The use that finds the file changed measures nothing; the next is in another face.
    UITextWidth(plain, "abcd", 4);
    EXPECT_GT(UITextWidth(plain, "abcde", 5), 0.0f);
    EXPECT_GT(plain.StringWidth("abcdef"), 0.0f);
    font_height height;
    plain.GetHeight(&height);
    EXPECT_GT(height.ascent, 0.0f);
    be_plain_font->GetFamilyAndStyle(&family, &style);
    EXPECT_STREQ(family, "GW Sans");
    EXPECT_STRNE(style, "Regular");

    WriteInPlace(file, original);
}
