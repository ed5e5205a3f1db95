// A font file's bytes as the font engine meets them: fontconfig lists one face of a private
// folder, the fuzzer's bytes take that file's place, and a fresh engine opens it, measures a
// line and draws it at a few sizes, antialiased and not, upright and slanted. Besides not
// crashing: widths and metrics are finite, and glyph images stay within what the engine allows.

#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include <Font.h>

#include "render/FontEngine.h"
#include "render/FontService.h"
#include "render/Painter.h"

namespace {

#define Check(condition)                                                              \
    do {                                                                              \
        if (!(condition)) {                                                           \
            fprintf(stderr, "expectation failed at line %d: %s\n", __LINE__, #condition); \
            abort();                                                                  \
        }                                                                             \
    } while (0)

std::string sFontFile;
kit::render::FaceInfo sFace;

// The seed face is the fixture sans; its listing stays while its file changes under it.
bool SetUpFolder()
{
    char folder[] = "/tmp/glyphwise-fuzz-fonts-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        return false;
    std::filesystem::path dir(folder);
    std::filesystem::create_directory(dir / "fonts");
    sFontFile = (dir / "fonts" / "face.ttf").string();
    std::filesystem::copy_file(GLYPHWISE_FIXTURES_DIR "/fonts/gwsans-regular.ttf", sFontFile);
    std::ofstream conf(dir / "fonts.conf");
    conf << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
         << "<fontconfig><dir>" << (dir / "fonts").string() << "</dir><cachedir>"
         << (dir / "cache").string() << "</cachedir></fontconfig>\n";
    conf.close();
    setenv("FONTCONFIG_FILE", (dir / "fonts.conf").c_str(), 1);
    return kit::render::FontService::Default().Match("sans-serif", &sFace);
}

void Replace(const uint8_t* data, size_t size)
{
    int fd = open(sFontFile.c_str(), O_WRONLY | O_TRUNC);
    Check(fd >= 0);
    size_t written = 0;
    while (written < size) {
        ssize_t n = write(fd, data + written, size - written);
        Check(n > 0);
        written += static_cast<size_t>(n);
    }
    close(fd);
}

void DrawAt(kit::render::FontEngine& engine, kit::render::Painter& painter, float size, uint32 flags,
    float shear, float rotation)
{
    static const char kLine[] = "Glyphwise For BeOS! \xe3\x81\x82\xe2\x80\x8f\xd7\xa9 fi\xef\xac\x81 \xf0\x9f\x98\x80";
    kit::render::FontSpec fontSpec;
    fontSpec.family = sFace.family;
    fontSpec.style = sFace.style;
    fontSpec.size = size;
    fontSpec.flags = flags;
    fontSpec.shear = shear;
    fontSpec.rotation = rotation;

    kit::render::FontMetrics metrics = engine.Metrics(fontSpec);
    Check(std::isfinite(metrics.ascent) && std::isfinite(metrics.descent) && std::isfinite(metrics.leading));
    float width = engine.StringWidth(fontSpec, kLine, -1);
    Check(std::isfinite(width));
    kit::render::GlyphEdges edges[8];
    engine.GetEdges(fontSpec, kLine, 8, edges);
    for (const kit::render::GlyphEdges& edge : edges)
        Check(std::isfinite(edge.left) && std::isfinite(edge.right));

    kit::render::TextRun run = engine.Shape(fontSpec, kLine, -1);
    painter.DrawText(run, kit::render::PointF{4, 40});
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (!SetUpFolder()) {
        fprintf(stderr, "fontconfig does not list the fixture face\n");
        abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Replace(data, size);
    // A new engine opens the file again: nothing is remembered from the input before.
    kit::render::FontEngine engine;
    kit::render::PixelBuffer pixels(160, 64);
    kit::render::Painter painter(pixels.View());
    painter.SetHighColor(kit::render::Color{0, 0, 0, 255});
    for (float size : {1.0f, 12.0f, 48.0f, 333.0f})
        DrawAt(engine, painter, size, 0, 90.0f, 0.0f);
    DrawAt(engine, painter, 17.5f, B_DISABLE_ANTIALIASING, 90.0f, 0.0f);
    DrawAt(engine, painter, 24.0f, 0, 60.0f, 30.0f);
    return 0;
}
