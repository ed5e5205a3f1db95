// WebP images through libwebp. Writing is lossless and keeps the colour under fully transparent
// pixels, so a bitmap comes back exactly as it went in.
#include <string.h>

#include <webp/decode.h>
#include <webp/encode.h>

#include <vector>

#include "TranslatorCommon.h"

using translators::Image;

namespace {

bool Recognise(glyphwise_stream* source)
{
    // A RIFF file starts with a 4-byte tag, a 4-byte size and a 4-byte form type, so bytes 4 to 7
    // are left out of the comparison.
    uint8_t start[12];
    return translators::ReadExactly(source, start, sizeof(start)) == B_OK
        && memcmp(start, "RIFF", 4) == 0 && memcmp(start + 8, "WEBP", 4) == 0;
}

status_t Decode(glyphwise_stream* source, Image& image)
{
    std::vector<uint8_t> data;
    status_t status = translators::ReadAll(source, data);
    if (status != B_OK)
        return status;
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(data.data(), data.size(), &features) != VP8_STATUS_OK)
        return B_ILLEGAL_DATA;
    // Animations are declined as unsupported rather than reported as corrupt, since the decode
    // below yields a single still picture.
    if (features.has_animation)
        return B_NO_TRANSLATOR;
    if (features.width <= 0 || features.height <= 0)
        return B_ILLEGAL_DATA;
    status = translators::AllocateImage(image, uint64_t(features.width), uint64_t(features.height),
                                        features.has_alpha != 0);
    if (status != B_OK)
        return status;
    // Rows are packed at 4 bytes per pixel, so a 100-pixel-wide image has a stride of 400. Passing
    // the buffer size makes libwebp fail rather than write past the end.
    if (WebPDecodeBGRAInto(data.data(), data.size(), image.pixels.data(), image.pixels.size(),
                           int(image.width * 4)) == nullptr)
        return B_ILLEGAL_DATA;
    return B_OK;
}

struct WriteState {
    glyphwise_stream* stream;
    status_t status;
};

// Called by libwebp for each chunk of output. Returning 0 aborts the encode, and the stream's own
// error stays in WriteState for Encode to return.
int WritePiece(const uint8_t* data, size_t size, const WebPPicture* picture)
{
    auto* state = static_cast<WriteState*>(picture->custom_ptr);
    state->status = translators::WriteAll(state->stream, data, size);
    return state->status == B_OK;
}

status_t Encode(const Image& image, glyphwise_stream* destination)
{
    WebPConfig config;
    WebPPicture picture;
    if (!WebPConfigInit(&config) || !WebPPictureInit(&picture))
        return B_ERROR;
    config.lossless = 1;
    config.exact = 1;
    // Must be set before the import, which otherwise converts the pixels to YUV and loses colour
    // precision.
    picture.use_argb = 1;
    picture.width = int(image.width);
    picture.height = int(image.height);
    // The BGRX import ignores the fourth byte, so whatever an opaque image holds there cannot turn
    // into transparency.
    int ok = image.hasAlpha
        ? WebPPictureImportBGRA(&picture, image.pixels.data(), int(image.width * 4))
        : WebPPictureImportBGRX(&picture, image.pixels.data(), int(image.width * 4));
    if (!ok) {
        WebPPictureFree(&picture);
        return B_NO_MEMORY;
    }
    WriteState state = {destination, B_OK};
    picture.writer = WritePiece;
    picture.custom_ptr = &state;
    ok = WebPEncode(&config, &picture);
    WebPEncodingError error = picture.error_code;
    WebPPictureFree(&picture);
    if (ok)
        return B_OK;
    // A failed write comes first because libwebp would report it only as a generic write error.
    if (state.status != B_OK)
        return state.status;
    return error == VP8_ENC_ERROR_OUT_OF_MEMORY ? B_NO_MEMORY : B_ERROR;
}

const translators::Codec kCodec = {'WEBP', Recognise, Decode, Encode};

} // namespace

GLYPHWISE_IMAGE_TRANSLATOR(kCodec, "WebP images", "Reads and writes WebP images (libwebp).", 100,
                           'WEBP', "image/webp", "WebP image", 0.8f, 0.8f)
