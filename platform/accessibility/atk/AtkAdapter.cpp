// The ATK adapter: each element of the kit's accessible tree is shown to ATK as an AtkObject,
// made when first asked for, and atk-bridge carries the tree over AT-SPI. Everything of GLib
// and ATK happens on the adapter's own thread, which runs the default main context; elements
// are read under their window's lock with a deadline, and a window that keeps its lock past it
// answers "unknown" (empty texts, no children) this time.
//
// The module sees the kit only through the element interface (virtual calls), so it needs no
// symbol of the program.

#include <Accessible.h>

#include <atk-bridge.h>
#include <atk/atk.h>
#include <glib-object.h>
#include <glib.h>

#include <atomic>
#include <string>

#include "ElementObject.h"

namespace {

using glyphwise_atk::ElementObject;

class AtkAdapter final : public BAccessibilityAdapter {
public:
    explicit AtkAdapter(BAccessible* root) : fRoot(root) { fRoot->AcquireReference(); }

    void Announce(BAccessible* element, accessible_event event) override
    {
        if (fStopping.load(std::memory_order_acquire) || !fServing.load(std::memory_order_acquire))
            return;
        element->AcquireReference();
        Post(&Deliver, new Note{element, event}, &Drop);
    }

    bool Run() override
    {
        // Nothing of the bridge's reaches the program's output: without a desktop service it
        // would say so, and the program is to start as quietly as before.
        g_log_set_writer_func(&Quiet, nullptr, nullptr);
        g_log_set_default_handler(&QuietHandler, nullptr);
        GMainContext* context = g_main_context_default();
        if (!g_main_context_acquire(context))
            return false;
        glyphwise_atk::InstallUtil(fRoot);
        if (fStopping.load() || atk_bridge_adaptor_init(nullptr, nullptr) != 0) {
            g_main_context_release(context);
            return false;
        }
        fLoop = g_main_loop_new(context, FALSE);
        fServing.store(true, std::memory_order_release);
        if (!fStopping.load(std::memory_order_acquire))
            g_main_loop_run(fLoop);
        fServing.store(false, std::memory_order_release);
        atk_bridge_adaptor_cleanup();
        g_main_loop_unref(fLoop);
        fLoop = nullptr;
        g_main_context_release(context);
        return true;
    }

    void Stop() override
    {
        fStopping.store(true, std::memory_order_release);
        Post(&QuitLoop, this, nullptr);
    }

private:
    struct Note {
        BAccessible* element;
        accessible_event event;
    };

    // Queued on the adapter's thread whoever calls: the main context is never taken over by
    // the caller, as g_main_context_invoke would when nobody holds it.
    static void Post(GSourceFunc function, gpointer data, GDestroyNotify drop)
    {
        GSource* source = g_idle_source_new();
        g_source_set_priority(source, G_PRIORITY_DEFAULT);
        g_source_set_callback(source, function, data, drop);
        g_source_attach(source, g_main_context_default());
        g_source_unref(source);
    }

    static gboolean Deliver(gpointer data)
    {
        auto* note = static_cast<Note*>(data);
        glyphwise_atk::ElementChanged(note->element, note->event);
        return G_SOURCE_REMOVE;
    }

    static void Drop(gpointer data)
    {
        auto* note = static_cast<Note*>(data);
        note->element->ReleaseReference();
        delete note;
    }

    static gboolean QuitLoop(gpointer data)
    {
        auto* self = static_cast<AtkAdapter*>(data);
        if (self->fLoop != nullptr)
            g_main_loop_quit(self->fLoop);
        return G_SOURCE_REMOVE;
    }

    static GLogWriterOutput Quiet(GLogLevelFlags, const GLogField*, gsize, gpointer)
    {
        return G_LOG_WRITER_HANDLED;
    }

    static void QuietHandler(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

    BAccessible* fRoot;
    GMainLoop* fLoop = nullptr;   // the adapter's thread only
    std::atomic<bool> fStopping{false};
    std::atomic<bool> fServing{false};
};

} // namespace

extern "C" __attribute__((visibility("default"))) BAccessibilityAdapter* make_accessibility_adapter(BAccessible* root)
{
    if (root == nullptr)
        return nullptr;
    return new AtkAdapter(root);
}
