#include "framework/browsers.h"

#include <memory>

#include "framework/noteentries.h"
#include "pdk/host_binding.h"

// ---- __NCBrowserBase ----

const char* __NCBrowserBase::ClassName() const { return "__NCBrowserBase"; }

// ---- __NCBrowserBaseData ----

const char* __NCBrowserBaseData::ClassName() const { return "__NCBrowserBaseData"; }

int32_t __NCBrowserBaseData::ForEach(NCIteratorHandler& handler) {
    if (!handler.PreProcess()) return 0;
    std::unique_ptr<__NCBaseData> object(CreateAnObject());
    int32_t handled = 0;
    if (object != nullptr && object->LoadFirst() && handler.PreProcessIfExist()) {
        while (handler.Iterate(*object)) {
            ++handled;
            if (!object->LoadNext()) break;
        }
        handler.PostProcessIfExist();
    }
    handler.PostProcess();
    return handled;
}

__NCBase* __NCBrowserBaseData::FindFirst(NCIteratorHandler& handler) {
    if (!handler.PreProcess()) return nullptr;
    std::unique_ptr<__NCBaseData> object(CreateAnObject());
    if (object != nullptr && object->LoadFirst() && handler.PreProcessIfExist()) {
        do {
            if (handler.Match(*object)) {
                handler.PostProcessIfExist();
                return object.release();
            }
        } while (object->LoadNext());
    }
    handler.PostProcess();
    return nullptr;
}

// ---- __NCBrowserNoInciOther ----

const char* __NCBrowserNoInciOther::ClassName() const { return "__NCBrowserNoInciOther"; }

__NCNoInciOther* __NCBrowserNoInciOther::LoadAnElement(uint16_t cmper) {
    std::unique_ptr<__NCBaseData> object(CreateAnObject());
    auto* element = dynamic_cast<__NCNoInciOther*>(object.get());
    if (element == nullptr || !element->Load(cmper)) return nullptr;
    object.release();
    return element;
}

int32_t __NCBrowserNoInciOther::ToEndFrom(uint16_t cmper, NCIteratorHandler& handler) {
    std::unique_ptr<__NCNoInciOther> object(LoadAnElement(cmper));
    if (object == nullptr) return 0;
    int32_t handled = 0;
    while (handler.Iterate(*object)) {
        ++handled;
        if (!object->LoadNext()) break;
    }
    return handled;
}

int32_t __NCBrowserNoInciOther::GetCount() {
    std::unique_ptr<__NCNoInciOther> object(LoadAnElement(0));
    if (object == nullptr) return 0;
    int32_t records = 1;
    while (object->LoadNext()) ++records;
    return records;
}

// ---- __NCBrowserRegionBase ----

int32_t __NCBrowserRegionBase::ForEachInRegion(NCIteratorHandler& handler, const NCMusicRegion& region) {
    int32_t handled = 0;
    // Host calls per measure: NX_SlotToInst for the start slot, for the end
    // slot, and for each slot right before its cell: 2 + n for n slots (1
    // when the start slot names no staff). A score whose slots hold staves
    // 1, 2, 3, ... in order costs what a walk by staff number did there.
    // 32-bit counters: an end of 32767 ends the loops instead of wrapping.
    for (int32_t measure = region.GetStartMeasure(); measure <= region.GetEndMeasure(); ++measure) {
        // An end of the selection that names no staff (0) selects nothing in
        // this measure, as the start's does: the region no longer fits the
        // score.
        if (region.GetStartStaff() < 1 || region.GetEndStaff() < 1) continue;
        for (int32_t slot = region.GetStartSlot(); slot <= region.GetEndSlot(); ++slot) {
            // Asked before every cell, so the walk follows the order as it
            // is now; a slot without a staff is passed over.
            const int16_t staff = region.GetStaffAtSlot(static_cast<int16_t>(slot));
            if (staff < 1) continue;
            NCCell cell(measure, staff);
            if (!RegionIterateCellHandler(cell, handler, region)) return handled;
            ++handled;
        }
    }
    return handled;
}

int32_t __NCBrowserRegionBase::ForEach(NCIteratorHandler& handler) {
    NCMusicRegion region;
    region.SetFullDocument();
    return ForEachInRegion(handler, region);
}

// ---- NCBrowserNoteEntries ----

__NCBase* NCBrowserNoteEntries::FindFirst(NCIteratorHandler&) { return nullptr; }

bool NCBrowserNoteEntries::RegionIterateCellHandler(NCCell& cell, NCIteratorHandler& handler,
                                                    const NCMusicRegion& region) {
    auto entries = std::make_unique<NCNoteEntryCell>(cell.GetMeasure(), cell.GetStaff());
    // A cell that loads no entries hands nothing over; the walk goes on.
    entries->Load();
    bool goOn = true;
    for (int32_t index = 0; index < entries->GetCount(); ++index) {
        NCNoteEntry* entry = entries->GetRegionItemAt(index, &region);
        if (entry == nullptr) continue;
        goOn = handler.Iterate(*entry);
        entry->_PackEXENTRYNotes();
        if (!goOn) break;
    }
    if (handler.GetSaveCells()) entries->Save();
    return goOn;
}
