// The note entry layer: every entry of one layer of one staff across a run of
// measures, one frame per measure, as one chain of NCNoteEntry objects from
// the first measure to the last. A layer can also redirect: load the frames
// of another place (layer, staff, first measure) and fill them with copies of
// its own entries, which clones the music there once the clone is saved.
//
// Ownership: the layer owns its frames, the slot array and its entry objects.
// Entry objects point into the frames, so they are always deleted first.
#ifndef FRAMEWORK_LAYERS_H
#define FRAMEWORK_LAYERS_H

#include <cstdint>

#include "framework/noteentries.h"

// The entries of one layer of one staff over a range of measures, as one chain: a frame per measure and an entry object per entry record.
class NCNoteEntryLayer : public __NCNoteEntryCollection {
public:
    // An empty layer over measures start to end, both included. An end of -1
    // stands for the document's last measure: the number of measure records
    // that a measure browser walks from measure 1 on.
    NCNoteEntryLayer(int16_t layer, int16_t staff, int16_t startMeasure, int16_t endMeasure);
    // Deletes the entries, frees the frames, then the slot array.
    ~NCNoteEntryLayer() override;

    const char* ClassName() const override;  // "NCNoteEntryLayer"
    // The collection dump with the entries; the class name again; "Layer: ",
    // "Staff: ", "Start measure: ", "End measure: ", "TGF Frame counter: ";
    // then per loaded frame "=> TGF No" and its .frame, .inst, .staffSlot and
    // .meas header fields.
    void DebugDump() override;

    // Drops what was loaded, then loads one frame per measure. While the
    // skip-hidden-layer flag is set and the host hides the layer, every slot
    // stays empty (and the load succeeds). False, with nothing loaded, when
    // the start lies after the end or a frame fails to load.
    bool Load();
    // Saves every loaded frame; false when any save failed (the others are
    // still saved). A frame that held entries the host had not numbered is
    // reloaded after a successful save and its entry objects moved onto the
    // new frame, so that they read the numbers; a reload that fails keeps
    // the old frame and its entries as they were, and makes the answer false.
    bool Save();
    // A new layer (owned by the caller) over the same number of measures at
    // another layer, staff and first measure, holding copies of this layer's
    // entries. Nothing reaches the document until the clone is saved. The
    // clone is answered even when its load failed (it then holds nothing).
    NCNoteEntryLayer* CreateCloneEntries(int16_t layer, int16_t staff, int16_t startMeasure);
    // Saves the tuplet definitions of the source's entries for this layer's
    // entries, index by index, as tuplet definition records at incidences 0,
    // 1, ... of each entry; sets the tuplet flag of every entry that got one
    // and clears it on the others whose source carries the flag. False, with
    // nothing saved, when the layers hold different numbers of entries or an
    // entry that would get tuplets has no entry number yet (save the layer
    // first); false also when the host refused a definition (the others are
    // still saved).
    bool CloneTuplets(NCNoteEntryLayer* source);
    // The host's duration of that measure's frame; 0, without a host call,
    // for a measure outside the layer or one whose frame is not loaded.
    int32_t CalcFrameDuration(int32_t measure);

    // Builds the entry objects from the loaded frames: one chain through all
    // measures.
    void _SetupEntries();
    // Loads the frames of the other place and replaces their entries with
    // copies of this layer's, measure by measure; afterwards the layer
    // describes that place. False, with nothing loaded and nothing written,
    // when a frame of either place fails to load or the other place would
    // run past measure 32767.
    bool _LoadRedir(int16_t layer, int16_t staff, int16_t startMeasure);
    // Reloads a frame of this layer, moves its entry objects (remaking their
    // notes) onto the new frame and frees the old one. Null when the reload
    // fails or does not hold every entry record of the old frame: the old
    // frame and its entries are then left as they were.
    EXTGF2005a* _SilentTGFUpdate(EXTGF2005a* old);

    // The layer, 0 first.
    int16_t GetLayer() const { return layer; }
    // The staff number.
    int16_t GetStaff() const { return staff; }
    // The first measure.
    int16_t GetStartMeasure() const { return startMeasure; }
    // The last measure.
    int16_t GetEndMeasure() const { return endMeasure; }
    // Whether loading skips a layer the host hides.
    bool GetSkipHiddenLayer() const { return skipHiddenLayer; }
    // Sets whether loading skips a layer the host hides.
    void SetSkipHiddenLayer(bool skip) { skipHiddenLayer = skip; }
    // The number of frame slots, one per measure of the range.
    int32_t GetFrameCount() const { return frameCount; }
    // The frame of slot k (measure start + k), null when none.
    EXTGF2005a* GetFrameAt(int32_t slot) const;

protected:
    // The layer, 0 first.
    int16_t layer;
    // The staff number.
    int16_t staff;
    // The first measure.
    int16_t startMeasure;
    // The last measure.
    int16_t endMeasure;
    // Whether loading skips a layer the host hides.
    bool skipHiddenLayer = true;
    // The number of frame slots.
    int32_t frameCount = 0;
    // The loaded frame of each measure, null where none is loaded; freed with the layer.
    EXTGF2005a** frames = nullptr;

private:
    // Entries, then frames, then the slot array; frame count 0.
    void DropFrames();
    // A slot array of one null slot per measure; false when the range is
    // empty or no memory is left.
    bool MakeSlots();
    bool LayerHidden() const;
};

#endif
