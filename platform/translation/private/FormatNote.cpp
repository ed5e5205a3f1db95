/*
 * Learns which formats an add-on handles from a text section of its ELF file, without dlopen and
 * so without running its code. ReadFormatNote opens the file, FindSection locates the section
 * through the header tables and copies it, and ParseFormatNote turns its lines into the lists that
 * Reads and Writes search. Sizes and indexes from the file are checked before use. A failure at
 * any step gives false, and the roster then loads the add-on instead.
 */
#include "translation/private/FormatNote.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <string.h>
#include <unistd.h>

#include <TranslatorAddOn.h>

namespace kit::translation {

namespace {

// A note is a few lines; anything much larger is not one.
constexpr uint64_t kMaxNoteSize = 64 * 1024;

// Succeeds only if every byte arrives, so a truncated file or an offset past its end counts as a
// failure.
bool ReadAt(int fd, void* buffer, size_t size, uint64_t offset)
{
    return pread(fd, buffer, size, off_t(offset)) == ssize_t(size);
}

// The add-ons this process can load have its own ELF class: ElfW picks it.
bool FindSection(int fd, const char* wanted, std::string* contents)
{
    ElfW(Ehdr) header;
    // The entry size must match because the table is read straight into an array of Shdr, and
    // e_shstrndx is bounded because it indexes that array.
    if (!ReadAt(fd, &header, sizeof(header), 0) || memcmp(header.e_ident, ELFMAG, SELFMAG) != 0
        || header.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32)
        || header.e_shentsize != sizeof(ElfW(Shdr)) || header.e_shnum == 0
        || header.e_shstrndx >= header.e_shnum)
        return false;
    std::vector<ElfW(Shdr)> sections(header.e_shnum);
    if (!ReadAt(fd, sections.data(), sections.size() * sizeof(ElfW(Shdr)), header.e_shoff))
        return false;
    const ElfW(Shdr)& names = sections[header.e_shstrndx];
    if (names.sh_size == 0 || names.sh_size > kMaxNoteSize)
        return false;
    std::string nameTable(names.sh_size, '\0');
    if (!ReadAt(fd, nameTable.data(), nameTable.size(), names.sh_offset))
        return false;
    // Guarantees a terminator, so strcmp from any sh_name inside the table stops within it.
    nameTable.back() = '\0';
    for (const ElfW(Shdr)& section : sections) {
        if (section.sh_name >= nameTable.size()
            || strcmp(nameTable.c_str() + section.sh_name, wanted) != 0)
            continue;
        // The first section with the name decides. SHT_PROGBITS is required because other types,
        // such as SHT_NOBITS, need not have such bytes in the file.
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
    // The first character ends up in the top byte: 'bits' gives 0x62697473. The cast keeps a
    // character above 0x7F from spreading its sign over the other bytes.
    for (size_t i = 1; i < 5; i++)
        *type = *type << 8 | uint8_t(text[i]);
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

bool FormatNote::Writes(const char* mimeType) const
{
    for (const std::string& mime : writes) {
        if (mime == mimeType)
            return true;
    }
    return false;
}

// Stops at the first NUL and skips blank lines. On false the note may be partly filled, so use it
// only on true.
bool ParseFormatNote(const char* text, size_t length, FormatNote* note)
{
    *note = FormatNote();
    const std::string all(text, strnlen(text, length));
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\n', start);
        if (end == std::string::npos)
            end = all.size();
        const std::string line = all.substr(start, end - start);
        start = end + 1;
        if (line.empty())
            continue;
        // Splits at the first space only, so the one inside 'PNG ' stays in the value.
        const size_t space = line.find(' ');
        if (space == std::string::npos)
            return false;
        const std::string word = line.substr(0, space);
        const std::string value = line.substr(space + 1);
        uint32_t type;
        if (word == "reads" && ParseTypeCode(value, &type))
            note->reads.push_back(type);
        else if (word == "writes" && !value.empty()
                 && value.size() <= GLYPHWISE_TRANSLATOR_MAX_STRING)
            note->writes.push_back(value);
        else
            return false;
    }
    // A note must name both an input and an output; otherwise it cannot rule an add-on out.
    return !note->reads.empty() && !note->writes.empty();
}

bool ReadFormatNote(const std::string& path, FormatNote* note)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string contents;
    const bool found = FindSection(fd, GLYPHWISE_TRANSLATOR_FORMAT_SECTION, &contents);
    close(fd);
    return found && ParseFormatNote(contents.data(), contents.size(), note);
}

} // namespace kit::translation
