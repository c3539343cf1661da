// NCNoteEntryLayer: the entries of one layer of one staff across measures.
#include "framework/layers.h"

#include <cstdint>
#include <memory>
#include <new>

#include "framework/measures.h"

namespace {

constexpr uint32_t kVersion = NOTAVO_FRAMEWORK_VERSION;
// The end measure the constructor replaces with the document's measure count; this happens only
// once, at construction.
constexpr int32_t kLastMeasureOfDocument = -1;
// The byte count handed to the host for each tuplet definition; CloneTuplets sizes its buffer the
// same way.
constexpr int32_t kTupletDefinitionSize = static_cast<int32_t>(sizeof(EXTUPLET::definition));

// The number of measure records a measure browser walks from measure 1 on.
// (The browser's own count starts at measure 0, which a document need not
// hold: it would answer 0 for every document without that record.)
int16_t CountDocumentMeasures() {
    NCIteratorHandler countEveryOne;
    NCBrowserMeasures browser;
    // The walk's count becomes the measure count and is capped because measure numbers are 16-bit:
    // 40000 records would give 32767.
    const int32_t measures = browser.ForEach(countEveryOne);
    return static_cast<int16_t>(measures > INT16_MAX ? INT16_MAX : measures);
}

// An entry number of 0 marks an entry the host has not numbered yet; Save reloads only frames for
// which this answers true.
bool HoldsUnnumberedEntry(const EXTGF2005a* frame) {
    const int entryCount = pdk::FrameEntryCount(frame);
    for (int j = 0; j < entryCount; ++j) {
        if (frame->entries[j].entryNumber == 0) return true;
    }
    return false;
}

int16_t SlotOfStaff(int16_t staff) { return static_cast<int16_t>(NX_InstToSlot(staff, 0, kVersion)); }

}  // namespace

NCNoteEntryLayer::NCNoteEntryLayer(int16_t layer, int16_t staff, int16_t startMeasure, int16_t endMeasure)
    : layer(layer),
      staff(staff),
      startMeasure(startMeasure),
      endMeasure(endMeasure == kLastMeasureOfDocument ? CountDocumentMeasures() : endMeasure) {}

NCNoteEntryLayer::~NCNoteEntryLayer() { DropFrames(); }

const char* NCNoteEntryLayer::ClassName() const { return "NCNoteEntryLayer"; }

EXTGF2005a* NCNoteEntryLayer::GetFrameAt(int32_t slot) const {
    return slot >= 0 && slot < frameCount ? frames[slot] : nullptr;
}

// On a layer with nothing loaded the loop does not run, and delete[] of a null pointer has no
// effect, so the call can be repeated.
void NCNoteEntryLayer::DropFrames() {
    DeleteAll();  // the entries point into the frames: they go first
    for (int32_t k = 0; k < frameCount; ++k) {
        if (frames[k] != nullptr) NX_FreeTGF(frames[k], kVersion);
        frames[k] = nullptr;
    }
    delete[] frames;
    frames = nullptr;
    frameCount = 0;
}

// The count is taken in 32 bits: start 1, end 32767 gives 32767, and start 5, end 3 gives -1 and
// fails. The value-initialised array makes every slot start as null.
bool NCNoteEntryLayer::MakeSlots() {
    const int32_t measures = static_cast<int32_t>(endMeasure) - startMeasure + 1;
    if (measures <= 0) return false;
    frames = new (std::nothrow) EXTGF2005a*[static_cast<size_t>(measures)]();
    if (frames == nullptr) return false;
    frameCount = measures;
    return true;
}

// Depends only on the layer, yet Load and _LoadRedir ask the host again for each measure.
bool NCNoteEntryLayer::LayerHidden() const {
    return skipHiddenLayer && NX_GetShowLayer(layer, kVersion) == 0;
}

bool NCNoteEntryLayer::Load() {
    DropFrames();
    if (!MakeSlots()) return false;
    for (int32_t k = 0; k < frameCount; ++k) {
        if (LayerHidden()) continue;
        const auto measure = static_cast<int16_t>(startMeasure + k);
        frames[k] = NX_LoadTGF(0, SlotOfStaff(staff), measure, layer, 1, kVersion);
        // Loading is all or nothing: one failed frame also drops every frame loaded before it.
        if (frames[k] == nullptr) {
            DropFrames();
            return false;
        }
    }
    _SetupEntries();
    return true;
}

