// notavo-validate's checks against plug-ins with one deliberate fault each
// (broken/broken_plugin.cpp): every check runs over every plug-in, and each
// broken one must fail the checks of its row and pass every other (a check
// skipped after a run without end counts as failed), with a warning from
// exactly the checks its row names. The tree's own plug-ins must pass every
// check without a warning.
#include <gtest/gtest.h>

#include <new>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "validate/check_limits.h"
#include "validate/validate_apart.h"

namespace {

struct ValidateCase {
    ValidateCase(std::string name_, std::string path_, std::set<std::string> failing_, std::string seen_,
                 bool fullSize_ = false, std::set<std::string> warned_ = {}, bool strict_ = false,
                 int runSeconds_ = validate::kRunSecondsDefault)
        : name(std::move(name_)),
          path(std::move(path_)),
          failing(std::move(failing_)),
          seen(std::move(seen_)),
          fullSize(fullSize_),
          warned(std::move(warned_)),
          strict(strict_),
          runSeconds(runSeconds_) {}

    std::string name;
    std::string path;
    std::set<std::string> failing;  // the checks that must fail
    std::string seen;               // what the first of them must report
    bool fullSize = false;          // the checks' own document sizes
    std::set<std::string> warned;   // the checks that must pass with a warning
    bool strict = false;            // a plug-in that wrote nothing fails what could judge nothing
    int runSeconds;
};

void PrintTo(const ValidateCase& validateCase, std::ostream* out) { *out << validateCase.name; }

#if NOTAVO_VALIDATE_BROKEN_PLUGINS
std::string Broken(const char* name) {
    return std::string(NOTAVO_BROKEN_PLUGIN_DIR) + "/broken_" + name + NOTAVO_PLUGIN_SUFFIX;
}
#endif

std::vector<ValidateCase> Cases() {
    std::vector<ValidateCase> cases;
#if NOTAVO_VALIDATE_BROKEN_PLUGINS
    cases = {
        {"CrashInInvoke", Broken("crash_on_empty"), {"invoke"}, "crashed with "},
        {"LeakedFrame", Broken("leak_frame"), {"frames"}, "frames left loaded after Invoke returned: 1"},
        {"WriteOutsideTheSelection",
         Broken("write_outside"),
         {"selection"},
         "outside the selection, the record of entry"},
        {"ExtraExport",
         Broken("extra_export"),
         {"exports"},
         "1 exports beside the six entry points: NotavoExtensionDebugDump"},
        {"WritePastATextField", Broken("text_overflow"), {"enumerate"}, "item 0 wrote past the 196-byte record"},
        {"HostCallAfterTerminate",
         Broken("call_after_terminate"),
         {"terminate"},
         "the first when the library was unloaded: NX_GetMaxLayers"},
        {"SavesWhatItCouldNotLoad",
         Broken("ignore_failed_load"),
         {"fault-sweep"},
         "1, incidence 0 was saved after its load failed"},
        {"ReloadsTheDocumentPerEntries", Broken("reload_document"), {"scale"}, "the calls grow faster than the score"},
        {"InitRefuses", Broken("init_refuses"), {"handshake"}, "Init answered 0, not 1"},
        // The host renumbers an entry's later articulations after a delete:
        // deleting doubles by their first incidences deletes a wrong one and
        // then one that is no longer there.
        {"DeletesDoublesFrontToBack",
         Broken("delete_front_to_back"),
         {"protocol", "invariants"},
         "over the validator's score, whole: NX_DeleteEData(record 'edIM' of entry"},
        // Counting a refused delete as made shifts the later deletes onto
        // other articulations: only a failing delete shows it.
        {"GoesOnAfterARefusedDelete", Broken("ignore_refused_delete"), {"fault-sweep"}, "(NX_DeleteEData): entry"},
        {"WritesNothing", Broken("write_nothing"), {}, "", false, {"invariants", "fault-sweep"}},
        {"WritesNothingStrictly",
         Broken("write_nothing"),
         {"invariants", "fault-sweep"},
         "the plug-in wrote nothing on any score: the invariants could judge nothing",
         false,
         {},
         true},
    };
#if !defined(_WIN32)
    // Where a check runs in a process of its own.
    const std::set<std::string> invoking = {"invoke", "frames",   "selection",  "terminate",  "determinism",
                                            "scale",  "protocol", "invariants", "fault-sweep"};
    const std::vector<ValidateCase> apart = {
        // Natively only, these two: under wine on an emulated 32-bit machine
        // the test program was seen to end without a word in the thread
        // case, whose thread start the emulator does not survive there.
        {"WritePastAFramesEntries", Broken("frame_overrun"), {"frames"}, "NX_SaveTGF: frame 0x"},
        {"HostCallFromAnotherThread",
         Broken("other_thread"),
         {"invoke"},
         "NX_GetMaxLayers was called from another thread than the host's"},
        {"StandardExceptionEscapes", Broken("throw_std"), invoking,
         "NotavoExtensionInvoke let an exception escape of type std::runtime_error: no articulation definitions to "
         "merge, at item 0 over an empty document"},
        {"OwnExceptionClassEscapes", Broken("throw_own"), invoking,
         "NotavoExtensionInvoke let an exception escape of type broken::MergeFailure: the selection holds no staff"},
        {"OtherTypeEscapes", Broken("throw_other"), invoking,
         "NotavoExtensionInvoke let an exception escape of type broken::MergeStatus, at item 0"},
        {"EndlessLoop",
         Broken("endless_loop"),
         invoking,
         "stopped: NotavoExtensionInvoke did not return within 2 s, at item 0 over an empty document",
         false,
         {},
         false,
         2},
        {"AllocatesBeyondA32BitHost", Broken("greedy_memory"), invoking, "2048 MiB of address space"},
        {"ExitsInInvoke", Broken("exit"), invoking, "ended with exit code 0 inside NotavoExtensionInvoke"},
        {"AbortsInInvoke", Broken("abort"), invoking, "crashed with signal 6"},
    };
    cases.insert(cases.end(), apart.begin(), apart.end());
#endif
#endif
    std::stringstream plugins(NOTAVO_VALIDATED_PLUGINS);
    for (std::string path; std::getline(plugins, path, '|');) {
        const std::string file = path.substr(path.find_last_of("/\\") + 1);
        // The native 64-bit build runs notavo-validate itself over the tree's
        // plug-ins at full size (tests/validate/CMakeLists.txt); the Windows
        // build runs no other validation of them, so it runs the full sizes
        // here. The 32-bit Linux build is emulated here: a tenth of them.
#ifdef _WIN32
        const bool fullSize = true;
#else
        const bool fullSize = false;
#endif
        cases.push_back({"TreePlugin_" + file.substr(0, file.find('.')), path, {}, "", fullSize});
    }
    return cases;
}

class ValidateChecks : public ::testing::TestWithParam<ValidateCase> {};

TEST_P(ValidateChecks, FailTheChecksOfTheRowAndNoOther) {
    const ValidateCase& row = GetParam();
    validate::CheckContext context;
    context.plugin = row.path;
    context.score = NOTAVO_EXAMPLE_SCORE;
    context.strict = row.strict;
    if (!row.fullSize) {
        // A tenth of the sizes: the faults show at any size, and the Windows
        // build runs this under an emulator.
        context.generatedEntries = 1000;
        context.sampleScoreSweep = true;
    }
    validate::CheckLimits limits;
    limits.runSeconds = row.runSeconds;
    validate::CheckSeries series(context, limits);
    std::set<std::string> failing, warned;
    std::string report, seenIn;
    for (size_t i = 0; i < validate::kCheckCount; ++i) {
        const validate::CheckInfo& check = validate::kChecks[i];
        const validate::CheckResult result = series.Run(check);
        report += std::string(result.pass      ? "PASS "
                              : result.skipped ? "SKIP "
                                               : "FAIL ") +
                  check.name + ": " + result.detail + "\n";
        if (!result.warning.empty()) {
            warned.insert(check.name);
            report += std::string("WARN ") + check.name + ": " + result.warning + "\n";
        }
        if (result.pass) continue;
        failing.insert(check.name);
        if (seenIn.empty()) seenIn = result.detail;
    }
    EXPECT_EQ(failing, row.failing) << row.name << ":\n" << report;
    EXPECT_EQ(warned, row.warned) << row.name << ":\n" << report;
    EXPECT_NE(seenIn.find(row.seen), std::string::npos) << row.name << ": expected \"" << row.seen << "\":\n" << report;
}

INSTANTIATE_TEST_SUITE_P(Plugins, ValidateChecks, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<ValidateCase>& info) { return info.param.name; });

