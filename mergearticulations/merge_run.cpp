#include "merge_run.h"

#include "articulationedits/articulation_edits.h"
#include "framework/browsers.h"
#include "framework/noteentries.h"
#include "mergearticulations/artic_table.h"
#include "pdk/entry_flags.h"

bool NCArticulationDefFinder::Match(__NCBase& object) {
    auto* definition = NCObjectAs<NCArticulationDef>(&object);
    if (definition == nullptr || row < 0 || row >= kArticTableRowCount) return false;
    const ArticTableRow& tableRow = ArticTable[row];
    // The font name first, then the character.
    return definition->IsMainSymbolFont(tableRow.fontName) && definition->GetMainSymbolChar() == tableRow.compositeChar;
}

void NCArticulationIteratorHandler::FindPair(NCArticulations& articulations, int32_t row, int32_t& first,
                                             int32_t& second) const {
    const ArticTableRow& tableRow = ArticTable[row];
    first = -1;
    second = -1;
    for (int32_t index = 0; index < articulations.GetCount(); ++index) {
        NCArticulation* articulation = articulations.GetArticulationAt(index);
        if (articulation == nullptr) continue;
        // A definition object per articulation and row, as the host sees it,
        // but on the stack: a run over a large score reads tens of millions.
        NCArticulationDef definition(NOTAVO_FRAMEWORK_VERSION);
        articulation->LoadArticulationDef(definition);
        if (definition.IsMainSymbol(tableRow.fontName, tableRow.firstChar)) first = index;
        if (definition.IsMainSymbol(tableRow.fontName, tableRow.secondChar)) second = index;
    }
}

bool NCArticulationIteratorHandler::Iterate(__NCBase& object) {
    auto* entry = NCObjectAs<NCNoteEntry>(&object);
    if (entry == nullptr || (entry->GetEntryFlags() & ENTRYFLAG_ARTICULATION) == 0) return true;

    NCArticulations articulations;
    articulations.SetEntry(entry);
    articulations.LoadAll(NOTAVO_FRAMEWORK_VERSION);
    if (articulations.GetCount() <= 1) return true;

    for (int32_t row = 0; row < kArticTableRowCount; ++row) {
        int32_t first = -1;
        int32_t second = -1;
        FindPair(articulations, row, first, second);
        if (first == -1 || second == -1) continue;

        NCArticulationDefFinder finder(row);
        auto* composite = NCObjectAs<NCArticulationDef>(definitions.FindFirst(finder));
        if (composite == nullptr) continue;

        NCArticulation* kept = articulations.GetArticulationAt(first);
        const articulationedits::Placement old = articulationedits::PlacementOf(*kept);
        articulationedits::Place(*kept, articulationedits::PlacementOn(*composite));
        if (!kept->Save()) {
            // The host still holds both articulations as they were: removing
            // the second now would lose it with no composite in its place.
            // Keep both, and let the later rows see what the host holds.
            articulationedits::Place(*kept, old);
            continue;
        }
        const int32_t before = articulations.GetCount();
        articulations.DestroyItemAt(second);
        // The host refused to delete the partner: the entry now shows the
        // composite and the partner together, a doubled symbol. Saving the
        // old values back leaves the entry as it was.
        if (articulations.GetCount() == before) articulationedits::SaveBack(*kept, old);
    }
    return true;
}

bool ProcessDocument(const NCMusicRegion& region) {
    NCArticulationDefs definitions;
    definitions.LoadAll(NOTAVO_FRAMEWORK_VERSION);
    NCArticulationIteratorHandler handler(definitions);
    NCBrowserNoteEntries browser;
    browser.ForEachInRegion(handler, region);
    return true;
}
