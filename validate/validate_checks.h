// The validator's room (validate/, library validate_checks, namespace
// validate): what notavo-validate and the tests judge a plug-in by.
//
// The checks of notavo-validate, one function each, listed once.
//
// Each check loads the plug-in afresh, plays the host's opening (Version,
// Init, Enumerate), does its work and unloads the plug-in again, so that it
// can run alone (notavo-validate --only) and in a process of its own. A check
// answers PASS or FAIL with one line of detail: what was seen and where. While
// it runs it tells its runner where it is (Progress), so that a crash can be
// reported with the place it happened.
//
// The runs of a check go over these documents (validate_host.h): an empty
// document, the whole score (by default the bundled example), a part of it,
// the validator's own score and a part of it (validation_scores.h), and a
// generated score of 10,000 entries with a selection that leaves its first
// and last measure and staff out. Each check that runs the plug-in over them
// says how many writes (saves, creates, deletes) it saw on which document.
#ifndef VALIDATE_VALIDATE_CHECKS_H
#define VALIDATE_VALIDATE_CHECKS_H

#include <cstdint>
#include <string>

// X(identifier, name, what it proves)
#define VALIDATE_CHECK_LIST(X)                                                                                        \
    X(Exports, "exports", "The library exports exactly the six entry points, undecorated, and nothing else.")         \
    X(Handshake, "handshake",                                                                                         \
      "Version answers the host's version unchanged; Init answers 1 and sets bit 0 of the host flags, keeping the "   \
      "other 31 bits.")                                                                                               \
    X(Enumerate, "enumerate",                                                                                         \
      "Every menu item fills its 196-byte record: a menu text, each text within its 64-byte field with zeros after "  \
      "its end, nothing written before or past the record; the item after the last answers 0 and writes nothing.")    \
    X(MenuStatus, "menu-status", "GetMenuStatus answers 0 or 1 for every menu item.")                                 \
    X(Invoke, "invoke",                                                                                               \
      "Invoke of every menu item returns over an empty document, the whole score, a part of it, the validator's own " \
      "score (whole and a part) and a generated score of 10,000 entries.")                                            \
    X(Frames, "frames",                                                                                               \
      "In the runs over the scores, their parts and the generated score every frame the plug-in loaded is freed "     \
      "once, and no frame callback comes for a freed frame.")                                                         \
    X(Selection, "selection",                                                                                         \
      "In those runs every entry outside the selection keeps its entry record and its detail records (articulations " \
      "and the like) byte for byte.")                                                                                 \
    X(Protocol, "protocol",                                                                                           \
      "In the runs over the scores, their parts and the generated score the host can honour every call: no save or "  \
      "delete of a record that is not there, no save shorter than its record or of a size its layout does not "       \
      "have, no frame of a slot the host does not have; a breach is named with the call, its arguments and the "      \
      "entry.")                                                                                                       \
    X(Invariants, "invariants",                                                                                       \
      "The invariants the plug-in states (NOTAVO_DECLARE_PLUGIN_WITH_INVARIANTS) hold after every run over the "      \
      "scores, their parts and the generated score.")                                                                 \
    X(Terminate, "terminate",                                                                                         \
      "No host call comes after Invoke returned: not in Terminate, nor when the library is unloaded.")                \
    X(Determinism, "determinism", "Two runs over copies of one document leave the same document.")                    \
    X(Scale, "scale",                                                                                                 \
      "Host calls grow linearly with the score: at 10,000 entries at most 13 times the calls at 1,000 entries.")      \
    X(FaultSweep, "fault-sweep",                                                                                      \
      "With the k-th host call of a run failing, and with every call from the k-th on failing, for every k (on the "  \
      "validator's own score every write and a sample of the other calls, on the generated score a sample), the "     \
      "plug-in does not crash, frees its frames, changes nothing outside the selection, makes no call the host "      \
      "cannot honour, saves no record whose load failed, keeps its stated invariants, and ends its run.")

namespace validate {

enum class CheckId {
#define VALIDATE_CHECK_ID(id, name, what) id,
    VALIDATE_CHECK_LIST(VALIDATE_CHECK_ID)
#undef VALIDATE_CHECK_ID
};

struct CheckInfo {
    CheckId id;
    const char* name;
    const char* what;
};

// Every check, in the order they run.
extern const CheckInfo kChecks[];
extern const size_t kCheckCount;
// The check of that name, null when there is none.
const CheckInfo* FindCheck(const std::string& name);

struct CheckContext {
    std::string plugin;  // path of the library
    std::string score;   // path of the score file
    // The size of the generated score the runs go over. The scale check
    // compares a score of a tenth of it with it, the determinism check runs
    // over a tenth of it, the fault sweep over a twentieth. The tests of the
    // checks make it smaller, to stay cheap under emulation.
    int64_t generatedEntries = 10000;
    // Whether the fault sweep samples k on the score file too (it sweeps
    // every k there by default).
    bool sampleScoreSweep = false;
    // Whether a plug-in that wrote nothing on any score fails the checks
    // that could then judge nothing (the fault sweep, the invariants);
    // otherwise they pass with a warning.
    bool strict = false;
};

struct CheckResult {
    bool pass = false;
    std::string detail;
    // What the check could not judge, "" when nothing: a line of its own in
    // the report.
    std::string warning;
    bool skipped = false;  // not run: it would only wait again (check_limits.h)
};

// Where a check is, for the report of a crash.
class Progress {
public:
    virtual ~Progress() = default;
    virtual void At(const std::string& where) = 0;
};

// Runs one check in this process.
CheckResult RunCheck(CheckId id, const CheckContext& context, Progress& progress);

}  // namespace validate

#endif
