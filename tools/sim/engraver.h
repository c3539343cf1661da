// The engraver behind notavo-sim --html: tools/engrave/engrave.js, which
// draws MEI as SVG with Verovio under Node.
//
// Where it is: the folder configured at build time (the source tree's
// tools/engrave, whose node_modules scripts/setup-machine.sh fills with the
// Verovio of its lock file), or NOTAVO_ENGRAVE_DIR; Node is the program
// NOTAVO_NODE names, else `node` on the PATH. Engraving runs on POSIX
// systems only; the Windows build says so.
#ifndef TOOLS_SIM_ENGRAVER_H
#define TOOLS_SIM_ENGRAVER_H

#include <string>
#include <vector>

namespace sim {

struct Engraver {
    std::string node;
    std::string folder;
};

// Finds Node and the engraver and makes sure Verovio loads; false with what
// is missing in `reason`.
bool FindEngraver(Engraver& engraver, std::string& reason);

// Engraves each MEI document as one SVG, in one run of the engraver. The
// files it exchanges with the engraver are `scratch` and a name made from it,
// removed afterwards. False with the reason when the engraver fails.
bool Engrave(const Engraver& engraver, const std::vector<std::string>& meis, const std::string& scratch,
             std::vector<std::string>& svgs, std::string& version, std::string& reason);

}  // namespace sim

#endif
