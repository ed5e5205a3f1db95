// Message codes of the application and interface kits, with the platform's values.
#pragma once

#include <SupportDefs.h>

enum {
    // Application
    B_QUIT_REQUESTED = '_QRQ',
    B_ABOUT_REQUESTED = '_ABR',
    B_READY_TO_RUN = '_RTR',
    B_MESSAGE_NOT_UNDERSTOOD = '_MNU',
    B_NO_REPLY = '_NRP',

    // Data and drag and drop
    B_SIMPLE_DATA = 'DATA',
    B_MIME_DATA = 'MIME',
    B_COPY_TARGET = 'DDCP',
    B_MOVE_TARGET = 'DDMV',
    B_LINK_TARGET = 'DDLN',
    B_TRASH_TARGET = 'DDRM',

    // Editing commands a window's standard shortcuts send to its focus view
    B_CUT = 'CCUT',
    B_COPY = 'COPY',
    B_PASTE = 'PSTE',
    B_SELECT_ALL = 'SALL',
    B_UNDO = 'UNDO',

    // Input and window events
    B_MOUSE_DOWN = '_MDN',
    B_MOUSE_UP = '_MUP',
    B_MOUSE_MOVED = '_MMV',
    B_MOUSE_WHEEL_CHANGED = '_MWC',
    B_KEY_DOWN = '_KYD',
    B_KEY_UP = '_KYU',
    B_MODIFIERS_CHANGED = '_MCH',
    B_VALUE_CHANGED = '_VCH',
    B_WINDOW_ACTIVATED = '_ACT',
    B_WINDOW_MOVED = '_WMV',
    B_WINDOW_RESIZED = '_WRS',
    B_VIEW_MOVED = '_VMV',
    B_VIEW_RESIZED = '_VRS',
    B_CONTROL_INVOKED = '_CIV'
};
