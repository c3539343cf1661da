/*
 * Explains why a plug-in run left an entry as it was, as a reason code and words, judged by the
 * rule of the plug-in that ran. A judge is built once per document and selection: its constructor
 * indexes the articulation definitions by font name and character, and its SelectionJudge places
 * entries against the selection. Why first checks that the run could have visited the entry
 * (selection, shown layer, articulation flag), then hands the articulations to WhyNotMerged or
 * WhyNotSplit by rule. Explains and MayExplain choose which entries are asked, and KeptNote
 * comments on articulations that a changed entry kept.
 */
#include "tools/sim/left_alone.h"

#include <cctype>

#include "pdk/entry_flags.h"
#include "symbols/artic_table.h"
#include "tools/sim/report_words.h"

namespace sim {

namespace {

using sim::BeatAndPosition;
using sim::SymbolWords;

std::string Number(int64_t value) { return std::to_string(value); }

// "staccato (Solvane 46)": the name where known, the font and the character.
std::string SymbolText(const std::string& font, int character) { return SymbolWords(font, character); }

// The composite's character is drawn in the font passed in, which callers take from the same row.
std::string CompositeText(const std::string& font, const ArticTableRow& row) {
    return SymbolWords(font, row.compositeChar);
}

// Lengths are compared first; each byte is cast to unsigned char before tolower, which is
// undefined for negative values. Example: "aBc" and "AbC" are the same, "ab" and "abc" are not.
bool SameIgnoringCase(const std::string& a, const char* b) {
    if (a.size() != strlen(b)) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (tolower(static_cast<unsigned char>(a[i])) != tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

// Cell coordinates are narrowed to int16_t to match the cell key, then the cell's entries are
// scanned for the number. Null when the cell or the entry is absent; callers then judge the cell
// alone and skip the flag test.
const EXENTRY* FindEntry(const simhost::Document& document, int measure, int staff, int layer, int32_t number) {
    auto cell = document.entries.cells.find(
        {static_cast<int16_t>(measure), static_cast<int16_t>(staff), static_cast<int16_t>(layer)});
    if (cell == document.entries.cells.end()) return nullptr;
    for (const EXENTRY& entry : cell->second.entries) {
        if (entry.entryNumber == number) return &entry;
    }
    return nullptr;
}

// The articulations carrying a row's two characters, each in a font the test
// accepts; -1 where none does. As in the run, the last match counts.
struct PairPlace {
    // -1 marks a character that no accepted articulation carries.
    int first = -1, second = -1;
    bool Found() const { return first >= 0 && second >= 0; }
};

// Every articulation is scanned, so a later match overwrites an earlier one. Example: characters
// [A, B, A] against a row of A then B give first = 2, second = 1.
template <typename FontTest>
PairPlace FindPair(const std::vector<ArticulationSymbolView>& articulations, const ArticTableRow& row,
                   FontTest fontTest) {
    PairPlace place;
    for (size_t i = 0; i < articulations.size(); ++i) {
        const ArticulationSymbolView& view = articulations[i];
        // Articulations without a symbol, or in a font the test rejects, take part in no pair.
        if (!view.hasSymbol || !fontTest(view.font, row.fontName)) continue;
        if (view.character == row.firstChar) place.first = static_cast<int>(i);
        if (view.character == row.secondChar) place.second = static_cast<int>(i);
    }
    return place;
}

// Only valid for a place whose Found() is true; otherwise a -1 index would be cast to size_t.
std::string PairText(const std::vector<ArticulationSymbolView>& articulations, const PairPlace& place) {
    const ArticulationSymbolView& first = articulations[static_cast<size_t>(place.first)];
    const ArticulationSymbolView& second = articulations[static_cast<size_t>(place.second)];
    return SymbolText(first.font, first.character) + " and " + SymbolText(second.font, second.character);
}

}  // namespace

LeftAloneJudge::LeftAloneJudge(const simhost::Document& score, const EREGION& region, sim::PluginRule judged)
    : document(score), selection(region), rule(judged), judge(score, region) {
    // Definitions without a character are never a composite, as in the run.
    for (const _dataid& key : document.records.Keys(NX_TAG_ARTICULATION_DEF)) {
        EDTArticulationDef definition;
        if (!document.records.GetRecord(NX_TAG_ARTICULATION_DEF, key, definition)) continue;
        // The definition's font number is turned into a name through the document's fonts; a
        // definition whose font is not listed is skipped as well.
        auto font = document.fonts.find(definition.mainFont);
        if ((definition.symbolFlags & NX_ARTICDEF_NO_CHARACTER) != 0 || font == document.fonts.end()) continue;
        // emplace keeps an existing key, so a later definition of the same font and character does
        // not replace the first one.
        definitionOfSymbol.emplace(std::make_pair(font->second, static_cast<int>(definition.mainChar)),
                                   key.other.cmper);
    }
}

// Why the place is outside the selection; empty when it is inside. Staves
// count by their slot, as the user selects them.
std::string LeftAloneJudge::OutsideSelection(int measure, int staff, const EXENTRY* entry) const {
    const auto staffNumber = static_cast<int16_t>(staff);
    // With no entry there is no position; the cell alone is placed, and the 0 is not used.
    const int32_t position = entry != nullptr ? entry->durationPos : 0;
    const simhost::SelectionPlace place =
        entry != nullptr ? judge.PlaceOf(measure, staffNumber, position) : judge.PlaceOfCell(measure, staffNumber);
    switch (place) {
        case simhost::SelectionPlace::Inside: break;
        case simhost::SelectionPlace::MeasureOutside:
            return "measure " + Number(measure) + " is not selected (measures " + Number(selection.startMeas) + " to " +
                   Number(selection.endMeas) + " are)";
        case simhost::SelectionPlace::StaffWithoutSlot: return "its staff has no slot in the score";
        case simhost::SelectionPlace::SlotOutside:
            return "its staff at slot " + Number(judge.SlotOf(staffNumber)) + " is not selected (slots " +
                   Number(selection.startSlot) + " to " + Number(selection.endSlot) + " are)";
        case simhost::SelectionPlace::BeforeStart:
            // The entry's position and the selection's start are both worded as beats of this
            // measure.
            return BeatAndPosition(document, measure, position) + " comes before the selection's start at " +
                   BeatAndPosition(document, measure, selection.startMeasPos) + " of measure " + Number(measure);
        case simhost::SelectionPlace::AfterEnd:
            return BeatAndPosition(document, measure, position) + " comes after the selection's end at " +
                   BeatAndPosition(document, measure, selection.endMeasPos) + " of measure " + Number(measure);
    }
    // Reached for Inside, which breaks out of the switch.
    return "";
}

// The reason found in the symbols themselves, once the entry is known to be
// visited with its articulations.
LeftAloneReason LeftAloneJudge::WhyNotMerged(const std::vector<ArticulationSymbolView>& articulations) const {
    // The three font tests go from strict to loose and are tried in that order, so a stricter
    // reason always wins over a looser one.
    auto exact = [](const std::string& font, const char* tableFont) { return font == tableFont; };
    auto anyCase = [](const std::string& font, const char* tableFont) { return SameIgnoringCase(font, tableFont); };
    auto anyFont = [](const std::string&, const char*) { return true; };

    // Remembers the first row, in table order, whose pair is found exactly but whose composite is
    // not defined. The scan goes on, because a later row with a defined composite gives
    // "unexplained", which outranks it.
    const ArticTableRow* missing = nullptr;
    PairPlace missingPlace;
    for (const ArticTableRow& row : ArticTable) {
        const PairPlace place = FindPair(articulations, row, exact);
        if (!place.Found()) continue;
        // The composite is looked up under the table's own font name, which the exact test has
        // shown equals the articulations' font.
        auto composite = definitionOfSymbol.find({row.fontName, row.compositeChar});
        if (composite != definitionOfSymbol.end()) {
            return {"unexplained", "not explained: " + PairText(articulations, place) +
                                       " are a known pair whose composite " + CompositeText(row.fontName, row) +
                                       " the score defines (definition " + Number(composite->second) +
                                       "); the run should have merged them"};
        }
        if (missing == nullptr) {
            missing = &row;
            missingPlace = place;
        }
    }
    if (missing != nullptr) {
        return {"noComposite", "no composite defined: " + PairText(articulations, missingPlace) +
                                   " are a known pair, but the score has no articulation definition for " +
                                   CompositeText(missing->fontName, *missing)};
    }
    // Reached only when no row matched exactly, so a match here involves a font name that differs
    // only in letter case.
    for (const ArticTableRow& row : ArticTable) {
        const PairPlace place = FindPair(articulations, row, anyCase);
        if (place.Found()) {
            return {"fontLetterCase", "font name in other letter case: " + PairText(articulations, place) +
                                          " would be a known pair in \"" + row.fontName +
                                          "\"; font names count letter case"};
        }
    }
    // Any font is accepted, but a pair is reported only when its two articulations are in
    // different fonts. A pair found in one font that is not the table's font, even ignoring case,
    // falls through to noKnownPair.
    for (const ArticTableRow& row : ArticTable) {
        const PairPlace place = FindPair(articulations, row, anyFont);
        if (place.Found() && articulations[static_cast<size_t>(place.first)].font !=
                                 articulations[static_cast<size_t>(place.second)].font) {
            return {"differentFonts", "symbols in different fonts: " + PairText(articulations, place) +
                                          " would be a known pair in one font"};
        }
    }
    // Every articulation is listed in order; those without a symbol are written as "no symbol".
    std::string symbols;
    for (const ArticulationSymbolView& view : articulations) {
        symbols += (symbols.empty() ? "" : ", ") +
                   (view.hasSymbol ? SymbolText(view.font, view.character) : std::string("no symbol"));
    }
    return {"noKnownPair", "no known pair: " + symbols + " hold no pair of the table"};
}

LeftAloneReason LeftAloneJudge::Why(int measure, int staff, int layer, int32_t entryNumber,
                                    const std::vector<ArticulationSymbolView>& articulations) const {
    // Null when the entry is not found; the later checks then work without it.
    const EXENTRY* entry = FindEntry(document, measure, staff, layer, entryNumber);
    const std::string outside = OutsideSelection(measure, staff, entry);
    if (!outside.empty()) return {"outsideSelection", "outside the selection: " + outside};
    // A layer outside the shownLayers range counts as hidden, the same as one marked not shown.
    if (layer < 0 || static_cast<size_t>(layer) >= document.shownLayers.size() ||
        !document.shownLayers[static_cast<size_t>(layer)]) {
        return {"hiddenLayer", "hidden layer: layer " + Number(sim::LayerAsShown(layer)) +
                                   " is not shown, and the run reads shown layers only"};
    }
    // The flag can only be read from a record that was found.
    if (entry != nullptr && (entry->flags & ENTRYFLAG_ARTICULATION) == 0) {
        return {"articulationFlagClear",
                "articulation flag clear: the entry's own record says that it has no "
                "articulations, so the run does not look at them"};
    }
    // Any rule other than Split, None included, is judged as a merge.
    return rule == sim::PluginRule::Split ? WhyNotSplit(articulations) : WhyNotMerged(articulations);
}

bool LeftAloneJudge::IsComposite(const ArticulationSymbolView& view) const {
    // CompositeParts also gives the two parts; here only its answer is used.
    int first = 0, second = 0;
    return view.hasSymbol && sim::CompositeParts(view.font, view.character, first, second);
}

// A cheap upper bound of Explains. Merge makes the same count test. Split needs at least one
// articulation, since only the symbols can show a composite.
bool LeftAloneJudge::MayExplain(size_t articulationCount) const {
    switch (rule) {
        case sim::PluginRule::Merge: return articulationCount >= 2;
        case sim::PluginRule::Split: return articulationCount >= 1;
        case sim::PluginRule::None: break;
    }
    return false;
}

bool LeftAloneJudge::Explains(const std::vector<ArticulationSymbolView>& articulations) const {
    switch (rule) {
        case sim::PluginRule::Merge: return articulations.size() >= 2;
        case sim::PluginRule::Split:
            for (const ArticulationSymbolView& view : articulations) {
                if (IsComposite(view)) return true;
            }
            return false;
        case sim::PluginRule::None: break;
    }
    return false;
}

// Both parts are checked in order, so when both are undefined the first part is the one named.
std::string LeftAloneJudge::MissingSymbolOf(const ArticulationSymbolView& composite) const {
    int parts[2] = {0, 0};
    if (!composite.hasSymbol || !sim::CompositeParts(composite.font, composite.character, parts[0], parts[1])) {
        return "";
    }
    for (int part : parts) {
        if (definitionOfSymbol.count({composite.font, part}) == 0) {
            return "the score has no articulation definition for " + SymbolText(composite.font, part) +
                   ", one of the two symbols " + SymbolText(composite.font, composite.character) + " stands for";
        }
    }
    return "";
}

LeftAloneReason LeftAloneJudge::WhyNotSplit(const std::vector<ArticulationSymbolView>& articulations) const {
    // A composite that could have been split explains most: the run missed it.
    const ArticulationSymbolView* missing = nullptr;
    for (const ArticulationSymbolView& view : articulations) {
        if (!IsComposite(view)) continue;
        if (MissingSymbolOf(view).empty()) {
            return {"unexplained", "not explained: " + SymbolText(view.font, view.character) +
                                       " is a composite whose two symbols the score defines; the run should "
                                       "have split it"};
        }
        if (missing == nullptr) missing = &view;
    }
    // No articulation is a composite of a known pair.
    if (missing == nullptr) return {"noComposite", "no composite: the entry holds no composite of a known pair"};
    // The remembered view was chosen because its missing symbol was not empty, so the text always
    // names the missing symbol.
    return {"missingSymbol", "a symbol of the pair is missing: " + MissingSymbolOf(*missing)};
}

std::string LeftAloneJudge::KeptNote(const ArticulationSymbolView& kept) const {
    switch (rule) {
        case sim::PluginRule::Merge: return "not part of the merged pair";
        case sim::PluginRule::Split:
            // Under the split, an articulation that is not a composite needs no note.
            if (!IsComposite(kept)) return "";
            {
                const std::string missing = MissingSymbolOf(kept);
                return missing.empty() ? "a composite the run should have split" : "a composite left whole: " + missing;
            }
        case sim::PluginRule::None: break;
    }
    return "";
}

}  // namespace sim
