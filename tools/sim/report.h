// notavo-sim's room (tools/sim/, library notavo_sim_report, namespace sim):
// the substitute host's command-line front, one run of a plug-in over a score.
//
// What notavo-sim reports of a run, for any plug-in: the document's entries
// and their articulations before the run compared with the document after
// it, the entries the run changed (each articulation kept, rewritten,
// removed or added, by symbol name where known, with font and character
// code), every other record it created, changed or deleted, and the alerts
// the plug-in showed, in the order they came; as text or as JSON. The
// entries it left as they were get reasons only from the plug-in's own rule
// (plugin_rules.h, left_alone.h). Places are said as a musician says them:
// measure and beat beside the host's position, layers counted from 1, staves
// by their full names (inline tags removed) where the score gives them, else
// by number.
//
// The report is the same on every platform, byte for byte: it names no file
// paths, only the score's file name.
#ifndef TOOLS_SIM_REPORT_H
#define TOOLS_SIM_REPORT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "pdk/notavo_records.h"
#include "simhost/document.h"
#include "tools/sim/left_alone.h"
#include "tools/sim/record_changes.h"

namespace sim {

// One articulation as the report shows it. The font's name is looked up in
// the document when the report is written (a run cannot change the fonts).
struct ArticulationView {
    int16_t definition = 0;
    int16_t horizontal = 0;
    int16_t vertical = 0;
    bool hasDefinition = false;
    bool noCharacter = false;
    int font = 0;
    int character = 0;

    bool operator==(const ArticulationView& other) const {
        return definition == other.definition && horizontal == other.horizontal && vertical == other.vertical &&
               hasDefinition == other.hasDefinition && noCharacter == other.noCharacter && font == other.font &&
               character == other.character;
    }
    bool operator!=(const ArticulationView& other) const { return !(*this == other); }
};

// An entry's place (measure, staff number, host layer from 0), its number,
// its position in the measure, and its articulations at incidences 0, 1, ...
// as the host holds them.
struct EntryView {
    int measure, staff, layer;
    int32_t number;
    int32_t position;
    std::vector<ArticulationView> articulations;
};

// An entry the run created, deleted or whose own record (not its
// articulations) it changed; the place is the entry's after the run, or
// before it for a deleted one.
struct EntryRecordChange {
    enum class How { Created, Changed, Deleted };
    How how;
    EntryView place;  // without articulations
};

// What the report keeps of the document before the run: the entries that had
// articulations, in full, and the place in cell order (measure, staff, layer)
// of every entry, by number. The run changes articulation records, not
// entries, so the entries after it are matched by number and reported in the
// order they had before it; an entry the run added is not reported. Nothing
// of the document after the run is kept: the report reads it as it goes.
class EntriesBeforeRun {
public:
    explicit EntriesBeforeRun(const simhost::Document& document);

    // Calls visit(before, after) for every entry the document held before the
    // run and still holds, in the order of before the run: `before` is the
    // entry then, null when it had no articulation, `after` the entry now.
    using Visit = std::function<void(const EntryView* before, const EntryView& after)>;
    void Compare(const simhost::Document& document, const Visit& visit) const;

    // The entries the run created (in cell order after the run), changed and
    // deleted (in cell order before it).
    std::vector<EntryRecordChange> EntryRecordChanges(const simhost::Document& document) const;

private:
    struct Place {
        int32_t number;
        uint32_t ordinal;  // its place in cell order before the run
        uint64_t hash;     // of its cell and its entry record
        int16_t measure, staff, layer;
        int32_t position;
    };
    // Calls found(ordinal, after) for each entry of the document that held
    // the place `ordinal` before the run (the first of two with one number).
    template <typename Found>
    void ForEachEntryKnownBefore(const simhost::Document& document, Found found) const;
    const EntryView* BeforeAt(uint32_t ordinal) const;

    std::vector<EntryView> withArticulations_;  // in cell order
    std::vector<uint32_t> ordinalOfWith_;       // the place of each of them
    std::vector<Place> places_;                 // every entry, by number
};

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
    std::vector<sim::ResizedRecord> resized;
    // Records other than articulations that the run created, changed or
    // deleted.
    std::vector<sim::ChangedRecord> changedRecords;
};

// Everything a report is made of. The document is the one after the run.
struct ReportInput {
    const std::string& scoreName;
    const RunRecord& run;
    const EntriesBeforeRun& before;
    const simhost::Document& document;
    const std::map<int, std::string>& staffNames;
};

// The report, written as it is made: the alerts, the entries the run
// changed, the entries left as they were that the plug-in's rule explains
// (and why, judged from the document and the selection), the other records
// the run changed, and the totals. The alerts are the document's, in the
// order the plug-in gave them.
void WriteTextReport(FILE* out, const ReportInput& input, bool verbose);
void WriteJsonReport(FILE* out, const ReportInput& input);

// The document as a score file, written whole (cli::WholeFile) as it is
// made: the file's generic records of the given tags too.
bool WriteScoreFile(const std::string& path, const simhost::Document& document, const std::set<uint32_t>& tags);

// One line per host call of the run: the callback's name and its arguments
// as numbers, but the record callbacks' tag and key as the record they name
// ("NX_SaveEData edIM, entry 1, inci 0; ..."), in the layouts of `records`.
std::string CallLogText(const simhost::RecordStore& records);

}  // namespace sim

#endif
