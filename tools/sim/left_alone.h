// Why a run left an entry as it was, judged by the rule of the plug-in that
// ran (plugin_rules.h) as the host can judge it: from the document, the
// selection handed to the plug-in and the table of known pairs (ArticTable).
// The report of notavo-sim gives the reason of every entry the rule
// explains, so that a tester does not have to read the score file to learn it.
//
// Every rule first asks whether the run visited the entry's articulations:
//   outsideSelection     the entry's measure, staff slot or position is not
//                        selected (the start position counts in the first
//                        measure, the end position in the last, both included)
//   hiddenLayer          its layer is hidden: the run reads shown layers only
//   articulationFlagClear  the entry record's articulation flag is clear, so
//                        the run does not look at its articulations
//
// The merge explains entries with two or more articulations; after the three
// above, the first reason that holds is given, in this order:
//   unexplained          a known pair whose composite the document defines:
//                        the run should have merged it (a refused save, or a
//                        fault of the plug-in)
//   noComposite          a known pair, but the document defines no composite
//                        for it in that font
//   fontLetterCase       a known pair in a font whose name differs from the
//                        table's only in letter case
//   differentFonts       the characters of a known pair, in two fonts
//   noKnownPair          none of the above: no pair of the table, in any font
//
// The split explains entries that hold a composite of a known pair (in the
// font the table names, exactly); after the three above:
//   unexplained          a composite whose two symbols the document defines in
//                        its font: the run should have split it
//   missingSymbol        the document defines no articulation for one symbol
//                        of the pair in that font, so there is nothing to
//                        split the composite into
//   noComposite          the entry holds no composite at all (not an entry
//                        the split's rule explains)
//
// Articulations without a definition or without a character take part in no
// pair, as in the runs.
#ifndef TOOLS_SIM_LEFT_ALONE_H
#define TOOLS_SIM_LEFT_ALONE_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "pdk/notavo_records.h"
#include "simhost/document.h"
#include "simhost/selection.h"
#include "tools/sim/plugin_rules.h"

namespace sim {

// One articulation of the entry as its definition draws it.
struct ArticulationSymbolView {
    bool hasSymbol = false;  // false: no definition, or a definition without a character
    std::string font;        // the font's name as the document gives it
    int character = 0;
};

struct LeftAloneReason {
    const char* code;  // the reason's name above, for the JSON report
    std::string text;  // the reason in words, with what shows it
};

// Judges the entries of one document and selection by one rule. It looks the
// document's definitions and staff slots up once, so that judging every
// entry of a score takes time linear in the score.
class LeftAloneJudge {
public:
    // The document must outlive the judge.
    LeftAloneJudge(const simhost::Document& document, const EREGION& selection, sim::PluginRule rule);

    // Whether the rule explains an entry left with these articulations (in
    // inci order): the merge's entries of two or more, the split's entries
    // with a composite. Never for PluginRule::None.
    bool Explains(const std::vector<ArticulationSymbolView>& articulations) const;
    // Whether the rule might explain an entry of that many articulations: a
    // test that needs no symbols, so that most entries cost nothing.
    bool MayExplain(size_t articulationCount) const;

    // The reason for the entry of that number in the cell (measure, staff
    // number, layer), whose articulations in inci order are `articulations`.
    LeftAloneReason Why(int measure, int staff, int layer, int32_t entryNumber,
                        const std::vector<ArticulationSymbolView>& articulations) const;

    // What the rule says of an articulation that an entry the run changed
    // kept as it was: for the merge, that it was not part of the merged pair;
    // for the split, why a composite stayed. Empty when there is nothing to say.
    std::string KeptNote(const ArticulationSymbolView& kept) const;

private:
    std::string OutsideSelection(int measure, int staff, const EXENTRY* entry) const;
    LeftAloneReason WhyNotMerged(const std::vector<ArticulationSymbolView>& articulations) const;
    LeftAloneReason WhyNotSplit(const std::vector<ArticulationSymbolView>& articulations) const;
    // For a composite of a known pair: the symbol of its pair that the
    // document does not define in its font, in words; empty when both are
    // defined (or the articulation is no composite).
    std::string MissingSymbolOf(const ArticulationSymbolView& composite) const;
    bool IsComposite(const ArticulationSymbolView& view) const;

    const simhost::Document& document;
    EREGION selection;
    sim::PluginRule rule;
    // The first definition in host order of each font name and character.
    std::map<std::pair<std::string, int>, int> definitionOfSymbol;
    simhost::SelectionJudge judge;
};

}  // namespace sim

#endif
