// BFont and the font-list functions, on top of the render part's font service and engine.
#include <Font.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <String.h>

#include "app/private/ApplicationStart.h"
#include "interface/private/FontBridge.h"
#include "interface/private/FontconfigWatch.h"
#include "render/FontEngine.h"
#include "render/FontService.h"

using kit::render::FaceInfo;
using kit::render::FontEngine;
using kit::render::FontService;

namespace {

// Before anything reads the font list: a start that fontconfig holds says why.
[[maybe_unused]] const bool sFontconfigWatched
    = (FontService::SetScanObserver(kit::interface::WatchFontconfigScan), true);

// Cuts the name to 63 bytes so that the NUL fits: a 70-byte name keeps its first 63 and ends at
// out[63]. Bytes of out behind the NUL keep their old contents.
void CopyName(const std::string& name, char out[64])
{
    const size_t n = std::min<size_t>(name.size(), 63);
    memcpy(out, name.data(), n);
    out[n] = '\0';
}

} // namespace

// The three system fonts. They are constants; their names are matched on first use, and
// matched again when their face can no longer be read.
struct BFontSystemFonts {
    static const BFont plain;
    static const BFont bold;
    static const BFont fixed;

    static bool IsSystem(const BFont& font) { return font.fSystem != 0; }

    struct Names {
        font_family family;
        font_style style;
        uint16 face;
    };

    // Each is matched on its own first use: a match weighs every installed face, and most
    // programs never ask for the bold or the fixed font.
    static const Names& Resolve(uint8 system)
    {
        const int i = system >= 1 && system <= 3 ? system - 1 : 0;
        Slot& slot = SlotOf(i);
        std::call_once(slot.once, [i, &slot] {
            Names names;
            names.family[0] = names.style[0] = '\0';
            names.face = i == 1 ? B_BOLD_FACE : B_REGULAR_FACE;
            FaceInfo info;
            if (FontService::Default().Match(kPatterns[i], &info))
                names = NamesOf(info);
            slot.checked.store(FontEngine::FacesLost(), std::memory_order_relaxed);
            slot.current.store(&slot.kept.emplace_back(names), std::memory_order_release);
        });
        if (FontEngine::FacesLost() != slot.checked.load(std::memory_order_acquire))
            Recheck(i);
        return *slot.current.load(std::memory_order_acquire);
    }

private:
    static constexpr const char* kPatterns[3] = {"sans-serif", "sans-serif:bold", "monospace"};
    static constexpr size_t kMaxCandidates = 32;

    struct Slot {
        std::once_flag once;
        // Names handed out stay valid for good: callers keep pointers into them.
        std::deque<Names> kept;
        std::atomic<const Names*> current{nullptr};
        std::atomic<uint32> checked{0};   // the engine's count of lost faces last looked at
    };
    static Slot& SlotOf(int i)
    {
        // Never destroyed: the plain font's early match may still run while the process exits.
        static Slot* sSlots = new Slot[3];
        return sSlots[i];
    }
    static inline std::mutex sRecheckLock;   // kept, and a recheck at a time

    static Names NamesOf(const FaceInfo& info)
    {
        Names names;
        CopyName(info.family, names.family);
        CopyName(info.style, names.style);
        names.face = info.face;
        return names;
    }

    static bool Opens(const Names& names)
    {
        kit::render::FontSpec fontSpec;
        fontSpec.family = names.family;
        fontSpec.style = names.style;
        return FontEngine::Default().CanOpen(fontSpec);
    }

    // A face was found unreadable: if it is this font's, the next face that fontconfig ranks
    // for its pattern and that opens takes over, so user-interface text goes on drawing.
    static void Recheck(int i)
    {
        std::lock_guard<std::mutex> guard(sRecheckLock);
        Slot& slot = SlotOf(i);
        if (FontEngine::FacesLost() == slot.checked.load(std::memory_order_relaxed))
            return;   // another thread just did
        const Names& current = *slot.current.load(std::memory_order_relaxed);
        if (!Opens(current)) {
            for (const FaceInfo& info : FontService::Default().Ranked(kPatterns[i], kMaxCandidates)) {
                const Names candidate = NamesOf(info);
                if (strcmp(candidate.family, current.family) == 0 && strcmp(candidate.style, current.style) == 0)
                    continue;
                if (Opens(candidate)) {
                    slot.current.store(&slot.kept.emplace_back(candidate), std::memory_order_release);
                    break;
                }
            }
        }
        // The faces found unreadable on the way are answered by this look too.
        slot.checked.store(FontEngine::FacesLost(), std::memory_order_release);
    }
};

