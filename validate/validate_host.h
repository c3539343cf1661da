// The host's side of notavo-validate: the documents a plug-in runs over, one
// run of one menu item with everything the host saw, and the comparisons of
// documents that the checks make.
//
// A run (RunItem) puts a copy of the scene's document into the substitute
// host, puts the protocol monitor (protocol_monitor.h) in front of the
// record and frame handlers and the call watch in front of every handler,
// and calls Invoke with the scene's selection; afterwards it judges the
// invariants the plug-in states (invariants.h) when asked to. The watch counts every call that reaches a handler
// (a call that a fault plan fails does not; the plan counts those), tells
// calls made while Invoke ran from calls made after it returned, notes the
// loads that failed, and refuses every call once a budget of calls is spent,
// so that a plug-in whose calls grow without bound is stopped.
//
// Selections. An entry is inside a selection when its measure lies in the
// selected measures, the slot of its staff in the selected slots, and in the
// first (last) measure its position is at or after (at or before) the
// selection's position there. Every layer counts. Everything else is
// outside: the entry record and every entry-detail record keyed by its entry
// number (articulations, tuplet definitions) must stay byte for byte.
#ifndef VALIDATE_VALIDATE_HOST_H
#define VALIDATE_VALIDATE_HOST_H

#include <cstdint>
#include <string>
#include <vector>

#include "loader/plugin_loader.h"
#include "pdk/notavo_records.h"
#include "simhost/document.h"
#include "simhost/faults.h"
#include "validate/invariants.h"
#include "validate/protocol_monitor.h"

namespace validate {

// A document and the selection the host hands over with it.
struct Scene {
    std::string name;  // as the report names it, e.g. "the bundled example, measures 1 to 3"
    simhost::Document document;
    EREGION region{};
    int64_t entries = 0;
};

// One staff, one measure, no records.
Scene EmptyScene();
// The score file at `path`: the whole score, and a part of it that leaves
// entries outside (the first half of the measures, up to the middle of the
// last of them, without the last staff when there are several).
bool ScoreScenes(const std::string& path, Scene& whole, Scene& partial, std::string& error);
// The same over a document in hand, named `name` in the report.
void DocumentScenes(const std::string& name, simhost::Document document, Scene& whole, Scene& partial);
// A generated score of `entries` entries (documents/generator/score_generator.h, seed 1).
// `inner`: the selection leaves out the first and last measure and staff.
bool GeneratedScene(int64_t entries, bool inner, Scene& scene, std::string& error);

// The plug-in as the host holds it between calls: loaded, handshake and Init
// done, its menu items counted.
struct LoadedPlugin {
    loader::PluginEntryPoints entry;
    uint32_t items = 0;
};
// Loads the plug-in and plays the host's opening (Version, Init, Enumerate
// until the first 0, at most kMaxMenuItems). False, with the reason, when it
// cannot be loaded or lacks an entry point.
bool OpenPlugin(const std::string& path, LoadedPlugin& plugin, std::string& error);
constexpr uint32_t kMaxMenuItems = 64;
// Invoke of one menu item: the item's number goes in Invoke's first argument
// and in GetMenuStatus's only one, as the plug-in declaration reads them
// (shell/plugin_exports.cpp) and as notavo-sim's --item passes them.
uint32_t InvokeItem(const LoadedPlugin& plugin, uint32_t item, EREGION& region);

// What the host saw in one run.
struct RunFacts {
    uint32_t answer = 0;
    uint64_t calls = 0;                           // calls that reached the host while Invoke ran
    bool budgetSpent = false;                     // the call budget ran out
    size_t framesLeft = 0;                        // frames loaded by the run and not freed
    std::vector<std::string> frameMisuses;        // frees of freed or unknown frames, calls on them
    std::string outsideChange;                    // the first change outside the selection, "" if none
    std::vector<std::string> savesOfFailedLoads;  // records saved after their load failed
    std::vector<std::string> protocolBreaches;    // calls the host could not honour (protocol_monitor.h)
    ProtocolWrites writes;                        // saves, creates and deletes that reached the host
    std::string invariantBreach;                  // the first entry breaking a stated invariant, "" if none
};

struct RunOptions {
    uint64_t callBudget = UINT64_MAX;
    bool compareOutside = true;
    // The fault plan of the run; null: none.
    const simhost::FaultPlan* plan = nullptr;
    // The invariants judged after the run (invariants.h); null: none. Under
    // a plan that fails every call from some call on, one entry may be one
    // write short of them.
    const std::vector<InvariantKind>* invariants = nullptr;
};

// Runs menu item `item` over a copy of the scene's document (left in the host
// afterwards: simhost::CurrentDocument()), with the protocol monitor
// (protocol_monitor.h) in front of the host's handlers.
RunFacts RunItem(LoadedPlugin& plugin, const Scene& scene, uint32_t item, const RunOptions& options = {});

// Calls that reached the host since the watch was last started, and their
// names after Invoke returned (the watch is started by RunItem and stays in
// place until the next simhost::Reset).
uint64_t WatchedCalls();
void MarkInvokeReturned();
const std::vector<std::string>& CallsAfterInvoke();

// The first change outside the region between two states of one document,
// "" when there is none.
std::string OutsideChange(const simhost::Document& before, const simhost::Document& after, const EREGION& region);
// The first difference between two documents (entries and records), "" when
// they are the same.
std::string DocumentDifference(const simhost::Document& a, const simhost::Document& b);

}  // namespace validate

#endif
