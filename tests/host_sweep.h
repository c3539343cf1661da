// The fault sweep of a plug-in run: the built plug-in runs over a document
// once cleanly, then under fault plans (simhost/faults.h), and after each run
// the host must have seen no protocol fault, every frame must have been freed
// once, and the document must hold nothing a run may not leave. Shared by
// the sweeps of the merge, the split and the template; each checks the
// entries' own articulations by its own rules.
//
// Using it (tests/plugins/template/test_template_sweep.cpp is a whole sweep
// of about 100 lines to copy; nothing below needs reading to use it):
//
//   1. Describe a document: a SweepDocument holds a name for messages, the
//      document (load a merge_fixtures::Score with LoadScore, then copy
//      simhost::CurrentDocument()) and the selection the run gets (`region`,
//      for example merge_fixtures::WholeRegion(score)). Entries outside the
//      selection, hidden layers and entries without the articulation flag
//      are worth having: the sweep checks that they stay byte for byte.
//   2. Write the run's rule as a function of one entry,
//        std::string check(const std::vector<Record>& original,
//                          const std::vector<Record>& now)
//      that answers "" when `now` (the entry's articulation records after a
//      run, incidence 0 first, each its bytes) is something the run may leave
//      of `original`, and else what is wrong. Under faults a run may stop
//      anywhere, so the rule says what every partial run may leave, not only
//      the finished one: "each articulation as it was or as the run makes it,
//      none lost".
//   3. Run and check, once per plan:
//        std::string broken = RunAndCheckHost(plugin, sweep, plan, createTag);
//        if (broken.empty()) broken = CheckSweptEntries(sweep, check);
//      RunAndCheckHost loads the document into a fresh host, runs Invoke
//      under the plan and answers the first broken host rule ("" when none
//      is): a protocol fault (a save or delete of a record that does not
//      exist, a save shorter than the record, a record created of a kind
//      other than `createTag` (0: the run creates nothing), a cell saved, a
//      frame freed twice or never), a changed articulation definition or
//      entry record, or a changed articulation record of no entry.
//      CheckSweptEntries then walks every entry: one outside the selection
//      must hold what it held; for one inside, `check` decides.
//   4. Sweep: a run with FaultPlan::None() first; simhost::PlannedCallbacks()
//      then lists its host calls, and for each k from 1 to their count a
//      run with FaultPlan::Call(k) (call k alone fails) and one with
//      FaultPlan::From(k) (every call from k on fails). Report k and
//      pdk::CallbackName(calls[k - 1]) with the answer, so that a failure
//      names the refused call.
//
// Helpers for the checks: ArticulationRecords (an entry's records from a
// document), SymbolReader (the symbol, font and character, of an articulation
// or a definition, and Placed: an articulation as the merge and split place
// it), Hex (records as text for messages) and InSelection; simhost::StaffAtSlot
// answers the staff at a slot.
#ifndef TESTS_HOST_SWEEP_H
#define TESTS_HOST_SWEEP_H

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "documents/scorefile/score_file.h"
#include "plugin_loader.h"
#include "simhost/document.h"
#include "simhost/faults.h"
#include "simhost/simhost.h"
#include "validate/protocol_monitor.h"

