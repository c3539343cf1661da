// Data objects: one host record in memory, with its tag, key and bytes, and
// the key families that say how a record is addressed and how "first" and
// "next" are found.
#ifndef FRAMEWORK_DATA_H
#define FRAMEWORK_DATA_H

#include <cstdint>
#include <cstring>

#include "framework/base.h"
#include "pdk/notavo_records.h"

class NCCell;

// Abstract data object over one host record. Every record access goes through
// the host's record callbacks with this object's tag, key and version code.
//
// Storage: classes with a fixed record size embed the record, answer its
// address from Allocate and its size from DataSize, and override
// CloneMemoryFrom with a call of _CloneEmbeddedRecord, which copies the
// source's embedded record. Classes with a dynamic size (IsDynamicSize true)
// allocate their block with _AllocateHeapBlock and release it with
// _ReleaseHeapBlock in Deallocate and in their destructor.
class __NCBaseData : public __NCBase {
public:
    // Inline: a merge run makes and drops a definition object for every
    // articulation it compares, millions in a large score.
    explicit __NCBaseData(uint32_t version) : version(version) {}
    __NCBaseData(const __NCBaseData&) = delete;
    __NCBaseData& operator=(const __NCBaseData&) = delete;

    // Virtual operations, in slot order.
    const char* ClassName() const override;  // "__NCBaseData"
    // Header, "Data block: " (address), "Loaded size: ".
    void DebugDump() override;
    // The record tag of the class (NXTAG), which every host call names.
    virtual NXTAG Tag() const = 0;
    // The record's size in bytes, as the host stores it.
    virtual int32_t DataSize() const = 0;
    // The storage a load writes into: the embedded record, or a heap block.
    virtual void* Allocate() = 0;
    // Releases a heap block the class made; nothing for an embedded record.
    virtual void Deallocate();
    // True for classes whose record size is known only at run time.
    virtual bool IsDynamicSize() const;
    // A new, empty object of the same class; the caller owns it.
    virtual __NCBaseData* CreateObject(uint32_t version) const = 0;
    // Copies the source's record bytes into own storage. The default makes a
    // heap block of the source's loaded size (meant for dynamic-size classes).
    virtual void CloneMemoryFrom(const __NCBaseData& source);
    ~__NCBaseData() override {
        if (baseOwnedBlock != nullptr) _ReleaseBaseOwnedBlock();
    }
    // Writes DataSize() bytes under the current key; refused (false, no host
    // call) while nothing is loaded.
    virtual bool Save();
    // Loads the first record of the class's walk; false when there is none.
    virtual bool LoadFirst() = 0;
    // Lets the host step the key to the next record of the tag, then loads it.
    virtual bool LoadNext();

    // Loads the record under the current key into the data block.
    bool LoadDataBlock();
    // Deallocate, then no block and loaded size 0.
    void ClearData();
    // Deletes the record under the current key from the host. True when the
    // host deleted it; false when the host refused (or has no such record),
    // and then the host still holds it. Either way the object keeps its
    // bytes, key and loaded size. Deleting an entry detail (an articulation
    // of an entry) renumbers the host's later details of that entry: each
    // moves down one inci to close the gap, while objects already loaded
    // keep their old keys. Reload them, or delete through the collection's
    // DestroyItemAt, which renumbers the loaded ones too.
    bool DeleteData();
    // Version, key and custom tag of the source, then CloneMemoryFrom.
    void CloneFrom(const __NCBaseData& source);
    // A copy with its own storage, made through CreateObject; caller owns it.
    __NCBaseData* CreateClone() const;

    // 0, or a tag that replaces Tag() in the object's host calls.
    uint32_t GetCustomTag() const { return customTag; }
    // Sets the tag that replaces Tag() (0: none).
    void SetCustomTag(uint32_t tag) { customTag = tag; }
    // The storage of the record's bytes; null while a dynamic-size object has none.
    void* GetDataBlock() const { return dataBlock; }
    // The bytes the last load delivered; 0 while nothing is loaded.
    int32_t GetLoadedSize() const { return loadedSize; }
    // True once a load delivered bytes.
    bool IsLoaded() const { return loadedSize > 0; }
    // The data-layout version passed on every host call.
    uint32_t GetVersion() const { return version; }
    // The record's key, for reading and changing.
    _dataid& GetDataID() { return dataid; }
    // The record's key.
    const _dataid& GetDataID() const { return dataid; }

protected:
    // Heap blocks of data objects: zero-filled, at least one byte.
    static void* _AllocateHeapBlock(int32_t size);
    // Frees a block of _AllocateHeapBlock; null is allowed.
    static void _ReleaseHeapBlock(void* block);
    // The CloneMemoryFrom of a class that embeds its record as the member
    // `record` of class Class: when the source is a Class (or derived from
    // it), copies the first `size` bytes of the source's member into this
    // object's member, makes the member the data block and counts `size`
    // bytes loaded. A source of any other class changes nothing.
    template <typename Class, typename Record>
    void _CloneEmbeddedRecord(const __NCBaseData& source, Record Class::*record,
                              int32_t size = static_cast<int32_t>(sizeof(Record))) {
        const auto* same = dynamic_cast<const Class*>(&source);
        if (same == nullptr) return;
        Record& own = static_cast<Class&>(*this).*record;
        std::memcpy(&own, &(same->*record), static_cast<size_t>(size));
        dataBlock = &own;
        loadedSize = size;
    }

