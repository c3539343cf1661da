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
#include "tools/sim/json_stream.h"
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
    return view;
}

// The articulations of an entry at incidences 0, 1, ... as the host holds them.
std::vector<ArticulationView> ArticulationsOf(const simhost::Document& document, int32_t entryNumber) {
    std::vector<ArticulationView> views;
    for (int16_t inci = 0; inci < 32767; ++inci) {
        EDTArticulation articulation;
        if (!document.records.GetRecord(NX_TAG_ARTICULATION, simhost::EntryDetailKey(entryNumber, inci),
                                        articulation)) {
            break;
        }
        views.push_back(ViewOf(document, articulation));
    }
    return views;
}

// The font's name in the document, null when the document names none.
const std::string* FontName(const simhost::Document& document, int font) {
    auto found = document.fonts.find(font);
    return found != document.fonts.end() ? &found->second : nullptr;
}

std::string FontText(const simhost::Document& document, int font) {
    const std::string* name = FontName(document, font);
    return name != nullptr ? *name : Format("font %d", font);
}

std::string SymbolText(const simhost::Document& document, const ArticulationView& view) {
    if (!view.hasDefinition) return "no definition";
    if (view.noCharacter) return "no character";
    return FontText(document, view.font) + Format(" %d", view.character);
}

std::string ArticulationText(const simhost::Document& document, const ArticulationView& view) {
    return SymbolText(document, view) +
           Format(" (definition %d, at %d, %d)", view.definition, view.horizontal, view.vertical);
}