// constinit makes the compiler build these fonts ahead of all dynamic initialisation, so a static
// object in another source file can already copy them in its constructor.
constinit const BFont BFontSystemFonts::plain(BFont::SystemTag{}, 1);
constinit const BFont BFontSystemFonts::bold(BFont::SystemTag{}, 2);
constinit const BFont BFontSystemFonts::fixed(BFont::SystemTag{}, 3);

bool kit::interface::IsSystemFont(const BFont& font)
{
    return BFontSystemFonts::IsSystem(font);
}

namespace {

// An application's first window measures its labels with the plain font, and the plain font's
// match weighs every installed face: an application object has it matched on a thread of its
// own. The match waits for fontconfig's configuration, which the listing of the fonts loads,
// and then runs beside the listing; the first user of the font waits for it if need be.
void MatchThePlainFontEarly()
{
    std::thread([] { BFontSystemFonts::Resolve(1); }).detach();
}

[[maybe_unused]] const bool sMatchedWithTheApplication
    = (kit::app::AddApplicationStartHook(&MatchThePlainFontEarly), true);

// The first faces of the list, in the order the font calls enumerate them, are the ones an
// application's first window most likely draws; FreeType takes most of a millisecond to open a
// Type 1 face, and the first screen's would otherwise open one after another as it is drawn. An
// application object has them opened on a thread of its own once the list is read, while the
// window is built; a window that draws one sooner waits for it.
constexpr int32 kFacesOpenedEarly = 8;

void OpenTheFirstFacesEarly()
{
    std::thread([] {
        FontService& fonts = FontService::Default();
        const int32 families = fonts.CountFamilies();
        int32 opened = 0;
        for (int32 i = 0; i < families && opened < kFacesOpenedEarly; i++) {
            char family[64];
            uint32 flags = 0;
            if (fonts.GetFamily(i, family, &flags) != B_OK)
                continue;
            const int32 styles = fonts.CountStyles(family);
            for (int32 j = 0; j < styles && opened < kFacesOpenedEarly; j++, opened++) {
                char style[64];
                uint16 face = 0;
                if (fonts.GetStyle(family, j, style, &flags, &face) != B_OK)
                    continue;
                kit::render::FontSpec wanted;
                wanted.family = family;
                wanted.style = style;
                FontEngine::Default().OpenAhead(wanted);
            }
        }
    }).detach();
}

[[maybe_unused]] const bool sOpenedWithTheApplication
    = (kit::app::AddApplicationStartHook(&OpenTheFirstFacesEarly), true);

} // namespace

const BFont* be_plain_font = &BFontSystemFonts::plain;
const BFont* be_bold_font = &BFontSystemFonts::bold;
const BFont* be_fixed_font = &BFontSystemFonts::fixed;

// --- BFont ---

void BFont::Names(const char** family, const char** style, uint16* face) const
{
    // Resolves a system font without changing it, so const methods can use it from any thread. The
    // pointers lead into the shared names or into this font's own arrays; in the second case they
    // last only as long as the font.
    if (fSystem != 0) {
        const BFontSystemFonts::Names& names = BFontSystemFonts::Resolve(fSystem);
        *family = names.family;
        *style = names.style;
        *face = names.face;
    } else {
        *family = fFamily;
        *style = fStyle;
        *face = fFace;
    }
}

// Call this before reading or changing fFamily, fStyle or fFace one at a time. While fSystem is
// set, Names() ignores all three, so a change to them would have no effect.
void BFont::Settle()
{
    if (fSystem == 0)
        return;
    const BFontSystemFonts::Names& names = BFontSystemFonts::Resolve(fSystem);
    memcpy(fFamily, names.family, sizeof(fFamily));
    memcpy(fStyle, names.style, sizeof(fStyle));
    fFace = names.face;
    fSystem = 0;
}

// The new font keeps the system tag, so making one costs no match.
BFont::BFont()
    : BFont(SystemTag{}, 1)
{
}

BFont::BFont(const BFont& font) = default;

BFont::BFont(const BFont* font)
    : BFont(font != nullptr ? *font : BFontSystemFonts::plain)
{
}

BFont& BFont::operator=(const BFont& font) = default;

