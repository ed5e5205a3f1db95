// The AtkObject that stands for one element of the kit's tree, and the ATK utility class that
// names the tree's root. The adapter's thread only.
#pragma once

#include <Accessible.h>

#include <atk/atk.h>

namespace glyphwise_atk {

// How long a read waits for the element's window.
constexpr bigtime_t kLockWait = 250000;

struct ElementObject {
    AtkObject parent;
    BAccessible* element;    // a reference
    uint32 announcedStates;  // as last announced, to tell what changed
    int32 announcedLength;   // characters of the text, as last announced
    gchar* scratch;          // the last name or description handed out
};

// The one object of an element, made on first use and kept while the element lives.
AtkObject* ObjectFor(BAccessible* element);
// Makes the root known to ATK (atk_get_root) before the bridge starts.
void InstallUtil(BAccessible* root);
// An announcement of the kit's, on the adapter's thread.
void ElementChanged(BAccessible* element, accessible_event event);

} // namespace glyphwise_atk
