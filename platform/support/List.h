// BList: an ordered array of untyped pointers that grows by a fixed block of slots.
// The list never owns what its items point to.
#pragma once

#include <SupportDefs.h>

class BList {
public:
    explicit BList(int32 blockSize = 20);
    BList(const BList& other);
    ~BList();

    BList& operator=(const BList& other);

    bool AddItem(void* item);
    bool AddItem(void* item, int32 index);
    bool RemoveItem(void* item);       // removes the first entry that is this pointer
    void* RemoveItem(int32 index);
    void MakeEmpty();

    void* ItemAt(int32 index) const;  // NULL outside the list
    void* FirstItem() const;
    void* LastItem() const;
    int32 IndexOf(void* item) const;
    bool HasItem(void* item) const { return IndexOf(item) >= 0; }
    int32 CountItems() const { return fCount; }
    bool IsEmpty() const { return fCount == 0; }
    void** Items() const { return fItems; }

private:
    bool Reserve(int32 count);

    void** fItems = nullptr;
    int32 fCount = 0;
    int32 fCapacity = 0;
    int32 fBlockSize;
};
