// Turns a BFont into the font engine's FontSpec. Kit-private: for the painter and views.
#pragma once

#include <Font.h>

#include "render/TextRun.h"

namespace kit::interface {

inline kit::render::FontSpec SpecFromFont(const BFont& font)
{
    kit::render::FontSpec fontSpec;
    font_family family;
    font_style style;
    font.GetFamilyAndStyle(&family, &style);
    fontSpec.family = family;
    fontSpec.style = style;
    fontSpec.size = font.Size();
    fontSpec.shear = font.Shear();
    fontSpec.rotation = font.Rotation();
    fontSpec.spacing = font.Spacing();
    fontSpec.face = font.Face();
    fontSpec.flags = font.Flags();
    return fontSpec;
}

} // namespace kit::interface