ordered_json ArticulationJson(const simhost::Document& document, const ArticulationView& view) {
    ordered_json item;
    item["definition"] = view.definition;
    item["horizontal"] = view.horizontal;
    item["vertical"] = view.vertical;
    if (!view.hasDefinition) {
        item["symbol"] = nullptr;
    } else if (view.noCharacter) {
        item["symbol"] = "none";
    } else {
        const std::string* font = FontName(document, view.font);
        item["font"] = font != nullptr ? ordered_json(*font) : ordered_json(view.font);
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

EntriesBeforeRun::EntriesBeforeRun(const simhost::Document& document) {
    uint32_t ordinal = 0;
    for (const auto& cell : document.entries.cells) {
        for (const EXENTRY& record : cell.second.entries) {
            places_.push_back({record.entryNumber, ordinal});
            std::vector<ArticulationView> articulations = ArticulationsOf(document, record.entryNumber);
            if (!articulations.empty()) {
                withArticulations_.push_back({std::get<0>(cell.first), std::get<1>(cell.first), std::get<2>(cell.first),
                                              record.entryNumber, std::move(articulations)});
                ordinalOfWith_.push_back(ordinal);
            }
            ++ordinal;
        }
    }
    std::sort(places_.begin(), places_.end(), [](const Place& a, const Place& b) {
        return a.number != b.number ? a.number < b.number : a.ordinal < b.ordinal;
    });
}

template <typename Found>
void EntriesBeforeRun::ForEachEntryKnownBefore(const simhost::Document& document, Found found) const {
    std::vector<bool> seen(places_.size());
    for (const auto& cell : document.entries.cells) {
        for (const EXENTRY& record : cell.second.entries) {
            const int32_t number = record.entryNumber;  // a copy: the record is packed
            auto place = std::lower_bound(places_.begin(), places_.end(), number,
                                          [](const Place& p, int32_t wanted) { return p.number < wanted; });
            if (place == places_.end() || place->number != number || seen[place->ordinal]) continue;
            seen[place->ordinal] = true;
            found(place->ordinal, EntryView{std::get<0>(cell.first), std::get<1>(cell.first), std::get<2>(cell.first),
                                            number, ArticulationsOf(document, number)});
        }
    }
}

const EntryView* EntriesBeforeRun::BeforeAt(uint32_t ordinal) const {
    auto found = std::lower_bound(ordinalOfWith_.begin(), ordinalOfWith_.end(), ordinal);
    if (found == ordinalOfWith_.end() || *found != ordinal) return nullptr;
    return &withArticulations_[static_cast<size_t>(found - ordinalOfWith_.begin())];
}

void EntriesBeforeRun::Compare(const simhost::Document& document, const Visit& visit) const {
    bool inOrder = true;
    uint32_t last = 0;
    bool first = true;
    ForEachEntryKnownBefore(document, [&](uint32_t ordinal, const EntryView&) {
        if (!first && ordinal < last) inOrder = false;
        first = false;
        last = ordinal;
    });
    if (inOrder) {
        ForEachEntryKnownBefore(document,
                                [&](uint32_t ordinal, const EntryView& after) { visit(BeforeAt(ordinal), after); });
        return;
    }
    // A plug-in that moved entries between cells: they are gathered and put
    // back in the order of before the run.
    std::vector<std::pair<uint32_t, EntryView>> moved;
    ForEachEntryKnownBefore(document,
                            [&](uint32_t ordinal, const EntryView& after) { moved.emplace_back(ordinal, after); });
    std::sort(moved.begin(), moved.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : moved) visit(BeforeAt(entry.first), entry.second);
}

namespace {

const std::vector<ArticulationView> kNoArticulations;

const std::vector<ArticulationView>& ArticulationsBefore(const EntryView* before) {
    return before != nullptr ? before->articulations : kNoArticulations;
}

struct Totals {
    size_t entriesWithArticulations = 0;
    size_t entriesChanged = 0;
    size_t articulationsBefore = 0;
    size_t articulationsAfter = 0;
    // Entries with two or more articulations that the run left as they were.
    size_t unchangedWithSeveral = 0;
};

Totals Tally(const ReportInput& input) {
    Totals totals;
    input.before.Compare(input.document, [&](const EntryView* before, const EntryView& after) {
        const std::vector<ArticulationView>& was = ArticulationsBefore(before);
        totals.entriesWithArticulations += was.empty() ? 0 : 1;
        totals.articulationsBefore += was.size();
        totals.articulationsAfter += after.articulations.size();
        if (was != after.articulations) {
            ++totals.entriesChanged;
        } else if (was.size() > 1) {
            ++totals.unchangedWithSeveral;
        }
    });
    return totals;
}

// Calls changed(before, after) for each entry whose articulations the run changed.
template <typename Changed>
void ForEachChange(const ReportInput& input, Changed changed) {
    input.before.Compare(input.document, [&](const EntryView* before, const EntryView& after) {
        const std::vector<ArticulationView>& was = ArticulationsBefore(before);
        if (was != after.articulations) changed(was, after);
    });
}

// Calls leftAlone(entry, reason) for each entry with two or more
// articulations that the run left as they were, with why, judged from the
// document and the selection.
template <typename LeftAlone>
void ForEachLeftAlone(const ReportInput& input, LeftAlone leftAlone) {
    const LeftAloneJudge judge(input.document, input.run.region);
    input.before.Compare(input.document, [&](const EntryView* before, const EntryView& after) {
        if (before == nullptr || before->articulations.size() < 2 || before->articulations != after.articulations) {
            return;
        }
        std::vector<ArticulationSymbolView> symbols;
        for (const ArticulationView& view : before->articulations) {
            symbols.push_back(
                {view.hasDefinition && !view.noCharacter, FontText(input.document, view.font), view.character});
        }
        leftAlone(*before, judge.Why(before->measure, before->staff, before->layer, before->number, symbols));
    });
}

void Put(FILE* out, const std::string& text) { fwrite(text.data(), 1, text.size(), out); }

std::string ArticulationList(const simhost::Document& document, const std::vector<ArticulationView>& list) {
    std::string text = list.empty() ? " none" : "";
    for (size_t i = 0; i < list.size(); ++i) text += (i == 0 ? " " : ", ") + ArticulationText(document, list[i]);
    return text;
}

ordered_json ArticulationsJson(const simhost::Document& document, const std::vector<ArticulationView>& list) {
    ordered_json items = ordered_json::array();
    for (const ArticulationView& view : list) items.push_back(ArticulationJson(document, view));
    return items;
}

ordered_json EntryJson(const ReportInput& input, const EntryView& entry) {
    ordered_json item;
    item["measure"] = entry.measure;
    item["staff"] = entry.staff;
    item["staffName"] = StaffNameJson(input.staffNames, entry.staff);
    item["layer"] = entry.layer;
    item["entry"] = entry.number;
    return item;
}

}  // namespace

void WriteTextReport(FILE* out, const ReportInput& input, bool verbose) {
    const RunRecord& run = input.run;
    const simhost::Document& document = input.document;
    std::string head;
    head += "score: " + input.scoreName + "\n";
    head += Format("handshake: host version 0x%08" PRIx32 ", plug-in answered 0x%08" PRIx32 "\n", run.hostVersion,
                   run.versionAnswer);
    if (verbose) {
        head += Format("init: answered %" PRIu32 ", host flags 0x%08" PRIx32 "\n", run.initAnswer, run.hostFlags);
    } else {
        head += run.initAnswer != 0 ? "init: accepted\n" : "init: refused\n";
    }
    for (size_t i = 0; i < run.menuItems.size(); ++i) {
        const NX_MENUITEM& item = run.menuItems[i];
        head += Format("menu item %d: \"%s\"\n", static_cast<int>(i), TextField(item.menuText).c_str());
        head += "  description: \"" + TextField(item.description) + "\"\n";
        head += "  short title: \"" + TextField(item.shortTitle) + "\"\n";
        if (verbose) {
            head +=
                Format("  values: %u, %u\n", static_cast<unsigned>(item.value1), static_cast<unsigned>(item.value2));
        }
    }
    if (run.item != 0) head += Format("invoked menu item: %u\n", static_cast<unsigned>(run.item));
    head += Format("menu status: %s\n", run.menuStatus != 0 ? "enabled" : "disabled");
    head += "selection: " + SelectionText(run.region) + "\n";
    head += Format("invoke: answered %" PRIu32 "\n", run.invokeAnswer);
    head += "terminated\n";
    head += "\n";
    const Totals totals = Tally(input);
    head += totals.entriesChanged == 0 ? "no entry changed\n" : "changed entries:\n";
    Put(out, head);
    ForEachChange(input, [&](const std::vector<ArticulationView>& before, const EntryView& after) {
        Put(out, "  " + PlaceText(input.staffNames, after) + "\n    before:" + ArticulationList(document, before) +
                     "\n    after: " + ArticulationList(document, after.articulations) + "\n");
    });
    if (totals.unchangedWithSeveral != 0) {
        Put(out, "\nentries with several articulations left as they were:\n");
        ForEachLeftAlone(input, [&](const EntryView& entry, const LeftAloneReason& reason) {
            std::string text = "  " + PlaceText(input.staffNames, entry) + ":";
            for (size_t i = 0; i < entry.articulations.size(); ++i) {
                text += (i == 0 ? " " : ", ") + SymbolText(document, entry.articulations[i]);
            }
            Put(out, text + "\n    why: " + reason.text + "\n");
        });
    }
    std::string tail = "\n";
    tail += Format("totals: %d entries changed of %d with articulations; articulations %d before, %d after\n",
                   static_cast<int>(totals.entriesChanged), static_cast<int>(totals.entriesWithArticulations),
                   static_cast<int>(totals.articulationsBefore), static_cast<int>(totals.articulationsAfter));
    tail += Format("host calls of the run: %d record saves, %d record deletes, %d record creations, %d frames loaded\n",
                   static_cast<int>(run.saves), static_cast<int>(run.deletes), static_cast<int>(run.creates),
                   static_cast<int>(run.framesLoaded));
    if (run.framesLeft != 0 || run.frameViolations != 0) {
        tail += Format("warning: %d frames left loaded, %d misuses of frames\n", static_cast<int>(run.framesLeft),
                       static_cast<int>(run.frameViolations));
    }
    tail += tools::ResizedRecordsText(document.records, run.resized);
    Put(out, tail);
}

void WriteJsonReport(FILE* out, const ReportInput& input) {
    const RunRecord& run = input.run;
    const simhost::Document& document = input.document;
    JsonObjectStream report(out);
    report.Member("score", input.scoreName);
    report.Member("handshake", {{"hostVersion", run.hostVersion}, {"answer", run.versionAnswer}});
    report.Member("init", {{"answer", run.initAnswer}, {"hostFlags", run.hostFlags}});
    ordered_json items = ordered_json::array();
    for (const NX_MENUITEM& item : run.menuItems) {
        items.push_back({{"menuText", TextField(item.menuText)},
                         {"description", TextField(item.description)},
                         {"shortTitle", TextField(item.shortTitle)},
                         {"values", {Copy(item.value1), Copy(item.value2)}}});
    }
    report.Member("menuItems", items);
    if (run.item != 0) report.Member("invokedItem", run.item);
    report.Member("menuStatus", run.menuStatus);
    report.Member("selection", {{"startSlot", Copy(run.region.startSlot)},
                                {"endSlot", Copy(run.region.endSlot)},
                                {"startMeasure", Copy(run.region.startMeas)},
                                {"startPosition", Copy(run.region.startMeasPos)},
                                {"endMeasure", Copy(run.region.endMeas)},
                                {"endPosition", Copy(run.region.endMeasPos)}});
    report.Member("invoke", run.invokeAnswer);
    report.BeginArray("changes");
    ForEachChange(input, [&](const std::vector<ArticulationView>& before, const EntryView& after) {
        ordered_json item = EntryJson(input, after);
        item["before"] = ArticulationsJson(document, before);
        item["after"] = ArticulationsJson(document, after.articulations);
        report.Item(item);
    });
    report.EndArray();
    report.BeginArray("unchangedWithSeveral");
    ForEachLeftAlone(input, [&](const EntryView& entry, const LeftAloneReason& reason) {
        ordered_json item = EntryJson(input, entry);
        item["articulations"] = ArticulationsJson(document, entry.articulations);
        item["reason"] = reason.code;
        item["why"] = reason.text;
        report.Item(item);
    });
    report.EndArray();
    const Totals totals = Tally(input);
    report.Member("totals", {{"entriesChanged", totals.entriesChanged},
                             {"entriesWithArticulations", totals.entriesWithArticulations},
                             {"articulationsBefore", totals.articulationsBefore},
                             {"articulationsAfter", totals.articulationsAfter},
                             {"recordSaves", run.saves},
                             {"recordDeletes", run.deletes},
                             {"recordCreations", run.creates},
                             {"framesLoaded", run.framesLoaded},
                             {"framesLeftLoaded", run.framesLeft},
                             {"frameMisuses", run.frameViolations}});
    if (!run.resized.empty()) {
        ordered_json resized = ordered_json::array();
        for (const tools::ResizedRecord& record : run.resized) {
            resized.push_back({{"record", tools::RecordPlaceText(document.records, record.tag, record.key)},
                               {"sizeBefore", record.before},
                               {"sizeAfter", record.after}});
        }
        report.Member("recordsResized", resized);
    }
    report.End();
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
