#include "split_run.h"

#include "articulationedits/articulation_edits.h"
#include "framework/browsers.h"
#include "framework/noteentries.h"
#include "pdk/entry_flags.h"
#include "symbols/artic_table.h"

int32_t CompositeRowOf(const NCArticulationDef& definition) {
    for (int32_t row = 0; row < kArticTableRowCount; ++row) {
        if (definition.IsMainSymbol(ArticTable[row].fontName, ArticTable[row].compositeChar)) return row;
    }
    return -1;
}

bool NCArticulationSplitHandler::Split(NCNoteEntry& entry, NCArticulation& composite, int32_t row) {
    const ArticTableRow& pair = ArticTable[row];
    NCArticulationDef* first = articulationedits::FirstDefinitionOf(definitions, pair.fontName, pair.firstChar);
    NCArticulationDef* second = articulationedits::FirstDefinitionOf(definitions, pair.fontName, pair.secondChar);
    if (first == nullptr || second == nullptr) return false;

    // The second symbol first: until the host holds it, the composite is
    // untouched, so a refusal here changes nothing.
    NCArticulation added;
    added.SetEntry(&entry);
    added.SetEntryNumber(entry.GetEntryNumber());
    articulationedits::Place(added, articulationedits::PlacementOn(*second));
    if (!added.SaveNew()) return false;

    const articulationedits::Placement old = articulationedits::PlacementOf(composite);
    articulationedits::Place(composite, articulationedits::PlacementOn(*first));
    if (composite.Save()) return true;
    // The host still holds the composite: take the added symbol back, or
    // the entry would show the second symbol twice over.
    articulationedits::Place(composite, old);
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