namespace host_sweep {

using Record = std::vector<uint8_t>;

struct SweepDocument {
    std::string name;
    simhost::Document document;
    EREGION region{};
    // Changes to the host's answers for the run (hostile host data); they
    // run after the protocol monitor is in place and may wrap its handlers.
    void (*hostAnswers)() = nullptr;
};

// ---- What the host sees during a run ----------------------------------------

// The host's judge of the calls (validate/protocol_monitor.h), as notavo-
// validate has it, with the rules of these runs: no cell is saved, and
// records are created of `createTag` only (0: none).
inline void InstallMonitor(uint32_t createTag) {
    validate::ProtocolRules rules;
    rules.createsAny = false;
    rules.createTag = createTag;
    rules.savesCells = false;
    validate::InstallProtocolMonitor(rules);
}

inline std::vector<Record> ArticulationRecords(const simhost::Document& document, int32_t entryNumber) {
    std::vector<Record> records;
    for (int16_t inci = 0; inci < INT16_MAX; ++inci) {
        const Record* bytes = document.records.Find(NX_TAG_ARTICULATION, simhost::EntryDetailKey(entryNumber, inci));
        if (bytes == nullptr) break;
        records.push_back(*bytes);
    }
    return records;
}

// Articulation records that no entry reaches by incidences from 0 (records
// of unknown entries, or past a gap): the run must leave them alone.
inline std::map<std::pair<int32_t, int16_t>, Record> StrayArticulations(const simhost::Document& document) {
    std::map<std::pair<int32_t, int16_t>, Record> stray;
    for (const _dataid& key : document.records.Keys(NX_TAG_ARTICULATION)) {
        const int32_t number = key.entryDetail.entryNumber;
        const int16_t inci = key.entryDetail.inci;
        stray[{number, inci}] = *document.records.Find(NX_TAG_ARTICULATION, key);
    }
    for (const auto& cell : document.entries.cells) {
        for (const EXENTRY& entry : cell.second.entries) {
            const int32_t number = entry.entryNumber;
            for (int16_t inci = 0; stray.erase({number, inci}) != 0; ++inci) {}
        }
    }
    return stray;
}

inline bool InSelection(const simhost::Document& document, const EREGION& region,
                        const simhost::EntryStore::CellKey& cell, const EXENTRY& entry) {
    const int16_t measure = std::get<0>(cell);
    const int16_t staff = std::get<1>(cell);
    const auto layer = static_cast<size_t>(std::get<2>(cell));
    if (measure < region.startMeas || measure > region.endMeas) return false;
    if (staff < simhost::StaffAtSlot(document, region.startSlot) ||
        staff > simhost::StaffAtSlot(document, region.endSlot)) {
        return false;
    }
    if (layer >= document.shownLayers.size() || !document.shownLayers[layer]) return false;
    const int32_t position = entry.durationPos;
    if (measure == region.startMeas && position < region.startMeasPos) return false;
    if (measure == region.endMeas && position > region.endMeasPos) return false;
    return (entry.flags & 0x00200000u) != 0;
}

inline bool SameEntries(const simhost::EntryStore& a, const simhost::EntryStore& b) {
    if (a.cells.size() != b.cells.size()) return false;
    for (const auto& cell : a.cells) {
        auto other = b.cells.find(cell.first);
        if (other == b.cells.end()) return false;
        const auto& x = cell.second;
        const auto& y = other->second;
        if (x.entries.size() != y.entries.size() || x.tuplets.size() != y.tuplets.size()) return false;
        if (!x.entries.empty() && memcmp(x.entries.data(), y.entries.data(), x.entries.size() * sizeof(EXENTRY)) != 0) {
            return false;
        }
        if (!x.tuplets.empty() &&
            memcmp(x.tuplets.data(), y.tuplets.data(), x.tuplets.size() * sizeof(EXTUPLET)) != 0) {
            return false;
        }
    }
    return true;
}

inline bool SameRecords(const simhost::RecordStore& a, const simhost::RecordStore& b, uint32_t tag) {
    std::vector<_dataid> keys = a.Keys(tag);
    if (b.Count(tag) != keys.size()) return false;
    std::vector<_dataid> otherKeys = b.Keys(tag);
    for (size_t i = 0; i < keys.size(); ++i) {
        if (memcmp(&keys[i], &otherKeys[i], sizeof keys[i]) != 0) return false;
        if (*a.Find(tag, keys[i]) != *b.Find(tag, keys[i])) return false;
    }
    return true;
}

inline std::string Hex(const std::vector<Record>& records) {
    std::ostringstream text;
    text << "[";
    for (const Record& record : records) {
        text << " ";
        for (uint8_t byte : record) {
            char digits[3];
            snprintf(digits, sizeof digits, "%02x", byte);
            text << digits;
        }
    }
    return text.str() + " ]";
}

// The symbols of a document as a plug-in reads them (font name and
// character), for the checks of a run's result.
class SymbolReader {
public:
    explicit SymbolReader(const simhost::Document& document) : document_(document) {
        // The runs find definitions among those from definition 1 on, in host
        // order.
        bool fromOne = false;
        for (const _dataid& key : document.records.Keys(NX_TAG_ARTICULATION_DEF)) {
            fromOne = fromOne || (key.other.cmper == 1 && key.other.inci == 0);
            if (fromOne) loaded_.push_back(key.other.cmper);
        }
    }

    struct Symbol {
        std::string font;
        int character = -1;
        bool operator==(const Symbol& other) const { return font == other.font && character == other.character; }
    };

    // A definition as the plug-in reads it: the record's first 48 bytes,
    // zeros for bytes a short record lacks.
    bool Definition(uint16_t number, EDTArticulationDef& definition) const {
        const Record* bytes = document_.records.Find(NX_TAG_ARTICULATION_DEF, simhost::OtherKey(number));
        if (bytes == nullptr || bytes->empty()) return false;
        definition = EDTArticulationDef{};
        memcpy(&definition, bytes->data(), std::min(bytes->size(), sizeof definition));
        return true;
    }