// Compares resolved names rather than fSystem, so a settled copy still equals the system font it
// came from. Comparing may therefore trigger the first match.
bool BFont::operator==(const BFont& font) const
{
    const char *family, *style, *otherFamily, *otherStyle;
    uint16 face, otherFace;
    Names(&family, &style, &face);
    font.Names(&otherFamily, &otherStyle, &otherFace);
    return strcmp(family, otherFamily) == 0 && strcmp(style, otherStyle) == 0
        && fSize == font.fSize && fShear == font.fShear && fRotation == font.fRotation
        && fSpacing == font.fSpacing && fEncoding == font.fEncoding && face == otherFace
        && fFlags == font.fFlags;
}

bool BFont::operator!=(const BFont& font) const
{
    return !(*this == font);
}

status_t BFont::SetFamilyAndStyle(const font_family family, const font_style style)
{
    if (family == nullptr && style == nullptr)
        return B_BAD_VALUE;
    FontService& service = FontService::Default();
    if (family != nullptr && style != nullptr) {
        // Both names replace the system font's, which therefore need not be matched first.
        // Found means the list holds exactly these names, so they are the ones to keep.
        const std::string familyName(family, strnlen(family, 64));
        // The bound of 64 keeps a name array that is filled without a NUL from being read past its
        // end.
        const std::string styleName(style, strnlen(style, 64));
        uint16 face;
        // The lookup comes before any assignment, so an unknown pair leaves the font as it was.
        if (!service.FindTraits(familyName, styleName, &face, nullptr, nullptr))
            return B_NAME_NOT_FOUND;
        CopyName(familyName, fFamily);
        CopyName(styleName, fStyle);
        fFace = face;
        // From here on Names() reads the font's own fields.
        fSystem = 0;
        return B_OK;
    }
    // One of the names is to be kept, so the system font's names must be in the fields before they
    // are read below. If the lookup then fails, the font has lost its tag but still has the same
    // names and compares equal.
    Settle();
    const std::string familyName = family != nullptr ? std::string(family, strnlen(family, 64)) : fFamily;
    if (style != nullptr) {
        const std::string styleName(style, strnlen(style, 64));
        FaceInfo info;
        // Family is NULL on this path, so the search stays in the font's present family and only
        // style and face change.
        if (!service.Find(familyName, styleName, &info))
            return B_NAME_NOT_FOUND;
        CopyName(info.style, fStyle);
        fFace = info.face;
        return B_OK;
    }
    // A new family without a style: keep the style if the family has it, else the nearest face.
    FaceInfo info;
    // The second search runs only if the first fails. A font with style "Bold" stays "Bold" in a
    // family that has that style; otherwise fFace, such as B_BOLD_FACE, picks the replacement.
    // Style and face are then taken from the entry found, so they agree.
    if (!service.Find(familyName, fStyle, &info) && !service.FindByFace(familyName, fFace, &info))
        return B_NAME_NOT_FOUND;
    CopyName(info.family, fFamily);
    CopyName(info.style, fStyle);
    fFace = info.face;
    return B_OK;
}

status_t BFont::SetFamilyAndFace(const font_family family, uint16 face)
{
    Settle();
    const std::string familyName = family != nullptr ? std::string(family, strnlen(family, 64)) : fFamily;
    FaceInfo info;
    if (!FontService::Default().FindByFace(familyName, face, &info))
        return B_NAME_NOT_FOUND;
    CopyName(info.family, fFamily);
    CopyName(info.style, fStyle);
    // Keeps the face asked for, not the one found, so Face() returns exactly the caller's bits
    // even if the chosen style has others.
    fFace = face;
    return B_OK;
}

void BFont::GetFamilyAndStyle(font_family* family, font_style* style) const
{
    const char *familyName, *styleName;
    uint16 face;
    Names(&familyName, &styleName, &face);
    // Copying the full 64 bytes is within bounds because Names() returns only whole font_family
    // and font_style arrays.
    if (family != nullptr)
        memcpy(*family, familyName, sizeof(font_family));
    if (style != nullptr)
        memcpy(*style, styleName, sizeof(font_style));
}

void BFont::SetSize(float size)
{
    // NaN fails both comparisons below and would slip through the clamp. Infinities need no check:
    // they end at 0 or 10000.
    if (isnan(size))
        return;
    fSize = size < 0.0f ? 0.0f : (size > 10000.0f ? 10000.0f : size);
}

float BFont::Size() const
{
    return fSize;
}

void BFont::SetShear(float shear)
{
    if (isnan(shear))
        return;
    // A shear of 30 becomes 45 and one of 150 becomes 135; 90 is the upright default.
    fShear = shear < 45.0f ? 45.0f : (shear > 135.0f ? 135.0f : shear);
}

float BFont::Shear() const
{
    return fShear;
}

