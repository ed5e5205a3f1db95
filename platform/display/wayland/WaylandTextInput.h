// Text input on Wayland: the seat's text-input-v3 object, on while a window whose focused view
// takes text has the keyboard, with the caret's rectangle for the input method; its composition
// drawn over the caret in a sub-surface of the window, as an X input method draws over the spot;
// its committed text as one key press per character, as on X11. The input method lives in
// another process behind the compositor: nothing here ever waits for it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <text-input-unstable-v3-client-protocol.h>

#include "display/wayland/WaylandInternal.h"

namespace kit::display::wayland {

struct TextInput {
    zwp_text_input_v3* input = nullptr;
    WindowId focus = kNoWindow;         // the window the text input entered
    bool enabled = false;               // as last committed
    std::map<WindowId, bool> takesText;
    std::map<WindowId, SetCaretSpotRequest> carets;   // device pixels
    IntRect sentRect{0, 0, -1, -1};     // the cursor rectangle last committed (surface units)

    // What the method sent since its last done.
    std::string pendingPreedit, pendingCommit;

    // The composition on the screen.
    std::string preedit;
    WindowId preeditWindow = kNoWindow;
    wl_surface* preeditSurface = nullptr;
    wl_subsurface* preeditRole = nullptr;
    std::vector<std::unique_ptr<ShmBuffer>> preeditBuffers;   // the shown one last
};

// Binds the globals text input needs; false for any other interface.
bool BindTextInputGlobal(WaylandState& s, wl_registry* registry, uint32_t name, const char* interface, uint32_t version);
void StartTextInput(WaylandState& s);   // once the seat is known
void StopTextInput(WaylandState& s);
void TextInputWindowGone(WaylandState& s, WindowId window);

// Where a composition of lineHeight device pixels sits for a caret on baseline: its top.
int32 PreeditTop(int32 baseline, int32 lineHeight);
// The cursor rectangle for the method, in surface units, from a caret in device pixels.
IntRect CursorRectangle(const SetCaretSpotRequest& caret, int32 scale);

} // namespace kit::display::wayland
