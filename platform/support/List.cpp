/*
 * Keeps an ordered array of untyped pointers in one heap block that Reserve grows through realloc.
 * Insertion and removal shift the tail so that the first fCount slots stay contiguous. The list
 * frees its array but never the items, which remain the caller's to release.
 */
#include <List.h>

#include <stdlib.h>
#include <string.h>

BList::BList(int32 blockSize) : fBlockSize(blockSize > 0 ? blockSize : 1) {}

BList::BList(const BList& other) : fBlockSize(other.fBlockSize)
{
    *this = other;
}

BList::~BList()
{
    free(fItems);
}

BList& BList::operator=(const BList& other)
{
    if (this == &other)
        return *this;
    // Emptied first, so a failed Reserve leaves an empty list rather than a mix of old and new
    // items.
    fCount = 0;
    if (Reserve(other.fCount)) {
        if (other.fCount > 0)
            memcpy(fItems, other.fItems, sizeof(void*) * static_cast<size_t>(other.fCount));
        fCount = other.fCount;
    }
    return *this;
}

// Grows the array to the next multiple of the block size that holds count items.
bool BList::Reserve(int32 count)
{
    if (count <= fCapacity)
        return true;
    // Rounds up to whole blocks: with a block size of 20, a count of 21 gives 40 slots.
    int32 capacity = (count + fBlockSize - 1) / fBlockSize * fBlockSize;
    void** items = static_cast<void**>(realloc(fItems, sizeof(void*) * static_cast<size_t>(capacity)));
    if (items == nullptr)
        return false;
    fItems = items;
    fCapacity = capacity;
    return true;
}

bool BList::AddItem(void* item)
{
    return AddItem(item, fCount);
}

bool BList::AddItem(void* item, int32 index)
{
    if (index < 0 || index > fCount || !Reserve(fCount + 1))
        return false;
    // The ranges overlap, hence memmove; at index fCount nothing moves and the item is appended.
    memmove(fItems + index + 1, fItems + index, sizeof(void*) * static_cast<size_t>(fCount - index));
    fItems[index] = item;
    fCount++;
    return true;
}

bool BList::RemoveItem(void* item)
{
    // With duplicates, only the first match goes.
    int32 index = IndexOf(item);
    if (index < 0)
        return false;
    RemoveItem(index);
    return true;
}

void* BList::RemoveItem(int32 index)
{
    if (index < 0 || index >= fCount)
        return nullptr;
    void* item = fItems[index];
    memmove(fItems + index, fItems + index + 1, sizeof(void*) * static_cast<size_t>(fCount - index - 1));
    fCount--;
    return item;
}

void BList::MakeEmpty()
{
    // The array and its capacity stay for later additions.
    fCount = 0;
}

void* BList::ItemAt(int32 index) const
{
    return index >= 0 && index < fCount ? fItems[index] : nullptr;
}

void* BList::FirstItem() const
{
    return ItemAt(0);
}

void* BList::LastItem() const
{
    // An empty list asks for index -1, which ItemAt answers with nullptr.
    return ItemAt(fCount - 1);
}

int32 BList::IndexOf(void* item) const
{
    for (int32 i = 0; i < fCount; i++) {
        if (fItems[i] == item)
            return i;
    }
    return -1;
}