// The entry-point guard names what escapes, whatever its type, in this
// process as in a check's own (the out-of-memory case among them, which a
// sanitizer build's allocator never reaches as an exception).
struct PluginFault {
    int code;
};

struct Escape {
    uint32_t (*invoke)(uint32_t, uint32_t, const EREGION*, uint32_t);
    const char* text;
};

const Escape kEscapes[] = {
    {[](uint32_t, uint32_t, const EREGION*, uint32_t) -> uint32_t { throw std::bad_alloc(); },
     "NotavoExtensionInvoke let an exception escape of type std::bad_alloc: it ran out of memory"},
    {[](uint32_t, uint32_t, const EREGION*, uint32_t) -> uint32_t { throw std::out_of_range("item 7"); },
     "NotavoExtensionInvoke let an exception escape of type std::out_of_range: item 7"},
    {[](uint32_t, uint32_t, const EREGION*, uint32_t) -> uint32_t { throw PluginFault{2}; },
     "NotavoExtensionInvoke let an exception escape of type (anonymous namespace)::PluginFault"},
};

TEST(EntryPointGuard, NamesWhatEscapesAndTellsWhereItRuns) {
    static std::vector<std::string> told;
    validate::SetEntryPointListener([](const char* entry) { told.push_back(entry != nullptr ? entry : "-"); });
    for (const Escape& row : kEscapes) {
        told.clear();
        loader::PluginEntryPoints entry;
        entry.Invoke = row.invoke;
        validate::GuardEntryPoints(entry);
        try {
            entry.Invoke(0, 0, nullptr, 0);
            ADD_FAILURE() << "nothing escaped the guard";
        } catch (const validate::EntryPointEscape& escape) {
            EXPECT_EQ(escape.text, row.text);
        }
        EXPECT_EQ(told, (std::vector<std::string>{"NotavoExtensionInvoke", "-"}));
    }
    validate::SetEntryPointListener(nullptr);
}

}  // namespace
