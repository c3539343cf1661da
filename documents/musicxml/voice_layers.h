// Layers of the MusicXML import: in each measure, the voices of each staff of
// a part go into the host's four layers, as voice_packing.h packs them.
//
// Voices are taken in the order of their voice numbers (numerically where
// both are numbers; "1" and "01" are two voices, in the order of their
// texts; numbers before other names, those in the order of their texts).
// A voice that sounds at the same time as a voice of every layer is refused
// at its first note in that measure, the message listing the first few
// voices already packed.
//
// The report gets, per document staff of the part, its part and one text per
// voice in voice order: "voice 2 in layer 1", or with the measures of each
// layer where the voice moved: "voice 5 in layer 2 (3 measures), layer 0
// (1 measure)"; and the count of measures of a staff where voices share a
// layer.
#ifndef DOCUMENTS_MUSICXML_VOICE_LAYERS_H
#define DOCUMENTS_MUSICXML_VOICE_LAYERS_H

#include <cstddef>
#include <string>
#include <vector>

#include "score_model.h"

namespace musicxml {

// Sets the layer of `entries` from `firstEntry` on, the entries of one part
// whose `staves` staves (numbered from 1 in the entries) are document staves
// firstStaff + 1 on.
void AssignLayers(std::vector<ModelEntry>& entries, size_t firstEntry, const std::string& partId, int staves,
                  int firstStaff, ImportReport& report);

}  // namespace musicxml

#endif
