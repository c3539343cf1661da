/*
 * Writes the report of one plug-in run, as text or JSON, from three inputs: the document after the
 * run, the run's record of host answers, and a snapshot of entries taken before it.
 * EntriesBeforeRun must be built from the document before the plug-in runs. Afterwards, Compare
 * pairs each surviving entry with its before view by entry number and hands the pairs out in
 * before-run order. Tally, ForEachChange and ForEachLeftAlone are built on Compare, with a
 * LeftAloneJudge chosen by the invoked menu item's rule. The file also writes the call log and
 * score files.
 */
#include "tools/sim/report.h"

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <ostream>
#include <streambuf>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "cli/command_line.h"
#include "cli/text_format.h"
#include "documents/scorefile/json_writing.h"
#include "documents/scorefile/score_file.h"
#include "framework/text.h"
#include "loader/native_path.h"
#include "pdk/packed_value.h"
#include "simhost/simhost.h"
#include "tools/sim/entry_changes.h"
#include "tools/sim/options.h"
#include "tools/sim/plugin_rules.h"
#include "tools/sim/report_words.h"

namespace sim {

namespace {

using scorefile::ordered_json;

// The staff's full name as a person reads it: the text of the raw text that
// its full name's text block names, up to its zero, inline tags removed.
// Empty when the document gives none.
std::string StaffFullName(const simhost::Document& document, int16_t staff) {
    EDTStaff record;
    EDTTextBlock block;
    // Any missing link among staff, text block and raw text gives an empty name, which StaffNames
    // leaves out.
    if (!document.records.GetRecord(NX_TAG_STAFF, simhost::OtherKey(static_cast<uint16_t>(staff)), record) ||
        !document.records.GetRecord(NX_TAG_TEXT_BLOCK, simhost::OtherKey(record.fullNameTextBlock), block)) {
        return "";
    }
    // The raw text is found by the block's rawTextNumber, cast to the 16-bit item number of an
    // OtherKey.
    const std::vector<uint8_t>* raw =
        document.records.Find(NX_TAG_RAW_TEXT, simhost::OtherKey(static_cast<uint16_t>(block.rawTextNumber)));
    if (raw == nullptr) return "";
    // The text runs to the first zero byte, or to the record's end when it has none.
    const std::string bytes(raw->begin(), std::find(raw->begin(), raw->end(), uint8_t{0}));
    NCString name;
    name.SetCString(bytes.c_str());
    name.TrimVarnelTags();
    return name.GetCString();
}

ordered_json StaffNameJson(const std::map<int, std::string>& names, int staff) {
    auto found = names.find(staff);
    // An unnamed staff is JSON null, not an empty string.
    return found != names.end() ? ordered_json(found->second) : ordered_json(nullptr);
}

// "measure 1, beat 2 (position 1024), Violin I, layer 1, entry 2".
std::string PlaceText(const simhost::Document& document, const std::map<int, std::string>& names,
                      const EntryView& entry) {
    return cli::Format("measure %d, ", entry.measure) + BeatAndPosition(document, entry.measure, entry.position) +
           ", " + StaffText(names, entry.staff) +
           cli::Format(", layer %d, entry %d", LayerAsShown(entry.layer), static_cast<int>(entry.number));
}

// The definition number and position are kept even when the definition record is missing. Only
// hasDefinition, noCharacter, font and character depend on that record.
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
    // Incidences are read from 0 upward, and the first missing one ends the list, so articulations
    // after a gap are not read.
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
    // The pointer points into document.fonts and lives as long as the document.
    auto found = document.fonts.find(font);
    return found != document.fonts.end() ? &found->second : nullptr;
}

std::string FontText(const simhost::Document& document, int font) {
    const std::string* name = FontName(document, font);
    // An unnamed font reads "font 3".
    return name != nullptr ? *name : cli::Format("font %d", font);
}

bool HasSymbol(const ArticulationView& view) { return view.hasDefinition && !view.noCharacter; }

// "staccato (Solvane 46)", "Bopline 125", "no definition".
std::string SymbolText(const simhost::Document& document, const ArticulationView& view) {
    if (!view.hasDefinition) return "no definition";
    if (view.noCharacter) return "no character";
    return SymbolWords(FontText(document, view.font), view.character);
}

// "staccato (Solvane 46, definition 1, at 4, -12)": name where known, then
// font, character, definition and position.
std::string ArticulationText(const simhost::Document& document, const ArticulationView& view) {
    const std::string codes = cli::Format("definition %d, at %d, %d", view.definition, view.horizontal, view.vertical);
    // Without a symbol, the codes follow "no definition" or "no character". With one, an unnamed
    // character in an unnamed font reads "font 3 46 (definition 1, at 4, -12)", and a named
    // character puts its name in front.
    if (!HasSymbol(view)) return SymbolText(document, view) + " (" + codes + ")";
    const std::string font = FontText(document, view.font);
    const std::string name = SymbolName(font, view.character);
    const std::string code = font + cli::Format(" %d", view.character);
    return name.empty() ? code + " (" + codes + ")" : name + " (" + code + ", " + codes + ")";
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
        // The font is given by name where the document has one and by number otherwise, so a
        // reader of the JSON must accept either a string or a number.
        const std::string* font = FontName(document, view.font);
        item["font"] = font != nullptr ? ordered_json(*font) : ordered_json(view.font);
        item["character"] = view.character;
        // The name is looked up through FontText, so a font the document does not name is looked
        // up as "font N".
        const std::string name = SymbolName(FontText(document, view.font), view.character);
        if (!name.empty()) item["name"] = name;
    }
    return item;
}

