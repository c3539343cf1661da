// Browsers walk objects without keeping them: they load one object at a time,
// hand it to an iterator handler and move on. Record browsers step one data
// object through all records of a kind; region browsers walk the cells of a
// music region measure by measure and staff by staff, and a concrete region
// browser decides what to hand over in each cell.
//
// Browsers carry no data of their own; they are built on the stack for one
// walk.
#ifndef FRAMEWORK_BROWSERS_H
#define FRAMEWORK_BROWSERS_H

#include <cstdint>

#include "framework/collections.h"
#include "framework/data.h"
#include "framework/region.h"

// The root of the browsers: walkers that load one object at a time and keep none.
class __NCBrowserBase : public __NCIteratorBase {
public:
    const char* ClassName() const override;  // "__NCBrowserBase"
};

// Walks the records of one kind with a single data object, reloaded in place
// at every step: a handler that needs a record beyond its call keeps a clone.
class __NCBrowserBaseData : public __NCBrowserBase {
public:
    const char* ClassName() const override;  // "__NCBrowserBaseData"

    // PreProcess; then, when a first record exists, PreProcessIfExist, the
    // Iterate walk and PostProcessIfExist; then PostProcess. Answers the
    // number of true Iterate answers (0 when PreProcess declined).
    int32_t ForEach(NCIteratorHandler& handler) override;
    // The first object for which Match answers true, handed to the caller
    // (found: PostProcessIfExist, not PostProcess); or null (not found:
    // PostProcess, not PostProcessIfExist).
    __NCBase* FindFirst(NCIteratorHandler& handler) override;

    // Further virtual operation: a new, empty object of the browsed class,
    // owned by the caller.
    virtual __NCBaseData* CreateAnObject() = 0;
};

// Record browsers over the cmper-keyed family. None of these walks calls the
// handler's pre- or post-processing.
class __NCBrowserNoInciOther : public __NCBrowserBaseData {
public:
    const char* ClassName() const override;  // "__NCBrowserNoInciOther"

    // A new object loaded with Load(cmper), owned by the caller; null when the
    // load fails.
    __NCNoInciOther* LoadAnElement(uint16_t cmper);
    // Iterate from that record on, in host order, until the handler answers
    // false or the records end; answers the number of true answers.
    int32_t ToEndFrom(uint16_t cmper, NCIteratorHandler& handler);
    // Records from item number 0 on, in host order; 0 when item 0 is missing.
    int32_t GetCount();
};

// Walks the cells of a region: measure by measure, and within a measure slot
// by slot from the start slot to the end slot, each slot turned into its
// staff by the host right before its cell. Only the staves of the selected
// slots are visited, in score order. Reports the name "__NCBrowserBase".
class __NCBrowserRegionBase : public __NCBrowserBase {
public:
    // The region walk over the whole document.
    int32_t ForEach(NCIteratorHandler& handler) override;

    // Further virtual operation: handles one cell; answers whether the walk
    // goes on.
    virtual bool RegionIterateCellHandler(NCCell& cell, NCIteratorHandler& handler, const NCMusicRegion& region) = 0;

    // Answers the number of cells whose handling answered true before the
    // walk ended. Calls none of the handler's pre- or post-processing.
    int32_t ForEachInRegion(NCIteratorHandler& handler, const NCMusicRegion& region);
};

// Hands every note entry of a region (an NCNoteEntry, alive only during the
// call) to the handler's Iterate. Entries of the first and last measure
// outside the region's positions are neither handed over nor packed.
class NCBrowserNoteEntries : public __NCBrowserRegionBase {
public:
    // Always null, without a handler call.
    __NCBase* FindFirst(NCIteratorHandler& handler) override;
    // Loads the cell's entries, hands over those inside the region and packs
    // each one's notes back into its record; saves the cell when the
    // handler's cell-save flag is set (also after the handler stopped the
    // walk). False when the handler answered false.
    bool RegionIterateCellHandler(NCCell& cell, NCIteratorHandler& handler, const NCMusicRegion& region) override;
};

#endif
