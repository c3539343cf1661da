/*
 * Renders the import report as text lines and fills its list of skipped kinds. The descriptions of
 * the skipped kinds come from the same X-macro list as the Skip enum, so counts indexed by Skip
 * line up with their texts. Fixed lines always appear. Lines for leniencies and rounding appear
 * only when their count is above zero, and the named counts are joined as "name count, name
 * count".
 */
#include "import_report.h"

#include <string>

namespace musicxml {

namespace {

// Entry i is the description of Skip value i, because both are expanded from one list in the same
// order.
const char* const kSkipNames[kSkipCount] = {
#define MUSICXML_SKIP_NAME(name, text) text,
    MUSICXML_SKIPPED_LIST(MUSICXML_SKIP_NAME)
#undef MUSICXML_SKIP_NAME
};

// Items come in the map's key order (alphabetical by name); an empty map yields "none".
std::string CountsText(const std::map<std::string, int>& counts) {
    std::string text;
    for (const auto& item : counts) text += (text.empty() ? "" : ", ") + item.first + " " + std::to_string(item.second);
    return text.empty() ? "none" : text;
}

}  // namespace

// Kinds with a zero count are left out, while the rest keep the list's fixed order.
void ListSkipped(const SkipCounts& counts, ImportReport& report) {
    for (int skip = 0; skip < kSkipCount; ++skip) {
        if (counts[skip] > 0) report.skipped.emplace_back(kSkipNames[skip], counts[skip]);
    }
}

std::string ReportText(const ImportReport& report) {
    std::string out;
    out += report.scoreForm + ": " + std::to_string(report.parts) + " parts, " + std::to_string(report.staves) +
           " staves, " + std::to_string(report.measures) + " measures\n";
    for (const auto& staff : report.layersByStaff) {
        // at() throws std::out_of_range unless every staff in layersByStaff also has an entry in
        // partOfStaff.
        out += "staff " + std::to_string(staff.first) + " (part " + report.partOfStaff.at(staff.first) + "):";
        for (size_t voice = 0; voice < staff.second.size(); ++voice) {
            // The first voice text follows the colon after a space, and later ones are separated
            // by commas.
            out += (voice == 0 ? " " : ", ") + staff.second[voice];
        }
        // A staff without any voice texts ends its line with "no entries".
        out += staff.second.empty() ? " no entries\n" : "\n";
    }
    if (report.packedMeasures > 0) {
        // Picks singular or plural by the count: 1 gives "measure of a staff".
        out += "voices that do not sound at the same time share a layer in " + std::to_string(report.packedMeasures) +
               (report.packedMeasures == 1 ? " measure of a staff\n" : " measures of a staff\n");
    }
    out += "entries: " + std::to_string(report.entries) + " (" + std::to_string(report.rests) + " rests, " +
           std::to_string(report.gapRests) +
           " of them filling gaps in a voice), notes: " + std::to_string(report.notes) +
           ", articulations: " + std::to_string(report.articulations) + "\n";
    out += "staff names: " + std::to_string(report.staffNames) + ", barlines: " + std::to_string(report.barlines) +
           ", measure-number regions: " + std::to_string(report.measureNumberRegions) +
           ", expressions: " + std::to_string(report.expressions) + " (" +
           std::to_string(report.expressionDefinitions) + " definitions)\n";
    out += "tuplets: " + std::to_string(report.tuplets) + " (" + std::to_string(report.nestedTuplets) +
           " inside another), measure records: " + std::to_string(report.measureRecords) +
           " (time signatures: " + std::to_string(report.timeSignatures) +
           ", key signatures: " + std::to_string(report.keySignatures) + ")\n";
    if (report.roundedTuplets > 0) {
        out += "tuplets whose inner notes start between the host's units, placed at the nearest: " +
               std::to_string(report.roundedTuplets) + "\n";
    }
    if (report.shortMeasures > 0) {
        out += "pick-ups shorter than their time signature, kept at their length: " +
               std::to_string(report.shortMeasures) + "\n";
    }
    // Always printed, so "none" shows when every articulation had a definition.
    out += "articulations without a definition: " + CountsText(report.articulationsWithoutDefinition) + "\n";
    if (report.graceNotes > 0) {
        out += "grace notes left out: " + std::to_string(report.graceNotes) +
               " (articulations on them: " + std::to_string(report.graceArticulations) + ")\n";
    }
    if (report.microtonalAlterations > 0) {
        out += "microtonal alterations rounded to semitones: " + std::to_string(report.microtonalAlterations) + "\n";
    }
    if (report.combinedChordMarks > 0) {
        out += "marks on several notes of one chord, combined into the entry's one articulation of their kind: " +
               std::to_string(report.combinedChordMarks) + "\n";
    }
    if (report.clampedMoves > 0) {
        out += "<backup> and <forward> past the measure's bounds, stopped at its start or end: " +
               std::to_string(report.clampedMoves) + "\n";
    }
    // One line per named part, in the vector's order.
    for (const std::string& part : report.partsWithoutDivisions) {
        out += "part " + part + ": durations before any <divisions>, read at 1 division per quarter\n";
    }
    for (const std::string& part : report.partsNotInPartList) {
        out += "part " + part + ": not in the part list, imported without a name\n";
    }
    if (report.overfullMeasures > 0) {
        out += "measures longer than their time signature, imported as written: " +
               std::to_string(report.overfullMeasures) + "\n";
    }
    // Joined like CountsText, but over the vector so that the fixed order from ListSkipped is kept
    // rather than alphabetical order.
    std::string skipped;
    for (const auto& item : report.skipped) {
        skipped += (skipped.empty() ? "" : ", ") + item.first + " " + std::to_string(item.second);
    }
    out += "skipped, not held by score files yet: " + (skipped.empty() ? std::string("none") : skipped) + "\n";
    out += "other elements not imported: " + CountsText(report.otherElements) + "\n";
    return out;
}

}  // namespace musicxml