    // 0, or the tag that replaces Tag() (GetCustomTag).
    uint32_t customTag = 0;
    // The record's storage (Allocate).
    void* dataBlock = nullptr;
    // The bytes the last load delivered; 0 while nothing is loaded.
    int32_t loadedSize = 0;
    // The bytes a load may write into the block of a dynamic-size class, set
    // by the class whenever it makes or drops its block (-1: not known). The
    // host is asked for the size once to make the block and once more for the
    // load; a host whose second answer is larger must not write past the block.
    int32_t dynamicBlockCapacity = -1;
    // The data-layout version passed on every host call.
    uint32_t version;
    // The record's key.
    _dataid dataid{};

private:
    // A block that the default CloneMemoryFrom made for a class that does not
    // manage heap blocks itself; released here so it never leaks.
    void* baseOwnedBlock = nullptr;
    void _ReleaseBaseOwnedBlock();
};

// Records addressed by the "other" key layout (cmper, inci).
class __NCOther : public __NCBaseData {
public:
    // An object of no record yet, for the given data-layout version.
    explicit __NCOther(uint32_t version) : __NCBaseData(version) {}
    const char* ClassName() const override;  // "__NCOther"
};

// Records addressed by a cmper alone (inci always 0); item numbers start at 1.
class __NCNoInciOther : public __NCOther {
public:
    // An object of no record yet, for the given data-layout version.
    explicit __NCNoInciOther(uint32_t version) : __NCOther(version) {}
    const char* ClassName() const override;  // "__NCNoInciOther"
    // Base lines, then "dataid.other.cmper: ".
    void DebugDump() override;
    // Load(1).
    bool LoadFirst() override;

    // Further virtual operations, in slot order.
    // Loads the record of item number `cmper`; false when the host has none.
    virtual bool Load(uint16_t cmper);
    // Writes the record as item number `cmper`; refused while nothing is loaded.
    virtual bool SaveAs(uint16_t cmper);
    // Creates a new record; the host picks the item number and writes it into
    // the key. Refused while nothing is loaded.
    virtual bool SaveNew();
    // The item number of the key (its cmper).
    virtual uint16_t GetItemNo() const;
};

// Records addressed by cmper and inci; reached by Load or an incidence walk.
// Reports the name "__NCOther".
class __NCInciOther : public __NCOther {
public:
    // An object of no record yet, for the given data-layout version.
    explicit __NCInciOther(uint32_t version) : __NCOther(version) {}
    // Always false, without a host call.
    bool LoadFirst() override;

    // Loads the record of that cmper and inci; false when the host has none.
    virtual bool Load(uint16_t cmper, int16_t inci);
};

// A key-setting load for cmper-and-inci records.
class __NCInci : public __NCBaseData {
public:
    // An object of no record yet, for the given data-layout version.
    explicit __NCInci(uint32_t version) : __NCBaseData(version) {}
    const char* ClassName() const override;  // "__NCInci"
    // Sets the key to cmper and inci and loads that record; false when the host has none.
    bool Load(uint16_t cmper, int16_t inci);
};

// Records addressed by one global number in the key's first 16-bit word.
class __NCGlobals : public __NCBaseData {
public:
    // An object of no record yet, for the given data-layout version.
    explicit __NCGlobals(uint32_t version) : __NCBaseData(version) {}
    const char* ClassName() const override;  // "__NCGlobals"
    // Load(0).
    bool LoadFirst() override;
    // Loads the record of that global number; false when the host has none.
    bool Load(int16_t number);
};

// Records attached to one cell (staff and measure), counted by inci.
class __NCCellDetail : public __NCBaseData {
public:
    // A detail of no cell yet, for the given data-layout version.
    explicit __NCCellDetail(uint32_t version) : __NCBaseData(version) {}
    const char* ClassName() const override;  // "__NCCellDetail"
    // Base lines, the detail key, "Cell measure: ", "Cell staff: ".
    void DebugDump() override;
    // Inci 0 of the cell; false without a cell.
    bool LoadFirst() override;
    // Next inci; a failed load keeps the inci of the last record that loaded.
    bool LoadNext() override;

    // The cell is not owned; whoever creates the object sets it.
    NCCell* GetCell() const { return cell; }
    // Sets the cell whose details LoadFirst and LoadNext walk; not owned.
    void SetCell(NCCell* newCell) { cell = newCell; }

protected:
    // The cell the detail belongs to; not owned.
    NCCell* cell = nullptr;
};

#endif
