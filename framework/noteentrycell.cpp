// __NCNoteEntryCollection and NCNoteEntryCell: the entries of the shown layers
// of one measure on one staff.
#include <cstring>

#include "framework/noteentries.h"

namespace {

constexpr int64_t kNoCloserThan = 20000;

}  // namespace

// ---- __NCNoteEntryCollection ------------------------------------------------

void __NCNoteEntryCollection::_CopyEntries(EXTGF2005a* source, EXTGF2005a* target) {
    if (source == nullptr || target == nullptr) return;
    const int sourceCount = pdk::FrameEntryCount(source);
    NX_DeleteEXENTRY(target, 0, static_cast<int16_t>(pdk::FrameEntryCount(target)), NOTAVO_FRAMEWORK_VERSION);
    NX_InsertEXENTRY(target, 0, static_cast<int16_t>(sourceCount), NOTAVO_FRAMEWORK_VERSION);
    // The insert moved the target's array; copy only into records it holds.
    const int targetCount = pdk::FrameEntryCount(target);
    for (int i = 0; i < sourceCount && i < targetCount; ++i) {
        EXENTRY* copy = target->entries + i;
        const int32_t hostNumber = copy->entryNumber;
        memcpy(copy, source->entries + i, sizeof(EXENTRY));
        copy->entryNumber = hostNumber;
        copy->flags &= ENTRYFLAG_COPY_KEEP;
        copy->flags2 = static_cast<uint16_t>(copy->flags2 & ~ENTRYFLAG2_COPY_CLEARED);
    }
}

// ---- NCNoteEntryCell --------------------------------------------------------

const char* NCNoteEntryCell::ClassName() const { return "NCNoteEntryCell"; }

NCNoteEntryCell::~NCNoteEntryCell() {
    // The entries point into the frames: they go first.
    DeleteAll();
    FreeFrames();
}

int NCNoteEntryCell::LayerCount() {
    const int32_t layers = NX_GetMaxLayers(NOTAVO_FRAMEWORK_VERSION);
    if (layers <= 0) return 0;
    return layers > kMaxLayers ? kMaxLayers : static_cast<int>(layers);
}

// Frees every loaded frame. All slots are looked at, not only those below the
// host's current layer count, so that a count that shrank leaks nothing; an
// empty slot costs no host call.
void NCNoteEntryCell::FreeFrames() {
    for (EXTGF2005a*& frame : frames) {
        if (frame != nullptr) NX_FreeTGF(frame, NOTAVO_FRAMEWORK_VERSION);
        frame = nullptr;
    }
}

EXTGF2005a* NCNoteEntryCell::GetLayerFrame(int32_t layer) const {
    return layer >= 0 && layer < kMaxLayers ? frames[layer] : nullptr;
}

bool NCNoteEntryCell::Load() {
    DeleteAll();
    FreeFrames();
    for (int layer = 0; layer < LayerCount(); ++layer) {
        if (NX_GetShowLayer(static_cast<int16_t>(layer), NOTAVO_FRAMEWORK_VERSION) == 0) continue;
        const int32_t slot = NX_InstToSlot(static_cast<int16_t>(staff), 0, NOTAVO_FRAMEWORK_VERSION);
        // Slot 0 means the staff is not in the score: the cell is dropped
        // like one whose frame does not load, without asking for a frame of
        // no staff.
        frames[layer] = slot > 0 ? NX_LoadTGF(0, static_cast<int16_t>(slot), static_cast<int16_t>(measure),
                                              static_cast<int16_t>(layer), 1, NOTAVO_FRAMEWORK_VERSION)
                                 : nullptr;
        if (frames[layer] == nullptr) {
            DeleteAll();
            FreeFrames();
            return false;
        }
    }
    _SetupEntries();
    return true;
}

void NCNoteEntryCell::_SetupEntries() {
    for (int layer = 0; layer < LayerCount(); ++layer) {
        EXTGF2005a* frame = frames[layer];
        NCNoteEntry* previous = nullptr;  // each layer is a chain of its own
        const int entryCount = pdk::FrameEntryCount(frame);
        for (int j = 0; j < entryCount; ++j) {
            NCNoteEntry* entry = new NCNoteEntry(frame, j, previous);
            Add(entry);
            previous = entry;
        }
    }
}

bool NCNoteEntryCell::Save() {
    bool saved = true;
    for (int layer = 0; layer < LayerCount(); ++layer) {
        if (frames[layer] != nullptr && NX_SaveTGF(frames[layer], NOTAVO_FRAMEWORK_VERSION) == 0) saved = false;
    }
    return saved;
}

NCNoteEntry* NCNoteEntryCell::GetRegionItemAt(int32_t index, const NCMusicRegion* region) const {
    NCNoteEntry* entry = GetEntryAt(index);
    if (entry == nullptr || region == nullptr) return nullptr;
    if (measure == region->GetStartMeasure() && region->GetStartMeasurePos() > entry->GetDurationPos()) return nullptr;
    if (measure == region->GetEndMeasure() && region->GetEndMeasurePos() < entry->GetDurationPos()) return nullptr;
    return entry;
}

NCNoteEntry* NCNoteEntryCell::FindClosestPos(int32_t position) const {
    int64_t best = kNoCloserThan;
    NCNoteEntry* answer = nullptr;
    for (int32_t i = 0; i < count; ++i) {
        NCNoteEntry* entry = GetEntryAt(i);
        if (entry == nullptr) continue;
        int64_t distance = static_cast<int64_t>(entry->GetDurationPos()) - position;
        if (distance < 0) distance = -distance;
        if (distance < best) {
            best = distance;
            answer = entry;
        }
    }
    return answer;
}
