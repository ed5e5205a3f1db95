/*
 * Copies one named section out of an ELF file with plain reads and turns its text into a
 * FormatNote. ReadFormatNote opens the file, FindSection goes from the ELF header through the
 * section table and the name table to the section's bytes, and ParseFormatNote cuts these into
 * lines for ParseLine, which picks a parser by the first word. A failure at any step comes back as
 * false, and a failed parse can leave the note partly filled. Whether the lines add up to a full
 * or a short note is judged after the last one.
 */
#include "translation/private/FormatNote.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <string.h>
#include <unistd.h>

#include <charconv>

#include <TranslatorAddOn.h>

namespace kit::translation {

namespace {

// A note is a few lines; anything much larger is not one.
constexpr uint64_t kMaxNoteSize = 64 * 1024;
// What the roster accepts as a translator's info.
constexpr size_t kMaxInfoLength = 4096;

// A short read counts as failure, so a truncated file is refused; pread leaves the descriptor's
// position alone.
bool ReadAt(int fd, void* buffer, size_t size, uint64_t offset)
{
    return pread(fd, buffer, size, off_t(offset)) == ssize_t(size);
}

// The add-ons this process can load have its own ELF class: ElfW picks it.
bool FindSection(int fd, const char* wanted, std::string* contents)
{
    ElfW(Ehdr) header;
    // The table is read as an array of Shdr, so the entry size must match exactly; the e_shstrndx
    // test keeps the lookup of the name table inside that array.
    if (!ReadAt(fd, &header, sizeof(header), 0) || memcmp(header.e_ident, ELFMAG, SELFMAG) != 0
        || header.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32)
        || header.e_shentsize != sizeof(ElfW(Shdr)) || header.e_shnum == 0
        || header.e_shstrndx >= header.e_shnum)
        return false;
    std::vector<ElfW(Shdr)> sections(header.e_shnum);
    if (!ReadAt(fd, sections.data(), sections.size() * sizeof(ElfW(Shdr)), header.e_shoff))
        return false;
    const ElfW(Shdr)& names = sections[header.e_shstrndx];
    // The size limit for notes bounds the name table too, and a zero size must go because back()
    // needs a byte.
    if (names.sh_size == 0 || names.sh_size > kMaxNoteSize)
        return false;
    std::string nameTable(names.sh_size, '\0');
    if (!ReadAt(fd, nameTable.data(), nameTable.size(), names.sh_offset))
        return false;
    // Ends the last name, so that strcmp stops inside the table whatever the file holds.
    nameTable.back() = '\0';
    for (const ElfW(Shdr)& section : sections) {
        if (section.sh_name >= nameTable.size()
            || strcmp(nameTable.c_str() + section.sh_name, wanted) != 0)
            continue;
        // The first section of the wanted name decides: a wrong type or size ends the search.
        if (section.sh_type != SHT_PROGBITS || section.sh_size == 0
            || section.sh_size > kMaxNoteSize)
            return false;
        contents->resize(section.sh_size);
        return ReadAt(fd, contents->data(), contents->size(), section.sh_offset);
    }
    return false;
}

// "'PNG '" -> 'PNG ', the way the compiler reads a four-character constant.
bool ParseTypeCode(const std::string& text, uint32_t* type)
{
    if (text.size() != 6 || text.front() != '\'' || text.back() != '\'')
        return false;
    *type = 0;
    // The first character lands in the highest byte: 'PNG ' gives 0x504E4720. The uint8_t cast
    // keeps bytes above 127 from sign-extending over the earlier ones.
    for (size_t i = 1; i < 5; i++)
        *type = *type << 8 | uint8_t(text[i]);
    return true;
}

// A float literal as written in the source ("0.8f"), read as the compiler reads it, whatever
// the process's locale.
bool ParseQuality(const std::string& text, float* value)
{
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, *value);
    if (error != std::errc() || stop == text.data())
        return false;
    // For "0.8f" the number stops at the f, the last character, and passes; "0.8ff" leaves two
    // characters and fails.
    return stop == end || (stop + 1 == end && (*stop == 'f' || *stop == 'F'));
}

bool ParseInteger(const std::string& text, int32_t* value)
{
    const char* end = text.data() + text.size();
    auto [stop, error] = std::from_chars(text.data(), end, *value);
    return error == std::errc() && stop != text.data() && stop == end;
}

bool FitsString(const std::string& text, size_t limit = GLYPHWISE_TRANSLATOR_MAX_STRING)
{
    return text.size() <= limit;
}

