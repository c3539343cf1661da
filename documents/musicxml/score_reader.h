// Reading a MusicXML score into the score model (score_model.h): the first
// half of the import, as musicxml_import.h describes it.
//
// Both score forms are read: <score-partwise>, and <score-timewise>, taken
// measure by measure into the same parts (a part missing from a measure has
// an empty measure there). Each part is read measure by measure, and each
// measure element by element with an exact time cursor: notes (chord notes
// join the entry before them, grace notes are counted and left out),
// <backup> and <forward> (kept inside the measure and counted), <attributes>
// (divisions, staves, clefs, time and key signatures), <direction> (dynamics
// and words) and <barline>. The tuplets of each voice are found at the end
// of each measure (musicxml_tuplets.h), the voice's entries placed as
// written (a tuplet note at its written value under the ratio, not its
// rounded duration), and the voices of each staff put into
// layers at the end of each part (voice_layers.h). Whatever else is met is
// counted by name.
//
// The first fault ends the reading with a Refusal (refusal.h); exact time out
// of range within a measure is refused naming the part and the measure.
#ifndef DOCUMENTS_MUSICXML_SCORE_READER_H
#define DOCUMENTS_MUSICXML_SCORE_READER_H

#include <pugixml.hpp>

#include "score_model.h"

namespace musicxml {

// The model of the score under `root`, the document element.
ScoreModel ReadScore(pugi::xml_node root);

}  // namespace musicxml

#endif
