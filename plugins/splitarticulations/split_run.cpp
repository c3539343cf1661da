#include "split_run.h"

#include "framework/browsers.h"
#include "framework/noteentries.h"
#include "symbols/artic_table.h"
#include "pdk/entry_flags.h"

namespace {

// Finds the first definition whose main symbol is the character in the font.
class SymbolFinder : public NCIteratorHandler {
public:
    SymbolFinder(const char* fontName, int16_t character) : fontName(fontName), character(character) {}

    bool Match(__NCBase& object) override {
        auto* definition = NCObjectAs<NCArticulationDef>(&object);
        return definition != nullptr && definition->IsMainSymbol(fontName, character);
    }

private:
    const char* fontName;
    int16_t character;
};

// Puts the articulation on the definition: its ID, horizontal position 0 and
// the definition's default vertical position, as the merge places a composite.
void PlaceOn(NCArticulation& articulation, const NCArticulationDef& definition) {
    articulation.SetArticID(static_cast<int16_t>(definition.GetItemNo()));
    articulation.SetHorzPos(0);
    articulation.SetVertPos(definition.GetDefaultVertPos());
}

}  // namespace

int32_t CompositeRowOf(const NCArticulationDef& definition) {
    for (int32_t row = 0; row < kArticTableRowCount; ++row) {
        if (definition.IsMainSymbol(ArticTable[row].fontName, ArticTable[row].compositeChar)) return row;
    }
    return -1;
}

NCArticulationDef* NCArticulationSplitHandler::FirstDefinitionOf(const char* fontName, int16_t character) {
    SymbolFinder finder(fontName, character);
    return NCObjectAs<NCArticulationDef>(definitions.FindFirst(finder));
}

bool NCArticulationSplitHandler::Split(NCNoteEntry& entry, NCArticulation& composite, int32_t row) {
    const ArticTableRow& pair = ArticTable[row];
    NCArticulationDef* first = FirstDefinitionOf(pair.fontName, pair.firstChar);
    NCArticulationDef* second = FirstDefinitionOf(pair.fontName, pair.secondChar);
    if (first == nullptr || second == nullptr) return false;

    // The second symbol first: until the host holds it, the composite is
    // untouched, so a refusal here changes nothing.
    NCArticulation added;
    added.SetEntry(&entry);
    added.SetEntryNumber(entry.GetEntryNumber());
    PlaceOn(added, *second);
    if (!added.SaveNew()) return false;

    const int16_t oldID = composite.GetArticID();
    const int16_t oldHorizontal = composite.GetHorzPos();
    const int16_t oldVertical = composite.GetVertPos();
    PlaceOn(composite, *first);
    if (composite.Save()) return true;
    // The host still holds the composite: take the added symbol back, or
    // the entry would show the second symbol twice over.
    composite.SetArticID(oldID);
    composite.SetHorzPos(oldHorizontal);
    composite.SetVertPos(oldVertical);
    added.DeleteData();
    return false;
}

bool NCArticulationSplitHandler::Iterate(__NCBase& object) {
    auto* entry = NCObjectAs<NCNoteEntry>(&object);
    if (entry == nullptr || (entry->GetEntryFlags() & ENTRYFLAG_ARTICULATION) == 0) return true;

    NCArticulations articulations;
    articulations.SetEntry(entry);
    articulations.LoadAll(NOTAVO_FRAMEWORK_VERSION);
    // Only the articulations the entry had: the added ones are never
    // composites, and are not in the collection anyway.
    const int32_t count = articulations.GetCount();
    for (int32_t index = 0; index < count; ++index) {
        NCArticulation* articulation = articulations.GetArticulationAt(index);
        if (articulation == nullptr) continue;
        NCArticulationDef definition(NOTAVO_FRAMEWORK_VERSION);
        if (!articulation->LoadArticulationDef(definition)) continue;
        const int32_t row = CompositeRowOf(definition);
        if (row >= 0) Split(*entry, *articulation, row);
    }
    return true;
}

bool SplitDocument(const NCMusicRegion& region) {
    NCArticulationDefs definitions;
    definitions.LoadAll(NOTAVO_FRAMEWORK_VERSION);
    NCArticulationSplitHandler handler(definitions);
    NCBrowserNoteEntries browser;
    browser.ForEachInRegion(handler, region);
    return true;
}