// The host takes each text field of a menu item as at most 64 bytes.
std::string TextField(const char* field) { return std::string(field, strnlen(field, 64)); }

std::string SelectionText(const simhost::Document& document, const EREGION& region) {
    // Position 0 and kEndOfMeasure are named by measure alone. Slots 1 to 3 and measures 2 to 5
    // with default positions read "slots 1 to 3, from measure 2 to the end of measure 5". Any
    // other position is read as a beat through BeatAndPosition.
    std::string start = region.startMeasPos == 0 ? cli::Format("measure %d", region.startMeas)
                                                 : BeatAndPosition(document, region.startMeas, region.startMeasPos) +
                                                       cli::Format(" of measure %d", region.startMeas);
    std::string end = region.endMeasPos == kEndOfMeasure
                          ? cli::Format("the end of measure %d", region.endMeas)
                          : BeatAndPosition(document, region.endMeas, region.endMeasPos) +
                                cli::Format(" of measure %d", region.endMeas);
    return cli::Format("slots %d to %d, from ", region.startSlot, region.endSlot) + start + " to " + end;
}

}  // namespace

// Full names of the staves of the score that have one.
std::map<int, std::string> StaffNames(const simhost::Document& document) {
    // The map is keyed by staff number, not by slot. Staves without a name are left out, so
    // StaffText falls back to "staff N".
    std::map<int, std::string> names;
    for (int16_t staff : document.staffBySlot) {
        std::string name = StaffFullName(document, staff);
        if (!name.empty()) names[staff] = name;
    }
    return names;
}

std::string StaffText(const std::map<int, std::string>& names, int staff) {
    auto found = names.find(staff);
    return found != names.end() ? found->second : cli::Format("staff %d", staff);
}

namespace {

// FNV-1a over the entry's cell and its record: a change of either is a
// change of the entry.
uint64_t EntryHash(const simhost::EntryStore::CellKey& cell, const EXENTRY& record) {
    uint64_t hash = 14695981039346656037ull;
    auto add = [&](const void* data, size_t size) {
        for (size_t i = 0; i < size; ++i) hash = (hash ^ static_cast<const uint8_t*>(data)[i]) * 1099511628211ull;
    };
    // The cell's three int16 parts are copied into an array so the hash sees their values, not the
    // tuple's layout. The record's bytes are then hashed whole.
    const int16_t place[3] = {std::get<0>(cell), std::get<1>(cell), std::get<2>(cell)};
    add(place, sizeof place);
    add(&record, sizeof record);
    return hash;
}

EntryView PlaceOf(const simhost::EntryStore::CellKey& cell, const EXENTRY& record) {
    // The cell's parts fill EntryView's first three fields in the same order as Place's measure,
    // staff and layer, with durationPos as the position.
    return EntryView{std::get<0>(cell),  std::get<1>(cell),  std::get<2>(cell),
                     record.entryNumber, record.durationPos, {}};
}

}  // namespace

EntriesBeforeRun::EntriesBeforeRun(const simhost::Document& document) {
    // Each entry's ordinal is its index in the document's cell walk, which Compare's order and
    // BeforeAt rely on.
    uint32_t ordinal = 0;
    for (const auto& cell : document.entries.cells) {
        for (const EXENTRY& record : cell.second.entries) {
            places_.push_back({record.entryNumber, ordinal, EntryHash(cell.first, record), std::get<0>(cell.first),
                               std::get<1>(cell.first), std::get<2>(cell.first), record.durationPos});
            std::vector<ArticulationView> articulations = ArticulationsOf(document, record.entryNumber);
            if (!articulations.empty()) {
                EntryView view = PlaceOf(cell.first, record);
                view.articulations = std::move(articulations);
                withArticulations_.push_back(std::move(view));
                // Entries are pushed in ordinal order, so ordinalOfWith_ stays ascending and
                // BeforeAt can binary-search it. Only entries with articulations are kept in full.
                ordinalOfWith_.push_back(ordinal);
            }
            ++ordinal;
        }
    }
    // Sorted by number, with ties broken by ordinal. lower_bound therefore finds the first place
    // of a number, and a repeated number's places follow in before-run order.
    std::sort(places_.begin(), places_.end(), [](const Place& a, const Place& b) {
        return a.number != b.number ? a.number < b.number : a.ordinal < b.ordinal;
    });
}

