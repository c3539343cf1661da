#include "framework/data.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "framework/region.h"
#include "pdk/packed_value.h"
#include "pdk/record_access.h"

// ---- __NCBaseData ----

const char* __NCBaseData::ClassName() const { return "__NCBaseData"; }

void __NCBaseData::DebugDump() {
    __NCBase::DebugDump();
    // The address as a signed 32-bit number, as the dump format has it; on a
    // 64-bit build only its low half shows.
    DebugOutDigit("Data block: ", static_cast<int32_t>(reinterpret_cast<uintptr_t>(dataBlock)));
    DebugOutDigit("Loaded size: ", loadedSize);
}

void __NCBaseData::Deallocate() {}

bool __NCBaseData::IsDynamicSize() const { return false; }

void* __NCBaseData::_AllocateHeapBlock(int32_t size) {
    const size_t bytes = size > 0 ? static_cast<size_t>(size) : 1;
    return new uint8_t[bytes]();
}

void __NCBaseData::_ReleaseHeapBlock(void* block) { delete[] static_cast<uint8_t*>(block); }

void __NCBaseData::_ReleaseBaseOwnedBlock() {
    if (baseOwnedBlock == nullptr) return;
    if (dataBlock == baseOwnedBlock) dataBlock = nullptr;
    _ReleaseHeapBlock(baseOwnedBlock);
    baseOwnedBlock = nullptr;
}

void __NCBaseData::ClearData() {
    if (dataBlock != baseOwnedBlock) Deallocate();
    _ReleaseBaseOwnedBlock();
    dataBlock = nullptr;
    loadedSize = 0;
}

void __NCBaseData::CloneMemoryFrom(const __NCBaseData& source) {
    if (source.loadedSize < 1 || source.dataBlock == nullptr) return;
    // Drop a block of our own first: a dynamic class gets its Deallocate,
    // a block made here earlier is released here.
    if (dataBlock != nullptr && (IsDynamicSize() || dataBlock == baseOwnedBlock)) ClearData();
    // Never smaller than the record the class declares, so a later load or
    // save of DataSize() bytes stays inside the block.
    const int32_t declared = DataSize();
    const int32_t size = declared > source.loadedSize ? declared : source.loadedSize;
    void* block = _AllocateHeapBlock(size);
    memcpy(block, source.dataBlock, static_cast<size_t>(source.loadedSize));
    if (!IsDynamicSize()) baseOwnedBlock = block;
    dataBlock = block;
    loadedSize = source.loadedSize;
}

bool __NCBaseData::LoadDataBlock() {
    const bool dynamicSize = IsDynamicSize();
    if (dataBlock != nullptr && dynamicSize) ClearData();
    if (dataBlock == nullptr) dataBlock = Allocate();
    int32_t room = DataSize();
    if (dynamicSize && dynamicBlockCapacity >= 0 && room > dynamicBlockCapacity) room = dynamicBlockCapacity;
    int32_t capacity = room;
    if (NX_LoadEData(Tag(), &dataid, dataBlock, &capacity, version) != 0) {
        // A host that claims more bytes than the block holds is not
        // believed: later copies of the loaded bytes stay inside the block.
        loadedSize = capacity > room ? room : capacity;
        // A record shorter than the class's own leaves the rest of the block
        // as the previous load left it: clear it, so that no field shows the
        // bytes of another record.
        if (!dynamicSize && capacity >= 0 && capacity < room) {
            memset(static_cast<uint8_t*>(dataBlock) + capacity, 0, static_cast<size_t>(room - capacity));
        }
        return true;
    }
    loadedSize = 0;
    return false;
}

bool __NCBaseData::Save() {
    if (loadedSize < 1) return false;
    return NX_SaveEData(Tag(), &dataid, dataBlock, DataSize(), version) != 0;
}

bool __NCBaseData::LoadNext() {
    if (NX_NextEData(Tag(), &dataid, nullptr, 0, version) == 0) return false;
    return LoadDataBlock();
}

