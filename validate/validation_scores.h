// The validator's own score: one small document that gives every
// articulation plug-in work, whatever it does with articulations, so that
// the checks see the plug-in write (the bundled example and generated scores
// may hold nothing a new plug-in acts on).
//
// It uses the fonts of the known pairs (symbols/artic_table.h),
// numbered 1 up in the table's order, and one font the table does not know;
// every character of the table is defined in every table font, composites
// included. Its three staves stand in the order 3, 1, 2, and layer 2 is
// hidden. Its note entries hold, each on an entry of its own:
// - every known pair in every font, in both orders, and each composite alone;
// - composites beside the pair they are made of, and doubled composites;
// - doubled articulations: twice, three times, with other symbols between
//   the doubles (so that a plug-in deleting them front to back meets the
//   host's renumbering), of table symbols and of the other font's;
// - symbols of several fonts on one entry, a pair of one font beside a pair
//   of another;
// - entries with many articulations (pairs, doubles and composites mixed);
// - pairs and doubles in a shown second layer and in the hidden layer.
// Articulations sit at varied positions, some horizontally off their note.
#ifndef VALIDATE_VALIDATION_SCORES_H
#define VALIDATE_VALIDATION_SCORES_H

#include "validate/validate_host.h"

namespace validate {

// The document described above.
simhost::Document ValidationDocument();

// The whole of it, and a part of it that leaves entries outside (as
// ScoreScenes makes them).
void ValidationScenes(Scene& whole, Scene& partial);

}  // namespace validate

#endif
