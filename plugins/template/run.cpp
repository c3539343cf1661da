#include "run.h"

#include "framework/articulations.h"
#include "framework/browsers.h"
#include "framework/noteentries.h"
#include "pdk/entry_flags.h"

bool TemplatePluginHandler::Iterate(__NCBase& object) {
    auto* entry = NCObjectAs<NCNoteEntry>(&object);
    // The entry's flag says whether it has articulations at all: without it
    // the run asks the host nothing more.
    if (entry == nullptr || (entry->GetEntryFlags() & ENTRYFLAG_ARTICULATION) == 0) return true;

    NCArticulations articulations;
    articulations.SetEntry(entry);
    articulations.LoadAll(NOTAVO_FRAMEWORK_VERSION);
    for (int32_t index = 0; index < articulations.GetCount(); ++index) {
        NCArticulation* articulation = articulations.GetArticulationAt(index);
        if (articulation == nullptr || articulation->GetHorzPos() == 0) continue;
        articulation->SetHorzPos(0);
        // Each articulation is its own host record: saved one by one. A save
        // the host refuses leaves that record as it was.
        if (articulation->Save()) ++moved_;
    }
    return true;
}

int32_t TemplatePluginRun(const NCMusicRegion& region) {
    TemplatePluginHandler handler;
    NCBrowserNoteEntries browser;
    browser.ForEachInRegion(handler, region);
    return handler.Moved();
}
