// Turns a BFont into the font engine's FontSpec. Kit-private: for the painter and views.
#pragma once

#include <Font.h>

#include "render/TextRun.h"

namespace kit::interface {

inline kit::render::FontSpec SpecFromFont(const BFont& font)
{
    kit::render::FontSpec spec;
    font_family family;
    font_style style;
    font.GetFamilyAndStyle(&family, &style);
    spec.family = family;
    spec.style = style;
    spec.size = font.Size();
    spec.shear = font.Shear();
    spec.rotation = font.Rotation();
    spec.spacing = font.Spacing();
    spec.face = font.Face();
    spec.flags = font.Flags();
    return spec;
}

} // namespace kit::interface