bool __NCBaseData::DeleteData() { return NX_DeleteEData(Tag(), &dataid, version) != 0; }

void __NCBaseData::CloneFrom(const __NCBaseData& source) {
    if (&source == this) return;
    version = source.version;
    dataid = source.dataid;
    customTag = source.customTag;
    CloneMemoryFrom(source);
}

__NCBaseData* __NCBaseData::CreateClone() const {
    __NCBaseData* clone = CreateObject(version);
    if (clone != nullptr) clone->CloneFrom(*this);
    return clone;
}

// ---- __NCOther ----

const char* __NCOther::ClassName() const { return "__NCOther"; }

// ---- __NCNoInciOther ----

const char* __NCNoInciOther::ClassName() const { return "__NCNoInciOther"; }

void __NCNoInciOther::DebugDump() {
    __NCOther::DebugDump();
    DebugOutDigit("dataid.other.cmper: ", dataid.other.cmper);
}

bool __NCNoInciOther::LoadFirst() { return Load(1); }

bool __NCNoInciOther::Load(uint16_t cmper) {
    dataid.other.cmper = cmper;
    dataid.other.inci = 0;
    return LoadDataBlock();
}

bool __NCNoInciOther::SaveAs(uint16_t cmper) {
    dataid.other.cmper = cmper;
    dataid.other.inci = 0;
    return Save();
}

bool __NCNoInciOther::SaveNew() {
    if (loadedSize < 1) return false;
    dataid.other.cmper = 0xFFFF;
    return NX_CreateEData(Tag(), &dataid, dataBlock, DataSize(), version) != 0;
}

uint16_t __NCNoInciOther::GetItemNo() const { return dataid.other.cmper; }

// ---- __NCInciOther ----

bool __NCInciOther::LoadFirst() { return false; }

bool __NCInciOther::Load(uint16_t cmper, int16_t inci) {
    dataid.other.cmper = cmper;
    dataid.other.inci = inci;
    return LoadDataBlock();
}

// ---- __NCInci ----

const char* __NCInci::ClassName() const { return "__NCInci"; }

bool __NCInci::Load(uint16_t cmper, int16_t inci) {
    dataid.other.cmper = cmper;
    dataid.other.inci = inci;
    return LoadDataBlock();
}

// ---- __NCGlobals ----

const char* __NCGlobals::ClassName() const { return "__NCGlobals"; }

bool __NCGlobals::LoadFirst() { return Load(0); }

bool __NCGlobals::Load(int16_t number) {
    pdk::WritePacked(dataid.bytes, 0, number);
    return LoadDataBlock();
}

// ---- __NCCellDetail ----

const char* __NCCellDetail::ClassName() const { return "__NCCellDetail"; }

void __NCCellDetail::DebugDump() {
    __NCBaseData::DebugDump();
    DebugOutDigit("_dataid.detail.cmper1", dataid.detail.cmper1);
    DebugOutDigit("_dataid.detail.cmper2", dataid.detail.cmper2);
    DebugOutDigit("_dataid.detail.inci", dataid.detail.inci);
    DebugOutDigit("Cell measure: ", cell != nullptr ? cell->GetMeasure() : 0);
    DebugOutDigit("Cell staff: ", cell != nullptr ? cell->GetStaff() : 0);
}

bool __NCCellDetail::LoadFirst() {
    if (cell == nullptr) return false;
    dataid.detail.cmper1 = static_cast<uint16_t>(cell->GetStaff());
    dataid.detail.cmper2 = static_cast<uint16_t>(cell->GetMeasure());
    dataid.detail.inci = 0;
    return LoadDataBlock();
}

bool __NCCellDetail::LoadNext() {
    const int16_t last = dataid.detail.inci;
    // No inci lies beyond the largest one; never wrap around to negatives.
    if (last == INT16_MAX) return false;
    dataid.detail.inci = static_cast<int16_t>(last + 1);
    if (LoadDataBlock()) return true;
    dataid.detail.inci = last;
    return false;
}
