// Turns a BFont into the font engine's FontSpec. Kit-private: for the painter and views.
#pragma once

#include <Font.h>

#include "render/FontEngine.h"
#include "render/TextRun.h"

namespace kit::interface {

// The program's own text shows its fonts as they are; the kit's controls, alerts and text
// views draw user-interface text, where a character the font lacks comes from another font.
// So do the system fonts wherever they draw: nobody chose them to see what they cover.
enum class TextFallback { None, UserInterface };

// A copy of be_plain_font, be_bold_font or be_fixed_font that no name has changed since.
bool IsSystemFont(const BFont& font);

inline kit::render::FontSpec SpecFromFont(const BFont& font, TextFallback fallback = TextFallback::None)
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
    fontSpec.fallback = fallback == TextFallback::UserInterface || IsSystemFont(font);
    return fontSpec;
}

// The width of user-interface text in a font, as the kit's controls draw it; a run that the
// bidirectional algorithm ordered is measured in its own direction.
inline float UITextWidth(const BFont& font, const char* text, int32 length,
    kit::render::TextDirection direction = kit::render::TextDirection::FromScript)
{
    if (text == nullptr || length <= 0)
        return 0.0f;
    kit::render::FontSpec fontSpec = SpecFromFont(font, TextFallback::UserInterface);
    fontSpec.direction = direction;
    return kit::render::FontEngine::Default().StringWidth(fontSpec, text, length);
}

} // namespace kit::interface
