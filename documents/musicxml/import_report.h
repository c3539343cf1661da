// The report of the MusicXML import (ImportReport, musicxml_import.h): what
// score files cannot hold yet, counted by kind and listed in a fixed order,
// and the report's text (ReportText).
#ifndef DOCUMENTS_MUSICXML_IMPORT_REPORT_H
#define DOCUMENTS_MUSICXML_IMPORT_REPORT_H

#include <array>

#include "musicxml_import.h"

namespace musicxml {

// What score files cannot hold yet: counted and reported in this order.
// clang-format off
#define MUSICXML_SKIPPED_LIST(X)                                                          \
    X(BarStyles,          "barline styles without a host style")                           \
    X(DifferingBarlines,  "barlines that differ from an earlier part's")                   \
    X(MeasureNumbers,     "measure numbers that are not numbers (the count goes on)")      \
    X(EmptyDirections,    "dynamics and words without text")                               \
    X(UnheldTimes,        "time signatures the host cannot hold")                          \
    X(UnheldKeys,         "key signatures the host cannot hold")                           \
    X(KeptModes,          "key modes other than major and minor (kept as major)")          \
    X(DifferingSignatures, "key and time signatures that differ from an earlier part's")   \
    X(Transpositions,     "transpositions")                                                \
    X(Lyrics,             "lyrics")
// clang-format on

enum Skip {
#define MUSICXML_SKIP_ENUM(name, text) kSkip##name,
    MUSICXML_SKIPPED_LIST(MUSICXML_SKIP_ENUM)
#undef MUSICXML_SKIP_ENUM
        kSkipCount
};

using SkipCounts = std::array<int, kSkipCount>;

// Lists the kinds counted (in the fixed order, by description) in
// `report.skipped`.
void ListSkipped(const SkipCounts& counts, ImportReport& report);

}  // namespace musicxml

#endif
