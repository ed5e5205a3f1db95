// Lists every installed face the way the program does at start (one BFont per family/style
// pair, then a second pass that keeps the faces covering hiragana) and prints "family:style"
// lines, like fc-list. --stats reports the list's memory per face,
// --draw then draws one sample line per face and reports the process's memory, once or
// --passes=N times.
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include <Font.h>

#include "Common.h"
#include "interface/private/FontBridge.h"
#include "render/FontEngine.h"
#include "render/FontService.h"

namespace {

long StatusKiB(const char* field)
{
    FILE* f = fopen("/proc/self/status", "r");
    if (f == nullptr)
        return -1;
    char line[256];
    long value = -1;
    const size_t n = strlen(field);
    while (fgets(line, sizeof(line), f) != nullptr) {
        if (strncmp(line, field, n) == 0 && line[n] == ':') {
            sscanf(line + n + 1, "%ld", &value);
            break;
        }
    }
    fclose(f);
    return value;
}

// Every family/style pair the kit lists, in its order, as a new BFont for take (which owns it).
template<typename Take>
void ForEachFace(int32 families, Take take)
{
    for (int32 i = 0; i < families; i++) {
        font_family family;
        if (get_font_family(i, &family) != B_OK)
            continue;
        const int32 styles = count_font_styles(family);
        for (int32 j = 0; j < styles; j++) {
            font_style style;
            if (get_font_style(family, j, &style) != B_OK)
                continue;
            BFont* font = new BFont();
            font->SetFamilyAndStyle(family, style);
            take(font, family, style);
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    bool stats = false, draw = false, quiet = false;
    int passes = 1;
    for (int i = 1; i < argc; i++) {
        if (strncmp(argv[i], "--passes=", 9) == 0)
            passes = atoi(argv[i] + 9);
        stats |= strcmp(argv[i], "--stats") == 0;
        draw |= strcmp(argv[i], "--draw") == 0;
        quiet |= strcmp(argv[i], "--quiet") == 0;
    }
    stats |= draw;
    const long rssBefore = StatusKiB("VmRSS");
    const size_t heapBefore = mallinfo2().uordblks;

    std::vector<BFont*> fonts;
    update_font_families(false);
    const int32 families = count_font_families();
    ForEachFace(families, [&](BFont* font, const char* family, const char* style) {
        fonts.push_back(font);
        if (!quiet)
            printf("%s:%s\n", family, style);
    });
    // The program's second list: a fresh BFont per pair, kept when it covers hiragana.
    std::vector<BFont*> hiragana;
    ForEachFace(families, [&](BFont* font, const char*, const char*) {
        if (font->Blocks().Includes(B_HIRAGANA_BLOCK))
            hiragana.push_back(font);
        else
            delete font;
    });
    const long rssListed = StatusKiB("VmRSS");
    const size_t heapListed = mallinfo2().uordblks;
    if (stats) {
        const size_t faces = fonts.size() > 0 ? fonts.size() : 1;
        fprintf(stderr, "faces: %zu in %d families, %zu with hiragana\n", fonts.size(), families,
            hiragana.size());
        fprintf(stderr, "list: %zu bytes (%zu per face); with the BFonts %zu per face\n",
            kit::render::FontService::Default().MemoryUsage(),
            kit::render::FontService::Default().MemoryUsage() / faces,
            kit::render::FontService::Default().MemoryUsage() / faces + sizeof(BFont) + sizeof(void*));
        fprintf(stderr, "heap growth: %zu bytes per face, fontconfig's configuration included\n",
            (heapListed - heapBefore) / faces);
        fprintf(stderr, "process RSS: %ld KiB before, %ld KiB listed (%ld bytes per face, fontconfig included)\n",
            rssBefore, rssListed, (rssListed - rssBefore) * 1024 / static_cast<long>(faces));
    }
    if (draw) {
        // One sample line per face, in list order, as a slow pass through the whole list
        // draws them; then again, which must cost no more memory.
        bench::CoverageBuffer target;
        kit::render::FontEngine& engine = kit::render::FontEngine::Default();
        for (int pass = 1; pass <= passes; pass++) {
            size_t drawn = 0;
            for (BFont* font : fonts) {
                font->SetSize(bench::kSampleSize);
                const kit::render::TextRun run
                    = engine.Shape(kit::interface::SpecFromFont(*font), bench::kSample, -1);
                target.Clear();
                target.Draw(run, 0, 70);
                drawn += !run.glyphs.empty();
            }
            if (getenv("TRIM")) { timespec a,b; clock_gettime(CLOCK_MONOTONIC,&a); malloc_trim(0); clock_gettime(CLOCK_MONOTONIC,&b); fprintf(stderr,"trim %.3f ms\n",(b.tv_nsec-a.tv_nsec)/1e6+(b.tv_sec-a.tv_sec)*1e3); }
            if (getenv("TRIM")) fprintf(stderr, "heap in use %zu KiB, runs %zu KiB, glyphs %zu\n", mallinfo2().uordblks/1024, engine.Runs().Bytes()/1024, engine.Glyphs().Count());
            fprintf(stderr, "pass %d: drew %zu of %zu faces; open faces %d (%zu KiB); glyph cache %zu KiB\n",
                pass, drawn, fonts.size(), engine.OpenFaceCount(), engine.OpenFaceBytes() / 1024,
                engine.Glyphs().Bytes() / 1024);
            fprintf(stderr, "pass %d: RSS %ld KiB (%ld anonymous, %ld file), peak %ld KiB; listed %ld KiB\n",
                pass, StatusKiB("VmRSS"), StatusKiB("RssAnon"), StatusKiB("RssFile"), StatusKiB("VmHWM"),
                rssListed);
        }
    }
    for (BFont* font : fonts)
        delete font;
    for (BFont* font : hiragana)
        delete font;
    return 0;
}