void BFont::SetRotation(float rotation)
{
    // There is no range to clamp to, so infinities are refused along with NaN. Angles are not
    // wrapped: 370 stays 370 and compares unequal to 10.
    if (isnan(rotation) || isinf(rotation))
        return;
    fRotation = rotation;
}

float BFont::Rotation() const
{
    return fRotation;
}

void BFont::SetSpacing(uint8 spacing)
{
    fSpacing = spacing;
}

uint8 BFont::Spacing() const
{
    return fSpacing;
}

void BFont::SetEncoding(uint8 encoding)
{
    fEncoding = encoding;
}

uint8 BFont::Encoding() const
{
    return fEncoding;
}

void BFont::SetFace(uint16 face)
{
    Settle();
    FaceInfo info;
    // The family is empty if a system font found no match; there is nothing to search then.
    // Whether or not a style is found, the requested face is recorded below.
    if (fFamily[0] != '\0' && FontService::Default().FindByFace(fFamily, face, &info))
        CopyName(info.style, fStyle);
    fFace = face;
}

uint16 BFont::Face() const
{
    const char *family, *style;
    uint16 face;
    Names(&family, &style, &face);
    return face;
}

void BFont::SetFlags(uint32 flags)
{
    fFlags = flags;
}

uint32 BFont::Flags() const
{
    return fFlags;
}

font_direction BFont::Direction() const
{
    return B_FONT_LEFT_TO_RIGHT;
}

bool BFont::IsFixed() const
{
    const char *family, *style;
    uint16 face;
    Names(&family, &style, &face);
    bool fixed = false;
    // A font missing from the list counts as not fixed.
    return FontService::Default().FindTraits(family, style, nullptr, &fixed, nullptr) && fixed;
}

unicode_block BFont::Blocks() const
{
    const char *family, *style;
    uint16 face;
    Names(&family, &style, &face);
    uint64 blocks[2];
    if (!FontService::Default().FindTraits(family, style, nullptr, nullptr, blocks))
        return unicode_block();
    // The constructor takes the upper half first, hence the swapped order. Bit 70, for example, is
    // bit 6 of blocks[1].
    return unicode_block(blocks[1], blocks[0]);
}

void BFont::GetHeight(font_height* height) const
{
    if (height == nullptr)
        return;
    const kit::render::FontMetrics m = FontEngine::Default().Metrics(kit::interface::SpecFromFont(*this));
    height->ascent = m.ascent;
    height->descent = m.descent;
    height->leading = m.leading;
}

float BFont::StringWidth(const char* string) const
{
    if (string == nullptr)
        return 0.0f;
    return StringWidth(string, static_cast<int32>(strlen(string)));
}

float BFont::StringWidth(const char* string, int32 length) const
{
    if (string == nullptr || length <= 0)
        return 0.0f;
    // A length past the terminating NUL measures the string, not what lies behind it.
    length = static_cast<int32>(strnlen(string, static_cast<size_t>(length)));
    return FontEngine::Default().StringWidth(kit::interface::SpecFromFont(*this), string, length);
}

void BFont::GetStringWidths(const char* stringArray[], const int32 lengthArray[], int32 numStrings,
    float widthArray[]) const
{
    if (stringArray == nullptr || lengthArray == nullptr || widthArray == nullptr)
        return;
    // Each entry passes through StringWidth(), so a NULL string or a length of 0 gives width 0,
    // and too long a length is cut at the NUL. A count of 0 or less writes nothing.
    for (int32 i = 0; i < numStrings; i++)
        widthArray[i] = StringWidth(stringArray[i], lengthArray[i]);
}

void BFont::GetEdges(const char* charArray, int32 numChars, edge_info edgeArray[]) const
{
    // The count must be positive before the cast below, since a negative one would turn into an
    // enormous vector size.
    if (edgeArray == nullptr || numChars <= 0)
        return;
    std::vector<kit::render::GlyphEdges> edges(static_cast<size_t>(numChars));
    FontEngine::Default().GetEdges(kit::interface::SpecFromFont(*this), charArray, numChars, edges.data());
    for (int32 i = 0; i < numChars; i++) {
        edgeArray[i].left = edges[i].left;
        edgeArray[i].right = edges[i].right;
    }
}

namespace {

const char kEllipsis[] = "\xe2\x80\xa6";

// Byte offsets of the character starts of text, and its length at the end.
std::vector<int32> CharacterStarts(const std::string& text)
{
    std::vector<int32> starts;
    for (size_t i = 0; i < text.size(); i++) {
        if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80)
            starts.push_back(int32(i));
    }
    starts.push_back(int32(text.size()));
    return starts;
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t';
}

