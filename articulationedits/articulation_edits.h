// The articulation edits' room (articulationedits/, library articulationedits,
// namespace articulationedits): what plug-ins that rewrite articulations share,
// above the framework and the symbols, below the plug-ins. The merge and the
// split both rewrite an articulation onto another definition, find the
// score's first definition of a symbol, and put fields back when the host
// refuses a later step.
#ifndef ARTICULATIONEDITS_ARTICULATION_EDITS_H
#define ARTICULATIONEDITS_ARTICULATION_EDITS_H

#include <cstdint>

#include "framework/articulations.h"
#include "framework/collections.h"

namespace articulationedits {

// The three fields of an articulation that a rewrite changes; the others
// (its entry, incidence and flags) stay.
struct Placement {
    int16_t articID;
    int16_t horizontal;
    int16_t vertical;
};

// The articulation's placement as the object holds it.
Placement PlacementOf(const NCArticulation& articulation);
// Sets the three fields in the object (nothing is saved).
void Place(NCArticulation& articulation, const Placement& placement);
// Where an articulation of the definition goes: the definition's ID,
// horizontal position 0 (over its note) and the definition's default vertical
// position, as the host places a new articulation of that kind.
Placement PlacementOn(const NCArticulationDef& definition);

// Saves the articulation with `old` placement again after a later step of the
// edit was refused, so that the entry is as it was. Should that save be
// refused too, the object keeps what the host holds (the placement it had), so
// that later edits of the same entry see the host's state.
void SaveBack(NCArticulation& articulation, const Placement& old);

// Matches the definitions whose main symbol is the character in the font (the
// font name compared byte for byte).
class SymbolFinder : public NCIteratorHandler {
public:
    SymbolFinder(const char* fontName, int16_t character) : fontName_(fontName), character_(character) {}

    bool Match(__NCBase& object) override;

private:
    const char* fontName_;
    int16_t character_;
};

// The first definition of the symbol among the loaded definitions (host order,
// from definition 1), null when there is none.
NCArticulationDef* FirstDefinitionOf(NCArticulationDefs& definitions, const char* fontName, int16_t character);

}  // namespace articulationedits

#endif
