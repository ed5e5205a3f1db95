/*
 * Derives a window's two class strings from the last part of an application signature, dropping
 * characters other than letters, digits and underscores.
 */
#include "display/ClassHint.h"

#include <ctype.h>

namespace kit::display {

void ClassHintFromSignature(const std::string& signature, std::string& resName, std::string& resClass)
{
    std::string base = signature;
    // "application/x-vnd.QZ-Glyphwise" shrinks to "x-vnd.QZ-Glyphwise", then "QZ-Glyphwise", then
    // "Glyphwise".
    for (char separator : {'/', '.', '-'}) {
        size_t at = base.rfind(separator);
        if (at != std::string::npos)
            base = base.substr(at + 1);
    }
    resName.clear();
    resClass.clear();
    for (char c : base) {
        if (!isalnum(static_cast<unsigned char>(c)) && c != '_')
            continue;
        resName += static_cast<char>(tolower(static_cast<unsigned char>(c)));
        resClass += c;
    }
    if (!resClass.empty())
        resClass[0] = static_cast<char>(toupper(static_cast<unsigned char>(resClass[0])));
}

} // namespace kit::display