// The text with `kept` characters left and the ellipsis for the rest, by mode. Spaces next to
// the ellipsis go: "DejaVu Math\xe2\x80\xa6", not "DejaVu Math \xe2\x80\xa6".
std::string Shortened(const std::string& text, const std::vector<int32>& starts, int32 kept, uint32 mode)
{
    const int32 count = int32(starts.size()) - 1;
    int32 head = kept, tail = 0;
    if (mode == B_TRUNCATE_BEGINNING) {
        head = 0;
        tail = kept;
    } else if (mode == B_TRUNCATE_MIDDLE || mode == B_TRUNCATE_SMART) {
        head = (kept + 1) / 2;
        tail = kept - head;
    }
    std::string front = text.substr(0, size_t(starts[size_t(head)]));
    std::string back = text.substr(size_t(starts[size_t(count - tail)]));
    while (!front.empty() && IsSpace(front.back()))
        front.pop_back();
    while (!back.empty() && IsSpace(back.front()))
        back.erase(0, 1);
    return front + kEllipsis + back;
}

} // namespace

void BFont::TruncateString(BString* inOut, uint32 mode, float width) const
{
    if (inOut == nullptr || StringWidth(inOut->String()) <= width)
        return;
    const std::string text = inOut->String();
    const std::vector<int32> starts = CharacterStarts(text);
    const int32 count = int32(starts.size()) - 1;
    // The most characters that still fit beside the ellipsis: widths grow with what is kept.
    int32 low = -1, high = count - 1;   // low fits (-1: nothing does), high + 1 does not
    while (low < high) {
        int32 middle = low + (high - low + 1) / 2;
        if (StringWidth(Shortened(text, starts, middle, mode).c_str()) <= width)
            low = middle;
        else
            high = middle - 1;
    }
    inOut->SetTo(low >= 0 ? Shortened(text, starts, low, mode).c_str() : "");
}

void BFont::PrintToStream() const
{
    const char *family, *style;
    uint16 face;
    Names(&family, &style, &face);
    // The cast makes the flags match %lx whatever type uint32 is on the platform.
    printf("BFont { %s (%s), size %.2f, shear %.2f, rotation %.2f, spacing %u, encoding %u, "
           "face 0x%x, flags 0x%lx }\n",
        family, style, fSize, fShear, fRotation, fSpacing, fEncoding, face,
        static_cast<unsigned long>(fFlags));
}

// --- the font list ---

int32 count_font_families()
{
    return FontService::Default().CountFamilies();
}

status_t get_font_family(int32 index, font_family* name, uint32* flags)
{
    if (name == nullptr)
        return B_BAD_VALUE;
    // The flags pointer is passed on as it came and is NULL by default; *name hands over the
    // caller's 64-byte array.
    return FontService::Default().GetFamily(index, *name, flags);
}

int32 count_font_styles(font_family name)
{
    if (name == nullptr)
        return 0;
    return FontService::Default().CountStyles(name);
}

status_t get_font_style(font_family family, int32 index, font_style* name, uint32* flags, uint16* face)
{
    if (family == nullptr || name == nullptr)
        return B_BAD_VALUE;
    return FontService::Default().GetStyle(family, index, *name, flags, face);
}

// Rereading the list does not touch the names already resolved for the system fonts; those stay
// for the life of the process.
bool update_font_families(bool checkOnly)
{
    return FontService::Default().Update(checkOnly);
}

int32 count_font_file_faces(const char* path)
{
    if (path == nullptr)
        return 0;
    return FontService::Default().CountFileFaces(path);
}

status_t add_font_file(const char* path)
{
    if (path == nullptr)
        return B_BAD_VALUE;
    return FontService::Default().AddFile(path) ? B_OK : B_BAD_VALUE;
}

status_t remove_font_file(const char* path)
{
    if (path == nullptr)
        return B_BAD_VALUE;
    return FontService::Default().RemoveFile(path) ? B_OK : B_NAME_NOT_FOUND;
}

void rescan_font_folders()
{
    FontService::Default().RescanFolders();
}

status_t get_font_file(const BFont& font, BString* path, bool* installed)
{
    font_family family;
    font_style style;
    font.GetFamilyAndStyle(&family, &style);
    FaceInfo info;
    if (!FontService::Default().Find(family, style, &info))
        return B_NAME_NOT_FOUND;
    if (path != nullptr)
        path->SetTo(info.file.c_str());
    if (installed != nullptr)
        *installed = info.installed;
    return B_OK;
}
