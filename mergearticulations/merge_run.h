// The merge plug-in's room (mergearticulations/): its menu item (plugin.cpp)
// and its run (library mergearticulations_run).
//
// The articulation merge run: over a region of the score, every note entry
// that carries both articulations of a known pair (ArticTable) in the pair's
// font gets the composite instead, when the document already defines it.
#ifndef MERGEARTICULATIONS_MERGE_RUN_H
#define MERGEARTICULATIONS_MERGE_RUN_H

#include <cstdint>

#include "framework/articulations.h"
#include "framework/collections.h"
#include "framework/region.h"

// Merges the pairs of the entries it is handed (NCNoteEntry objects from a
// note-entry browser). The definitions are the document's, loaded once per
// run by the caller; the handler does not own them. Cells are not saved: every
// change goes to the host through the articulation records themselves. A pair
// is merged whole or not at all: the partner is deleted only after the
// rewrite was saved, and a refused delete saves the rewrite's old values back.
class NCArticulationIteratorHandler : public NCIteratorHandler {
public:
    explicit NCArticulationIteratorHandler(NCArticulationDefs& definitions) : definitions(definitions) {}

    // Merges what the entry's articulations allow; always true, so the walk
    // goes on.
    bool Iterate(__NCBase& object) override;

private:
    // The articulation indexes of the row's first and second symbol (the last
    // match wins), -1 where there is none.
    void FindPair(NCArticulations& articulations, int32_t row, int32_t& first, int32_t& second) const;

    NCArticulationDefs& definitions;
};

// Finds the definition of a row's composite: the main symbol in the row's font
// (compared byte for byte) with the row's composite character.
class NCArticulationDefFinder : public NCIteratorHandler {
public:
    explicit NCArticulationDefFinder(int32_t row) : row(row) {}

    bool Match(__NCBase& object) override;

private:
    int32_t row;
};

// Runs the merge over the region. True when the run completed.
bool ProcessDocument(const NCMusicRegion& region);

#endif
