// The score model of the MusicXML import: the score as it was read, in plain
// structs, between reading the XML (score_reader.h) and building the host
// document from it (document_builder.h).
//
// Everything in the model is already checked against what the host can hold
// where the reading can tell (a refusal names the place, refusal.h); what
// only the building can tell (positions, gaps and entry counts of a layer,
// expressions of a measure, texts of the score) is checked there, with the
// place kept in each entry.
//
// - Staves are numbered down the score from 1, parts in order; a part's
//   staves follow each other. Measures are numbered from 1 in each part and
//   the document has as many as the longest part.
// - Entries: one per note, chord or rest, in the order read (part by part,
//   measure by measure). Times are exact (exact_time.h), in quarters: the
//   start in the measure and the time the entry takes, as written (a tuplet
//   note's duration is only near its share of the tuplet); `written` is its
//   notated value in host units, which differs under a tuplet. Each entry
//   has its voice, the layer its voice was packed into (voice_layers.h), its
//   notes in chord order, the numbers of its articulation definitions
//   (notation_tables.h), and the tuplets it starts (musicxml_tuplets.h).
// - Clef changes per staff, in the order read, by clef number of the
//   catalogue; expressions in the order read; barlines and signatures per
//   measure, the first part's measure numbers, the staff names.
// - `report` holds what the reading counted and left out, `skipped` what
//   score files cannot hold yet; the building adds its own counts.
#ifndef DOCUMENTS_MUSICXML_SCORE_MODEL_H
#define DOCUMENTS_MUSICXML_SCORE_MODEL_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "exact_time.h"
#include "import_report.h"
#include "musicxml_import.h"
#include "musicxml_signatures.h"
#include "musicxml_tuplets.h"
#include "notation_tables.h"
#include "pdk/entry_flags.h"
#include "refusal.h"

namespace musicxml {

// Limits of the host.
constexpr int kHostLayers = 4;
constexpr int64_t kMaxEntryDuration = 32767;
constexpr size_t kMaxCellEntries = 32767;
// Positions in a measure are signed 32-bit host values.
constexpr int64_t kMaxPosition = 0x7FFFFFFF;
// The largest expression count of one measure: their incidences are 16-bit.
constexpr size_t kMaxMeasureExpressions = 32767;

struct ModelNote {
    int steps = 0;               // from middle C
    bool staffRelative = false;  // steps are a staff position (unpitched notes without display pitch)
    int16_t alter = 0;
    uint32_t flags = NOTEFLAG_NEW;
};

struct ModelEntry {
    int measure = 0;  // document measure
    int staff = 0;    // staff of the part (from 1) while the part is read, then the document's
    std::string voice;
    // Quarters: where it starts and the time it takes, read from the
    // durations and then placed as written (score_reader.cpp); the time its
    // notation gives it (a tuplet note's written value under the ratio).
    Rational start, actual, notated;
    int16_t written = 0;  // host units
    bool rest = false;
    uint32_t flags = 0;
    std::vector<ModelNote> notes;
    std::vector<uint16_t> definitions;
    std::vector<size_t> definitionNotes;  // the chord note each definition came from
    int layer = 0;
    TupletNote tuplet;                      // <time-modification> and <tuplet> brackets
    std::vector<TupletDefinition> tuplets;  // the tuplets it starts, outermost first
    Place place;
};

enum class ExpressionKind { Dynamics, Words };

struct ModelExpression {
    int measure;
    int staff;  // of the part (from 1) while the part is read, then the document's
    ExpressionKind kind;
    std::string text;
};

// The right and left barline styles given for one measure; -1: none.
struct MeasureBarlines {
    int right = -1;
    int left = -1;
};

struct ClefChange {
    int measure;
    Rational position;
    int16_t clef;
};

struct ScoreModel {
    int parts = 0, staves = 0, measures = 0;
    std::vector<std::pair<int, std::string>> staffNames;  // document staff, name
    // The number attributes of the first part's measures, trimmed.
    std::vector<std::string> measureNumbers;
    // Document measures that some part marks implicit (pick-ups and other
    // measures outside the count).
    std::set<int> implicitMeasures;
    std::vector<ModelEntry> entries;
    std::vector<ModelExpression> expressions;
    std::map<int, MeasureBarlines> barlines;  // by document measure
    MeasureSignatures signatures;
    ClefCatalogue clefs;
    // Per document staff: clef changes in the order read.
    std::vector<std::vector<ClefChange>> clefChanges;
    SkipCounts skipped{};
    ImportReport report;
};

}  // namespace musicxml

#endif
