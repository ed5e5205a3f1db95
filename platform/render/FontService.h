// The installed-font list, read from fontconfig's cache without opening any font file.
// Families in case-insensitive alphabetical order, each family's styles by weight, width and
// slant; one entry per (family, style). All methods: any thread.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <SupportDefs.h>

struct _FcCharSet;   // fontconfig's FcCharSet

namespace kit::render {

// One installed face, as the service answers about it.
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
    bool installed = true;        // false for a face of a file only this process added (AddFile)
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
    bool Find(std::string_view family, std::string_view style, FaceInfo* out);
    // The same without the names and the file, which cost a copy each.
    bool FindTraits(std::string_view family, std::string_view style, uint16* face, bool* fixed,
        uint64 blocks[2]);
    // The list's id of a face (from 1) and the list's generation it belongs to; false when the
    // list does not hold the pair. Ids are only compared within one generation. An id handed out
    // while only the face's family was read stays good, in the same generation, once the whole
    // list is read (then a face can have two ids).
    bool Locate(std::string_view family, std::string_view style, uint32* id, uint32* generation);
    // The file and face index behind an id of the given generation; false once the list changed.
    bool FaceFile(uint32 id, uint32 generation, std::string* file, int32* index);
    // The style of a family whose face bits (bold, italic) match best; false without family.
    bool FindByFace(std::string_view family, uint16 face, FaceInfo* out);
    // fontconfig's match for a generic or given family, optionally ":bold" ("sans-serif:bold"),
    // mapped onto the list. With no fonts listed at all, the user interface's own reserve (the
    // DejaVu faces the package depends on, by their known files), which the list does not
    // show but Locate and the lookups by name find; false when that is missing too.
    bool Match(const char* pattern, FaceInfo* out);

    // The listed faces in the order fontconfig ranks them for a pattern as Match takes it, best
    // first, at most maxCount: where to look when the match itself cannot be read.
    std::vector<FaceInfo> Ranked(const char* pattern, size_t maxCount);

    // The listed face best for showing a character that the face (family, style) lacks;
    // false when no listed face has it. Chosen from the coverage the list already holds, never
    // by a match per character: of the faces that have the character, first the family's own,
    // then fontconfig's preferred families for it in their order, then a scalable face, then the
    // closest slant, weight, width and spacing, then the list's order. Answers are remembered
    // until the list changes.
    bool FallbackFor(const std::string& family, const std::string& style, uint32 codePoint,
        FaceInfo* out);
    // How many times this service had fontconfig weigh every installed face (a match or a
    // sort, each costing time in proportion to the faces), for the tests and benchmarks.
    static uint32 FaceWeighings() { return sFaceWeighings.load(std::memory_order_relaxed); }

    // Font files outside the font folders (a file opened from the desktop): their faces join the
    // list at the next Update, not installed, and stay until removed or the process ends. A face
    // of an added file wins over an installed face of the same names. False when fontconfig
    // finds no face in the file.
    bool AddFile(const std::string& path);
    bool RemoveFile(const std::string& path);   // false when it was not added
    // The next Update reads the font folders again, whatever their times say: a font written
    // into one within the second of the last look leaves them looking unchanged.
    void RescanFolders();
    // The faces of a font file that the list would show (FreeType reads it, fontconfig names
    // them); 0 for anything else, and for what is not a regular file.
    int32 CountFileFaces(const std::string& path);

    // Bumped whenever the list is replaced, so callers can drop what they derived from it.
    uint32 Generation();

    // Bytes the list holds (names, paths, tables), for the benchmarks.
    size_t MemoryUsage();

    // Told when a fontconfig call that may scan font folders starts (true) and ends (false),
    // on the thread that makes it: fontconfig reads every file of a folder whose cache is out
    // of date, and one that never answers (a FIFO named like a font) holds the call for good.
    // Calls do not overlap. Set once, before the list is first read.
    using ScanObserver = void (*)(bool scanning);
    static void SetScanObserver(ScanObserver observer);

    // Cuts a UTF-8 name to at most maxBytes bytes without splitting a character.
    static std::string TruncateName(const std::string& name, size_t maxBytes = 63);

private:
    FontService();

