// The program's WM_CLASS, from its application signature.
#pragma once

#include <string>

namespace kit::display {

// "application/x-vnd.QZ-Glyphwise" -> ("glyphwise", "Glyphwise"); empty when nothing is left.
void ClassHintFromSignature(const std::string& signature, std::string& resName, std::string& resClass);

} // namespace kit::display