    Symbol SymbolOfDefinition(uint16_t number) const {
        EDTArticulationDef definition;
        if (!Definition(number, definition) || (definition.symbolFlags & NX_ARTICDEF_NO_CHARACTER) != 0) return {};
        auto font = document_.fonts.find(definition.mainFont);
        return {font == document_.fonts.end() ? std::string() : font->second, definition.mainChar};
    }

    // An articulation record as the plug-in reads it: its first 10 bytes,
    // zeros for bytes a short record lacks.
    static Record AsRead(Record articulation) {
        articulation.resize(sizeof(EDTArticulation), 0);
        return articulation;
    }

    Symbol SymbolOfArticulation(const Record& articulation) const {
        const Record read = AsRead(articulation);
        return SymbolOfDefinition(static_cast<uint16_t>(read[0] | (read[1] << 8)));
    }

    // The articulation placed on definition `number` as the runs place it: its
    // ID, horizontal position 0, the definition's default vertical position,
    // the other two words kept.
    Record Placed(const Record& original, uint16_t number) const {
        Record articulation = AsRead(original);
        EDTArticulationDef definition;
        Definition(number, definition);
        const int16_t vertical = definition.defaultVertPos;
        articulation[0] = static_cast<uint8_t>(number & 0xFF);
        articulation[1] = static_cast<uint8_t>(number >> 8);
        articulation[2] = 0;
        articulation[3] = 0;
        articulation[6] = static_cast<uint8_t>(vertical & 0xFF);
        articulation[7] = static_cast<uint8_t>((vertical >> 8) & 0xFF);
        return articulation;
    }

    // The first loaded definition of the symbol, 0 when there is none.
    uint16_t FirstDefinitionOf(const Symbol& symbol) const {
        for (uint16_t number : loaded_) {
            if (SymbolOfDefinition(number) == symbol) return number;
        }
        return 0;
    }

protected:
    const simhost::Document& document_;
    std::vector<uint16_t> loaded_;
};

// Runs the plug-in over the document under the plan and checks what every
// run must leave: no protocol fault, every frame freed once, definitions and
// entry records as they were, articulation records of no entry untouched.
// Answers the first broken invariant, or "" (the caller then checks the
// entries' articulations against its run's own rules).
inline std::string RunAndCheckHost(loader::PluginEntryPoints& plugin, const SweepDocument& sweep,
                                   const simhost::FaultPlan& plan, uint32_t createTag = 0) {
    simhost::Reset();
    simhost::ClearFrameViolations();
    simhost::CurrentDocument() = sweep.document;
    InstallMonitor(createTag);
    if (sweep.hostAnswers != nullptr) sweep.hostAnswers();
    simhost::SetFaultPlan(plan);
    EREGION region = sweep.region;
    plugin.Invoke(0, 0, &region, 0);
    // The plan stays (no more host calls follow) so that its calls can be
    // read; the next Reset clears it.

    const simhost::Document& before = sweep.document;
    const simhost::Document& after = simhost::CurrentDocument();
    if (!validate::ProtocolBreaches().empty()) return "protocol fault: " + validate::ProtocolBreaches().front();
    if (!simhost::FrameViolations().empty()) return "protocol fault: " + simhost::FrameViolations().front();
    if (simhost::LiveFrameCount() != 0) return std::to_string(simhost::LiveFrameCount()) + " frames left unfreed";
    if (!SameRecords(before.records, after.records, NX_TAG_ARTICULATION_DEF)) return "a definition changed";
    if (!SameEntries(before.entries, after.entries)) return "an entry record changed";
    if (StrayArticulations(after) != StrayArticulations(before)) return "an articulation record of no entry changed";
    return "";
}

// Walks the entries of the swept document, each before and after the run:
// an entry outside the selection must hold the articulation records it had;
// for an entry inside it, `check(original, now)` answers what is wrong, or "".
// Answers the first broken entry, or "".
template <typename EntryCheck>
std::string CheckSweptEntries(const SweepDocument& sweep, EntryCheck check) {
    const simhost::Document& before = sweep.document;
    const simhost::Document& after = simhost::CurrentDocument();
    for (const auto& cell : before.entries.cells) {
        for (const EXENTRY& entry : cell.second.entries) {
            const std::vector<Record> original = ArticulationRecords(before, entry.entryNumber);
            const std::vector<Record> now = ArticulationRecords(after, entry.entryNumber);
            const std::string which =
                "entry " + std::to_string(entry.entryNumber) + " holds " + Hex(now) + ", was " + Hex(original);
            if (!InSelection(before, sweep.region, cell.first, entry)) {
                if (now != original) return which + ", outside the selection";
                continue;
            }
            const std::string wrong = check(original, now);
            if (!wrong.empty()) return which + ": " + wrong;
        }
    }
    return "";
}

}  // namespace host_sweep

#endif
