// notavo-sim's layer clone: copies one layer of a run of measures of one
// staff to another staff, layer and first measure through the framework's
// note entry layer, saves the copies, and carries the source entries'
// tuplets and articulations over to them.
#ifndef TOOLS_SIM_CLONE_LAYER_H
#define TOOLS_SIM_CLONE_LAYER_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sim {

struct CloneLayerRequest {
    int16_t layer = 0, staff = 0, firstMeasure = 0, lastMeasure = 0;
    int16_t toLayer = 0, toStaff = 0, toFirstMeasure = 0;
};

struct ClonedEntry {
    int measure = 0, staff = 0, layer = 0;
    int32_t number = 0;
    int32_t source = 0;         // the entry it copies
    int32_t articulations = 0;  // articulations copied onto it
};

struct CloneLayerResult {
    // Each step in order; a failed step ends the clone.
    bool sourceLoaded = false, cloneLoaded = false, cloneSaved = false;
    bool tupletsCloned = false, flagsSaved = false;
    std::vector<ClonedEntry> created;
    // Entry numbers that the target measures held before and no longer hold.
    std::vector<int32_t> replaced;
    int framesLoaded = 0, framesSaved = 0;
    int framesLeft = 0, frameMisuses = 0;
    bool Succeeded() const { return sourceLoaded && cloneLoaded && cloneSaved && tupletsCloned && flagsSaved; }
};

// Runs the clone against the substitute host's current document.
CloneLayerResult CloneLayer(const CloneLayerRequest& request);

// The report, as text or JSON; staffText names a staff for a person.
std::string CloneLayerReport(const std::string& scoreName, const CloneLayerRequest& request,
                             const CloneLayerResult& result, bool json,
                             const std::function<std::string(int)>& staffText);

}  // namespace sim

#endif