// The fields of a line after its first word: count - 1 split at tabs, the last the rest.
std::vector<std::string> SplitFields(const std::string& rest, size_t count)
{
    std::vector<std::string> fields;
    size_t start = 0;
    // With count 3, "a\tb\tc\td" gives "a", "b" and "c\td". Too few tabs give an empty vector,
    // which callers detect by its size.
    while (fields.size() + 1 < count) {
        const size_t tab = rest.find('\t', start);
        if (tab == std::string::npos)
            return {};
        fields.push_back(rest.substr(start, tab - start));
        start = tab + 1;
    }
    fields.push_back(rest.substr(start));
    return fields;
}

bool ParseFormatLine(const std::string& rest, NoteFormat* format)
{
    const std::vector<std::string> f = SplitFields(rest, 6);
    // The size test must come first, since it guards the indexing. Fields are stored as they are
    // checked, so a refused line leaves format half filled.
    return f.size() == 6 && ParseTypeCode(f[0], &format->type) && ParseTypeCode(f[1], &format->group)
        && ParseQuality(f[2], &format->quality) && ParseQuality(f[3], &format->capability)
        && FitsString(format->mime = f[4]) && FitsString(format->name = f[5]);
}

bool ParseTranslatorLine(const std::string& rest, FormatNote* note)
{
    const std::vector<std::string> f = SplitFields(rest, 3);
    // A name already set means a second translator line, which is refused; an empty name is
    // refused because it would look like no line at all.
    if (f.size() != 3 || !note->name.empty() || f[0].empty() || !FitsString(f[0])
        || !ParseInteger(f[1], &note->version) || !FitsString(f[2], kMaxInfoLength))
        return false;
    note->name = f[0];
    note->info = f[2];
    return true;
}

// One line of either kind of note.
bool ParseLine(const std::string& line, FormatNote* note)
{
    const size_t space = line.find_first_of(" \t");
    if (space == std::string::npos)
        return false;
    const std::string word = line.substr(0, space);
    const std::string value = line.substr(space + 1);
    uint32_t type;
    if (word == "reads" && ParseTypeCode(value, &type)) {
        note->reads.push_back(type);
        return true;
    }
    if (word == "writes" && !value.empty() && FitsString(value)) {
        note->writes.push_back(value);
        return true;
    }
    if (word == "translator")
        return line[space] == '\t' && ParseTranslatorLine(value, note);
    if (word != "input" && word != "output")
        return false;
    std::vector<NoteFormat>& table = word == "input" ? note->inputs : note->outputs;
    NoteFormat format;
    // Fields here are split at tabs, so a tab must follow the word too. A row beyond the table's
    // limit refuses the whole note.
    if (line[space] != '\t' || table.size() >= GLYPHWISE_TRANSLATOR_MAX_FORMATS
        || !ParseFormatLine(value, &format))
        return false;
    // Rows also feed the short lists, so Reads and Writes answer alike for both kinds of note.
    if (word == "input")
        note->reads.push_back(format.type);
    else
        note->writes.push_back(format.mime);
    table.push_back(format);
    return true;
}

} // namespace

bool FormatNote::Reads(uint32_t type) const
{
    for (uint32_t t : reads) {
        if (t == type)
            return true;
    }
    return false;
}

// An exact comparison, case included; mimeType must not be null.
bool FormatNote::Writes(const char* mimeType) const
{
    for (const std::string& mime : writes) {
        if (mime == mimeType)
            return true;
    }
    return false;
}

bool ParseFormatNote(const char* text, size_t length, FormatNote* note)
{
    *note = FormatNote();
    // The text ends at the first NUL or at length, so a missing terminator is harmless and bytes
    // after a NUL are ignored.
    const std::string all(text, strnlen(text, length));
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string::npos)
            end = all.size();
        const std::string line = all.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && !ParseLine(line, note))
            return false;
    }
    const bool described = !note->name.empty();
    const bool hasTables = !note->inputs.empty() || !note->outputs.empty();
    note->complete = described && !note->inputs.empty() && !note->outputs.empty();
    if ((described || hasTables) && !note->complete)
        return false;   // a translator line without its formats, or formats without their translator
    // A complete note passes here already, through its table rows; the test matters for short
    // notes.
    return !note->reads.empty() && !note->writes.empty();
}

bool ReadFormatNote(const std::string& path, FormatNote* note)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string contents;
    const bool found = FindSection(fd, GLYPHWISE_TRANSLATOR_FORMAT_SECTION, &contents);
    // Parsing works on the copied contents, so the descriptor can go first.
    close(fd);
    return found && ParseFormatNote(contents.data(), contents.size(), note);
}

} // namespace kit::translation