template <typename Found>
void EntriesBeforeRun::ForEachEntryKnownBefore(const simhost::Document& document, Found found) const {
    // Each before place is matched at most once. An entry is skipped when its number is new, or
    // when its number's first place has already been seen. The callback gets the before ordinal
    // and the entry as it is now.
    std::vector<bool> seen(places_.size());
    for (const auto& cell : document.entries.cells) {
        for (const EXENTRY& record : cell.second.entries) {
            const int32_t number = record.entryNumber;  // a copy: the record is packed
            auto place = std::lower_bound(places_.begin(), places_.end(), number,
                                          [](const Place& p, int32_t wanted) { return p.number < wanted; });
            if (place == places_.end() || place->number != number || seen[place->ordinal]) continue;
            seen[place->ordinal] = true;
            EntryView view = PlaceOf(cell.first, record);
            view.articulations = ArticulationsOf(document, number);
            found(place->ordinal, view);
        }
    }
}

// The result lists created entries in the document's order, then changed entries and finally
// deleted entries, both in before-run ordinal order.
std::vector<EntryRecordChange> EntriesBeforeRun::EntryRecordChanges(const simhost::Document& document) const {
    std::vector<EntryRecordChange> changes;
    std::vector<bool> stays(places_.size());
    std::vector<std::pair<uint32_t, EntryView>> changed;
    for (const auto& cell : document.entries.cells) {
        for (const EXENTRY& record : cell.second.entries) {
            const int32_t number = record.entryNumber;
            auto place = std::lower_bound(places_.begin(), places_.end(), number,
                                          [](const Place& p, int32_t wanted) { return p.number < wanted; });
            // A second entry of a number known before matches the second
            // place of that number, if there was one.
            while (place != places_.end() && place->number == number && stays[place->ordinal]) ++place;
            // Example: two entries were numbered 12 before, at ordinals 4 and 9. The first 12 met
            // now takes ordinal 4 and the second takes 9, while a third finds no place and is
            // reported as created.
            if (place == places_.end() || place->number != number) {
                changes.push_back({EntryRecordChange::How::Created, PlaceOf(cell.first, record)});
                continue;
            }
            stays[place->ordinal] = true;
            // The hash covers both cell and record, so an entry moved to another cell, or with any
            // field changed, counts as changed.
            if (EntryHash(cell.first, record) != place->hash)
                changed.emplace_back(place->ordinal, PlaceOf(cell.first, record));
        }
    }
    std::sort(changed.begin(), changed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& entry : changed) changes.push_back({EntryRecordChange::How::Changed, std::move(entry.second)});
    // Ordinals run from 0 to places_.size() - 1, each exactly once, so every slot is filled before
    // the loop reads it.
    std::vector<const Place*> byOrdinal(places_.size(), nullptr);
    for (const Place& place : places_) byOrdinal[place.ordinal] = &place;
    // Deleted entries are reported at the place they had before the run, with an empty
    // articulation list.
    for (const Place* place : byOrdinal) {
        if (stays[place->ordinal]) continue;
        changes.push_back({EntryRecordChange::How::Deleted,
                           EntryView{place->measure, place->staff, place->layer, place->number, place->position, {}}});
    }
    return changes;
}

const EntryView* EntriesBeforeRun::BeforeAt(uint32_t ordinal) const {
    auto found = std::lower_bound(ordinalOfWith_.begin(), ordinalOfWith_.end(), ordinal);
    // Null for an entry that had no articulations before the run.
    if (found == ordinalOfWith_.end() || *found != ordinal) return nullptr;
    return &withArticulations_[static_cast<size_t>(found - ordinalOfWith_.begin())];
}

// Entries created by the run are never visited. For an entry that had no articulations before, the
// before view is null.
void EntriesBeforeRun::Compare(const simhost::Document& document, const Visit& visit) const {
    bool inOrder = true;
    uint32_t last = 0;
    bool first = true;
    // A first pass only checks whether the document still yields ordinals in rising order. If it
    // does, a second pass visits the entries without holding them.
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
    // Sorting by ordinal restores before-run order, at the cost of holding every known entry's
    // view at once.
    std::sort(moved.begin(), moved.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& entry : moved) visit(BeforeAt(entry.first), entry.second);
}

