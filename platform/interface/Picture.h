// BPicture: recorded drawing that a view plays back with DrawPicture.
#pragma once

#include <SupportDefs.h>

namespace kit::interface {
struct PictureData;
class PictureAccess;
}

class BPicture {
public:
    BPicture();
    BPicture(const BPicture& other);
    BPicture& operator=(const BPicture& other);
    virtual ~BPicture();

private:
    friend class kit::interface::PictureAccess;
    kit::interface::PictureData* fData;
};
