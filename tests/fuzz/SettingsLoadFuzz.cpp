// The settings file as the program reads it at start: the bytes are the file, GlyphwiseConfig::Load
// unflattens it and lets every record read itself (LoadFromMessage), and the start-up walks the
// records. Besides not crashing: every loaded size is one the program can use, and what was
// loaded saves and loads back the same.

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include <File.h>
#include <Message.h>

#include "GlyphwiseConfig.h"
#include "app/private/MessagePrivate.h"

namespace {

#define Check(condition)                                                              \
    do {                                                                              \
        if (!(condition)) {                                                           \
            fprintf(stderr, "expectation failed at line %d: %s\n", __LINE__, #condition); \
            abort();                                                                  \
        }                                                                             \
    } while (0)

std::string sFolder;

void PutU32(uint8_t* p, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* file = fopen(path.c_str(), "wb");
    Check(file != nullptr);
    Check(fwrite(data, 1, size, file) == size);
    fclose(file);
}

std::vector<FontDisplaySetting> Records(GlyphwiseConfig& config)
{
    std::vector<FontDisplaySetting> records;
    Check(config.Lock());
    int32 count = -1;
    Check(config.CountSettings(&count) == B_OK && count >= 0);
    for (int32 i = 0; i < count; i++) {
        FontDisplaySetting* setting = config.SettingAt(i);
        Check(setting != nullptr);
        Check(config.SettingNameAt(i) == setting->name);
        records.push_back(*setting);
    }
    config.Unlock();
    return records;
}

bool Same(const FontDisplaySetting& a, const FontDisplaySetting& b)
{
    return a.name == b.name && a.enable_display_lines == b.enable_display_lines
        && a.enable_antialiasing == b.enable_antialiasing && a.font_size == b.font_size
        && a.fg_color == b.fg_color && a.bg_color == b.bg_color;
}

void LoadFile(const uint8_t* data, size_t size)
{
    const std::string path = sFolder + "/glyphwise_setting";
    WriteFile(path, data, size);
    GlyphwiseConfig config;
    config.SetPath(path.c_str());
    if (config.Load() != B_OK) {
        Check(Records(config).empty());
        return;
    }
    std::vector<FontDisplaySetting> loaded = Records(config);
    for (const FontDisplaySetting& setting : loaded) {
        Check(std::isfinite(setting.font_size) && std::fabs(setting.font_size) <= 1000.0f);
        Check(setting.black_white_mode);
        Check(!setting.ToString().IsEmpty());
    }
    if (loaded.size() > 64)
        return;   // the round trip below only needs a few

    const std::string again = sFolder + "/again";
    config.SetPath(again.c_str());
    Check(config.Update() == B_OK);
    GlyphwiseConfig reread;
    reread.SetPath(again.c_str());
    Check(reread.Load() == B_OK);
    std::vector<FontDisplaySetting> back = Records(reread);
    Check(back.size() == loaded.size());
    for (size_t i = 0; i < back.size(); i++)
        Check(Same(back[i], loaded[i]));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char folder[] = "/tmp/glyphwise-fuzz-settings-XXXXXX";
    if (mkdtemp(folder) == nullptr)
        abort();
    sFolder = folder;
    // The store's diagnostics go to standard output, once per field: not worth keeping here.
    if (freopen("/dev/null", "w", stdout) == nullptr)
        abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LoadFile(data, size);
    // Random bytes almost never carry a valid checksum: the same body with a correct header too.
    if (size >= 16) {
        std::vector<uint8_t> fixed(data, data + size);
        memcpy(fixed.data(), "GWMF", 4);
        PutU32(fixed.data() + 4, 1);
        PutU32(fixed.data() + 8, static_cast<uint32_t>(size));
        PutU32(fixed.data() + 12, kit::app::Crc32(fixed.data() + 16, size - 16));
        LoadFile(fixed.data(), fixed.size());
    }
    return 0;
}