namespace {

// A lasting empty list lets ArticulationsBefore return a reference for entries that have no before
// view.
const std::vector<ArticulationView> kNoArticulations;

const std::vector<ArticulationView>& ArticulationsBefore(const EntryView* before) {
    return before != nullptr ? before->articulations : kNoArticulations;
}

// The rule of the plug-in's invoked menu item, null when it has none.
const PluginRuleRow* RuleOf(const RunRecord& run) {
    // An invoked item index beyond the plug-in's menu items gives no rule.
    if (run.item >= run.menuItems.size()) return nullptr;
    return RuleOfMenuItem(TextField(run.menuItems[run.item].menuText));
}

// Without a row, the judge gets PluginRule::None.
PluginRule RuleIn(const PluginRuleRow* row) { return row != nullptr ? row->rule : PluginRule::None; }

ArticulationSymbolView SymbolViewOf(const simhost::Document& document, const ArticulationView& view) {
    // Font text is given even for a view without a symbol; the first field tells whether the
    // symbol counts.
    return {HasSymbol(view), FontText(document, view.font), view.character};
}

std::vector<ArticulationSymbolView> SymbolViewsOf(const simhost::Document& document,
                                                  const std::vector<ArticulationView>& views) {
    std::vector<ArticulationSymbolView> symbols;
    for (const ArticulationView& view : views) symbols.push_back(SymbolViewOf(document, view));
    return symbols;
}

// Counts over the entries known before the run only. Compare never hands out entries the run
// created, so they are not counted.
struct Totals {
    size_t entriesWithArticulations = 0;
    size_t entriesChanged = 0;
    size_t articulationsBefore = 0;
    size_t articulationsAfter = 0;
    // Entries left as they were that the plug-in's rule explains.
    size_t leftAloneExplained = 0;
};

// Example: an entry with two articulations before and one after adds 1 to entriesChanged and to
// entriesWithArticulations, 2 to articulationsBefore and 1 to articulationsAfter. An entry that
// gained its first articulation counts as changed, but not as having articulations.
Totals Tally(const ReportInput& input, const LeftAloneJudge& judge) {
    Totals totals;
    input.before.Compare(input.document, [&](const EntryView* before, const EntryView& after) {
        const std::vector<ArticulationView>& was = ArticulationsBefore(before);
        totals.entriesWithArticulations += was.empty() ? 0 : 1;
        totals.articulationsBefore += was.size();
        totals.articulationsAfter += after.articulations.size();
        if (was != after.articulations) {
            ++totals.entriesChanged;
        } else if (judge.MayExplain(was.size()) && judge.Explains(SymbolViewsOf(input.document, was))) {
            ++totals.leftAloneExplained;
        }
    });
    return totals;
}

// Calls changed(before, after) for each entry whose articulations the run changed.
template <typename Changed>
void ForEachChange(const ReportInput& input, Changed changed) {
    // For an entry with no articulations before, was is the empty list, so an entry that gained
    // some counts as a change.
    input.before.Compare(input.document, [&](const EntryView* before, const EntryView& after) {
        const std::vector<ArticulationView>& was = ArticulationsBefore(before);
        if (was != after.articulations) changed(was, after);
    });
}

// Calls leftAlone(entry, reason) for each entry that the run left as it was
// and that the plug-in's rule explains, with why, judged from the document
// and the selection.
template <typename LeftAlone>
void ForEachLeftAlone(const ReportInput& input, const LeftAloneJudge& judge, LeftAlone leftAlone) {
    // MayExplain is asked once with SIZE_MAX before any entry is walked; false ends the call at
    // once.
    if (!judge.MayExplain(SIZE_MAX)) return;
    input.before.Compare(input.document, [&](const EntryView* before, const EntryView& after) {
        // Only entries that had articulations before and kept them all unchanged are judged.
        if (before == nullptr || !judge.MayExplain(before->articulations.size()) ||
            before->articulations != after.articulations) {
            return;
        }
        const std::vector<ArticulationSymbolView> symbols = SymbolViewsOf(input.document, before->articulations);
        if (!judge.Explains(symbols)) return;
        leftAlone(*before, judge.Why(before->measure, before->staff, before->layer, before->number, symbols));
    });
}

// What the run did to one entry's articulations, with what the plug-in's
// rule says of each one kept.
struct EntryChange {
    ArticulationChanges changes;
    std::vector<std::string> keptNotes;  // one per kept articulation
};

EntryChange ChangeOf(const simhost::Document& document, const LeftAloneJudge& judge,
                     const std::vector<ArticulationView>& before, const std::vector<ArticulationView>& after) {
    // Font text and character count only for a view with a symbol, so views without one are
    // compared by definition and position alone.
    auto compared = [&](const std::vector<ArticulationView>& views) {
        std::vector<ComparedArticulation> list;
        for (const ArticulationView& view : views) {
            list.push_back({view.definition, view.horizontal, view.vertical, HasSymbol(view),
                            HasSymbol(view) ? FontText(document, view.font) : std::string(),
                            HasSymbol(view) ? view.character : 0});
        }
        return list;
    };
    EntryChange change{CompareArticulations(compared(before), compared(after)), {}};
    // keptNotes runs parallel to kept, whose second index points into after.
    for (const auto& kept : change.changes.kept) {
        change.keptNotes.push_back(judge.KeptNote(SymbolViewOf(document, after[kept.second])));
    }
    return change;
}

// "staccato (Solvane 46) became staccato with accent (Solvane 249)", or
// for the same symbol, its new definition and how it moved.
std::string RewriteText(const simhost::Document& document, const ArticulationView& from, const ArticulationView& to) {
    const std::string was = SymbolText(document, from), now = SymbolText(document, to);
    // When the symbol text is the same, the line tells the new definition and the move, as in "X
    // took definition 5 (was 1), and moved from 4, -12 to 0, -12". If neither differs, the text is
    // just the symbol.
    if (was != now) return was + " became " + now;
    std::string text = was;
    if (from.definition != to.definition) {
        text += cli::Format(" took definition %d (was %d)", to.definition, from.definition);
    }
    if (from.horizontal != to.horizontal || from.vertical != to.vertical) {
        text += (from.definition != to.definition ? ", and" : "") +
                cli::Format(" moved from %d, %d to %d, %d", from.horizontal, from.vertical, to.horizontal, to.vertical);
    }
    return text;
}

// A short write is not checked here; stdio records it on the file's error flag.
void Put(FILE* out, const std::string& text) { fwrite(text.data(), 1, text.size(), out); }

// The lines under a changed entry that say what happened to each articulation.
std::string ChangeLines(const simhost::Document& document, const std::vector<ArticulationView>& before,
                        const std::vector<ArticulationView>& after, const EntryChange& change) {
    // Lines come in this order: rewritten, removed, added, then kept.
    std::string text;
    for (const auto& rewrite : change.changes.rewritten) {
        text += "    rewritten: " + RewriteText(document, before[rewrite.first], after[rewrite.second]) + "\n";
    }
    auto list = [&](const char* label, const std::vector<size_t>& indexes, const std::vector<ArticulationView>& views) {
        if (indexes.empty()) return;
        text += std::string("    ") + label + ": ";
        for (size_t i = 0; i < indexes.size(); ++i)
            text += (i == 0 ? "" : ", ") + SymbolText(document, views[indexes[i]]);
        text += "\n";
    };
    // Removed indexes point into before, added ones into after.
    list("removed", change.changes.removed, before);
    list("added", change.changes.added, after);
    // The kept ones, gathered by what the rule says of them, in order of first
    // appearance.
    std::vector<std::string> notes;
    // Notes are grouped in order of first appearance, and an empty note gives the plain "kept"
    // line. For kept x, y, z with notes "", "A", "", the lines read "kept: x, z" and then "kept,
    // A: y".
    for (const std::string& note : change.keptNotes) {
        if (std::find(notes.begin(), notes.end(), note) == notes.end()) notes.push_back(note);
    }
    for (const std::string& note : notes) {
        std::string line = note.empty() ? "    kept: " : "    kept, " + note + ": ";
        bool first = true;
        for (size_t i = 0; i < change.changes.kept.size(); ++i) {
            if (change.keptNotes[i] != note) continue;
            line += (first ? "" : ", ") + SymbolText(document, after[change.changes.kept[i].second]);
            first = false;
        }
        text += line + "\n";
    }
    return text;
}

std::string ArticulationList(const simhost::Document& document, const std::vector<ArticulationView>& list) {
    // Each item is led by a space, and an empty list reads " none", so the caller writes "before:"
    // with no space after it.
    std::string text = list.empty() ? " none" : "";
    for (size_t i = 0; i < list.size(); ++i) text += (i == 0 ? " " : ", ") + ArticulationText(document, list[i]);
    return text;
}

ordered_json ArticulationsJson(const simhost::Document& document, const std::vector<ArticulationView>& list) {
    ordered_json items = ordered_json::array();
    for (const ArticulationView& view : list) items.push_back(ArticulationJson(document, view));
    return items;
}

// The layer is given both raw and as LayerAsShown shows it.
ordered_json EntryJson(const ReportInput& input, const EntryView& entry) {
    ordered_json item;
    item["measure"] = entry.measure;
    // "2", "2 + 1/2": the beat's words without the word "beat".
    item["beat"] = BeatText(input.document, entry.measure, entry.position).substr(5);
    item["position"] = entry.position;
    item["staff"] = entry.staff;
    item["staffName"] = StaffNameJson(input.staffNames, entry.staff);
    item["layer"] = entry.layer;
    item["layerAsShown"] = LayerAsShown(entry.layer);
    item["entry"] = entry.number;
    return item;
}

const char* HowText(sim::ChangedRecord::How how) {
    // The empty text is only for a value outside the enum.
    switch (how) {
        case sim::ChangedRecord::How::Created: return "created";
        case sim::ChangedRecord::How::Changed: return "changed";
        case sim::ChangedRecord::How::Deleted: return "deleted";
    }
    return "";
}

const char* HowText(EntryRecordChange::How how) {
    switch (how) {
        case EntryRecordChange::How::Created: return "created";
        case EntryRecordChange::How::Changed: return "changed";
        case EntryRecordChange::How::Deleted: return "deleted";
    }
    return "";
}

// An alert's text on the report's lines: each line of it indented under the
// first, carriage returns left out, so that the report's lines stay its own.
std::string AlertText(const std::string& alert, const char* indent) {
    std::string text;
    // Example with an indent of seven spaces: "a\r\nb" becomes "a\n       b", so the second line
    // sits under the text after "alert: ".
    for (char c : alert) {
        if (c == '\r') continue;
        text += c;
        if (c == '\n') text += indent;
    }
    return text;
}

}  // namespace

