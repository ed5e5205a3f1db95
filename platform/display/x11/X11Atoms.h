// The X atoms the backend uses, from one table: a member of Atoms per line, all interned in one
// round trip when the connection opens. A new atom is one line here.
#pragma once

#include <X11/Xlib.h>

#include <span>

// Pairs each identifier with the exact string the X server knows it by, and leaves it to the macro
// passed as X to decide what a pair becomes. One expansion declares the fields of Atoms, while
// AtomName and AtomTable give the same pairs as data that a loop can walk. InternAtoms takes a
// connection and a screen and fills in one Atoms. X11Backend::Open calls it before it makes the
// selection, drag and drop objects, whose code needs these values. The server hands out the
// numbers, so a filled Atoms is good only for the server it was filled from.
#define KIT_X11_ATOMS(X)                                                                       \
    /* window manager */                                                                       \
    X(wmProtocols, "WM_PROTOCOLS")                                                             \
    X(wmDeleteWindow, "WM_DELETE_WINDOW")                                                      \
    X(wmState, "WM_STATE")                                                                     \
    X(netWmPing, "_NET_WM_PING")                                                               \
    X(netWmName, "_NET_WM_NAME")                                                               \
    X(netWmIconName, "_NET_WM_ICON_NAME")                                                      \
    X(netWmIcon, "_NET_WM_ICON")                                                               \
    X(netWmPid, "_NET_WM_PID")                                                                 \
    X(netWmWindowType, "_NET_WM_WINDOW_TYPE")                                                  \
    X(typeNormal, "_NET_WM_WINDOW_TYPE_NORMAL")                                                \
    X(typeUtility, "_NET_WM_WINDOW_TYPE_UTILITY")                                              \
    X(typeDialog, "_NET_WM_WINDOW_TYPE_DIALOG")                                                \
    X(typePopupMenu, "_NET_WM_WINDOW_TYPE_POPUP_MENU")                                         \
    X(typeToolbar, "_NET_WM_WINDOW_TYPE_TOOLBAR")                                              \
    X(typeDnd, "_NET_WM_WINDOW_TYPE_DND")                                                      \
    X(netWmState, "_NET_WM_STATE")                                                             \
    X(stateModal, "_NET_WM_STATE_MODAL")                                                       \
    X(netActiveWindow, "_NET_ACTIVE_WINDOW")                                                   \
    X(motifWmHints, "_MOTIF_WM_HINTS")                                                         \
    X(netWorkArea, "_NET_WORKAREA")                                                            \
    X(netCurrentDesktop, "_NET_CURRENT_DESKTOP")                                               \
    X(netFrameExtents, "_NET_FRAME_EXTENTS")                                                   \
    X(netRequestFrameExtents, "_NET_REQUEST_FRAME_EXTENTS")                                    \
    /* selections and conversions */                                                           \
    X(clipboard, "CLIPBOARD")                                                                  \
    X(primary, "PRIMARY")                                                                      \
    X(targets, "TARGETS")                                                                      \
    X(multiple, "MULTIPLE")                                                                    \
    X(timestamp, "TIMESTAMP")                                                                  \
    X(incr, "INCR")                                                                            \
    X(atomPair, "ATOM_PAIR")                                                                   \
    X(null, "NULL")                                                                            \
    X(deleteTarget, "DELETE")                                                                  \
    X(utf8String, "UTF8_STRING")                                                               \
    X(text, "TEXT")                                                                            \
    X(textPlain, "text/plain")                                                                 \
    X(textPlainUtf8, "text/plain;charset=utf-8")                                               \
    X(textUriList, "text/uri-list")                                                            \
    X(imagePng, "image/png")                                                                   \
    X(imageJpeg, "image/jpeg")                                                                 \
    X(octetStream, "application/octet-stream")                                                 \
    /* our own properties, where other programs' selections arrive */                          \
    X(glyphwiseSelection0, "GLYPHWISE_SELECTION")                                              \
    X(glyphwiseSelection1, "GLYPHWISE_SELECTION_1")                                            \
    X(glyphwiseSelection2, "GLYPHWISE_SELECTION_2")                                            \
    X(glyphwiseSelection3, "GLYPHWISE_SELECTION_3")                                            \
    X(glyphwiseDrop, "GLYPHWISE_DROP")                                                         \
    /* drag and drop, direct save */                                                           \
    X(xdndAware, "XdndAware")                                                                  \
    X(xdndProxy, "XdndProxy")                                                                  \
    X(xdndEnter, "XdndEnter")                                                                  \
    X(xdndPosition, "XdndPosition")                                                            \
    X(xdndStatus, "XdndStatus")                                                                \
    X(xdndLeave, "XdndLeave")                                                                  \
    X(xdndDrop, "XdndDrop")                                                                    \
    X(xdndFinished, "XdndFinished")                                                            \
    X(xdndSelection, "XdndSelection")                                                          \
    X(xdndTypeList, "XdndTypeList")                                                            \
    X(xdndActionList, "XdndActionList")                                                        \
    X(xdndActionCopy, "XdndActionCopy")                                                        \
    X(xdndActionMove, "XdndActionMove")                                                        \
    X(xdndActionLink, "XdndActionLink")                                                        \
    X(xdndActionAsk, "XdndActionAsk")                                                          \
    X(xdndActionPrivate, "XdndActionPrivate")                                                  \
    X(xdndDirectSave, "XdndDirectSave0")                                                       \
    X(xdndActionDirectSave, "XdndActionDirectSave")

namespace kit::display::x11 {

// Each field starts as None, which is 0 and names no atom, so the struct is of use only after
// InternAtoms has filled it; a property request sent with None as the property fails with BadAtom.
// The compositor field stands outside the table because its name depends on the screen number:
// screen 0 gives _NET_WM_CM_S0. CreateWindow asks who owns that selection to choose between a
// translucent drag image and a shaped one.
struct Atoms {
// Turns one table entry into one field: X(wmState, "WM_STATE") becomes Atom wmState = None; and
// the string is dropped, since a declaration has no use for it. The macro is undefined straight
// after the expansion, so it does not leak into the files that include this header.
#define KIT_X11_ATOM_MEMBER(member, name) Atom member = None;
    // The helper is passed by name, without parentheses, so the preprocessor applies it only where
    // the table writes X(...). No semicolon follows because each expansion ends with its own.
    // Using an identifier twice in the table stops the build here, but using a string twice
    // compiles and gives two fields the same atom, which a chain of comparisons could not tell
    // apart.
    KIT_X11_ATOMS(KIT_X11_ATOM_MEMBER)
#undef KIT_X11_ATOM_MEMBER
    Atom compositor = None;   // _NET_WM_CM_S<screen>: owned while a compositing manager runs
};

// Interns every atom of the table (and the screen's compositor selection) in one round trip.
void InternAtoms(Display* display, int screen, Atoms& atoms);

// The table itself: each member of Atoms with its name.
struct AtomName {
    // A pointer to member says which field, not whose: with an entry e, atoms.*e.member reads or
    // sets that field in whichever Atoms is at hand. The entry for wmState would hold
    // &Atoms::wmState and "WM_STATE". The table therefore needs no connection and stays the same
    // whatever numbers the server gives.
    Atom Atoms::*member;
    const char* name;
};
// The span is a read-only view that owns nothing, so the entries must outlive its use. They carry
// names and field pointers but no atom values; to find the name of an atom, walk the span and
// compare it with atoms.*member of a filled Atoms.
std::span<const AtomName> AtomTable();

} // namespace kit::display::x11
