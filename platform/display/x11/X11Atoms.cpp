// Interning the atom table.
#include "display/x11/X11Atoms.h"

#include <string>
#include <vector>

namespace kit::display::x11 {

namespace {
#define KIT_X11_ATOM_ENTRY(member, name) {&Atoms::member, name},
const AtomName kTable[] = {KIT_X11_ATOMS(KIT_X11_ATOM_ENTRY)};
#undef KIT_X11_ATOM_ENTRY
} // namespace

std::span<const AtomName> AtomTable()
{
    return kTable;
}

void InternAtoms(Display* display, int screen, Atoms& atoms)
{
    std::string compositor = "_NET_WM_CM_S" + std::to_string(screen);
    std::vector<char*> names;
    for (const AtomName& entry : kTable)
        names.push_back(const_cast<char*>(entry.name));
    // Goes last, so that index i in names and interned is still row i of kTable and the extra atom
    // is simply the final one.
    names.push_back(compositor.data());
    std::vector<Atom> interned(names.size(), None);
    // False makes the server create names it does not know yet, so an atom gets a value even if no
    // other program has used it.
    XInternAtoms(display, names.data(), static_cast<int>(names.size()), False, interned.data());
    for (size_t i = 0; i < std::size(kTable); i++)
        atoms.*kTable[i].member = interned[i];
    atoms.compositor = interned.back();
}

} // namespace kit::display::x11
