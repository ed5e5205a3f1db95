// BClipboard: a named clipboard. Lock() brings the clipboard's current data into Data(); change
// that message, then Commit() to make it the clipboard's data (or Revert() to drop the changes).
// "system" (be_clipboard) is shared with other programs: text goes out as "text/plain"
// B_MIME_TYPE data (UTF-8, no terminating NUL), and other programs' text comes in the same way.
// Other B_MIME_TYPE data named by its MIME type ("image/png") goes out under that type too.
#pragma once

#include <Message.h>

namespace kit::app {
struct SharedClipboard;
}

class BClipboard {
public:
    // A null name means "system". transient is accepted and has no effect.
    explicit BClipboard(const char* name, bool transient = false);
    ~BClipboard();   // unlocks whatever the calling thread still holds

    const char* Name() const;

    // Lock: false only while the clipboard is being destroyed. Nested locks read the data
    // only once; a shared clipboard asks other programs when Data() or LocalCount() first
    // needs it (never after Clear()). Every Lock needs its own Unlock. IsLocked: held by the
    // calling thread.
    bool Lock();
    void Unlock();
    bool IsLocked() const;

    // All need the lock (B_NOT_ALLOWED without it).
    status_t Clear();                        // empties Data()
    status_t Commit();                       // Data() becomes the clipboard's data
    status_t Commit(bool failIfChanged);     // B_ERROR when another commit came since Lock()
    status_t Revert();                       // Data() becomes the clipboard's data again

    BMessage* Data() const;                  // null unless the calling thread holds the lock

    uint32 LocalCount() const;               // the clipboard's count when Data() was read
    uint32 SystemCount() const;              // grows with every change of the clipboard

private:
    BClipboard(const BClipboard&) = delete;
    BClipboard& operator=(const BClipboard&) = delete;
    bool Fetch();
    void FetchOnce() const;      // Fetch, unless done (or cleared) since the lock

    kit::app::SharedClipboard* fShared;      // lives as long as the program
    BMessage* fData;
    uint32 fLocalCount;
    int32 fDepth;                            // this object's nested locks, by the holding thread
    bool fFetched;                           // other programs asked since the lock, or cleared
};

extern BClipboard* be_clipboard;
