// BAccessible: the common part of every element, its window's lock and its references.

#include <Accessible.h>

#include <string>

#include <Looper.h>

#include "app/private/LooperPrivate.h"
#include "interface/private/Accessibility.h"

// Backs the strings handed out through Keep(), one buffer per element.
struct BAccessible::Scratch {
    std::string text;
};

// The new element starts with one reference, its creator's. It copies the parent's looper token as
// it is now and holds a reference to the parent, so the parent outlives it.
BAccessible::BAccessible(BAccessible* parent)
    : fReferences(1),
      fDefunct(false),
      fGuard(parent != nullptr ? parent->fGuard : kit::app::kNoToken),
      fParent(parent),
      fScratch(new Scratch)
{
    if (fParent != nullptr)
        fParent->AcquireReference();
}

BAccessible::~BAccessible()
{
    // This may be the parent's last reference, in which case the deletion goes on up the chain.
    if (fParent != nullptr)
        fParent->ReleaseReference();
    delete fScratch;
}

void BAccessible::AcquireReference()
{
    fReferences.fetch_add(1, std::memory_order_relaxed);
}

void BAccessible::ReleaseReference()
{
    // fetch_sub returns the count before the decrement, so 1 means this was the last reference.
    // The acquire-release order makes other threads' earlier writes visible before the delete.
    if (fReferences.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

status_t BAccessible::Lock(bigtime_t timeout)
{
    // The window first, then the element: the owner goes with its window locked, or (outside
    // a window) under the element's own lock alone.
    BLooper* looper = nullptr;
    if (fGuard != kit::app::kNoToken) {
        status_t status = B_OK;
        looper = kit::app::LockLooperByToken(fGuard, timeout, &status);
        // Nothing is held on failure, so the caller must not call Unlock(). Any failure but a
        // timeout is reported as B_BAD_VALUE.
        if (looper == nullptr)
            return status == B_TIMED_OUT ? B_TIMED_OUT : B_BAD_VALUE;
    }
    fOwnerLock.lock();
    fLockedLooper = looper;   // one looper: no other thread gets here before Unlock()
    return B_OK;
}

void BAccessible::Unlock()
{
    // Read while fOwnerLock still protects the field; the locks are then released in the reverse
    // order of Lock().
    BLooper* looper = fLockedLooper;
    fOwnerLock.unlock();
    if (looper != nullptr)
        looper->Unlock();
}

const char* BAccessible::Name() { return ""; }
const char* BAccessible::Description() { return ""; }
uint32 BAccessible::States() { return IsDefunct() ? uint32(B_ACCESSIBLE_DEFUNCT) : 0u; }
uint32 BAccessible::Features() { return 0; }
BRect BAccessible::Frame() { return BRect(); }
int32 BAccessible::CountChildren() { return 0; }
BAccessible* BAccessible::ChildAt(int32) { return nullptr; }
BAccessible* BAccessible::Parent() { return fParent; }

// Asks the parent for its children one by one and compares pointers, so it relies on ChildAt()
// giving the same object for the same child. The third child gets 2.
int32 BAccessible::IndexInParent()
{
    BAccessible* parent = Parent();
    if (parent == nullptr)
        return -1;
    const int32 count = parent->CountChildren();
    for (int32 i = 0; i < count; i++) {
        if (parent->ChildAt(i) == this)
            return i;
    }
    return -1;
}

bool BAccessible::GetValue(double*, double*, double*, double*) { return false; }
bool BAccessible::SetValue(double) { return false; }
const char* BAccessible::Text() { return ""; }
int32 BAccessible::CaretOffset() { return -1; }

void BAccessible::GetSelection(int32* start, int32* end)
{
    *start = 0;
    *end = 0;
}

bool BAccessible::Select(int32, int32) { return false; }
bool BAccessible::SetText(const char*) { return false; }
bool BAccessible::InsertText(const char*, int32) { return false; }
bool BAccessible::DeleteText(int32, int32) { return false; }
int32 BAccessible::CountActions() { return 0; }
const char* BAccessible::ActionName(int32) { return ""; }
const char* BAccessible::ActionKeys(int32) { return ""; }
bool BAccessible::DoAction(int32) { return false; }

// Taking fOwnerLock waits for a reader on another thread to finish. The exchange makes a repeated
// call do nothing. The flag is set before the announcement, so whoever hears of it already finds
// the element defunct.
void BAccessible::OwnerGone()
{
    std::lock_guard<std::recursive_mutex> guard(fOwnerLock);
    if (fDefunct.exchange(true, std::memory_order_acq_rel))
        return;
    ForgetOwner();
    Announce(B_ACCESSIBLE_GONE);
}

void BAccessible::ForgetOwner() {}

BAccessible* BAccessible::Adopt(BAccessible* child)
{
    // Only a child without a token gets this one's; a token already set stays. No reference is
    // taken, and null passes through.
    if (child != nullptr && child->fGuard == kit::app::kNoToken)
        child->fGuard = fGuard;
    return child;
}

void BAccessible::Announce(accessible_event event)
{
    kit::interface::AnnounceToAdapter(this, event);
}

// Each call overwrites the one buffer, so a text returned earlier must be used or copied before
// the next call; null becomes an empty text.
const char* BAccessible::Keep(const char* text)
{
    fScratch->text = text != nullptr ? text : "";
    return fScratch->text.c_str();
}

// Changes this element alone: parts constructed earlier keep the token they copied.
void kit::interface::AccessibleAccess::SetGuard(BAccessible* element, int32 looperToken)
{
    element->fGuard = looperToken;
}

int32 kit::interface::AccessibleAccess::Guard(const BAccessible* element)
{
    return element->fGuard;
}
