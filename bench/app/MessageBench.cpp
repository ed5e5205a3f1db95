// Settings messages as the settings store writes and reads them: a top-level message whose
// "settings" field holds one nested message of six fields per record.

#include <benchmark/benchmark.h>

#include <vector>

#include <DataIO.h>
#include <Message.h>

namespace {

// Times building, flattening, unflattening and reading back one nested message, with the record
// count as the benchmark argument. MakeSettings assembles the message from MakeRecord's records
// for every benchmark here. Only BuildSettings does so inside its timed loop; the others prepare
// the message first, so their loops cover just the conversion or the lookups. The field names and
// types written here must match those ReadBackSettings looks up.
BMessage MakeRecord(int index)
{
    BMessage record;
    BString name("setting ");
    // Appends the number in decimal, so index 3 gives "setting 3".
    name << index;
    record.AddString("setting_name", name);
    record.AddBool("enable_display_lines", true);
    record.AddBool("enable_antialiasing", index % 2 == 0);
    record.AddFloat("font_size", 48.0f + static_cast<float>(index));
    record.AddInt32("fg_color", 255);
    record.AddInt32("bg_color", -1);
    return record;
}

BMessage MakeSettings(int records)
{
    BMessage settings;
    for (int i = 0; i < records; i++) {
        BMessage record = MakeRecord(i);
        // Adding again under the same name appends to the field, so four records end up at indices
        // 0 to 3.
        settings.AddMessage("settings", &record);
    }
    return settings;
}

void BuildSettings(benchmark::State& state)
{
    for (auto _ : state) {
        BMessage settings = MakeSettings(static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(settings);
    }
}
BENCHMARK(BuildSettings)->Arg(1)->Arg(4)->Arg(16);

void FlattenSettings(benchmark::State& state)
{
    BMessage settings = MakeSettings(static_cast<int>(state.range(0)));
    // Sized once from FlattenedSize before the loop, so the passes reuse this memory and time no
    // allocation of it.
    std::vector<char> buffer(static_cast<size_t>(settings.FlattenedSize()));
    for (auto _ : state) {
        settings.Flatten(buffer.data(), static_cast<ssize_t>(buffer.size()));
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buffer.size()));
}
BENCHMARK(FlattenSettings)->Arg(1)->Arg(4)->Arg(16);

void FlattenSettingsToStream(benchmark::State& state)
{
    BMessage settings = MakeSettings(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // A new stream each pass starts empty at position 0, so the growth of its memory is part
        // of the time.
        BMallocIO stream;
        settings.Flatten(&stream);
        benchmark::DoNotOptimize(stream.Buffer());
    }
}
BENCHMARK(FlattenSettingsToStream)->Arg(1)->Arg(4);

void UnflattenSettings(benchmark::State& state)
{
    BMessage settings = MakeSettings(static_cast<int>(state.range(0)));
    std::vector<char> flat(static_cast<size_t>(settings.FlattenedSize()));
    settings.Flatten(flat.data(), static_cast<ssize_t>(flat.size()));
    for (auto _ : state) {
        // A fresh message each pass, so its construction and destruction are timed too.
        BMessage read;
        read.Unflatten(flat.data(), static_cast<ssize_t>(flat.size()));
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(flat.size()));
}
BENCHMARK(UnflattenSettings)->Arg(1)->Arg(4)->Arg(16);

void UnflattenSettingsFromStream(benchmark::State& state)
{
    BMessage settings = MakeSettings(static_cast<int>(state.range(0)));
    BMallocIO stream;
    settings.Flatten(&stream);
    for (auto _ : state) {
        // Writing left the position at the end, and each read moves it on too, so without this
        // rewind Unflatten would find no data.
        stream.Seek(0, SEEK_SET);
        BMessage read;
        read.Unflatten(&stream);
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(UnflattenSettingsFromStream)->Arg(1)->Arg(4);

// What loading does after unflattening: every record out, every field read.
void ReadBackSettings(benchmark::State& state)
{
    BMessage settings = MakeSettings(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        type_code type;
        int32 count = 0;
        // count starts at 0, so a failed lookup leaves the loop below with nothing to read.
        settings.GetInfo("settings", &type, &count);
        for (int32 i = 0; i < count; i++) {
            BMessage record;
            settings.FindMessage("settings", i, &record);
            BString name;
            bool lines, antialiasing;
            float size;
            int32 fg, bg;
            record.FindString("setting_name", &name);
            record.FindBool("enable_display_lines", &lines);
            record.FindBool("enable_antialiasing", &antialiasing);
            record.FindFloat("font_size", &size);
            record.FindInt32("fg_color", &fg);
            record.FindInt32("bg_color", &bg);
            benchmark::DoNotOptimize(size);
        }
    }
}
BENCHMARK(ReadBackSettings)->Arg(1)->Arg(4);

} // namespace
