/*
 * Gives the iterator handler defaults under which a walk runs to its end and a search finds
 * nothing, and implements the owning collection. The collection is an array of item pointers that
 * grows in steps of ten, and its items are deleted with it. ForEach, ForEachIndex and ToEndFrom
 * all go through Walk, which calls the handler through a lambda and counts its true answers.
 * FindFirst and Sort read the array directly. DeleteItemAt is the only way an item leaves without
 * being deleted.
 */
#include "framework/collections.h"

#include <cstddef>

// ---- NCIteratorHandler: defaults that let every walk run to the end ----

const char* NCIteratorHandler::ClassName() const { return "NCIteratorHandler"; }
// By default Iterate and IterateIndex go on, Match accepts nothing and Compare calls every pair
// equal, so Sort leaves the order alone.
bool NCIteratorHandler::Iterate(__NCBase&) { return true; }
bool NCIteratorHandler::IterateIndex(__NCBase&, int32_t) { return true; }
bool NCIteratorHandler::Match(__NCBase&) { return false; }
int32_t NCIteratorHandler::Compare(__NCBase&, __NCBase&) { return 0; }
// The pre-processing hooks answer true, so a handler that does not override them never stops a
// browser before its walk.
bool NCIteratorHandler::PreProcess() { return true; }
bool NCIteratorHandler::PreProcessIfExist() { return true; }
void NCIteratorHandler::PostProcess() {}
void NCIteratorHandler::PostProcessIfExist() {}

// ---- __NCIteratorBase ----

const char* __NCIteratorBase::ClassName() const { return "__NCIteratorBase"; }

// ---- __NCCollection ----

namespace {

// One walk for ForEach, ForEachIndex and ToEndFrom: the count is read again
// after every call, so the handler may change the collection as it goes.
template <typename Visit>
int32_t Walk(const __NCCollection& collection, int32_t start, Visit visit) {
    int32_t handled = 0;
    // A start at or past the count answers 0 without a handler call.
    for (int32_t index = start; index < collection.GetCount(); ++index) {
        __NCBase* item = collection.GetItemAt(index);
        if (item == nullptr) continue;  // null items and negative indexes
        // A false answer ends the walk without being counted. Null items are passed over without
        // being counted and without ending the walk.
        if (!visit(*item, index)) break;
        ++handled;
    }
    return handled;
}

}  // namespace

const char* __NCCollection::ClassName() const { return "__NCCollection"; }

__NCCollection::~__NCCollection() {
    // Items are deleted before the array that holds their pointers.
    _FreeElements();
    delete[] items;
    items = nullptr;
    capacity = 0;
    count = 0;
}

void __NCCollection::DebugDump() {
    __NCIteratorBase::DebugDump();
    // Capacity comes first, so the dump shows how much of the array is unused.
    DebugOutDigit("Array size: ", capacity);
    DebugOutDigit("Number of items: ", count);
    for (int32_t index = 0; index < count; ++index) {
        DebugOutDigit("===> Object item: ", index);
        __NCBase* item = items[index];
        if (item != nullptr) {
            item->DebugDump();
        } else {
            DebugOut("(null item)");
        }
    }
}

int32_t __NCCollection::ForEach(NCIteratorHandler& handler) { return ToEndFrom(0, handler); }

int32_t __NCCollection::ForEachIndex(NCIteratorHandler& handler) {
    return Walk(*this, 0, [&handler](__NCBase& item, int32_t index) { return handler.IterateIndex(item, index); });
}

int32_t __NCCollection::ToEndFrom(int32_t start, NCIteratorHandler& handler) {
    return Walk(*this, start, [&handler](__NCBase& item, int32_t) { return handler.Iterate(item); });
}

__NCBase* __NCCollection::FindFirst(NCIteratorHandler& handler) {
    for (int32_t index = 0; index < count; ++index) {
        __NCBase* item = items[index];
        // The item stays owned by the collection, so the caller must not delete it.
        if (item != nullptr && handler.Match(*item)) return item;
    }
    return nullptr;
}

int32_t __NCCollection::Add(__NCBase* object) {
    _RequireElement(1);
    items[count] = object;
    // Answers the count after the add: the first Add on an empty collection answers 1.
    return ++count;
}

__NCBase* __NCCollection::GetItemAt(int32_t index) const {
    if (index < 0 || index >= count) return nullptr;
    return items[index];
}

bool __NCCollection::ElementExists(const __NCBase* object) const {
    for (int32_t index = 0; index < count; ++index) {
        if (items[index] == object) return true;
    }
    return false;
}

bool __NCCollection::DeleteItemAt(int32_t index) {
    if (index < 0 || index >= count) return false;
    for (int32_t next = index + 1; next < count; ++next) items[next - 1] = items[next];
    --count;
    // The freed last slot is nulled, so slots past the count hold no stale pointer.
    items[count] = nullptr;
    return true;
}

void __NCCollection::Sort(NCIteratorHandler& handler) {
    for (int32_t i = 0; i < count - 1; ++i) {
        for (int32_t j = i + 1; j < count; ++j) {
            __NCBase* a = items[i];
            __NCBase* b = items[j];
            // A pair with a null is skipped, so a null keeps its slot while the other items swap
            // around it.
            if (a == nullptr || b == nullptr) continue;
            if (handler.Compare(*a, *b) > 0 && j < count) {
                items[i] = b;
                items[j] = a;
            }
        }
    }
}

void __NCCollection::_RequireElement(int32_t n) {
    if (n <= 0) return;
    const int32_t needed = count + n;
    if (capacity >= needed) return;
    // Example: count 10 and n 1 give needed 11, and (21 / 10) * 10 = 20. A need of exactly 10 also
    // gives 20, never 10.
    const int32_t newCapacity = ((needed + 10) / 10) * 10;
    // The trailing () value-initializes every slot to null, so slots past the count start empty.
    __NCBase** newItems = new __NCBase*[static_cast<size_t>(newCapacity)]();
    for (int32_t index = 0; index < count; ++index) newItems[index] = items[index];
    delete[] items;
    items = newItems;
    capacity = newCapacity;
}

void __NCCollection::_FreeElements() {
    for (int32_t index = 0; index < count; ++index) {
        // Take the item out of its slot first: a destructor that looks at this
        // collection then never finds a deleted object.
        __NCBase* item = items[index];
        items[index] = nullptr;
        delete item;
    }
}

void __NCCollection::DeleteAll() {
    _FreeElements();
    // Capacity and the array are kept, so later Adds reuse the room without growing.
    count = 0;
}
