// The installed-font list, read from fontconfig's cache without opening any font file.
// Families in case-insensitive alphabetical order, each family's styles by weight, width and
// slant; one entry per (family, style). All methods: any thread.
#pragma once

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <SupportDefs.h>

namespace kit::render {

// One installed face as the list knows it. Small on purpose: the whole list stays resident.
struct FaceInfo {
    std::string file;
    int32 index = 0;              // face index in the file (and named instance, fontconfig's way)
    std::string family;           // English name, at most 63 bytes, cut on a character boundary
    std::string style;
    int32 weight = 80;            // fontconfig's scales
    int32 width = 100;
    int32 slant = 0;
    bool scalable = true;
    bool color = false;
    bool fixed = false;           // monospaced or character-cell
    uint16 face = 0;              // B_REGULAR_FACE, B_BOLD_FACE | B_ITALIC_FACE ...
    uint64 blocks[2] = {0, 0};    // Unicode blocks, OS/2 range numbering
};

class FontService {
public:
    static FontService& Default();   // reads the list on first use

    // Rescans fontconfig (it picks up changed font folders). Returns whether the list changed;
    // with checkOnly the current list is kept.
    bool Update(bool checkOnly);

    int32 CountFamilies();
    status_t GetFamily(int32 index, char name[64], uint32* flags);
    int32 CountStyles(const char* family);
    status_t GetStyle(const char* family, int32 index, char name[64], uint32* flags, uint16* face);

    // Looks up one (family, style) pair; false when the list does not hold it.
    bool Find(const std::string& family, const std::string& style, FaceInfo* out);
    // The style of a family whose face bits (bold, italic) match best; false without family.
    bool FindByFace(const std::string& family, uint16 face, FaceInfo* out);
    // fontconfig's match for a generic or given family, optionally ":bold" ("sans-serif:bold"),
    // mapped onto the list; false when the list is empty.
    bool Match(const char* pattern, FaceInfo* out);

    // The listed face that fontconfig finds best for showing a character that the face
    // (family, style) lacks; false when no listed face has it. Answers are remembered until
    // the list changes.
    bool FallbackFor(const std::string& family, const std::string& style, uint32 codePoint,
        FaceInfo* out);

    // Bumped whenever the list is replaced, so callers can drop what they derived from it.
    uint32 Generation();

    // Bytes the list holds (names, paths, tables), for the benchmarks.
    size_t MemoryUsage();

    // Cuts a UTF-8 name to at most maxBytes bytes without splitting a character.
    static std::string TruncateName(const std::string& name, size_t maxBytes = 63);

private:
    FontService();
    struct Family {
        std::string name;
        std::vector<FaceInfo> styles;
    };
    static std::vector<Family> ReadList();
    void EnsureLoaded();
    const Family* FindFamily(const char* name) const;
    const FaceInfo* FindFile(const std::string& file, int32 index) const;
    void ReplaceList(std::vector<Family> families);

    std::mutex fLock;
    bool fLoaded = false;
    bool fChangePending = false;   // a checkOnly update saw a change not yet taken in
    uint32 fGeneration = 0;
    std::vector<Family> fFamilies;
    std::unordered_map<std::string, int32> fFamilyIndex;
    // family \x1f style \x1f code point -> the fallback's family \x1f style, "" for none
    std::unordered_map<std::string, std::string> fFallbacks;
};

} // namespace kit::render
