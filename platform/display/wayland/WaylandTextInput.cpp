// Text input on Wayland (see WaylandTextInput.h).
#include "display/wayland/WaylandTextInput.h"

#include "display/wayland/WaylandBackend.h"
#include "render/FontEngine.h"
#include "render/FontService.h"
#include "render/Painter.h"
#include "support/private/UTF8.h"

#include <string.h>

#include <algorithm>
#include <cmath>

#include <OS.h>

namespace kit::display::wayland {

namespace {

// The composition's look: dark text on white, underlined, in the desktop's sans-serif.
constexpr render::Color kPreeditText{0, 0, 0, 255};
constexpr render::Color kPreeditBack{255, 255, 255, 255};
constexpr float kPreeditSizeOfLine = 0.8f;   // the font's size for a line of this height

TextInput* Of(WaylandState& s)
{
    return s.textInput.get();
}

// --- the composition, drawn over the caret ----------------------------------------------------

render::FontSpec PreeditFont(int32 lineHeight)
{
    render::FontSpec wanted;
    render::FaceInfo face;
    if (render::FontService::Default().Match("sans-serif", &face)) {
        wanted.family = face.family;
        wanted.style = face.style;
    }
    wanted.size = std::max(1.0f, std::floor(static_cast<float>(lineHeight) * kPreeditSizeOfLine));
    wanted.fallback = true;   // the composition is of any script
    return wanted;
}

void HidePreedit(WaylandState& s, TextInput& t)
{
    if (t.preeditRole != nullptr) {
        s.doing = "wl_subsurface.destroy";
        wl_subsurface_destroy(t.preeditRole);   // unmaps it at once
        wl_surface_destroy(t.preeditSurface);
    }
    t.preeditRole = nullptr;
    t.preeditSurface = nullptr;
    t.preeditBuffers.clear();
    t.preedit.clear();
    t.preeditWindow = kNoWindow;
}

// The sub-surface's position applies with the window's next commit: one now, so the
// composition need not wait for the window to change. A window without a buffer yet shows
// nothing either way.
void CommitParent(WaylandState& s, WaylandWindow& w)
{
    if (w.shownWidth > 0) {
        s.doing = "wl_surface.commit";
        wl_surface_commit(w.surface);
    }
}

bool MakePreeditSurface(WaylandState& s, TextInput& t, WaylandWindow& w)
{
    if (s.subcompositor == nullptr)
        return false;
    s.doing = "wl_subcompositor.get_subsurface";
    t.preeditSurface = wl_compositor_create_surface(s.compositor);
    t.preeditRole = wl_subcompositor_get_subsurface(s.subcompositor, t.preeditSurface, w.surface);
    wl_subsurface_set_desync(t.preeditRole);   // its pictures show without the window's commits
    // Clicks go through to the field underneath.
    wl_region* none = wl_compositor_create_region(s.compositor);
    wl_surface_set_input_region(t.preeditSurface, none);
    wl_region_destroy(none);
    wl_surface_set_buffer_scale(t.preeditSurface, s.scale);
    t.preeditWindow = w.id;
    return true;
}

void ShowPreedit(WaylandState& s, TextInput& t, const std::string& text)
{
    WaylandWindow* w = s.Find(t.focus);
    auto caret = t.carets.find(t.focus);
    if (text.empty() || w == nullptr || caret == t.carets.end() || caret->second.lineHeight <= 0) {
        HidePreedit(s, t);
        return;
    }
    if (t.preeditWindow != w->id)
        HidePreedit(s, t);
    const SetCaretSpotRequest& spot = caret->second;
    render::FontSpec font = PreeditFont(spot.lineHeight);
    render::TextRun run = render::FontEngine::Default().Shape(font, text.data(), static_cast<int32>(text.size()));
    render::FontMetrics metrics = render::FontEngine::Default().Metrics(font);
    // Whole units, so the sub-surface's place and size are exact at any scale.
    auto units = [&](float device) { return static_cast<int32>(std::ceil(device / static_cast<float>(s.scale))); };
    int32 width = (units(run.advance) + 2) * s.scale;
    int32 height = units(static_cast<float>(spot.lineHeight)) * s.scale;
    int32 top = PreeditTop(spot.baseline, spot.lineHeight);
    if (t.preeditSurface == nullptr && !MakePreeditSurface(s, t, *w))
        return;
    // The buffers the compositor has let go of are freed; the one it may still show is kept.
    std::erase_if(t.preeditBuffers, [](const std::unique_ptr<ShmBuffer>& b) { return !b->busy; });
    std::unique_ptr<ShmBuffer> buffer = MakeBuffer(s, width, height, false);
    if (buffer == nullptr)
        return;
    render::Painter painter(render::Surface{buffer->data, width, height, buffer->stride});
    painter.SetLowColor(kPreeditBack);
    painter.SetHighColor(kPreeditBack);
    painter.FillRect(render::RectF{0, 0, float(width - 1), float(height - 1)});
    painter.SetHighColor(kPreeditText);
    float baseline = static_cast<float>(spot.baseline - top);
    painter.SetDrawingMode(render::DrawingMode::Over);
    painter.DrawText(run, render::PointF{static_cast<float>(s.scale), baseline});
    // The underline that marks text as not yet typed, just below the baseline.
    float underline = std::min(baseline + std::max(1.0f, metrics.descent / 2), float(height - s.scale));
    painter.FillRect(render::RectF{float(s.scale), underline, float(width - 1 - s.scale), underline + float(s.scale - 1)});

    s.doing = "showing the composition";
    wl_subsurface_set_position(t.preeditRole, spot.x / s.scale, top / s.scale);
    wl_surface_attach(t.preeditSurface, buffer->buffer, 0, 0);
    wl_surface_damage_buffer(t.preeditSurface, 0, 0, width, height);
    wl_surface_commit(t.preeditSurface);
    buffer->busy = true;
    t.preeditBuffers.push_back(std::move(buffer));
    t.preedit = text;
    CommitParent(s, *w);
}

// --- the text input's state, sent to the compositor -------------------------------------------

bool Wanted(const TextInput& t)
{
    auto it = t.takesText.find(t.focus);
    return t.focus != kNoWindow && it != t.takesText.end() && it->second;
}

bool SendRectangle(WaylandState& s, TextInput& t)
{
    auto caret = t.carets.find(t.focus);
    if (caret == t.carets.end())
        return false;
    IntRect rect = CursorRectangle(caret->second, s.scale);
    if (rect == t.sentRect)
        return false;
    t.sentRect = rect;
    zwp_text_input_v3_set_cursor_rectangle(t.input, rect.x, rect.y, rect.width, rect.height);
    return true;
}

// Brings the compositor up to date: on only while the focused window's view takes text, and
// the caret's rectangle whenever it moved.
void Update(WaylandState& s, TextInput& t)
{
    if (t.input == nullptr)
        return;
    bool wanted = Wanted(t);
    s.doing = "zwp_text_input_v3.commit";
    if (wanted && !t.enabled) {
        // Enabling resets the text input's state: all of it goes with the enable.
        zwp_text_input_v3_enable(t.input);
        zwp_text_input_v3_set_content_type(t.input, ZWP_TEXT_INPUT_V3_CONTENT_HINT_NONE,
            ZWP_TEXT_INPUT_V3_CONTENT_PURPOSE_NORMAL);
        t.sentRect = IntRect{0, 0, -1, -1};
        SendRectangle(s, t);
        zwp_text_input_v3_commit(t.input);
        t.enabled = true;
    } else if (!wanted && t.enabled) {
        zwp_text_input_v3_disable(t.input);
        zwp_text_input_v3_commit(t.input);
        t.enabled = false;
        HidePreedit(s, t);
    } else if (wanted && SendRectangle(s, t)) {
        zwp_text_input_v3_commit(t.input);
    }
}

// --- the compositor's events ----------------------------------------------------------------

void Enter(void* data, zwp_text_input_v3*, wl_surface* surface)
{
    auto& s = *static_cast<WaylandState*>(data);
    TextInput& t = *Of(s);
    WaylandWindow* w = s.FindSurface(surface);
    t.focus = w != nullptr ? w->id : kNoWindow;
    t.enabled = false;   // each enter starts disabled
    Update(s, t);
}

void Leave(void* data, zwp_text_input_v3*, wl_surface*)
{
    // A composition under way is over. Disabled explicitly too: a compositor may keep the text
    // input enabled across the leave (wlroots does when the input method goes away), and would
    // then never activate the next method on our enable.
    auto& s = *static_cast<WaylandState*>(data);
    TextInput& t = *Of(s);
    if (t.enabled) {
        s.doing = "zwp_text_input_v3.commit";
        zwp_text_input_v3_disable(t.input);
        zwp_text_input_v3_commit(t.input);
    }
    t.focus = kNoWindow;
    t.enabled = false;
    t.pendingPreedit.clear();
    t.pendingCommit.clear();
    HidePreedit(s, t);
}

void PreeditString(void* data, zwp_text_input_v3*, const char* text, int32_t, int32_t)
{
    Of(*static_cast<WaylandState*>(data))->pendingPreedit = text != nullptr ? text : "";
}

void CommitString(void* data, zwp_text_input_v3*, const char* text)
{
    Of(*static_cast<WaylandState*>(data))->pendingCommit = text != nullptr ? text : "";
}

// Without the surrounding text sent, a method has nothing to ask to delete.
void DeleteSurroundingText(void*, zwp_text_input_v3*, uint32_t, uint32_t) {}

// The committed text goes in as the X11 backend's does: one key press per character, no key.
void Type(WaylandState& s, WindowId window, const std::string& text)
{
    bigtime_t now = system_time();
    for (size_t i = 0; i < text.size();) {
        size_t next = kit::utf8::Next(text.data(), text.size(), i);
        s.Out().push_back(KeyDownEvent{window, now, text.substr(i, next - i), 0, 0, 0, false, 0});
        i = next;
    }
}

void Done(void* data, zwp_text_input_v3*, uint32_t)
{
    // Applied whatever the serial: the method answers our latest state or one just before it,
    // and in both the text goes in at the caret.
    auto& s = *static_cast<WaylandState*>(data);
    TextInput& t = *Of(s);
    std::string preedit = std::move(t.pendingPreedit);
    std::string commit = std::move(t.pendingCommit);
    t.pendingPreedit.clear();
    t.pendingCommit.clear();
    if (!t.enabled)
        return;
    if (preedit.empty() && !t.preedit.empty())
        HidePreedit(s, t);
    if (!commit.empty())
        Type(s, t.focus, commit);
    if (!preedit.empty())
        ShowPreedit(s, t, preedit);
}

const zwp_text_input_v3_listener kTextInputListener = {Enter, Leave, PreeditString, CommitString,
    DeleteSurroundingText, Done};

} // namespace

int32 PreeditTop(int32 baseline, int32 lineHeight)
{
    return baseline - static_cast<int32>(std::lround(static_cast<float>(lineHeight) * kPreeditSizeOfLine));
}

IntRect CursorRectangle(const SetCaretSpotRequest& caret, int32 scale)
{
    scale = std::max(1, scale);
    int32 top = PreeditTop(caret.baseline, caret.lineHeight);
    auto down = [&](int32 v) { return v >= 0 ? v / scale : -((-v + scale - 1) / scale); };
    int32 y = down(top);
    int32 bottom = down(top + caret.lineHeight + scale - 1);
    return IntRect{down(caret.x), y, 1, std::max(1, bottom - y)};
}

bool BindTextInputGlobal(WaylandState& s, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    if (strcmp(interface, zwp_text_input_manager_v3_interface.name) == 0) {
        s.textInputManager = static_cast<zwp_text_input_manager_v3*>(
            wl_registry_bind(registry, name, &zwp_text_input_manager_v3_interface, 1));
        return true;
    }
    if (strcmp(interface, wl_subcompositor_interface.name) == 0) {
        s.subcompositor = static_cast<wl_subcompositor*>(wl_registry_bind(registry, name, &wl_subcompositor_interface, 1));
        return true;
    }
    return false;
}

void StartTextInput(WaylandState& s)
{
    s.textInput = std::make_unique<TextInput>();
    if (s.textInputManager == nullptr || s.seat == nullptr)
        return;   // keys are all there is
    s.doing = "zwp_text_input_manager_v3.get_text_input";
    s.textInput->input = zwp_text_input_manager_v3_get_text_input(s.textInputManager, s.seat);
    zwp_text_input_v3_add_listener(s.textInput->input, &kTextInputListener, &s);
}

void StopTextInput(WaylandState& s)
{
    TextInput* t = Of(s);
    if (t != nullptr) {
        HidePreedit(s, *t);
        if (t->input != nullptr)
            zwp_text_input_v3_destroy(t->input);
    }
    s.textInput.reset();
    if (s.textInputManager != nullptr)
        zwp_text_input_manager_v3_destroy(s.textInputManager);
    if (s.subcompositor != nullptr)
        wl_subcompositor_destroy(s.subcompositor);
    s.textInputManager = nullptr;
    s.subcompositor = nullptr;
}

void TextInputWindowGone(WaylandState& s, WindowId window)
{
    TextInput* t = Of(s);
    if (t == nullptr)
        return;
    if (t->preeditWindow == window)
        HidePreedit(s, *t);
    t->takesText.erase(window);
    t->carets.erase(window);
    if (t->focus == window) {
        Update(s, *t);   // off: the window is gone
        t->focus = kNoWindow;
    }
}

void WaylandBackend::SetTextInput(const SetTextInputRequest& r)
{
    TextInput* t = Of(*f);
    if (t == nullptr || f->Find(r.window) == nullptr)
        return;
    t->takesText[r.window] = r.takesText;
    if (r.window == t->focus)
        Update(*f, *t);
}

void WaylandBackend::SetCaretSpot(const SetCaretSpotRequest& r)
{
    TextInput* t = Of(*f);
    if (t == nullptr || f->Find(r.window) == nullptr)
        return;
    t->carets[r.window] = r;
    if (r.window != t->focus)
        return;
    Update(*f, *t);
    // A composition follows its caret.
    if (!t->preedit.empty()) {
        std::string shown = t->preedit;
        ShowPreedit(*f, *t, shown);
    }
}

} // namespace kit::display::wayland