    // The list is kept compact, since it stays resident and grows with the installed fonts:
    // all names and paths in one pool of NUL-terminated strings, the records refer to them
    // by offset.
    struct Face {
        uint32 family;   // index into List::families
        uint32 file;     // offsets into List::strings
        uint32 style;
        int32 index;
        int32 weight;
        int32 width;
        int32 slant;
        uint16 face;
        bool scalable;
        bool color;
        bool fixed;
        uint32 charset;   // index into List::charsets
        bool added;
        uint64 blocks[2];
    };
    // fontconfig's character sets of the listed faces, one for each distinct set (its cache
    // shares one among the faces with the same coverage), each held by a reference.
    class Charsets {
    public:
        Charsets() = default;
        Charsets(Charsets&& other) noexcept : fSets(std::move(other.fSets)) { other.fSets.clear(); }
        Charsets& operator=(Charsets&& other) noexcept;
        ~Charsets();
        // Adds a set (a null one too) and takes a reference on it; returns its index.
        uint32 Add(const _FcCharSet* set);
        size_t size() const { return fSets.size(); }
        const _FcCharSet* operator[](size_t i) const { return fSets[i]; }

    private:
        void Release();
        std::vector<const _FcCharSet*> fSets;
    };
    struct Family {
        uint32 name;
        uint32 first;   // its styles are faces[first, first + count)
        uint32 count;
    };
    struct List {
        std::string strings;
        std::vector<Face> faces;
        std::vector<Family> families;
        Charsets charsets;
        const char* String(uint32 offset) const { return strings.data() + offset; }
    };

    // Every installed family, or only the one named.
    static List ReadList(const std::string* onlyFamily = nullptr);
    static bool SameFaces(const List& a, const List& b);
    // Where b holds the faces of a's only family, as a holds them; -1 when it does not.
    static int64 FindSameFamily(const List& a, const List& b);
    void EnsureLoaded();
    // Enough of the list for a lookup in this family: the family alone while nothing has needed
    // the whole list yet (a program that only draws with one font never reads the rest).
    void EnsureFamily(std::string_view family);
    const Family* FindFamily(std::string_view name) const;
    const Face* FindStyle(const Family& family, std::string_view style) const;
    const Face* FindFile(std::string_view file, int32 index) const;
    void Describe(const Face& face, FaceInfo* out) const;
    bool MatchReserve(const char* pattern, FaceInfo* out);
    // The reserve face read so far with these names; -1 for none.
    int32 FindReserve(std::string_view family, std::string_view style) const;
    void ReplaceList(List list);
    // For a face wanting a fallback: the best face of each character set, as FallbackFor ranks
    // them (index into fList.faces, or -1 for a set no face has). Made once for each face that
    // asks, from fontconfig's family preferences for it.
    struct FallbackRanking {
        std::unordered_map<uint32, int32> preference;   // family index -> its place; others none
        const Face* wanting = nullptr;   // the face asking; null when the list lacks it
        std::vector<int32> bestOfCharset;
    };
    const FallbackRanking& RankingFor(const std::string& family, const std::string& style);
    // Whether face a shows a character better than b for the ranking's face.
    bool BetterFallback(const FallbackRanking& ranking, const Face& a, const Face& b) const;
    static int32 PreferenceOf(const FallbackRanking& ranking, uint32 family);

    std::mutex fLock;
    bool fLoaded = false;
    bool fPartial = false;         // fList holds only fPartialFamily's faces
    std::string fPartialFamily;
    // Once the whole list took over from a partial one with the same faces: where those faces
    // start in it, so that the ids handed out before stay good. -1 otherwise.
    int64 fPartialStart = -1;
    uint32 fPartialCount = 0;
    bool fChangePending = false;   // a checkOnly update saw a change not yet taken in
    bool fRescan = false;          // RescanFolders: reload whatever the folders' times say
    std::vector<std::string> fAddedFiles;   // AddFile's, in the order added
    uint32 fGeneration = 0;
    List fList;
    // Views into fList.strings, which is not changed while they live.
    std::unordered_map<std::string_view, int32> fFamilyIndex;
    // family \x1f style \x1f code point -> the fallback's index in fList.faces, -1 for none
    std::unordered_map<std::string, int32> fFallbacks;
    // family \x1f style -> its ranking; cleared with the list
    std::unordered_map<std::string, FallbackRanking> fRankings;
    static inline std::atomic<uint32> sFaceWeighings{0};
    // The reserve faces read so far, by their files; kept across list changes.
    std::vector<FaceInfo> fReserves;
};

} // namespace kit::render