void WriteTextReport(FILE* out, const ReportInput& input, bool verbose) {
    const RunRecord& run = input.run;
    const simhost::Document& document = input.document;
    // rule is null when the invoked item is out of range or its text matches no known plug-in. The
    // judge then gets PluginRule::None.
    const PluginRuleRow* rule = RuleOf(run);
    const LeftAloneJudge judge(document, run.region, RuleIn(rule));
    // The head is kept as a string and written after Tally, because its last line depends on
    // whether any entry changed.
    std::string head;
    head += "score: " + input.scoreName + "\n";
    head += cli::Format("handshake: host version 0x%08" PRIx32 ", plug-in answered 0x%08" PRIx32 "\n", run.hostVersion,
                        run.versionAnswer);
    if (verbose) {
        head += cli::Format("init: answered %" PRIu32 ", host flags 0x%08" PRIx32 "\n", run.initAnswer, run.hostFlags);
    } else {
        // Any nonzero answer counts as accepted.
        head += run.initAnswer != 0 ? "init: accepted\n" : "init: refused\n";
    }
    // Every menu item the plug-in declared is listed, not only the invoked one; its values appear
    // only in verbose mode.
    for (size_t i = 0; i < run.menuItems.size(); ++i) {
        const NX_MENUITEM& item = run.menuItems[i];
        head += cli::Format("menu item %d: \"%s\"\n", static_cast<int>(i), TextField(item.menuText).c_str());
        head += "  description: \"" + TextField(item.description) + "\"\n";
        head += "  short title: \"" + TextField(item.shortTitle) + "\"\n";
        if (verbose) {
            head += cli::Format("  values: %u, %u\n", static_cast<unsigned>(item.value1),
                                static_cast<unsigned>(item.value2));
        }
    }
    // The invoked item is named only when it is not the default item 0, as in the JSON report.
    if (run.item != 0) head += cli::Format("invoked menu item: %u\n", static_cast<unsigned>(run.item));
    head += cli::Format("menu status: %s\n", run.menuStatus != 0 ? "enabled" : "disabled");
    head += "selection: " + SelectionText(document, run.region) + "\n";
    head += cli::Format("invoke: answered %" PRIu32 "\n", run.invokeAnswer);
    head += "terminated\n";
    for (const std::string& alert : document.alerts) head += "alert: " + AlertText(alert, "       ") + "\n";
    head += "\n";
    const Totals totals = Tally(input, judge);
    head += totals.entriesChanged == 0 ? "no entry changed\n" : "changed entries:\n";
    Put(out, head);
    // Each changed entry is written as soon as it is found, with its place, both articulation
    // lists and the lines from ChangeLines.
    ForEachChange(input, [&](const std::vector<ArticulationView>& before, const EntryView& after) {
        const EntryChange change = ChangeOf(document, judge, before, after.articulations);
        Put(out, "  " + PlaceText(document, input.staffNames, after) +
                     "\n    before:" + ArticulationList(document, before) +
                     "\n    after: " + ArticulationList(document, after.articulations) + "\n" +
                     ChangeLines(document, before, after.articulations, change));
    });
    // rule is read inside this branch, so a judge built with PluginRule::None must never explain
    // an entry.
    if (totals.leftAloneExplained != 0) {
        Put(out, std::string("\n") + rule->leftAloneHeading + ":\n");
        // Each explained entry is listed with its articulations and the judge's reason.
        ForEachLeftAlone(input, judge, [&](const EntryView& entry, const LeftAloneReason& reason) {
            std::string text = "  " + PlaceText(document, input.staffNames, entry) + ":";
            for (size_t i = 0; i < entry.articulations.size(); ++i) {
                text += (i == 0 ? " " : ", ") + SymbolText(document, entry.articulations[i]);
            }
            Put(out, text + "\n    why: " + reason.text + "\n");
        });
    }
    std::string others;
    // Entry records the run created, changed or deleted come first, then the run's other changed
    // records.
    for (const EntryRecordChange& change : input.before.EntryRecordChanges(document)) {
        others += std::string("  ") + HowText(change.how) + ": the entry at " +
                  PlaceText(document, input.staffNames, change.place) + "\n";
    }
    for (const sim::ChangedRecord& change : run.changedRecords) {
        others += std::string("  ") + HowText(change.how) + ": " +
                  sim::RecordWords(document.records, change.tag, change.key) + "\n";
    }
    std::string tail = "\n";
    // When others is empty, the text reads "no other record changed", and the blank line after it
    // keeps the totals in a paragraph of their own.
    tail += others.empty() ? "no other record changed\n\n" : "other records the run changed:\n" + others + "\n";
    tail += cli::Format("totals: %d entries changed of %d with articulations; articulations %d before, %d after\n",
                        static_cast<int>(totals.entriesChanged), static_cast<int>(totals.entriesWithArticulations),
                        static_cast<int>(totals.articulationsBefore), static_cast<int>(totals.articulationsAfter));
    tail += cli::Format(
        "host calls of the run: %d record saves, %d record deletes, %d record creations, %d frames loaded\n",
        static_cast<int>(run.saves), static_cast<int>(run.deletes), static_cast<int>(run.creates),
        static_cast<int>(run.framesLoaded));
    // The frame warning appears only when a frame was left loaded or misused.
    if (run.framesLeft != 0 || run.frameViolations != 0) {
        tail += cli::Format("warning: %d frames left loaded, %d misuses of frames\n", static_cast<int>(run.framesLeft),
                            static_cast<int>(run.frameViolations));
    }
    // Adds nothing when no record changed size.
    tail += sim::ResizedRecordsText(document.records, run.resized);
    Put(out, tail);
}

