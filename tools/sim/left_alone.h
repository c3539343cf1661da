// Why a merge run left an entry with two or more articulations as it was,
// judged as the host can judge it: from the document, the selection handed to
// the plug-in and the plug-in's table of known pairs (ArticTable). The report
// of notavo-sim gives the reason of every such entry, so that a tester does
// not have to read the score file to learn it.
//
// The first reason that holds is given, in this order:
//   outsideSelection     the entry's measure, staff slot or position is not
//                        selected (the start position counts in the first
//                        measure, the end position in the last, both included)
//   hiddenLayer          its layer is hidden: the run reads shown layers only
//   articulationFlagClear  the entry record's articulation flag is clear, so
//                        the run does not look at its articulations
//   unexplained          a known pair whose composite the document defines:
//                        the run should have merged it (a refused save, or a
//                        fault of the plug-in)
//   noComposite          a known pair, but the document defines no composite
//                        for it in that font
//   fontLetterCase       a known pair in a font whose name differs from the
//                        table's only in letter case
//   differentFonts       the characters of a known pair, in two fonts
//   noKnownPair          none of the above: no pair of the table, in any font
// Articulations without a definition or without a character take part in no
// pair, as in the run.
#ifndef TOOLS_SIM_LEFT_ALONE_H
#define TOOLS_SIM_LEFT_ALONE_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "pdk/notavo_records.h"
#include "simhost/document.h"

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

// Judges the entries of one document and selection. It looks the document's
// definitions and staff slots up once, so that judging every entry of a score
// takes time linear in the score.
class LeftAloneJudge {
public:
    // The document must outlive the judge.
    LeftAloneJudge(const simhost::Document& document, const EREGION& selection);

    // The reason for the entry of that number in the cell (measure, staff
    // number, layer), whose articulations in inci order are `articulations`.
    LeftAloneReason Why(int measure, int staff, int layer, int32_t entryNumber,
                        const std::vector<ArticulationSymbolView>& articulations) const;

private:
    std::string OutsideSelection(int measure, int staff, const EXENTRY* entry) const;
    LeftAloneReason WhyNotMerged(const std::vector<ArticulationSymbolView>& articulations) const;

    const simhost::Document& document;
    EREGION selection;
    // The first definition in host order of each font name and character.
    std::map<std::pair<std::string, int>, int> definitionOfSymbol;
    std::map<int, int> slotOfStaff;
};

#endif