// Each entry is linked to the one before it, across measure boundaries: with two entries in the
// first frame and one in the second, the third entry's previous is the second. Entries already
// held are not dropped, so callers drop them first.
void NCNoteEntryLayer::_SetupEntries() {
    NCNoteEntry* previous = nullptr;  // one chain across all measures
    for (int32_t k = 0; k < frameCount; ++k) {
        EXTGF2005a* frame = frames[k];
        const int entryCount = pdk::FrameEntryCount(frame);
        for (int j = 0; j < entryCount; ++j) {
            auto* entry = new NCNoteEntry(frame, j, previous);
            Add(entry);
            previous = entry;
        }
    }
}

bool NCNoteEntryLayer::_LoadRedir(int16_t newLayer, int16_t newStaff, int16_t newStart) {
    DropFrames();
    if (!MakeSlots()) return false;
    // Measure numbers are 16-bit: the other place must not run past them.
    if (static_cast<int32_t>(newStart) + frameCount - 1 > INT16_MAX) {
        DropFrames();
        return false;
    }
    for (int32_t k = 0; k < frameCount; ++k) {
        if (LayerHidden()) continue;
        // The target frame is loaded first, and the source is loaded fresh from the document only
        // when the target succeeds, since this layer's own frames were just dropped.
        frames[k] = NX_LoadTGF(0, SlotOfStaff(newStaff), static_cast<int16_t>(newStart + k), newLayer, 0, kVersion);
        EXTGF2005a* source = frames[k] == nullptr ? nullptr
                                                  : NX_LoadTGF(0, SlotOfStaff(staff),
                                                               static_cast<int16_t>(startMeasure + k), layer, 0,
                                                               kVersion);
        // Either place failing leaves nothing half copied behind.
        if (source == nullptr) {
            DropFrames();
            return false;
        }
        _CopyEntries(source, frames[k]);
        NX_FreeTGF(source, kVersion);
    }
    // The range keeps its length: start 1 and end 4 moved to a new start of 10 give end 13. The
    // fields change only after every frame has loaded, so a failure leaves the layer describing
    // its old place.
    endMeasure = static_cast<int16_t>(newStart + (endMeasure - startMeasure));
    startMeasure = newStart;
    staff = newStaff;
    layer = newLayer;
    _SetupEntries();
    return true;
}

NCNoteEntryLayer* NCNoteEntryLayer::CreateCloneEntries(int16_t newLayer, int16_t newStaff, int16_t newStart) {
    auto* clone = new (std::nothrow) NCNoteEntryLayer(layer, staff, startMeasure, endMeasure);
    // The load's answer is ignored, and new (std::nothrow) can answer null.
    if (clone != nullptr) clone->_LoadRedir(newLayer, newStaff, newStart);
    return clone;
}

bool NCNoteEntryLayer::Save() {
    bool saved = true;
    for (int32_t k = 0; k < frameCount; ++k) {
        if (frames[k] == nullptr) continue;
        // A frame whose entries are all numbered needs no reload after its save.
        const bool numbersNeeded = HoldsUnnumberedEntry(frames[k]);
        if (NX_SaveTGF(frames[k], kVersion) == 0) {
            // Not written: a reload would replace the frame's unsaved
            // contents with the document's older ones.
            saved = false;
            continue;
        }
        if (!numbersNeeded) continue;
        EXTGF2005a* reloaded = _SilentTGFUpdate(frames[k]);
        if (reloaded == nullptr) {
            saved = false;
        } else {
            // _SilentTGFUpdate has already freed the old frame, so the slot must take the new one.
            frames[k] = reloaded;
        }
    }
    return saved;
}

