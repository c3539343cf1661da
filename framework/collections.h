// Iteration: the handler that every walk calls back, the abstract walker, and
// the framework's one container, an owned growable array of objects.
#ifndef FRAMEWORK_COLLECTIONS_H
#define FRAMEWORK_COLLECTIONS_H

#include <cstdint>

#include "framework/base.h"

// The callback object of every walk. Derive and override what is needed; the
// walker decides which class it delivers.
class NCIteratorHandler : public __NCBase {
public:
    NCIteratorHandler() = default;

    // Virtual operations, in slot order.
    const char* ClassName() const override;  // "NCIteratorHandler"
    // Answers whether the walk goes on.
    virtual bool Iterate(__NCBase& object);
    // The walk with each object's index; answers whether the walk goes on.
    virtual bool IterateIndex(__NCBase& object, int32_t index);
    // Answers whether this is the object searched for.
    virtual bool Match(__NCBase& object);
    // Above 0 when a sorts after b.
    virtual int32_t Compare(__NCBase& a, __NCBase& b);
    // Called before a browser's walk; false stops it before it starts.
    virtual bool PreProcess();
    // Called before the walk when there is a first object to walk; answers whether to go on.
    virtual bool PreProcessIfExist();
    // Called after a browser's walk (and after a search that found nothing).
    virtual void PostProcess();
    // Called after a walk that had objects (and after a search that found one).
    virtual void PostProcessIfExist();

    // When set, note-entry browsing saves each cell after its entries were
    // handed over.
    bool GetSaveCells() const { return saveCells; }
    // Sets whether note-entry browsing saves each cell after its entries.
    void SetSaveCells(bool state) { saveCells = state; }

protected:
    // Whether note-entry browsing saves each cell (GetSaveCells).
    bool saveCells = false;
};

// Abstract walker: collections and browsers.
class __NCIteratorBase : public __NCBase {
public:
    const char* ClassName() const override;  // "__NCIteratorBase"
    // Number of objects for which the handler answered true.
    virtual int32_t ForEach(NCIteratorHandler& handler) = 0;
    // The first object the handler's Match accepts, or null.
    virtual __NCBase* FindFirst(NCIteratorHandler& handler) = 0;
};

// An owned, growable array of framework objects. Items enter with Add (null is
// accepted) and are deleted with the collection; DeleteItemAt hands an item
// back to the caller. Walks re-read the count after every handler call, so a
// handler may add or remove items while the walk runs.
class __NCCollection : public __NCIteratorBase {
public:
    __NCCollection() = default;
    __NCCollection(const __NCCollection&) = delete;
    __NCCollection& operator=(const __NCCollection&) = delete;

    // Virtual operations, in slot order.
    const char* ClassName() const override;  // "__NCCollection"
    // Header, "Array size: ", "Number of items: ", then per item
    // "===> Object item: " and the item's own dump.
    void DebugDump() override;
    int32_t ForEach(NCIteratorHandler& handler) override;
    __NCBase* FindFirst(NCIteratorHandler& handler) override;
    ~__NCCollection() override;
    // The ForEach walk with IterateIndex(object, index).
    virtual int32_t ForEachIndex(NCIteratorHandler& handler);

    // Stores the object after the last item and takes ownership; answers the
    // new count.
    int32_t Add(__NCBase* object);
    // Null outside 0..count-1 (an item itself may be null).
    __NCBase* GetItemAt(int32_t index) const;
    // True when that very object (same address) is an item.
    bool ElementExists(const __NCBase* object) const;
    // Removes the item without deleting it (it becomes the caller's); the
    // items after it move down. False for an index out of range.
    bool DeleteItemAt(int32_t index);
    // The ForEach walk from the start index on.
    int32_t ToEndFrom(int32_t start, NCIteratorHandler& handler);
    // Exchange sort, ascending by the handler's Compare; nulls stay put.
    void Sort(NCIteratorHandler& handler);

    // The number of items.
    int32_t GetCount() const { return count; }
    // The number of items the array has room for.
    int32_t GetArraySize() const { return capacity; }

    // Makes room for n more items; the array grows to the smallest multiple
    // of 10 above the count needed.
    void _RequireElement(int32_t n);
    // Deletes every item and nulls its slot; the count is left for the
    // caller to set to 0.
    void _FreeElements();
    // _FreeElements and a count of 0: the collection is empty again.
    void DeleteAll();

protected:
    // The number of items.
    int32_t count = 0;
    // The number of items the array has room for.
    int32_t capacity = 0;
    // The items, owned; capacity slots, of which the first count are used.
    __NCBase** items = nullptr;
};

// Whether any item of the collection that is a T passes `test`.
template <typename T, typename Test>
bool AnyItemAs(const __NCCollection& collection, Test test) {
    for (int32_t index = 0; index < collection.GetCount(); ++index) {
        const T* item = NCObjectAs<T>(collection.GetItemAt(index));
        if (item != nullptr && test(*item)) return true;
    }
    return false;
}

#endif
