/*
 * Copies one layer of a measure range to another staff, layer and first measure in the substitute
 * host's current document, and reports the outcome. CloneLayer runs a chain of steps: load the
 * source, create the clone, save it, copy tuplets, add articulations, save the flags. Each step
 * runs only when the one before succeeded, and each sets its own flag. It also takes the target
 * cells' entry numbers before and after to find replaced entries, and reads the host's frame
 * counters. CloneLayerReport turns that result into indented JSON or text lines that name the
 * first step that failed.
 */
#include "tools/sim/clone_layer.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>

#include <nlohmann/json.hpp>

#include "framework/layers.h"
#include "simhost/document.h"
#include "simhost/frames.h"
#include "simhost/simhost.h"

namespace sim {

namespace {

// The entry numbers of the target measures' cells in the document.
std::set<int32_t> TargetEntryNumbers(const CloneLayerRequest& request) {
    std::set<int32_t> numbers;
    // The range is inclusive, so firstMeasure 3 to lastMeasure 5 gives 3 measures, and target
    // measures toFirstMeasure to toFirstMeasure + 2 are scanned.
    const int measures = request.lastMeasure - request.firstMeasure + 1;
    for (const auto& cell : simhost::CurrentDocument().entries.cells) {
        // A cell key is read as measure, staff, layer. Only cells on the target staff and layer
        // that lie inside the copied span pass.
        const int measure = std::get<0>(cell.first);
        if (std::get<1>(cell.first) != request.toStaff || std::get<2>(cell.first) != request.toLayer ||
            measure < request.toFirstMeasure || measure >= request.toFirstMeasure + measures) {
            continue;
        }
        for (const EXENTRY& entry : cell.second.entries) {
            const int32_t number = entry.entryNumber;  // a packed field: copied, never bound
            numbers.insert(number);
        }
    }
    return numbers;
}

void CountHostCalls(CloneLayerResult& result) {
    // The counts cover only calls logged since CloneLayer cleared the log, so they belong to this
    // clone alone.
    result.framesLoaded = static_cast<int>(simhost::CountCalls(simhost::Callback::NX_LoadTGF));
    result.framesSaved = static_cast<int>(simhost::CountCalls(simhost::Callback::NX_SaveTGF));
    // These are read after the clone's layer objects have gone out of scope.
    result.framesLeft = static_cast<int>(simhost::LiveFrameCount());
    result.frameMisuses = static_cast<int>(simhost::FrameViolations().size());
}

std::string Format(const char* format, int a, int b = 0, int c = 0, int d = 0) {
    char text[160];
    // Output longer than 159 characters is truncated. A format with fewer conversions simply
    // ignores the trailing ints.
    snprintf(text, sizeof text, format, a, b, c, d);
    return text;
}

}  // namespace

CloneLayerResult CloneLayer(const CloneLayerRequest& request) {
    CloneLayerResult result;
    // Taken before anything changes, so that entries the clone's save removes from the target
    // cells can be listed as replaced.
    const std::set<int32_t> before = TargetEntryNumbers(request);
    // Cleared first so that CountHostCalls sees only the calls made by this clone.
    simhost::ClearCallLog();
    {
        // The inner scope destroys source and clone before the after snapshot and the frame counts
        // are taken.
        NCNoteEntryLayer source(request.layer, request.staff, request.firstMeasure, request.lastMeasure);
        result.sourceLoaded = source.Load();
        std::unique_ptr<NCNoteEntryLayer> clone;
        if (result.sourceLoaded) {
            // The unique_ptr takes ownership of the returned pointer. A null clone, or one with no
            // frames, leaves cloneLoaded false and ends the chain.
            clone.reset(source.CreateCloneEntries(request.toLayer, request.toStaff, request.toFirstMeasure));
            result.cloneLoaded = clone != nullptr && clone->GetFrameCount() > 0;
        }
        // The copies get their entry numbers when saved; tuplets and
        // articulations are keyed by them, so they follow the save.
        if (result.cloneLoaded) result.cloneSaved = clone->Save();
        if (result.cloneSaved) result.tupletsCloned = clone->CloneTuplets(&source);
        if (result.tupletsCloned) {
            // Entries are paired by index, and the loop stops at the shorter layer. When the
            // counts differ, the extra entries get no articulations and no ClonedEntry.
            for (int32_t i = 0; i < clone->GetCount() && i < source.GetCount(); ++i) {
                NCNoteEntry* copy = clone->GetEntryAt(i);
                ClonedEntry created;
                created.measure = copy->GetMeasure();
                created.staff = request.toStaff;
                created.layer = request.toLayer;
                created.number = copy->GetEntryNumber();
                created.source = source.GetEntryAt(i)->GetEntryNumber();
                // The value AddArticulations returns is recorded as the number of articulations
                // copied onto this entry.
                created.articulations = copy->AddArticulations(source.GetEntryAt(i), false);
                result.created.push_back(created);
            }
            // The tuplet and articulation flags of the copies.
            result.flagsSaved = clone->Save();
        }
    }
    const std::set<int32_t> after = TargetEntryNumbers(request);
    // Before minus after: a number that the target held before and lacks now was replaced. Numbers
    // the clone added appear in created instead.
    for (int32_t number : before) {
        if (after.count(number) == 0) result.replaced.push_back(number);
    }
    CountHostCalls(result);
    return result;
}

std::string CloneLayerReport(const std::string& scoreName, const CloneLayerRequest& request,
                             const CloneLayerResult& result, bool json,
                             const std::function<std::string(int)>& staffText) {
    // The first false flag in step order names the failure. Because each step runs only after the
    // previous one succeeded, all later flags are false as well, and null means all five held.
    const char* failedStep = !result.sourceLoaded    ? "the source layer did not load"
                             : !result.cloneLoaded   ? "the target measures did not load"
                             : !result.cloneSaved    ? "the copies were not saved"
                             : !result.tupletsCloned ? "the tuplets were not copied"
                             : !result.flagsSaved    ? "the copies' flags were not saved"
                                                     : nullptr;
    if (json) {
        // ordered_json keeps keys in insertion order, so the output fields follow the order
        // written here.
        nlohmann::ordered_json report;
        report["score"] = scoreName;
        report["clone"] = {{"layer", request.layer},
                           {"staff", request.staff},
                           {"firstMeasure", request.firstMeasure},
                           {"lastMeasure", request.lastMeasure},
                           {"toLayer", request.toLayer},
                           {"toStaff", request.toStaff},
                           {"toFirstMeasure", request.toFirstMeasure}};
        report["done"] = failedStep == nullptr;
        if (failedStep != nullptr) report["failure"] = failedStep;
        nlohmann::ordered_json created = nlohmann::ordered_json::array();
        for (const ClonedEntry& entry : result.created) {
            created.push_back({{"measure", entry.measure},
                               {"staff", entry.staff},
                               {"layer", entry.layer},
                               {"entry", entry.number},
                               {"copyOf", entry.source},
                               {"articulations", entry.articulations}});
        }
        report["created"] = created;
        report["replaced"] = result.replaced;
        report["hostCalls"] = {{"framesLoaded", result.framesLoaded},
                               {"framesSaved", result.framesSaved},
                               {"framesLeftLoaded", result.framesLeft},
                               {"frameMisuses", result.frameMisuses}};
        // dump(2) indents by two spaces, and the newline ends the output as the text form does.
        return report.dump(2) + "\n";
    }
    std::string out = "score: " + scoreName + "\n";
    // Staff names come from the caller's staffText and are spliced between Format pieces, because
    // Format takes only int arguments.
    out += Format("clone: layer %d of ", request.layer) + staffText(request.staff) +
           Format(", measures %d to %d", request.firstMeasure, request.lastMeasure) +
           Format(" -> layer %d of ", request.toLayer) + staffText(request.toStaff) +
           Format(", from measure %d\n", request.toFirstMeasure);
    out += failedStep == nullptr ? std::string("done\n") : "failed: " + std::string(failedStep) + "\n";
    out += "\n";
    out += result.created.empty() ? "no entry created\n" : "entries created:\n";
    for (const ClonedEntry& entry : result.created) {
        out += Format("  measure %d, ", entry.measure) + staffText(entry.staff) +
               Format(", layer %d, entry %d", entry.layer, static_cast<int>(entry.number)) +
               Format(": copy of entry %d, %d articulations\n", static_cast<int>(entry.source), entry.articulations);
    }
    if (!result.replaced.empty()) {
        out += "entries replaced:";
        // The first number gets a leading space and later ones a comma, so entries 12 and 15 print
        // as " 12, 15".
        for (size_t i = 0; i < result.replaced.size(); ++i) {
            out += Format(i == 0 ? " %d" : ", %d", static_cast<int>(result.replaced[i]));
        }
        out += "\n";
    }
    out += "\n";
    out +=
        Format("host calls of the clone: %d frames loaded, %d frames saved\n", result.framesLoaded, result.framesSaved);
    // The warning line appears only when a frame stayed live or the host recorded a misuse.
    if (result.framesLeft != 0 || result.frameMisuses != 0) {
        out += Format("warning: %d frames left loaded, %d misuses of frames\n", result.framesLeft, result.frameMisuses);
    }
    return out;
}

}  // namespace sim