// The C file the report goes to, as a stream for the JSON writer: notavo-sim
// writes standard output through stdio and tells a failed write by the file's
// error flag, which these writes set as any other.
class FileBuffer : public std::streambuf {
public:
    // The file is borrowed, not owned. The buffer holds no characters of its own, so each write
    // goes straight to stdio.
    explicit FileBuffer(FILE* file) : file_(file) {}

protected:
    int_type overflow(int_type c) override {
        // An end-of-file argument asks for no output and is answered as success.
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        return fputc(c, file_) == EOF ? traits_type::eof() : c;
    }
    std::streamsize xsputn(const char* text, std::streamsize size) override {
        // A short count tells the stream that the write failed.
        return static_cast<std::streamsize>(fwrite(text, 1, static_cast<size_t>(size), file_));
    }

private:
    FILE* file_;
};

void WriteJsonReport(FILE* out, const ReportInput& input) {
    const RunRecord& run = input.run;
    const simhost::Document& document = input.document;
    const PluginRuleRow* rule = RuleOf(run);
    const LeftAloneJudge judge(document, run.region, RuleIn(rule));
    FileBuffer buffer(out);
    std::ostream stream(&buffer);
    // Texts of a plug-in's menu record or of the score may hold any bytes:
    // the report replaces what is not UTF-8 rather than fail.
    scorefile::JsonWriter report(stream, scorefile::JsonWriter::InvalidText::Replace);
    // Members are written in a fixed order: the header values, the changes array, the left-alone
    // rule and array, other changes, totals and, only when there are any, resized records.
    report.BeginObject();
    report.Member("score", input.scoreName);
    report.Member("handshake", {{"hostVersion", run.hostVersion}, {"answer", run.versionAnswer}});
    report.Member("init", {{"answer", run.initAnswer}, {"hostFlags", run.hostFlags}});
    ordered_json items = ordered_json::array();
    for (const NX_MENUITEM& item : run.menuItems) {
        // Menu item values go through pdk::Unpacked before they become JSON, as the region's
        // fields do.
        items.push_back({{"menuText", TextField(item.menuText)},
                         {"description", TextField(item.description)},
                         {"shortTitle", TextField(item.shortTitle)},
                         {"values", {pdk::Unpacked(item.value1), pdk::Unpacked(item.value2)}}});
    }
    report.Member("menuItems", items);
    // invokedItem is left out for item 0, as in the text report.
    if (run.item != 0) report.Member("invokedItem", run.item);
    report.Member("menuStatus", run.menuStatus);
    report.Member("selection", {{"startSlot", pdk::Unpacked(run.region.startSlot)},
                                {"endSlot", pdk::Unpacked(run.region.endSlot)},
                                {"startMeasure", pdk::Unpacked(run.region.startMeas)},
                                {"startPosition", pdk::Unpacked(run.region.startMeasPos)},
                                {"endMeasure", pdk::Unpacked(run.region.endMeas)},
                                {"endPosition", pdk::Unpacked(run.region.endMeasPos)}});
    report.Member("invoke", run.invokeAnswer);
    // Alerts are written as they are, without the reindenting the text report applies.
    report.Member("alerts", document.alerts);
    report.Key("changes");
    report.BeginArray();
    // Each change is written as its own value as soon as it is found, so the array is never built
    // in memory first.
    ForEachChange(input, [&](const std::vector<ArticulationView>& before, const EntryView& after) {
        const EntryChange change = ChangeOf(document, judge, before, after.articulations);
        ordered_json item = EntryJson(input, after);
        item["before"] = ArticulationsJson(document, before);
        item["after"] = ArticulationsJson(document, after.articulations);
        ordered_json rewritten = ordered_json::array(), removed = ordered_json::array(), added = ordered_json::array(),
                     kept = ordered_json::array();
        for (const auto& rewrite : change.changes.rewritten) {
            rewritten.push_back({{"from", ArticulationJson(document, before[rewrite.first])},
                                 {"to", ArticulationJson(document, after.articulations[rewrite.second])}});
        }
        for (size_t index : change.changes.removed) removed.push_back(ArticulationJson(document, before[index]));
        for (size_t index : change.changes.added)
            added.push_back(ArticulationJson(document, after.articulations[index]));
        for (size_t i = 0; i < change.changes.kept.size(); ++i) {
            ordered_json one = ArticulationJson(document, after.articulations[change.changes.kept[i].second]);
            if (!change.keptNotes[i].empty()) one["note"] = change.keptNotes[i];
            kept.push_back(one);
        }
        item["rewritten"] = rewritten;
        item["removed"] = removed;
        item["added"] = added;
        item["kept"] = kept;
        report.Value(item);
    });
    report.End();
    // The rule's JSON code, or null when the plug-in has no known rule.
    report.Member("leftAloneRule", rule != nullptr ? ordered_json(rule->code) : ordered_json(nullptr));
    report.Key("leftAlone");
    report.BeginArray();
    ForEachLeftAlone(input, judge, [&](const EntryView& entry, const LeftAloneReason& reason) {
        ordered_json item = EntryJson(input, entry);
        item["articulations"] = ArticulationsJson(document, entry.articulations);
        item["reason"] = reason.code;
        item["why"] = reason.text;
        report.Value(item);
    });
    report.End();
    report.Key("otherChanges");
    report.BeginArray();
    for (const EntryRecordChange& change : input.before.EntryRecordChanges(document)) {
        // The entry's place fields are merged in after change and kind, so those two come first in
        // each item.
        ordered_json item = {{"change", HowText(change.how)}, {"kind", "entry"}};
        item.update(EntryJson(input, change.place));
        report.Value(item);
    }
    for (const sim::ChangedRecord& change : run.changedRecords) {
        report.Value({{"change", HowText(change.how)},
                      {"kind", sim::RecordKindText(change.tag)},
                      {"record", sim::RecordPlaceText(document.records, change.tag, change.key)}});
    }
    report.End();
    // Tally walks the entries once more, after the arrays are written.
    const Totals totals = Tally(input, judge);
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
    // recordsResized is absent, not empty, when no record changed size.
    if (!run.resized.empty()) {
        ordered_json resized = ordered_json::array();
        for (const sim::ResizedRecord& record : run.resized) {
            resized.push_back({{"record", sim::RecordPlaceText(document.records, record.tag, record.key)},
                               {"sizeBefore", record.before},
                               {"sizeAfter", record.after}});
        }
        report.Member("recordsResized", resized);
    }
    report.End();
    // The newline goes through the same buffer, so a failed write also shows on out's error flag.
    stream << '\n';
}

