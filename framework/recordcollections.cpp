#include "framework/recordcollections.h"

#include <memory>

#include "framework/entrydetails.h"
#include "framework/noteentries.h"

namespace {

// The scratch object of a load: deleted when the load returns.
using Scratch = std::unique_ptr<__NCBaseData>;

}  // namespace

// ---- __NCCollectionData ----

const char* __NCCollectionData::ClassName() const { return "__NCCollectionData"; }

__NCBaseData* __NCCollectionData::CreateScratch(uint32_t version) {
    __NCBaseData* scratch = CreateElement(version);
    if (scratch != nullptr) scratch->SetCustomTag(customTag);
    return scratch;
}

void __NCCollectionData::LoadAll(uint32_t version) {
    DeleteAll();
    Scratch scratch(CreateScratch(version));
    if (scratch == nullptr || !scratch->LoadFirst()) return;
    do {
        Add(scratch->CreateClone());
    } while (scratch->LoadNext());
}

// ---- __NCCollectionEntryDetail ----

const char* __NCCollectionEntryDetail::ClassName() const { return "__NCCollectionEntryDetail"; }

__NCEntryDetail* __NCCollectionEntryDetail::GetDetailAt(int32_t index) const {
    return dynamic_cast<__NCEntryDetail*>(GetItemAt(index));
}

void __NCCollectionEntryDetail::LoadAll(uint32_t version) {
    if (entry == nullptr) return;
    DeleteAll();
    Scratch scratch(CreateScratch(version));
    auto* detail = dynamic_cast<__NCEntryDetail*>(scratch.get());
    if (detail == nullptr) return;
    detail->SetEntry(entry);
    detail->SetEntryNumber(entry->GetEntryNumber());
    if (!detail->LoadFirst()) return;
    do {
        // Clones are tied to the entry as well, so that each can create
        // records for it (SaveNew) on its own.
        __NCBaseData* clone = detail->CreateClone();
        if (auto* clonedDetail = dynamic_cast<__NCEntryDetail*>(clone)) clonedDetail->SetEntry(entry);
        Add(clone);
    } while (detail->LoadNext());
}

bool __NCCollectionEntryDetail::DestroyItemAt(int32_t index) {
    __NCEntryDetail* removed = GetDetailAt(index);
    if (removed == nullptr) return false;
    // The in-memory keys follow the host only once it has really closed the
    // gap; after a refused delete every object still names its own record.
    if (!removed->DeleteData()) return false;
    const int16_t removedInci = removed->GetInci();
    for (int32_t i = 0; i < count; ++i) {
        __NCEntryDetail* detail = GetDetailAt(i);
        if (detail == nullptr || detail == removed || detail->GetInci() <= removedInci) continue;
        detail->SetInci(static_cast<int16_t>(detail->GetInci() - 1));
    }
    DeleteItemAt(index);
    delete removed;
    return count > 0;
}

// ---- __NCCollectionInciOther ----

const char* __NCCollectionInciOther::ClassName() const { return "__NCCollectionInciOther"; }

void __NCCollectionInciOther::LoadAllForItem(uint16_t cmper, uint32_t version) {
    DeleteAll();
    Scratch scratch(CreateScratch(version));
    auto* incidence = dynamic_cast<__NCInciOther*>(scratch.get());
    if (incidence == nullptr) return;
    // A 32-bit counter, so the walk ends at the largest inci instead of
    // wrapping around to negatives.
    for (int32_t inci = 0; inci <= INT16_MAX; ++inci) {
        if (!incidence->Load(cmper, static_cast<int16_t>(inci))) break;
        Add(incidence->CreateClone());
    }
}