EXTGF2005a* NCNoteEntryLayer::_SilentTGFUpdate(EXTGF2005a* old) {
    if (old == nullptr) return nullptr;
    // The reload uses the old frame's own header fields, so it reads the same place.
    EXTGF2005a* fresh = NX_LoadTGF(old->firstLoadArg, old->inst, old->meas, old->layer, 0, kVersion);
    if (fresh == nullptr) return nullptr;
    // Every entry object on the old frame must find its record in the new
    // one; otherwise it would be left pointing into a freed frame.
    const int freshCount = pdk::FrameEntryCount(fresh);
    // A first pass only checks every index, so a failure changes no entry.
    for (int32_t i = 0; i < count; ++i) {
        const NCNoteEntry* entry = GetEntryAt(i);
        if (entry == nullptr || entry->GetFrame() != old) continue;
        const int32_t index = entry->_CalcTGFIndex();
        if (index < 0 || index >= freshCount) {
            NX_FreeTGF(fresh, kVersion);
            return nullptr;
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        NCNoteEntry* entry = GetEntryAt(i);
        if (entry == nullptr || entry->GetFrame() != old) continue;
        // Each entry's record is found at the same index inside the new frame's entry array.
        entry->_SetFrameRecord(fresh, fresh->entries + entry->_CalcTGFIndex());
        // The note objects still point into the old record.
        entry->_UpdateNoteCollection();
    }
    NX_FreeTGF(old, kVersion);
    return fresh;
}

bool NCNoteEntryLayer::CloneTuplets(NCNoteEntryLayer* source) {
    if (source == nullptr || source->GetCount() != count) return false;
    uint8_t definition[sizeof(EXTUPLET::definition)];
    // Tuplets are keyed by entry number: an entry without one cannot take any.
    for (int32_t i = 0; i < count; ++i) {
        const NCNoteEntry* from = source->GetEntryAt(i);
        if ((from->GetEntryFlags() & ENTRYFLAG_TUPLET) != 0 && from->_GetTupletDef(0, definition) &&
            GetEntryAt(i)->GetEntryNumber() == 0) {
            return false;
        }
    }
    bool allSaved = true;
    for (int32_t i = 0; i < count; ++i) {
        const NCNoteEntry* from = source->GetEntryAt(i);
        NCNoteEntry* to = GetEntryAt(i);
        if ((from->GetEntryFlags() & ENTRYFLAG_TUPLET) == 0) continue;
        int32_t accepted = 0;
        // Incidences are read from 0 upward until one is missing: an entry with two tuplets saves
        // incidences 0 and 1 and stops at 2.
        for (int16_t number = 0; number < INT16_MAX && from->_GetTupletDef(number, definition); ++number) {
            _dataid key{};
            key.entryDetail.entryNumber = to->GetEntryNumber();
            key.entryDetail.inci = number;
            if (NX_SaveEData(NX_TAG_TUPLET_DEF, &key, definition, kTupletDefinitionSize, kVersion) != 0) {
                ++accepted;
            } else {
                allSaved = false;
            }
        }
        EXENTRY* record = to->GetEntryRecord();
        // The flag is set when at least one definition was accepted, and cleared when none was.
        // The change is made only in the entry record; nothing here writes it to the document.
        record->flags = accepted > 0 ? (record->flags | ENTRYFLAG_TUPLET) : (record->flags & ~ENTRYFLAG_TUPLET);
    }
    return allSaved;
}

int32_t NCNoteEntryLayer::CalcFrameDuration(int32_t measure) {
    // Measures map onto slots from the start: with start 5 and end 8, measure 7 is slot 2.
    if (measure < startMeasure || measure > endMeasure) return 0;
    EXTGF2005a* frame = GetFrameAt(measure - startMeasure);
    return frame == nullptr ? 0 : NX_GetTGFDuration(frame, kVersion);
}

void NCNoteEntryLayer::DebugDump() {
    __NCCollection::DebugDump();
    __NCBase::DebugDump();
    DebugOutDigit("Layer: ", layer);
    DebugOutDigit("Staff: ", staff);
    DebugOutDigit("Start measure: ", startMeasure);
    DebugOutDigit("End measure: ", endMeasure);
    DebugOutDigit("TGF Frame counter: ", frameCount);
    for (int32_t k = 0; k < frameCount; ++k) {
        const EXTGF2005a* frame = frames[k];
        if (frame == nullptr) continue;
        DebugOutDigit("=> TGF No", k);
        DebugOutDigit("===> .frame ", frame->frame);
        DebugOutDigit("===> .inst ", frame->inst);
        DebugOutDigit("===> .staffSlot ", frame->staffSlot);
        DebugOutDigit("===> .meas ", frame->meas);
    }
}