// One line per call: the callback's name and its arguments as numbers, a
// record callback's tag and key as the record they name.
std::string CallLogText(const simhost::RecordStore& records) {
    std::string text;
    // simhost::CallLog() is read whole, so the text covers every call logged so far.
    for (const simhost::CallRecord& call : simhost::CallLog()) {
        text += call.name;
        size_t first = 0;
        // For a record call, the first two arguments are replaced by the record's place and kind,
        // read with recordKey as the key. The plain numbers then start at the third argument.
        if (call.hasRecordKey && call.args.size() >= 2) {
            const auto tag = static_cast<uint32_t>(call.args[0]);
            text += " " + sim::RecordPlaceText(records, tag, call.recordKey) + " (" + sim::RecordKindText(tag) + ");";
            first = 2;
        }
        // Arguments are written as signed 64-bit decimals.
        for (size_t i = first; i < call.args.size(); ++i) text += cli::Format(" %" PRId64, call.args[i]);
        text += "\n";
    }
    return text;
}

// tags is passed unchanged to scorefile::WriteScore, and loader::NativePath turns the path into
// the platform's form.
bool WriteScoreFile(const std::string& path, const simhost::Document& document, const std::set<uint32_t>& tags) {
    std::string reason;
    const auto write = [&](std::ostream& out) { scorefile::WriteScore(out, document, tags); };
    // Why the write failed is dropped; the caller sees only false.
    return cli::WriteWholeFile(loader::NativePath(path), write, reason);
}

}  // namespace sim
