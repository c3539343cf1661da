// Building the host document from the score model (score_model.h): the second
// half of the MusicXML import, making the records musicxml_import.h lists.
//
// In this order: the font and articulation definitions (notation_tables.h);
// the entries, cell by cell (measure, staff, layer) in time order, numbered
// 1 up, a rest filling each gap in a layer, with their notes, clefs,
// articulations and tuplet definitions; the clef definitions; the staff
// names with their text blocks and raw texts; a measure record for every
// measure (barlines, signatures); the measure-number regions, in the layout
// of the target document's host version, from the first part's numbers; the
// expressions and their text expression definitions.
//
// Refused (Refusal, refusal.h, naming the entry's place): more than 16383
// entries in one measure of one layer, an entry that starts past the host's
// last position, inside the entry before it, or after a gap too long for one
// rest; more than 32767 texts, or expressions in one measure.
#ifndef DOCUMENTS_MUSICXML_DOCUMENT_BUILDER_H
#define DOCUMENTS_MUSICXML_DOCUMENT_BUILDER_H

#include <cstdint>

#include "score_model.h"
#include "simhost/document.h"

namespace musicxml {

// The document of the model, for a host of `hostVersion`. `report` becomes
// the model's report with the counts of the building added. The model's
// lists are sorted on the way.
simhost::Document BuildDocument(ScoreModel& model, uint32_t hostVersion, ImportReport& report);

}  // namespace musicxml

#endif
