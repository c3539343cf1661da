// Data objects: one host record in memory, with its tag, key and bytes, and
// the key families that say how a record is addressed and how "first" and
// "next" are found.
#ifndef FRAMEWORK_DATA_H
#define FRAMEWORK_DATA_H

#include <cstdint>

#include "framework/base.h"
#include "pdk/notavo_records.h"

class NCCell;

// Abstract data object over one host record. Every record access goes through
// the host's record callbacks with this object's tag, key and version code.
//
// Storage: classes with a fixed record size embed the record, answer its
// address from Allocate and its size from DataSize, and override
// CloneMemoryFrom to copy the source's embedded record. Classes with a dynamic
// size (IsDynamicSize true) allocate their block with _AllocateHeapBlock and
// release it with _ReleaseHeapBlock in Deallocate and in their destructor.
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
    virtual NXTAG Tag() const = 0;
    virtual int32_t DataSize() const = 0;
    virtual void* Allocate() = 0;
    virtual void Deallocate();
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
    virtual bool LoadFirst() = 0;
    // Lets the host step the key to the next record of the tag, then loads it.
    virtual bool LoadNext();

    // Loads the record under the current key into the data block.
    bool LoadDataBlock();
    // Deallocate, then no block and loaded size 0.
    void ClearData();
    // Deletes the record under the current key from the host; the object
    // itself keeps its bytes, key and loaded size.
    bool DeleteData();
    // Version, key and custom tag of the source, then CloneMemoryFrom.
    void CloneFrom(const __NCBaseData& source);
    // A copy with its own storage, made through CreateObject; caller owns it.
    __NCBaseData* CreateClone() const;

    uint32_t GetCustomTag() const { return customTag; }
    void SetCustomTag(uint32_t tag) { customTag = tag; }
    void* GetDataBlock() const { return dataBlock; }
    int32_t GetLoadedSize() const { return loadedSize; }
    bool IsLoaded() const { return loadedSize > 0; }
    uint32_t GetVersion() const { return version; }
    _dataid& GetDataID() { return dataid; }
    const _dataid& GetDataID() const { return dataid; }

protected:
    // Heap blocks of data objects: zero-filled, at least one byte.
    static void* _AllocateHeapBlock(int32_t size);
    static void _ReleaseHeapBlock(void* block);

    uint32_t customTag = 0;
    void* dataBlock = nullptr;
    int32_t loadedSize = 0;
    // The bytes a load may write into the block of a dynamic-size class, set
    // by the class whenever it makes or drops its block (-1: not known). The
    // host is asked for the size once to make the block and once more for the
    // load; a host whose second answer is larger must not write past the block.
    int32_t dynamicBlockCapacity = -1;
    uint32_t version;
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
    explicit __NCOther(uint32_t version) : __NCBaseData(version) {}
    const char* ClassName() const override;  // "__NCOther"
};

// Records addressed by a cmper alone (inci always 0); item numbers start at 1.
class __NCNoInciOther : public __NCOther {
public:
    explicit __NCNoInciOther(uint32_t version) : __NCOther(version) {}
    const char* ClassName() const override;  // "__NCNoInciOther"
    // Base lines, then "dataid.other.cmper: ".
    void DebugDump() override;
    // Load(1).
    bool LoadFirst() override;

    // Further virtual operations, in slot order.
    virtual bool Load(uint16_t cmper);
    virtual bool SaveAs(uint16_t cmper);
    // Creates a new record; the host picks the item number and writes it into
    // the key. Refused while nothing is loaded.
    virtual bool SaveNew();
    virtual uint16_t GetItemNo() const;
};

// Records addressed by cmper and inci; reached by Load or an incidence walk.
// Reports the name "__NCOther".
class __NCInciOther : public __NCOther {
public:
    explicit __NCInciOther(uint32_t version) : __NCOther(version) {}
    // Always false, without a host call.
    bool LoadFirst() override;

    virtual bool Load(uint16_t cmper, int16_t inci);
};

// A key-setting load for cmper-and-inci records.
class __NCInci : public __NCBaseData {
public:
    explicit __NCInci(uint32_t version) : __NCBaseData(version) {}
    const char* ClassName() const override;  // "__NCInci"
    bool Load(uint16_t cmper, int16_t inci);
};

// Records addressed by one global number in the key's first 16-bit word.
class __NCGlobals : public __NCBaseData {
public:
    explicit __NCGlobals(uint32_t version) : __NCBaseData(version) {}
    const char* ClassName() const override;  // "__NCGlobals"
    // Load(0).
    bool LoadFirst() override;
    bool Load(int16_t number);
};

// Records attached to one cell (staff and measure), counted by inci.
class __NCCellDetail : public __NCBaseData {
public:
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
    void SetCell(NCCell* newCell) { cell = newCell; }

protected:
    NCCell* cell = nullptr;
};

#endif
