#include "framework/entrydetails.h"

#include <cstddef>
#include <cstring>

#include "framework/noteentries.h"
#include "pdk/entry_flags.h"
#include "pdk/record_access.h"

namespace {

_dataid EntryDetailKey(int32_t entryNumber, int16_t inci) {
    _dataid key{};
    key.entryDetail.entryNumber = entryNumber;
    key.entryDetail.inci = inci;
    return key;
}

}  // namespace

// ---- __NCEntryDetail ----

void __NCEntryDetail::DebugDump() {
    __NCBaseData::DebugDump();
    DebugOutDigit("_dataid.entryDetail.entryNumber: ", dataid.entryDetail.entryNumber);
    DebugOutDigit("_dataid.entryDetail.inci: ", dataid.entryDetail.inci);
}

void __NCEntryDetail::SetEntryFlagBit(NCNoteEntry* entry, uint32_t mask, bool state) {
    if (entry == nullptr || entry->GetEntryRecord() == nullptr) return;
    // The flag word lies inside a packed record: reach it through its bytes.
    auto* bytes = reinterpret_cast<uint8_t*>(entry->GetEntryRecord()) + offsetof(EXENTRY, flags);
    Set32BitFlag(reinterpret_cast<uint32_t*>(bytes), mask, state);
}

void __NCEntryDetail::_SetEntryFlag(NCNoteEntry* target, bool state) {
    SetEntryFlagBit(target, ENTRYFLAG_NOTE_DETAIL, state);
}

bool __NCEntryDetail::Load(int32_t entryNumber, int16_t inci) {
    dataid.entryDetail.entryNumber = entryNumber;
    dataid.entryDetail.inci = inci;
    return LoadDataBlock();
}

bool __NCEntryDetail::SaveAs(int32_t entryNumber, int16_t inci) {
    dataid.entryDetail.entryNumber = entryNumber;
    dataid.entryDetail.inci = inci;
    return Save();
}

bool __NCEntryDetail::LoadFirst() {
    if (entry == nullptr) return false;
    return Load(entry->GetEntryNumber(), 0);
}

bool __NCEntryDetail::LoadNext() {
    const int16_t last = dataid.entryDetail.inci;
    // No inci lies beyond the largest one; never wrap around to negatives.
    if (last == INT16_MAX) return false;
    dataid.entryDetail.inci = static_cast<int16_t>(last + 1);
    if (LoadDataBlock()) return true;
    dataid.entryDetail.inci = last;
    return false;
}

void* __NCEntryDetail::BlockForWrite() {
    if (dataBlock == nullptr) dataBlock = Allocate();
    return dataBlock;
}

bool __NCEntryDetail::SaveNew() {
    // The new record must be flagged on its entry; without one the host
    // would hold a detail that no entry announces.
    if (entry == nullptr) return false;
    _dataid key = EntryDetailKey(dataid.entryDetail.entryNumber, -1);
    if (NX_CreateEData(Tag(), &key, BlockForWrite(), DataSize(), version) == 0) return false;
    dataid = key;
    _SetEntryFlag(entry, true);
    return true;
}

bool __NCEntryDetail::FitsScanBuffer() const {
    const int32_t size = DataSize();
    return size >= 0 && size <= kEntryDetailScanBufferSize;
}

bool __NCEntryDetail::LoadIntoScanBuffer(_dataid& key, uint8_t (&buffer)[kEntryDetailScanBufferSize]) const {
    if (!FitsScanBuffer()) return false;
    const int32_t size = DataSize();
    // Cleared before every load, so a short record never shows the bytes of
    // the one scanned before it.
    memset(buffer, 0, sizeof buffer);
    int32_t capacity = size;
    return NX_LoadEData(Tag(), &key, buffer, &capacity, version) != 0;
}

bool __NCEntryDetail::_HasAnyMod(const NCNote& note) {
    uint8_t buffer[kEntryDetailScanBufferSize];
    _dataid key = EntryDetailKey(note._GetEntryNumber(), 0);
    return LoadIntoScanBuffer(key, buffer);
}

// ---- __NCEntryDetailNoteID ----

int16_t __NCEntryDetailNoteID::_ScanForNoteID(const NCNote& note) {
    uint8_t buffer[kEntryDetailScanBufferSize];
    const int16_t noteID = note.GetNoteID();
    _dataid key = EntryDetailKey(note._GetEntryNumber(), 0);
    for (;;) {
        if (!LoadIntoScanBuffer(key, buffer)) return -1;
        if (_MatchNoteID(buffer, noteID)) return key.entryDetail.inci;
        if (key.entryDetail.inci == INT16_MAX) return -1;
        key.entryDetail.inci = static_cast<int16_t>(key.entryDetail.inci + 1);
    }
}

bool __NCEntryDetailNoteID::SaveAt(NCNote& note) {
    if (!FitsScanBuffer()) return false;
    _dataid key = EntryDetailKey(note._GetEntryNumber(), _ScanForNoteID(note));
    _SetNoteID(note.GetNoteID());
    void* block = BlockForWrite();
    const int32_t answer = key.entryDetail.inci == -1 ? NX_CreateEData(Tag(), &key, block, DataSize(), version)
                                                      : NX_SaveEData(Tag(), &key, block, DataSize(), version);
    if (answer == 0) return false;
    dataid = key;
    _SetNoteFlag(note, true);
    return true;
}

bool __NCEntryDetailNoteID::EraseAt(NCNote& note) {
    _dataid key = EntryDetailKey(note._GetEntryNumber(), _ScanForNoteID(note));
    // A note without a record has nothing to delete; inci -1 is the host's
    // "new incidence" and is never sent as a record to remove.
    if (key.entryDetail.inci == -1) return false;
    if (NX_DeleteEData(Tag(), &key, version) == 0) return false;
    if (!_HasAnyMod(note)) _SetNoteFlag(note, false);
    dataid = key;
    dataid.entryDetail.inci = -1;
    return true;
}
