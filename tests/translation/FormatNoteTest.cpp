// The text of an add-on's format note: a full note describes the translator, a short one only
// names its formats, and anything else is refused so that the add-on is loaded to be asked.
#include <gtest/gtest.h>

#include <string>

#include "translation/private/FormatNote.h"

using kit::translation::FormatNote;
using kit::translation::ParseFormatNote;

namespace {

// Fields are separated by tabs, so names may hold spaces. A format line gives direction, type,
// group, quality, capability, MIME type and name. The numbers appear with f, with F and bare, and
// all three spellings must parse.
const std::string kTranslatorLine = "translator\tPNG images\t100\tReads and writes PNG images.\n";
const std::string kInputLine = "input\t'PNG '\t'bits'\t0.8f\t0.7f\timage/png\tPNG image\n";
const std::string kOutputLine = "output\t'bits'\t'bits'\t0.4\t0.6F\timage/x-be-bitmap\tStandard bitmap\n";

bool Parse(const std::string& text, FormatNote* note)
{
    // The size counts the terminating NUL, so the parser gets the text with its end mark included.
    return ParseFormatNote(text.c_str(), text.size() + 1, note);
}

} // namespace

TEST(FormatNoteTest, AFullNoteGivesTheWholeDescription)
{
    FormatNote note;
    ASSERT_TRUE(Parse(kTranslatorLine + kInputLine + kOutputLine, &note));
    EXPECT_TRUE(note.complete);
    EXPECT_EQ("PNG images", note.name);
    EXPECT_EQ("Reads and writes PNG images.", note.info);
    EXPECT_EQ(100, note.version);
    ASSERT_EQ(1u, note.inputs.size());
    EXPECT_EQ(uint32_t('PNG '), note.inputs[0].type);
    EXPECT_EQ(uint32_t('bits'), note.inputs[0].group);
    // Exact equality is meant: the parsed text must round to the same float as the literal, not to
    // a neighbour.
    EXPECT_EQ(0.8f, note.inputs[0].quality);     // as the compiler reads the literal
    EXPECT_EQ(0.7f, note.inputs[0].capability);
    EXPECT_EQ("image/png", note.inputs[0].mime);
    EXPECT_EQ("PNG image", note.inputs[0].name);
    ASSERT_EQ(1u, note.outputs.size());
    EXPECT_EQ(0.6f, note.outputs[0].capability);
    EXPECT_TRUE(note.Reads('PNG '));
    EXPECT_TRUE(note.Writes("image/x-be-bitmap"));
    // image/png stands only in the input line, and an input does not count as something the
    // translator writes.
    EXPECT_FALSE(note.Writes("image/png"));

    // The same note is filled again, so complete must go back to false and not keep the value from
    // the full note.
    ASSERT_TRUE(Parse("reads 'bits'\nwrites image/gif\n", &note));
    EXPECT_FALSE(note.complete);
    EXPECT_TRUE(note.Reads('bits'));
    EXPECT_TRUE(note.Writes("image/gif"));
}

TEST(FormatNoteTest, WhatIsNotANoteIsRefused)
{
    // Used below as the MIME type of an output line that is otherwise in order.
    const std::string longName(251, 'x');
    // The short form needs both a reads and a writes line, known keywords and a quoted type. The
    // full form needs a translator line with a non-empty name and a whole-number version, and
    // format lines with every field present and numbers that parse to their last character.
    const char* const kBad[] = {
        "",
        "reads 'bits'\n",                                               // writes nothing
        "frobs 'bits'\nwrites image/png\n",
        "reads bits\nwrites image/png\n",
        "translator\tPNG images\t100\tinfo\n",                          // no formats
        "input\t'PNG '\t'bits'\t0.8\t0.8\timage/png\tPNG\noutput\t'PNG '\t'bits'\t0.8\t0.8\timage/png\tPNG\n",
        "translator\tPNG images\tone hundred\tinfo\n",
        "translator\tPNG images\t100\n",
        "translator\t\t100\tinfo\n",
        "input\t'PNG '\t'bits'\t0.8\t0.8\timage/png\n",                  // a field short
        "input\t'PNG '\t'bits'\thigh\t0.8\timage/png\tPNG image\n",
        "input\t'PNG '\t'bits'\t0.8x\t0.8\timage/png\tPNG image\n",
        "input 'PNG ' 'bits' 0.8 0.8 image/png PNG image\n",            // spaces are no tabs
    };
    for (const char* text : kBad) {
        FormatNote note;
        EXPECT_FALSE(Parse(text, &note)) << text;
    }
    FormatNote note;
    // The valid note from the first test with its translator line repeated at the end: a second
    // description is refused.
    EXPECT_FALSE(Parse(kTranslatorLine + kInputLine + kOutputLine + kTranslatorLine, &note));
    EXPECT_FALSE(Parse(kTranslatorLine + kInputLine + "output\t'PNG '\t'bits'\t1\t1\t" + longName + "\tPNG\n",
        &note));
    std::string many = kTranslatorLine + kOutputLine;
    // Each line is valid by itself, as the first test shows with one input; it is the count of 33
    // inputs that gets the note refused.
    for (int i = 0; i < 33; i++)
        many += kInputLine;
    EXPECT_FALSE(Parse(many, &note));
}
