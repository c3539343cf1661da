// What notavo-sim reports of a run: snapshots of the document's entries and
// their articulations before and after the run, the entries the run changed
// and the ones with several articulations it left as they were (and why),
// and the report itself, as text or as JSON. Staves are named by their full
// names (inline tags removed) where the score gives them, else by number.
//
// The report is the same on every platform, byte for byte: it names no file
// paths, only the score's file name.
#ifndef TOOLS_SIM_REPORT_H
#define TOOLS_SIM_REPORT_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "pdk/notavo_records.h"
#include "simhost/document.h"
#include "tools/sim/left_alone.h"
#include "tools/sim/record_sizes.h"

namespace sim {

// One articulation as the report shows it.
struct ArticulationView {
    int16_t definition = 0;
    int16_t horizontal = 0;
    int16_t vertical = 0;
    bool hasDefinition = false;
    bool noCharacter = false;
    int font = 0;
    std::string fontName;
    bool fontKnown = false;
    int character = 0;

    bool operator==(const ArticulationView& other) const {
        return definition == other.definition && horizontal == other.horizontal && vertical == other.vertical &&
               hasDefinition == other.hasDefinition && noCharacter == other.noCharacter && font == other.font &&
               character == other.character;
    }
    bool operator!=(const ArticulationView& other) const { return !(*this == other); }
};

struct EntryView {
    int measure, staff, layer;
    int32_t number;
    std::vector<ArticulationView> articulations;
};

// Every entry of the document in cell order (measure, staff, layer), with its
// articulations at incidences 0, 1, ... as the host holds them.
std::vector<EntryView> Snapshot(const simhost::Document& document);

// Full names of the staves of the score that have one.
std::map<int, std::string> StaffNames(const simhost::Document& document);
// The staff's full name, else "staff N".
std::string StaffText(const std::map<int, std::string>& names, int staff);

// The host's side of the run, as it happened.
struct RunRecord {
    uint32_t hostVersion = NOTAVO_FRAMEWORK_VERSION;
    uint32_t versionAnswer = 0;
    uint32_t initAnswer = 0;
    uint32_t hostFlags = 0;
    std::vector<NX_MENUITEM> menuItems;
    uint32_t item = 0;  // the menu item invoked
    uint32_t menuStatus = 0;
    EREGION region{};
    uint32_t invokeAnswer = 0;
    size_t saves = 0, deletes = 0, creates = 0, framesLoaded = 0;
    size_t framesLeft = 0, frameViolations = 0;
    // Records the run left at another size than it found them.
    std::vector<tools::ResizedRecord> resized;
};

struct Change {
    const EntryView* before;
    const EntryView* after;
};

struct Totals {
    // Entries with two or more articulations that the run left as they were,
    // and why.
    std::vector<const EntryView*> unchangedPairs;
    std::vector<LeftAloneReason> unchangedReasons;
    size_t entriesWithArticulations = 0;
    size_t entriesChanged = 0;
    size_t articulationsBefore = 0;
    size_t articulationsAfter = 0;
};

// The entries whose articulations differ between the snapshots, and the
// totals (the unchanged entries with several articulations, without their
// reasons yet).
std::vector<Change> Changes(const std::vector<EntryView>& before, const std::vector<EntryView>& after, Totals& totals);

// Why the run left each entry of totals.unchangedPairs as it was, judged
// from the document and the selection.
void JudgeUnchanged(const simhost::Document& document, const EREGION& region, Totals& totals);

std::string TextReport(const std::string& scoreName, const RunRecord& run, const std::vector<Change>& changes,
                       const Totals& totals, const std::map<int, std::string>& names, bool verbose);
std::string JsonReport(const std::string& scoreName, const RunRecord& run, const std::vector<Change>& changes,
                       const Totals& totals, const std::map<int, std::string>& names);

// The document as a score file, written whole (cli::WholeFile) as it is
// made: the file's generic records of the given tags too.
bool WriteScoreFile(const std::string& path, const simhost::Document& document, const std::set<uint32_t>& tags);

// One line per host call of the run: the callback's name and its arguments
// as numbers.
std::string CallLogText();

}  // namespace sim

#endif
