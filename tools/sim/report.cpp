#include "tools/sim/report.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "cli/command_line.h"
#include "cli/text_format.h"
#include "documents/scorefile/score_file.h"
#include "framework/text.h"
#include "loader/native_path.h"
#include "simhost/simhost.h"
#include "tools/sim/options.h"

namespace sim {

namespace {

using ordered_json = nlohmann::ordered_json;

// The staff's full name as a person reads it: the text of the raw text that
// its full name's text block names, up to its zero, inline tags removed.
// Empty when the document gives none.
std::string StaffFullName(const simhost::Document& document, int16_t staff) {
    EDTStaff record;
    EDTTextBlock block;
    if (!document.records.GetRecord(NX_TAG_STAFF, simhost::OtherKey(static_cast<uint16_t>(staff)), record) ||
        !document.records.GetRecord(NX_TAG_TEXT_BLOCK, simhost::OtherKey(record.fullNameTextBlock), block)) {
        return "";
    }
    const std::vector<uint8_t>* raw =
        document.records.Find(NX_TAG_RAW_TEXT, simhost::OtherKey(static_cast<uint16_t>(block.rawTextNumber)));
    if (raw == nullptr) return "";
    const std::string bytes(raw->begin(), std::find(raw->begin(), raw->end(), uint8_t{0}));
    NCString name;
    name.SetCString(bytes.c_str());
    name.TrimVarnelTags();
    return name.GetCString();
}

ordered_json StaffNameJson(const std::map<int, std::string>& names, int staff) {
    auto found = names.find(staff);
    return found != names.end() ? ordered_json(found->second) : ordered_json(nullptr);
}

std::string PlaceText(const std::map<int, std::string>& names, const EntryView& entry) {
    return Format("measure %d, ", entry.measure) + StaffText(names, entry.staff) +
           Format(", layer %d, entry %d", entry.layer, static_cast<int>(entry.number));
}

ArticulationView ViewOf(const simhost::Document& document, const EDTArticulation& articulation) {
    ArticulationView view;
    view.definition = articulation.articID;
    view.horizontal = articulation.horzPos;
    view.vertical = articulation.vertPos;
    EDTArticulationDef definition;
    if (!document.records.GetRecord(NX_TAG_ARTICULATION_DEF,
                                    simhost::OtherKey(static_cast<uint16_t>(articulation.articID)), definition)) {
        return view;
    }
    view.hasDefinition = true;
    view.noCharacter = (definition.symbolFlags & NX_ARTICDEF_NO_CHARACTER) != 0;
    view.font = definition.mainFont;
    view.character = definition.mainChar;
    auto font = document.fonts.find(definition.mainFont);
    view.fontKnown = font != document.fonts.end();
    if (view.fontKnown) view.fontName = font->second;
    return view;
}

std::string SymbolText(const ArticulationView& view) {
    if (!view.hasDefinition) return "no definition";
    if (view.noCharacter) return "no character";
    std::string font = view.fontKnown ? view.fontName : Format("font %d", view.font);
    return font + Format(" %d", view.character);
}

std::string ArticulationText(const ArticulationView& view) {
    return SymbolText(view) + Format(" (definition %d, at %d, %d)", view.definition, view.horizontal, view.vertical);
}

ordered_json ArticulationJson(const ArticulationView& view) {
    ordered_json item;
    item["definition"] = view.definition;
    item["horizontal"] = view.horizontal;
    item["vertical"] = view.vertical;
    if (!view.hasDefinition) {
        item["symbol"] = nullptr;
    } else if (view.noCharacter) {
        item["symbol"] = "none";
    } else {
        item["font"] = view.fontKnown ? ordered_json(view.fontName) : ordered_json(view.font);
        item["character"] = view.character;
    }
    return item;
}

// A field of a packed record as a value: nothing may bind a reference to it.
template <typename T>
T Copy(T value) {
    return value;
}

// The host takes each text field of a menu item as at most 64 bytes.
std::string TextField(const char* field) { return std::string(field, strnlen(field, 64)); }

std::string SelectionText(const EREGION& region) {
    std::string start = region.startMeasPos == 0 ? Format("measure %d", region.startMeas)
                                                 : Format("position %d of measure %d",
                                                          static_cast<int>(region.startMeasPos), region.startMeas);
    std::string end = region.endMeasPos == kEndOfMeasure
                          ? Format("the end of measure %d", region.endMeas)
                          : Format("position %d of measure %d", static_cast<int>(region.endMeasPos), region.endMeas);
    return Format("slots %d to %d, from ", region.startSlot, region.endSlot) + start + " to " + end;
}

}  // namespace

// Every entry of the document in cell order (measure, staff, layer), with its
// articulations at incidences 0, 1, ... as the host holds them.
std::vector<EntryView> Snapshot(const simhost::Document& document) {
    std::vector<EntryView> entries;
    for (const auto& cell : document.entries.cells) {
        for (const EXENTRY& record : cell.second.entries) {
            EntryView entry{
                std::get<0>(cell.first), std::get<1>(cell.first), std::get<2>(cell.first), record.entryNumber, {}};
            for (int16_t inci = 0; inci < 32767; ++inci) {
                EDTArticulation articulation;
                if (!document.records.GetRecord(NX_TAG_ARTICULATION, simhost::EntryDetailKey(record.entryNumber, inci),
                                                articulation)) {
                    break;
                }
                entry.articulations.push_back(ViewOf(document, articulation));
            }
            entries.push_back(entry);
        }
    }
    return entries;
}

// Full names of the staves of the score that have one.
std::map<int, std::string> StaffNames(const simhost::Document& document) {
    std::map<int, std::string> names;
    for (int16_t staff : document.staffBySlot) {
        std::string name = StaffFullName(document, staff);
        if (!name.empty()) names[staff] = name;
    }
    return names;
}

std::string StaffText(const std::map<int, std::string>& names, int staff) {
    auto found = names.find(staff);
    return found != names.end() ? found->second : Format("staff %d", staff);
}

// Entries are matched by entry number; the run changes articulation records,
// not entries, so every entry is found again.
std::vector<Change> Changes(const std::vector<EntryView>& before, const std::vector<EntryView>& after, Totals& totals) {
    std::unordered_map<int32_t, const EntryView*> afterByNumber;
    afterByNumber.reserve(after.size());
    for (const EntryView& entry : after) afterByNumber.emplace(entry.number, &entry);
    std::vector<Change> changes;
    for (const EntryView& entry : before) {
        auto found = afterByNumber.find(entry.number);
        if (found == afterByNumber.end()) continue;
        totals.entriesWithArticulations += entry.articulations.empty() ? 0 : 1;
        totals.articulationsBefore += entry.articulations.size();
        totals.articulationsAfter += found->second->articulations.size();
        if (entry.articulations != found->second->articulations) {
            changes.push_back({&entry, found->second});
        } else if (entry.articulations.size() > 1) {
            totals.unchangedPairs.push_back(&entry);
        }
    }
    totals.entriesChanged = changes.size();
    return changes;
}

// Why the run left each entry of totals.unchangedPairs as it was, judged
// from the document and the selection.
void JudgeUnchanged(const simhost::Document& document, const EREGION& region, Totals& totals) {
    const LeftAloneJudge judge(document, region);
    for (const EntryView* entry : totals.unchangedPairs) {
        std::vector<ArticulationSymbolView> symbols;
        for (const ArticulationView& view : entry->articulations) {
            symbols.push_back({view.hasDefinition && !view.noCharacter,
                               view.fontKnown ? view.fontName : Format("font %d", view.font), view.character});
        }
        totals.unchangedReasons.push_back(
            judge.Why(entry->measure, entry->staff, entry->layer, entry->number, symbols));
    }
}

std::string TextReport(const std::string& scoreName, const RunRecord& run, const std::vector<Change>& changes,
                       const Totals& totals, const std::map<int, std::string>& names, bool verbose) {
    std::string out;
    out += "score: " + scoreName + "\n";
    out += Format("handshake: host version 0x%08" PRIx32 ", plug-in answered 0x%08" PRIx32 "\n", run.hostVersion,
                  run.versionAnswer);
    if (verbose) {
        out += Format("init: answered %" PRIu32 ", host flags 0x%08" PRIx32 "\n", run.initAnswer, run.hostFlags);
    } else {
        out += run.initAnswer != 0 ? "init: accepted\n" : "init: refused\n";
    }
    for (size_t i = 0; i < run.menuItems.size(); ++i) {
        const NX_MENUITEM& item = run.menuItems[i];
        out += Format("menu item %d: \"%s\"\n", static_cast<int>(i), TextField(item.menuText).c_str());
        out += "  description: \"" + TextField(item.description) + "\"\n";
        out += "  short title: \"" + TextField(item.shortTitle) + "\"\n";
        if (verbose) {
            out += Format("  values: %u, %u\n", static_cast<unsigned>(item.value1), static_cast<unsigned>(item.value2));
        }
    }
    if (run.item != 0) out += Format("invoked menu item: %u\n", static_cast<unsigned>(run.item));
    out += Format("menu status: %s\n", run.menuStatus != 0 ? "enabled" : "disabled");
    out += "selection: " + SelectionText(run.region) + "\n";
    out += Format("invoke: answered %" PRIu32 "\n", run.invokeAnswer);
    out += "terminated\n";
    out += "\n";
    out += changes.empty() ? "no entry changed\n" : "changed entries:\n";
    for (const Change& change : changes) {
        const EntryView& entry = *change.after;
        out += "  " + PlaceText(names, entry) + "\n";
        for (int side = 0; side < 2; ++side) {
            const std::vector<ArticulationView>& list =
                side == 0 ? change.before->articulations : change.after->articulations;
            out += side == 0 ? "    before:" : "    after: ";
            if (list.empty()) out += " none";
            for (size_t i = 0; i < list.size(); ++i) out += (i == 0 ? " " : ", ") + ArticulationText(list[i]);
            out += "\n";
        }
    }
    if (!totals.unchangedPairs.empty()) {
        out += "\nentries with several articulations left as they were:\n";
        for (size_t index = 0; index < totals.unchangedPairs.size(); ++index) {
            const EntryView* entry = totals.unchangedPairs[index];
            out += "  " + PlaceText(names, *entry) + ":";
            for (size_t i = 0; i < entry->articulations.size(); ++i) {
                out += (i == 0 ? " " : ", ") + SymbolText(entry->articulations[i]);
            }
            out += "\n    why: " + totals.unchangedReasons[index].text + "\n";
        }
    }
    out += "\n";
    out += Format("totals: %d entries changed of %d with articulations; articulations %d before, %d after\n",
                  static_cast<int>(totals.entriesChanged), static_cast<int>(totals.entriesWithArticulations),
                  static_cast<int>(totals.articulationsBefore), static_cast<int>(totals.articulationsAfter));
    out += Format("host calls of the run: %d record saves, %d record deletes, %d record creations, %d frames loaded\n",
                  static_cast<int>(run.saves), static_cast<int>(run.deletes), static_cast<int>(run.creates),
                  static_cast<int>(run.framesLoaded));
    if (run.framesLeft != 0 || run.frameViolations != 0) {
        out += Format("warning: %d frames left loaded, %d misuses of frames\n", static_cast<int>(run.framesLeft),
                      static_cast<int>(run.frameViolations));
    }
    out += tools::ResizedRecordsText(simhost::CurrentDocument().records, run.resized);
    return out;
}

std::string JsonReport(const std::string& scoreName, const RunRecord& run, const std::vector<Change>& changes,
                       const Totals& totals, const std::map<int, std::string>& names) {
    ordered_json report;
    report["score"] = scoreName;
    report["handshake"] = {{"hostVersion", run.hostVersion}, {"answer", run.versionAnswer}};
    report["init"] = {{"answer", run.initAnswer}, {"hostFlags", run.hostFlags}};
    ordered_json items = ordered_json::array();
    for (const NX_MENUITEM& item : run.menuItems) {
        items.push_back({{"menuText", TextField(item.menuText)},
                         {"description", TextField(item.description)},
                         {"shortTitle", TextField(item.shortTitle)},
                         {"values", {Copy(item.value1), Copy(item.value2)}}});
    }
    report["menuItems"] = items;
    if (run.item != 0) report["invokedItem"] = run.item;
    report["menuStatus"] = run.menuStatus;
    report["selection"] = {
        {"startSlot", Copy(run.region.startSlot)},    {"endSlot", Copy(run.region.endSlot)},
        {"startMeasure", Copy(run.region.startMeas)}, {"startPosition", Copy(run.region.startMeasPos)},
        {"endMeasure", Copy(run.region.endMeas)},     {"endPosition", Copy(run.region.endMeasPos)}};
    report["invoke"] = run.invokeAnswer;
    ordered_json list = ordered_json::array();
    for (const Change& change : changes) {
        const EntryView& entry = *change.after;
        ordered_json item;
        item["measure"] = entry.measure;
        item["staff"] = entry.staff;
        item["staffName"] = StaffNameJson(names, entry.staff);
        item["layer"] = entry.layer;
        item["entry"] = entry.number;
        item["before"] = ordered_json::array();
        for (const ArticulationView& view : change.before->articulations) {
            item["before"].push_back(ArticulationJson(view));
        }
        item["after"] = ordered_json::array();
        for (const ArticulationView& view : change.after->articulations) {
            item["after"].push_back(ArticulationJson(view));
        }
        list.push_back(item);
    }
    report["changes"] = list;
    ordered_json unchanged = ordered_json::array();
    for (size_t index = 0; index < totals.unchangedPairs.size(); ++index) {
        const EntryView* entry = totals.unchangedPairs[index];
        ordered_json item;
        item["measure"] = entry->measure;
        item["staff"] = entry->staff;
        item["staffName"] = StaffNameJson(names, entry->staff);
        item["layer"] = entry->layer;
        item["entry"] = entry->number;
        item["articulations"] = ordered_json::array();
        for (const ArticulationView& view : entry->articulations) {
            item["articulations"].push_back(ArticulationJson(view));
        }
        item["reason"] = totals.unchangedReasons[index].code;
        item["why"] = totals.unchangedReasons[index].text;
        unchanged.push_back(item);
    }
    report["unchangedWithSeveral"] = unchanged;
    report["totals"] = {{"entriesChanged", totals.entriesChanged},
                        {"entriesWithArticulations", totals.entriesWithArticulations},
                        {"articulationsBefore", totals.articulationsBefore},
                        {"articulationsAfter", totals.articulationsAfter},
                        {"recordSaves", run.saves},
                        {"recordDeletes", run.deletes},
                        {"recordCreations", run.creates},
                        {"framesLoaded", run.framesLoaded},
                        {"framesLeftLoaded", run.framesLeft},
                        {"frameMisuses", run.frameViolations}};
    if (!run.resized.empty()) {
        ordered_json resized = ordered_json::array();
        for (const tools::ResizedRecord& record : run.resized) {
            resized.push_back(
                {{"record", tools::RecordPlaceText(simhost::CurrentDocument().records, record.tag, record.key)},
                 {"sizeBefore", record.before},
                 {"sizeAfter", record.after}});
        }
        report["recordsResized"] = resized;
    }
    return report.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

// One line per call: the callback's name and its arguments as numbers.
std::string CallLogText() {
    std::string text;
    for (const simhost::CallRecord& call : simhost::CallLog()) {
        text += call.name;
        for (int64_t arg : call.args) text += Format(" %" PRId64, arg);
        text += "\n";
    }
    return text;
}

bool WriteScoreFile(const std::string& path, const simhost::Document& document, const std::set<uint32_t>& tags) {
    std::string reason;
    const auto write = [&](std::ostream& out) { simhost::WriteScore(out, document, tags); };
    return cli::WriteWholeFile(NativePath(path), write, reason);
}

}  // namespace sim
