/*
 * Converts an articulation's three placement fields to and from a Placement value, derives the
 * placement a definition gives, and finds a definition by its main symbol. SaveBack and
 * FirstDefinitionOf build on these: SaveBack reapplies an old placement, and FirstDefinitionOf
 * runs a SymbolFinder over the definitions.
 */
#include "articulationedits/articulation_edits.h"

namespace articulationedits {

Placement PlacementOf(const NCArticulation& articulation) {
    return {articulation.GetArticID(), articulation.GetHorzPos(), articulation.GetVertPos()};
}

void Place(NCArticulation& articulation, const Placement& placement) {
    articulation.SetArticID(placement.articID);
    articulation.SetHorzPos(placement.horizontal);
    articulation.SetVertPos(placement.vertical);
}

Placement PlacementOn(const NCArticulationDef& definition) {
    // The item number is narrowed to int16_t to fill articID.
    return {static_cast<int16_t>(definition.GetItemNo()), 0, definition.GetDefaultVertPos()};
}

void SaveBack(NCArticulation& articulation, const Placement& old) {
    // Held before Place overwrites the object, so that a refused save can restore the fields the
    // object had before this call.
    const Placement held = PlacementOf(articulation);
    Place(articulation, old);
    if (!articulation.Save()) Place(articulation, held);
}

bool SymbolFinder::Match(__NCBase& object) {
    auto* definition = NCObjectAs<NCArticulationDef>(&object);
    // Objects that NCObjectAs does not give as a definition never match.
    return definition != nullptr && definition->IsMainSymbol(fontName_, character_);
}

NCArticulationDef* FirstDefinitionOf(NCArticulationDefs& definitions, const char* fontName, int16_t character) {
    SymbolFinder finder(fontName, character);
    return NCObjectAs<NCArticulationDef>(definitions.FindFirst(finder));
}

}  // namespace articulationedits
