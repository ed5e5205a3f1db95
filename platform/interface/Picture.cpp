// BPicture holds its recording; the view records and plays it (View.cpp).
#include <Picture.h>

#include "interface/private/PictureData.h"

BPicture::BPicture() : fData(new kit::interface::PictureData) {}

BPicture::BPicture(const BPicture& other) : fData(new kit::interface::PictureData(*other.fData)) {}

BPicture& BPicture::operator=(const BPicture& other)
{
    if (this != &other)
        *fData = *other.fData;
    return *this;
}

BPicture::~BPicture()
{
    delete fData;
}

namespace kit::interface {

PictureData& PictureAccess::Data(BPicture* picture)
{
    return *picture->fData;
}

const PictureData& PictureAccess::Data(const BPicture* picture)
{
    return *picture->fData;
}

} // namespace kit::interface
