// What a run did to one entry's articulations, articulation by articulation.
//
// The host keeps an entry's articulations at incidences 0, 1, ... and closes
// the gap when one is deleted, so an incidence says nothing about which
// articulation is which after a run. The comparison therefore goes by
// content: the longest run of articulations equal before and after, in
// order, was kept; of the others, a before and an after articulation are
// one articulation rewritten when they are alike, tried in this order: the
// same definition (the articulation moved or was reshaped), a composite and
// the first of the two symbols it stands for (as the merge and the split
// rewrite), symbols that share a part, then the remaining ones in order. What is
// left over before the run was removed, after it added.
//
// The cost is the product of the entry's articulation counts before and
// after; an entry of more than kMaxComparedProduct such pairs (far beyond any
// score's) is compared by its equal start and end only, so that a hostile
// score cannot make the report quadratic.
#ifndef TOOLS_SIM_ENTRY_CHANGES_H
#define TOOLS_SIM_ENTRY_CHANGES_H

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace sim {

// What the comparison needs of one articulation: its definition, its
// position and its symbol (font name and character, where it has one).
struct ComparedArticulation {
    int definition = 0;
    int horizontal = 0, vertical = 0;
    bool hasSymbol = false;
    std::string font;
    int character = 0;

    bool operator==(const ComparedArticulation& other) const {
        return definition == other.definition && horizontal == other.horizontal && vertical == other.vertical &&
               hasSymbol == other.hasSymbol && font == other.font && character == other.character;
    }
};

struct ArticulationChanges {
    std::vector<std::pair<size_t, size_t>> kept;       // index before, index after
    std::vector<std::pair<size_t, size_t>> rewritten;  // index before, index after, in the after order
    std::vector<size_t> removed;                       // indexes before
    std::vector<size_t> added;                         // indexes after
};

constexpr size_t kMaxComparedProduct = 1u << 16;

ArticulationChanges CompareArticulations(const std::vector<ComparedArticulation>& before,
                                         const std::vector<ComparedArticulation>& after);

}  // namespace sim

#endif
