// Presents a BPositionIO to translator add-ons as a glyphwise_stream whose position 0 is where
// the BPositionIO stood when the adapter was made.
#pragma once

#include <DataIO.h>
#include <TranslatorAddOn.h>

namespace kit::translation {

class StreamAdapter {
public:
    explicit StreamAdapter(BPositionIO* io);

    status_t InitCheck() const { return fStatus; }   // the stream's error when it has no position
    status_t Rewind();                                // back to the start position
    glyphwise_stream* Stream() { return &fStream; }

private:
    static int64_t Read(void* cookie, void* buffer, size_t size);
    static int64_t Write(void* cookie, const void* buffer, size_t size);
    static int64_t Seek(void* cookie, int64_t offset, int whence);
    static int64_t Size(void* cookie);

    BPositionIO* fIO;
    off_t fBase;
    status_t fStatus;
    glyphwise_stream fStream;
};

} // namespace kit::translation
