// Collections loaded from host records: one data object per record, owned by
// the collection. Three loaders, one per way of enumerating records: all
// records of a tag in host order, all details of one note entry by inci, and
// all incidences of one cmper.
//
// Every load first empties the collection (except an entry-detail load
// without an entry, which changes nothing) and works with a scratch object of
// the element class that it deletes before returning; the collection keeps a
// clone per record, carrying the record's key, the collection's custom tag
// and the version.
#ifndef FRAMEWORK_RECORDCOLLECTIONS_H
#define FRAMEWORK_RECORDCOLLECTIONS_H

#include <cstdint>

#include "framework/collections.h"
#include "framework/data.h"

class NCNoteEntry;
class __NCEntryDetail;

// All records of the element class's tag, in host order from item 1 on.
class __NCCollectionData : public __NCCollection {
public:
    const char* ClassName() const override;  // "__NCCollectionData"

    // Further virtual operations, in slot order.
    // A new, empty object of the element class; the caller owns it.
    virtual __NCBaseData* CreateElement(uint32_t version) = 0;
    // Replaces the contents with one clone per record, in host order. The
    // load answers nothing: a step the host refuses ends the walk as the last
    // record does, and the collection then holds the records before it (none
    // when the first load is refused). Compare GetCount with what you expect
    // where a missing record matters.
    virtual void LoadAll(uint32_t version);

    // 0, or a tag handed to every object the collection creates.
    uint32_t GetCustomTag() const { return customTag; }
    // Sets the tag handed to every object the collection creates (0: none).
    void SetCustomTag(uint32_t tag) { customTag = tag; }

    // The item at index as a data object; null out of range or for another kind of item.
    __NCBaseData* GetDataAt(int32_t index) const { return dynamic_cast<__NCBaseData*>(GetItemAt(index)); }

protected:
    // CreateElement with the custom tag set; null when the class gives none.
    __NCBaseData* CreateScratch(uint32_t version);
    // The tag handed to every object the collection creates; 0: none.
    uint32_t customTag = 0;
};

// The details of one note entry, by inci from 0. The entry is not owned.
class __NCCollectionEntryDetail : public __NCCollectionData {
public:
    const char* ClassName() const override;  // "__NCCollectionEntryDetail"
    // Loads the entry's details by inci from 0, as the base class's LoadAll
    // (a refused step ends the walk). Does nothing at all while no entry is
    // set. Each clone is tied to the entry.
    void LoadAll(uint32_t version) override;

    // Deletes the item's record in the host; once the host confirmed, lowers
    // the inci of every later detail in memory (the host closes the gap the
    // same way) and removes and deletes the item. Answers true when items
    // remain. An index out of range, an item that is no entry detail, or a
    // delete the host refused answers false and changes nothing.
    //
    // So false has two meanings: deleting the last item answers false too.
    // Tell them apart by the count: after a deletion GetCount is one lower,
    // after a refusal it is as before.
    bool DestroyItemAt(int32_t index);

    // The note entry whose details the collection loads; null until set.
    NCNoteEntry* GetEntry() const { return entry; }
    // Sets the note entry whose details LoadAll loads.
    void SetEntry(NCNoteEntry* newEntry) { entry = newEntry; }
    // The item at index as an entry detail; null out of range or for another kind of item.
    __NCEntryDetail* GetDetailAt(int32_t index) const;

protected:
    // The note entry whose details the collection holds; not owned.
    NCNoteEntry* entry = nullptr;
};

// All incidences of one cmper, from inci 0 until the first gap.
class __NCCollectionInciOther : public __NCCollectionData {
public:
    const char* ClassName() const override;  // "__NCCollectionInciOther"

    // Further virtual operation.
    virtual void LoadAllForItem(uint16_t cmper, uint32_t version);
};

#endif
