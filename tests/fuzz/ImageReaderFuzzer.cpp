// One image translator, linked in directly, fed arbitrary bytes: identify, read into 'bits',
// and write every small picture read back out in the translator's own format. Nothing is
// loaded or copied per input beyond what the translator itself does, so a run covers many
// more inputs than the whole path through the roster (TranslatorFuzzer.cpp).
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include <TranslatorAddOn.h>

#include "translation/private/Palette.h"

extern "C" const glyphwise_translator* glyphwise_translator_info(const glyphwise_host* host);

namespace {

const glyphwise_translator* sTranslator = nullptr;

// Pictures of up to this many pixels are written back out; larger ones are only read, since
// their cost would be the writer's, not the reader's.
constexpr size_t kMaxWrittenPixels = 16 * 1024;
constexpr size_t kMaxKept = 32 + kMaxWrittenPixels * 4;

// A read-only stream over the fuzzer's bytes.
struct Input {
    const uint8_t* data;
    size_t size;
    size_t position;
};

// Keeps what is written up to a limit and refuses more, so a huge picture costs no copy.
struct Output {
    std::vector<uint8_t> bytes;
    size_t position = 0;
    size_t limit = kMaxKept;
};

int64_t Seek(size_t& position, size_t size, int64_t offset, int whence)
{
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(position) : int64_t(size);
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END)
        return -1;
    if (offset < -base)
        return -1;
    position = size_t(base + offset);
    return int64_t(position);
}

int64_t InputRead(void* cookie, void* buffer, size_t size)
{
    auto* in = static_cast<Input*>(cookie);
    if (in->position >= in->size)
        return 0;
    size_t count = in->size - in->position < size ? in->size - in->position : size;
    memcpy(buffer, in->data + in->position, count);
    in->position += count;
    return int64_t(count);
}

int64_t InputWrite(void*, const void*, size_t)
{
    return -1;
}

int64_t InputSeek(void* cookie, int64_t offset, int whence)
{
    auto* in = static_cast<Input*>(cookie);
    return Seek(in->position, in->size, offset, whence);
}

int64_t InputSize(void* cookie)
{
    return int64_t(static_cast<Input*>(cookie)->size);
}

int64_t OutputRead(void* cookie, void* buffer, size_t size)
{
    auto* out = static_cast<Output*>(cookie);
    if (out->position >= out->bytes.size())
        return 0;
    size_t count = out->bytes.size() - out->position < size ? out->bytes.size() - out->position : size;
    memcpy(buffer, out->bytes.data() + out->position, count);
    out->position += count;
    return int64_t(count);
}

int64_t OutputWrite(void* cookie, const void* buffer, size_t size)
{
    auto* out = static_cast<Output*>(cookie);
    if (out->position > out->limit || size > out->limit - out->position)
        return -1;
    if (out->position + size > out->bytes.size())
        out->bytes.resize(out->position + size);
    memcpy(out->bytes.data() + out->position, buffer, size);
    out->position += size;
    return int64_t(size);
}

int64_t OutputSeek(void* cookie, int64_t offset, int whence)
{
    auto* out = static_cast<Output*>(cookie);
    return Seek(out->position, out->bytes.size(), offset, whence);
}

int64_t OutputSize(void* cookie)
{
    return int64_t(static_cast<Output*>(cookie)->bytes.size());
}

glyphwise_stream StreamOf(Input& in)
{
    return {&in, InputRead, InputWrite, InputSeek, InputSize};
}

glyphwise_stream StreamOf(Output& out)
{
    return {&out, OutputRead, OutputWrite, OutputSeek, OutputSize};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    sTranslator = glyphwise_translator_info(kit::translation::HostServices());
    return sTranslator != nullptr ? 0 : 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint32_t bits = 'bits';
    Input input = {data, size, 0};
    glyphwise_stream source = StreamOf(input);
    int32_t index = sTranslator->identify(&source, 0, nullptr, bits);
    if (index < 0 || index >= sTranslator->input_count)
        return 0;
    Output picture;
    glyphwise_stream pictureStream = StreamOf(picture);
    input.position = 0;
    if (sTranslator->translate(&source, index, bits, &pictureStream) != 0 || picture.bytes.size() <= 32)
        return 0;

    // Back out in the translator's own format, from the 'bits' stream just written.
    picture.position = 0;
    uint32_t ownType = sTranslator->outputs[0].type;
    int32_t pictureIndex = sTranslator->identify(&pictureStream, 0, nullptr, ownType);
    if (pictureIndex < 0)
        return 0;
    Output file;
    file.limit = SIZE_MAX / 2;
    glyphwise_stream fileStream = StreamOf(file);
    picture.position = 0;
    sTranslator->translate(&pictureStream, pictureIndex, ownType, &fileStream);
    return 0;
}
