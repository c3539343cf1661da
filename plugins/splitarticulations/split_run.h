// The split plug-in's room (plugins/splitarticulations/): its menu item and
// its run (library splitarticulations_run).
//
// The articulation split run, the way back from the merge: over a region of
// the score, every articulation whose symbol is the composite of a known pair
// (ArticTable) in the pair's font becomes the pair again, where the document
// defines both symbols of the pair in that font.
//
// For such an articulation the run
// 1. adds a new articulation after the entry's articulations, with the
//    document's first definition (host order, from definition 1) of the
//    pair's second symbol, horizontal position 0 and that definition's
//    default vertical position;
// 2. only then rewrites the composite to the document's first definition of
//    the pair's first symbol: horizontal position 0, that definition's
//    default vertical position, its two other fields kept.
// A refused add leaves the composite as it was. A refused rewrite deletes the
// added articulation again; only if that delete is refused too does the entry
// keep the composite beside the added symbol. So no host refusal loses a
// symbol. The run creates no definition and saves no cell.
#ifndef PLUGINS_SPLITARTICULATIONS_SPLIT_RUN_H
#define PLUGINS_SPLITARTICULATIONS_SPLIT_RUN_H

#include <cstdint>

#include "framework/articulations.h"
#include "framework/collections.h"
#include "framework/region.h"

// Splits the composites of the entries it is handed (NCNoteEntry objects
// from a note-entry browser); the definitions are the document's, loaded by
// the caller and not owned.
class NCArticulationSplitHandler : public NCIteratorHandler {
public:
    explicit NCArticulationSplitHandler(NCArticulationDefs& definitions) : definitions(definitions) {}

    // Splits what the entry's articulations allow; always true, so the walk
    // goes on.
    bool Iterate(__NCBase& object) override;

private:
    // Splits one articulation of the entry by the table row; false when the
    // host refused and the articulation is as it was.
    bool Split(NCNoteEntry& entry, NCArticulation& composite, int32_t row);

    NCArticulationDefs& definitions;
};

// The ArticTable row whose composite the definition's main symbol is (the
// first such row), -1 when it is none.
int32_t CompositeRowOf(const NCArticulationDef& definition);

// Runs the split over the region. True when the run completed.
bool SplitDocument(const NCMusicRegion& region);

#endif
