/*
 * Defines the table of checks and runs each check against a plug-in library. Most checks open the
 * plug-in in a Session that unloads it when the check ends. They mark each step through Progress,
 * then call its entry points directly or run its menu items over a set of documents through
 * RunItem, and turn the first broken rule into a failed CheckResult. Coverage gathers the writes
 * seen across runs, so that a check with nothing to judge becomes a warning, or a failure when
 * strict. RunCheck chooses the check by its id and wraps the caller's Progress so that an
 * EntryPointEscape is reported with the last place reached.
 */
#include "validate/validate_checks.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "cli/text_format.h"
#include "loader/native_path.h"
#include "shell/entry_points.h"
#include "validate/check_limits.h"
#include "validate/export_table.h"
#include "validate/invariants.h"
#include "validate/validate_host.h"
#include "validate/validation_scores.h"

namespace validate {

// Each entry of VALIDATE_CHECK_LIST expands to one {id, name, what} initializer, so the table
// keeps the list's order.
const CheckInfo kChecks[] = {
#define VALIDATE_CHECK_INFO(id, name, what) {CheckId::id, name, what},
    VALIDATE_CHECK_LIST(VALIDATE_CHECK_INFO)
#undef VALIDATE_CHECK_INFO
};
// Derived from the array's size, so it stays in step with the list without a separate count.
const size_t kCheckCount = sizeof kChecks / sizeof kChecks[0];

// A linear search for an exact, case-sensitive name; the pointer returned points into the static
// table and stays valid for the whole program.
const CheckInfo* FindCheck(const std::string& name) {
    for (const CheckInfo& check : kChecks) {
        if (name == check.name) return &check;
    }
    return nullptr;
}

namespace {

// Both helpers give a result with an empty warning; only Coverage::Judged adds one.
CheckResult Pass(const std::string& detail) { return {true, detail, ""}; }
CheckResult Fail(const std::string& detail) { return {false, detail, ""}; }

// The plug-in, loaded for one check and unloaded when the check ends.
class Session {
public:
    // A failed load does not throw: it leaves opened_ false and keeps the error text, so every
    // caller must test opened() before touching plugin().
    explicit Session(const CheckContext& context) { opened_ = OpenPlugin(context.plugin, plugin_, error_); }
    // The library is unloaded when the Session leaves scope, so a check that wants to observe the
    // unload (CheckTerminate) has to close the Session's block before it reads the results.
    ~Session() { loader::UnloadPlugin(plugin_.entry); }
    // Copying is forbidden so that one Session unloads its library only once.
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool opened() const { return opened_; }
    // The failure reads "the plug-in " followed by the text that OpenPlugin returned.
    CheckResult NotOpened() const { return Fail("the plug-in " + error_); }
    LoadedPlugin& plugin() { return plugin_; }
    // The menu-item count recorded at load; checks loop over items 0 to items() - 1.
    uint32_t items() const { return plugin_.items; }

private:
    LoadedPlugin plugin_;
    std::string error_;
    bool opened_ = false;
};

// For example, item 3 gives "item 3".
std::string ItemText(uint32_t item) { return cli::Format("item %u", item); }

// The runs of a check that go over several documents.
enum SceneSet : unsigned { kEmpty = 1, kWhole = 2, kPartial = 4, kGenerated = 8, kOwn = 16, kOwnPartial = 32 };
// Every document kind except the empty one; CheckInvoke adds kEmpty on its own.
constexpr unsigned kEveryScore = kWhole | kPartial | kOwn | kOwnPartial | kGenerated;

// The writes a check saw the plug-in make, run by run.
class Coverage {
public:
    // Entries are joined with "; ": "WHERE none" when the run wrote nothing, otherwise "WHERE
    // saves, creates, deletes". For example, 2 saves, 1 create and 0 deletes give "item 0 over X
    // 2, 1, 0".
    void Add(const std::string& where, const ProtocolWrites& writes) {
        total_ += writes.total();
        text_ += text_.empty() ? "" : "; ";
        text_ += writes.total() == 0 ? where + " none"
                                     : where + cli::Format(" %" PRIu64 ", %" PRIu64 ", %" PRIu64, writes.saves,
                                                           writes.creates, writes.deletes);
    }
    // Also true when Add was never called, for instance when there were no menu items.
    bool Nothing() const { return total_ == 0; }
    std::string Text() const { return "; writes (saves, creates, deletes): " + text_; }

    // A check that judges what the plug-in wrote could judge nothing when
    // it wrote nothing: a warning, or a failure when the validation is strict.
    CheckResult Judged(CheckResult result, const CheckContext& context, const char* check) const {
        // Failures and passes that saw some write come back unchanged; only a pass with zero
        // writes in total is turned into a warning.
        if (!result.pass || !Nothing()) return result;
        const std::string warning =
            std::string("the plug-in wrote nothing on any score: the ") + check + " could judge nothing";
        // When strict, the warning becomes the failure's detail and the pass detail is dropped.
        if (context.strict) return {false, warning, ""};
        result.warning = warning;
        return result;
    }

private:
    uint64_t total_ = 0;
    std::string text_;
};

// The generated score is the context's size divided by `divisor`, with the
// inner selection or the whole score.
bool LoadScenes(const CheckContext& context, unsigned wanted, std::vector<Scene>& scenes, std::string& error,
                int64_t divisor = 1, bool inner = true) {
    // Scenes are appended in a fixed order: empty, score whole, score partial, own whole, own
    // partial, generated. Callers rely on this order (CheckTerminate uses scenes[0], and
    // CheckFaultSweep treats the first two as the small documents).
    scenes.clear();
    if ((wanted & kEmpty) != 0) scenes.push_back(EmptyScene());
    if ((wanted & (kWhole | kPartial)) != 0) {
        Scene whole, partial;
        // The score file is read only when one of its two scenes is wanted; on an error, scenes
        // may already hold the earlier kinds.
        if (!ScoreScenes(context.score, whole, partial, error)) return false;
        if ((wanted & kWhole) != 0) scenes.push_back(whole);
        if ((wanted & kPartial) != 0) scenes.push_back(partial);
    }
    if ((wanted & (kOwn | kOwnPartial)) != 0) {
        Scene whole, partial;
        ValidationScenes(whole, partial);
        if ((wanted & kOwn) != 0) scenes.push_back(whole);
        if ((wanted & kOwnPartial) != 0) scenes.push_back(partial);
    }
    if ((wanted & kGenerated) != 0) {
        scenes.emplace_back();
        // The scene is appended first and then filled in place. With generatedEntries 10000 and
        // divisor 20, the generated score has 500 entries.
        if (!GeneratedScene(context.generatedEntries / divisor, inner, scenes.back(), error)) return false;
    }
    return true;
}

// Runs every menu item over every scene and asks `judge` about each run;
// the first complaint fails the check. The line of a pass ends with the
// writes seen (`coverage`).
template <typename Judge>
CheckResult OverRuns(const CheckContext& context, Progress& progress, unsigned wanted, const std::string& passText,
                     Judge judge, Coverage* coverage = nullptr, const RunOptions& options = RunOptions{}) {
    // One Session serves every run, so any state the plug-in keeps carries from one run to the
    // next. The order is item-major: each item runs over every scene before the next item starts.
    Session session(context);
    if (!session.opened()) return session.NotOpened();
    std::vector<Scene> scenes;
    std::string error;
    if (!LoadScenes(context, wanted, scenes, error)) return Fail("a document cannot be made: " + error);
    Coverage seen;
    for (uint32_t item = 0; item < session.items(); ++item) {
        for (const Scene& scene : scenes) {
            const std::string where = ItemText(item) + " over " + scene.name;
            // The place is set before the run, so a crash or timeout during the run is reported at
            // this item and scene.
            progress.At(where);
            const RunFacts facts = RunItem(session.plugin(), scene, item, options);
            // The run's writes are recorded before it is judged, but the caller only receives them
            // after a pass.
            seen.Add(where, facts.writes);
            const std::string complaint = judge(facts);
            // The first non-empty complaint ends the check, and later items and scenes are never
            // run.
            if (!complaint.empty()) return Fail(where + ": " + complaint);
        }
    }
    // On a failure the caller's Coverage is left untouched, which does no harm because Judged
    // passes failures through unchanged.
    if (coverage != nullptr) *coverage = seen;
    return Pass(
        cli::Format("%u menu items over %u documents: ", session.items(), static_cast<unsigned>(scenes.size())) +
        passText + seen.Text());
}

// ---- exports ----------------------------------------------------------------------

// "_Name@8", "Name@8" and C++ names that hold the entry point's name.
bool DecoratedForm(const std::string& exported, const std::string& entry) {
    // Any other name that contains the entry point's name counts. For entry "Init", both "_Init@8"
    // and "InitAll" match, but "Init" itself does not.
    return exported != entry && exported.find(entry) != std::string::npos;
}

CheckResult CheckExports(const CheckContext& context, Progress&) {
    ExportTable table;
    std::string error;
    // Reads the export table from the library file on disk, not from the loaded module.
    if (!ReadExportTable(loader::NativePath(context.plugin), table, error)) return Fail("the library " + error);
    std::set<std::string> names(table.names.begin(), table.names.end());
    for (const char* entry : shell::kEntryPointNames) {
        // Each entry point found is removed from the set, so once the loop ends, what remains are
        // the extra exports.
        if (names.erase(entry) != 0) continue;
        // For a missing entry point, a decorated form among the remaining names gives a more
        // precise failure than "lacks". Names already removed for earlier entry points are not
        // searched.
        for (const std::string& name : names) {
            if (DecoratedForm(name, entry)) return Fail(std::string(entry) + " is exported decorated, as " + name);
        }
        return Fail(std::string("the ") + table.format + " export table lacks " + entry);
    }
    if (!names.empty()) {
        std::string extra;
        // The extras are joined in the set's sorted order.
        for (const std::string& name : names) extra += (extra.empty() ? "" : ", ") + name;
        return Fail(cli::Format("%u exports beside the six entry points: ", static_cast<unsigned>(names.size())) +
                    extra);
    }
    // Exports by ordinal only have no name, so they are counted apart and could not appear in
    // `names`.
    if (table.unnamed != 0)
        return Fail(cli::Format("%u exports by ordinal only beside the six entry points", table.unnamed));
    return Pass("the " + table.format + " export table holds the six entry points and nothing else");
}

// ---- handshake ----------------------------------------------------------------------

CheckResult CheckHandshake(const CheckContext& context, Progress& progress) {
    Session session(context);
    if (!session.opened()) return session.NotOpened();
    const loader::PluginEntryPoints& entry = session.plugin().entry;
    // Version must return its argument unchanged for the framework's own version, 0, all ones and
    // an arbitrary pattern.
    for (uint32_t version : {NOTAVO_FRAMEWORK_VERSION, 0u, 0xFFFFFFFFu, 0x12345678u}) {
        progress.At(cli::Format("Version(0x%08" PRIx32 ")", version));
        const uint32_t answer = entry.Version(version);
        if (answer != version)
            return Fail(cli::Format("Version(0x%08" PRIx32 ") answered 0x%08" PRIx32, version, answer));
    }
    // Init receives the host's flag word by pointer. It must return 1 and only set bit 0. For
    // example, 0xFFFFFFFE must become 0xFFFFFFFF, and 1 must stay 1.
    for (uint32_t flags : {0u, 0xFFFFFFFEu, 0x5A5A5A5Au, 1u}) {
        progress.At(cli::Format("Init with host flags 0x%08" PRIx32, flags));
        uint32_t word = flags;
        const uint32_t answer = entry.Init(0, &word);
        if (answer != 1) return Fail(cli::Format("Init answered %" PRIu32 ", not 1", answer));
        if (word != (flags | 1u)) {
            return Fail(cli::Format("Init left host flags 0x%08" PRIx32 " as 0x%08" PRIx32 ", not 0x%08" PRIx32, flags,
                                    word, flags | 1u));
        }
    }
    // After the odd values above, the last Version call the plug-in sees carries the framework's
    // own version.
    entry.Version(NOTAVO_FRAMEWORK_VERSION);
    return Pass("Version answers its argument (4 values); Init answers 1 and sets only bit 0 (4 flag words)");
}

// ---- enumerate ----------------------------------------------------------------------

constexpr size_t kGuard = 64;
constexpr size_t kRecord = sizeof(NX_MENUITEM);
// The guard and record bytes start as 0xA5, so any byte the plug-in writes with that same value
// cannot be told apart from an untouched one.
constexpr uint8_t kFill = 0xA5;

// The first byte of [from, to) that is not kFill, or `to`.
size_t FirstWritten(const uint8_t* bytes, size_t from, size_t to) {
    // Returns the index of the first changed byte; `to` means nothing in the range was touched.
    for (size_t i = from; i < to; ++i) {
        if (bytes[i] != kFill) return i;
    }
    return to;
}

std::string FieldText(const uint8_t* field) {
    const auto* text = reinterpret_cast<const char*>(field);
    // strnlen stops at 64, so a field with no terminating zero yields all 64 bytes without reading
    // past the field.
    return std::string(text, strnlen(text, 64));
}

// "" when the 64-byte field holds a text and zeros after its end.
std::string FieldComplaint(const uint8_t* field, const char* name) {
    // A field with no zero byte at all draws no complaint here. For "Sort\0\0X…", the bytes from
    // index 4 on are checked, and byte 6, holding 'X', is reported.
    const auto* end = static_cast<const uint8_t*>(memchr(field, 0, 64));
    if (end == nullptr) return "";
    for (const uint8_t* byte = end; byte < field + 64; ++byte) {
        if (*byte != 0) {
            return cli::Format("byte %d of the %s field, after the text's end, holds 0x%02x, not 0",
                               static_cast<int>(byte - field), name, *byte);
        }
    }
    return "";
}

// Calls Enumerate for index 0 upwards into a record with 64-byte guards on each side. Items are
// accepted until one answers 0, and that item must leave the record untouched.
CheckResult CheckEnumerate(const CheckContext& context, Progress& progress) {
    Session session(context);
    if (!session.opened()) return session.NotOpened();
    const loader::PluginEntryPoints& entry = session.plugin().entry;
    std::string texts;
    // The bound is inclusive: indices 0 to kMaxMenuItems - 1 may fill records, and index
    // kMaxMenuItems must answer 0.
    for (uint32_t index = 0; index <= kMaxMenuItems; ++index) {
        progress.At(cli::Format("Enumerate of item %u", index));
        uint8_t buffer[kGuard + kRecord + kGuard];
        memset(buffer, kFill, sizeof buffer);
        uint8_t* record = buffer + kGuard;
        const uint32_t answer = entry.Enumerate(0, index, record);
        const size_t before = FirstWritten(buffer, 0, kGuard);
        const size_t after = FirstWritten(buffer, kGuard + kRecord, sizeof buffer);
        // The count runs from the first changed guard byte to the record's start. For example, a
        // change at byte 60 means 4 bytes were written before the record.
        if (before != kGuard)
            return Fail(
                cli::Format("item %u wrote %d bytes before its record", index, static_cast<int>(kGuard - before)));
        // The position is given from the record's start, so it is always at least kRecord.
        if (after != sizeof buffer) {
            return Fail(cli::Format("item %u wrote past the 196-byte record, at byte %d", index,
                                    static_cast<int>(after - kGuard)));
        }
        if (answer == 0) {
            const size_t written = FirstWritten(buffer, kGuard, kGuard + kRecord);
            if (written != kGuard + kRecord) {
                return Fail(cli::Format("item %u answered 0 but wrote byte %d of the record", index,
                                        static_cast<int>(written - kGuard)));
            }
            // An empty list of menu items is itself a failure, even though the record was left
            // untouched.
            if (index == 0) return Fail("Enumerate of item 0 answered 0: the plug-in has no menu item");
            return Pass(cli::Format("%u menu items (", index) + texts +
                        cli::Format("); item %u answers 0 and writes nothing", index));
        }
        // At the last allowed index a non-zero answer skips the field checks and falls through to
        // the failure below.
        if (index == kMaxMenuItems) break;
        // This is the record's first byte, which FieldText also reads as the item's text for the
        // summary.
        if (record[0] == 0) return Fail(cli::Format("item %u has an empty menu text", index));
        const struct {
            const uint8_t* field;
            const char* name;
        } fields[] = {{record + offsetof(NX_MENUITEM, menuText), "menu text"},
                      {record + offsetof(NX_MENUITEM, description), "description"},
                      {record + offsetof(NX_MENUITEM, shortTitle), "short title"}};
        for (const auto& field : fields) {
            const std::string complaint = FieldComplaint(field.field, field.name);
            if (!complaint.empty()) return Fail(cli::Format("item %u: ", index) + complaint);
        }
        // The item texts are gathered, quoted and comma-separated, for the pass message.
        texts += (texts.empty() ? "\"" : ", \"") + FieldText(record) + "\"";
    }
    return Fail(cli::Format("Enumerate never answered 0: items 0 to %u all filled a record", kMaxMenuItems));
}

// ---- menu-status ----------------------------------------------------------------------

CheckResult CheckMenuStatus(const CheckContext& context, Progress& progress) {
    Session session(context);
    if (!session.opened()) return session.NotOpened();
    std::string answers;
    // Each item's answer must be 0 or 1; the answers are listed in item order on a pass.
    for (uint32_t item = 0; item < session.items(); ++item) {
        progress.At("GetMenuStatus of " + ItemText(item));
        const uint32_t answer = session.plugin().entry.GetMenuStatus(item);
        if (answer > 1)
            return Fail(cli::Format("GetMenuStatus of item %u answered %" PRIu32 ", not 0 or 1", item, answer));
        answers += cli::Format("%s%" PRIu32, answers.empty() ? "" : ", ", answer);
    }
    return Pass(cli::Format("%u menu items answer ", session.items()) + answers);
}

// ---- the runs ----------------------------------------------------------------------------

CheckResult CheckInvoke(const CheckContext& context, Progress& progress) {
    // This is the only check that runs over the empty document as well. The judge records the
    // largest call count and takes its complaint from ForeignThreadCall after each run.
    uint64_t most = 0;
    CheckResult result =
        OverRuns(context, progress, kEmpty | kEveryScore, "every run returned", [&](const RunFacts& facts) {
            most = std::max(most, facts.calls);
            return ForeignThreadCall();
        });
    // The largest call count is added only when every run passed.
    if (result.pass) result.detail += cli::Format("; at most %" PRIu64 " host calls in one run", most);
    return result;
}

CheckResult CheckFrames(const CheckContext& context, Progress& progress) {
    // A misuse reported during the run comes before the count of frames left loaded.
    return OverRuns(context, progress, kEveryScore, "every frame loaded was freed once", [](const RunFacts& facts) {
        if (!facts.frameMisuses.empty()) return facts.frameMisuses.front();
        if (facts.framesLeft != 0) {
            return cli::Format("frames left loaded after Invoke returned: %u", static_cast<unsigned>(facts.framesLeft));
        }
        return std::string();
    });
}

CheckResult CheckSelection(const CheckContext& context, Progress& progress) {
    return OverRuns(context, progress, kEveryScore, "nothing outside the selection changed", [](const RunFacts& facts) {
        return facts.outsideChange.empty() ? std::string() : "outside the selection, " + facts.outsideChange;
    });
}

// The first call the host could not honour, and how many there were.
std::string BreachText(const std::vector<std::string>& breaches) {
    // Gives the first breach plus a count of the others. Three breaches give the first one
    // followed by "(and 2 more calls the host could not honour)".
    if (breaches.empty()) return "";
    const std::string more = breaches.size() > 1 ? cli::Format(" (and %u more calls the host could not honour)",
                                                               static_cast<unsigned>(breaches.size() - 1))
                                                 : "";
    return breaches.front() + more;
}

CheckResult CheckProtocol(const CheckContext& context, Progress& progress) {
    return OverRuns(context, progress, kEveryScore, "the host could honour every call",
                    [](const RunFacts& facts) { return BreachText(facts.protocolBreaches); });
}

// Reads the declared invariants from the plug-in and passes their kinds to every run. Coverage
// then turns a pass in which nothing was written into a warning, or a strict failure.
CheckResult CheckInvariants(const CheckContext& context, Progress& progress) {
    DeclaredInvariants declared;
    std::string error;
    if (!ReadDeclaredInvariants(context.plugin, declared, error)) return Fail("the plug-in " + error);
    const std::string stated = !declared.stated ? "the plug-in states no invariants (it declares none)"
                                                : "the plug-in states invariants: " + InvariantsText(declared);
    RunOptions options;
    options.invariants = &declared.kinds;
    Coverage coverage;
    CheckResult result = OverRuns(
        context, progress, kEveryScore,
        declared.kinds.empty() ? stated + ", nothing to judge" : stated + ", and they hold",
        [](const RunFacts& facts) { return facts.invariantBreach; }, &coverage, options);
    return coverage.Judged(result, context, "invariants");
}

// Runs items over the whole score and then calls Terminate. Host calls made after Invoke returned,
// whether in a run, in Terminate or while the library is unloaded, fail the check.
CheckResult CheckTerminate(const CheckContext& context, Progress& progress) {
    std::vector<Scene> scenes;
    std::string error;
    if (!LoadScenes(context, kWhole, scenes, error)) return Fail("a document cannot be made: " + error);
    size_t inTerminate = 0;
    {
        Session session(context);
        if (!session.opened()) return session.NotOpened();
        for (uint32_t item = 0; item < session.items(); ++item) {
            progress.At(ItemText(item) + " over " + scenes[0].name);
            RunItem(session.plugin(), scenes[0], item);
            // The runs stop at the first recorded call after Invoke, and Terminate is then not
            // called.
            if (!CallsAfterInvoke().empty()) break;
        }
        progress.At("Terminate");
        if (CallsAfterInvoke().empty()) session.plugin().entry.Terminate(0);
        // Taken before the Session's destructor unloads the library, so a non-zero count means the
        // first call came before unloading.
        inTerminate = CallsAfterInvoke().size();
        progress.At("unloading the library");
    }
    // Read after the block closes, so calls made while the library was unloaded are included.
    const std::vector<std::string>& after = CallsAfterInvoke();
    if (after.empty()) return Pass("no host call after Invoke returned, in Terminate or when the library was unloaded");
    const std::string when = inTerminate != 0 ? "in Terminate" : "when the library was unloaded";
    return Fail(cli::Format("%u host calls after Invoke returned, the first %s: ", static_cast<unsigned>(after.size()),
                            when.c_str()) +
                after.front());
}

// Runs each item twice in a row over the score, the validator's own score and a whole generated
// score at a tenth of the size. Both runs must leave the same document.
CheckResult CheckDeterminism(const CheckContext& context, Progress& progress) {
    Session session(context);
    if (!session.opened()) return session.NotOpened();
    std::vector<Scene> scenes;
    std::string error;
    if (!LoadScenes(context, kWhole | kOwn | kGenerated, scenes, error, 10, false)) {
        return Fail("a document cannot be made: " + error);
    }
    Coverage coverage;
    for (uint32_t item = 0; item < session.items(); ++item) {
        for (const Scene& scene : scenes) {
            const std::string where = ItemText(item) + " over " + scene.name;
            progress.At(where + ", first run");
            coverage.Add(where, RunItem(session.plugin(), scene, item, RunOptions{UINT64_MAX, false}).writes);
            // Copied before the second run, which replaces the current document.
            const simhost::Document first = simhost::CurrentDocument();
            progress.At(where + ", second run");
            RunItem(session.plugin(), scene, item, RunOptions{UINT64_MAX, false});
            const std::string difference = DocumentDifference(first, simhost::CurrentDocument());
            if (!difference.empty()) return Fail(where + ": the two runs differ: " + difference);
        }
    }
    return Pass(cli::Format("%u menu items over %u documents: two runs leave the same document", session.items(),
                            static_cast<unsigned>(scenes.size())) +
                coverage.Text());
}

// The large document has ten times the entries of the small one, so linear growth stays within 13
// times the small run's calls.
constexpr uint64_t kLinearGrowthLimit = 13;  // ten times the entries, with room for the score's mix

CheckResult CheckScale(const CheckContext& context, Progress& progress) {
    Session session(context);
    if (!session.opened()) return session.NotOpened();
    Scene small, large;
    std::string error;
    const int64_t entries = context.generatedEntries;
    // With 10000 generated entries, the small document has 1000 entries and the large one 10000.
    if (!GeneratedScene(entries / 10, false, small, error) || !GeneratedScene(entries, false, large, error)) {
        return Fail("a document cannot be made: " + error);
    }
    std::string figures;
    Coverage coverage;
    for (uint32_t item = 0; item < session.items(); ++item) {
        progress.At(ItemText(item) + " over " + small.name);
        const uint64_t smallCalls = RunItem(session.plugin(), small, item, RunOptions{UINT64_MAX, false}).calls;
        // A run that grows faster is stopped as soon as it is over the limit.
        const uint64_t limit = kLinearGrowthLimit * (smallCalls + 1);
        progress.At(ItemText(item) + " over " + large.name);
        const RunFacts facts = RunItem(session.plugin(), large, item, RunOptions{limit, false});
        // budgetSpent means the run was cut off at the limit rather than ending on its own.
        if (facts.budgetSpent || facts.calls > limit) {
            return Fail(cli::Format("%s: %" PRIu64 " host calls at %" PRId64 " entries, more than %" PRIu64
                                    " at %" PRId64 " (the run was stopped there): the calls grow faster than the score",
                                    ItemText(item).c_str(), smallCalls, small.entries, limit, large.entries));
        }
        // Only the large run's writes are counted in the coverage.
        coverage.Add(ItemText(item) + " over " + large.name, facts.writes);
        figures += cli::Format("%s%s: %" PRIu64 " host calls at %" PRId64 " entries, %" PRIu64 " at %" PRId64,
                               figures.empty() ? "" : "; ", ItemText(item).c_str(), smallCalls, small.entries,
                               facts.calls, large.entries);
    }
    return Pass(figures + cli::Format(" (at most %" PRIu64 " times)", kLinearGrowthLimit) + coverage.Text());
}

// ---- fault-sweep ----------------------------------------------------------------------

// The values of k swept on the generated score, spread evenly over its
// calls: every run is a whole run of the plug-in, and a run over it makes
// tens of thousands of calls.
constexpr uint64_t kSampledCalls = 40;
// A run with failing calls may make more calls than the clean run, not
// without end.
constexpr uint64_t kSweepCallFactor = 4;

// `plan` builds the fault plan for a 1-based call index k, and fontCallsOnly restricts a plan to
// indices whose call is NX_FontNumToName.
struct SweepPlan {
    const char* mode;
    simhost::FaultPlan (*plan)(uint64_t k);
    bool fontCallsOnly;
};

// A single failing call, and every call failing from k on, each both plain and with font look-ups
// writing junk into the name.
const SweepPlan kSweepPlans[] = {
    {"call k fails", [](uint64_t k) { return simhost::FaultPlan::Call(k); }, false},
    {"every call from k on fails", [](uint64_t k) { return simhost::FaultPlan::From(k); }, false},
    {"call k, a font look-up, fails writing junk into the name",
     [](uint64_t k) { return simhost::FaultPlan::Call(k, simhost::FaultPlan::FontBuffer::Scribbled); }, true},
    {"every call from k on fails, font look-ups writing junk",
     [](uint64_t k) { return simhost::FaultPlan::From(k, simhost::FaultPlan::FontBuffer::Scribbled); }, true},
};

// The k to sweep over n calls: every one, or kSampledCalls spread evenly;
// with `everyWrite`, every save, create and delete as well.
std::vector<uint64_t> SweptCalls(const std::vector<const char*>& calls, bool sample, bool everyWrite) {
    // The k are 1-based. When sampling with n = 1000, i = 0 gives 1 and i = 39 gives 1 + 39·999/39
    // = 1000, so the first and last calls are always included. The set removes duplicates and
    // keeps the result ascending.
    const uint64_t n = calls.size();
    std::set<uint64_t> ks;
    if (!sample || n <= kSampledCalls) {
        for (uint64_t k = 1; k <= n; ++k) ks.insert(k);
    } else {
        for (uint64_t i = 0; i < kSampledCalls; ++i) ks.insert(1 + i * (n - 1) / (kSampledCalls - 1));
    }
    // Writes are added whatever the sampling, so a sampled sweep still refuses each save, create
    // and delete.
    for (uint64_t k = 1; everyWrite && k <= n; ++k) {
        const char* call = calls[k - 1];
        for (const char* write : {"NX_SaveEData", "NX_CreateEData", "NX_DeleteEData", "NX_SaveTGF"}) {
            if (strcmp(call, write) == 0) ks.insert(k);
        }
    }
    return std::vector<uint64_t>(ks.begin(), ks.end());
}

// The first rule a run broke, "" when none. Rules the clean run already
// breaks are the other checks' findings and are left out here.
std::string SweepComplaint(const RunFacts& facts, const RunFacts& clean, uint64_t budget) {
    // The rules are checked in a fixed order, and the first broken one wins. A run that ran out of
    // its budget is reported before anything else.
    if (facts.budgetSpent) return cli::Format("the run did not end: more than %" PRIu64 " host calls", budget);
    // Frame rules are judged only when the clean run had neither misuses nor frames left loaded.
    const bool cleanFrames = clean.framesLeft == 0 && clean.frameMisuses.empty();
    if (cleanFrames && !facts.frameMisuses.empty()) return facts.frameMisuses.front();
    if (cleanFrames && facts.framesLeft != 0)
        return cli::Format("frames left loaded: %u", static_cast<unsigned>(facts.framesLeft));
    if (clean.outsideChange.empty() && !facts.outsideChange.empty())
        return "outside the selection, " + facts.outsideChange;
    if (clean.protocolBreaches.empty() && !facts.protocolBreaches.empty()) {
        return "the host could not honour " + BreachText(facts.protocolBreaches);
    }
    // Judged on every faulted run, without comparing it against the clean run.
    if (!facts.savesOfFailedLoads.empty()) return facts.savesOfFailedLoads.front() + " was saved after its load failed";
    if (clean.invariantBreach.empty() && !facts.invariantBreach.empty()) return facts.invariantBreach;
    return "";
}

// For each item and document, a run with no failing calls gives the call list and the baseline.
// Then each plan runs once per swept k, and the first new broken rule fails the check.
CheckResult CheckFaultSweep(const CheckContext& context, Progress& progress) {
    Session session(context);
    if (!session.opened()) return session.NotOpened();
    DeclaredInvariants declared;
    std::string error;
    if (!ReadDeclaredInvariants(context.plugin, declared, error)) return Fail("the plug-in " + error);
    std::vector<Scene> scenes;
    // The score file's part, the validator's own score, the generated score.
    if (!LoadScenes(context, kPartial | kOwn | kGenerated, scenes, error, 20, true)) {
        return Fail("a document cannot be made: " + error);
    }
    std::string summary;
    Coverage coverage;
    for (uint32_t item = 0; item < session.items(); ++item) {
        for (size_t s = 0; s < scenes.size(); ++s) {
            const Scene& scene = scenes[s];
            // Every write on the two small documents, where a refused write
            // shows what the plug-in does next.
            const bool everyWrite = s <= 1;
            // The score file's part is swept at every k unless the context asks for sampling.
            const bool sample = s > 0 || context.sampleScoreSweep;
            const std::string where = ItemText(item) + " over " + scene.name;
            progress.At(where + ", no call failing");
            const simhost::FaultPlan none = simhost::FaultPlan::None();
            RunOptions cleanOptions{UINT64_MAX, true, &none};
            cleanOptions.invariants = &declared.kinds;
            const RunFacts clean = RunItem(session.plugin(), scene, item, cleanOptions);
            coverage.Add(where, clean.writes);
            // Read right after the clean run, so that calls[k - 1] names the call that plan k
            // makes fail.
            const std::vector<const char*> calls = simhost::PlannedCalls();
            // For example, 2000 clean calls give a budget of 9000.
            const uint64_t budget = kSweepCallFactor * calls.size() + 1000;
            const std::vector<uint64_t> ks = SweptCalls(calls, sample, everyWrite);
            size_t runs = 0;
            for (const SweepPlan& sweep : kSweepPlans) {
                for (uint64_t k : ks) {
                    const char* call = calls[k - 1];
                    // The font plans skip any k that is not a font look-up, so the run count can
                    // be lower than four times the number of k.
                    if (sweep.fontCallsOnly && strcmp(call, "NX_FontNumToName") != 0) continue;
                    const std::string at = where +
                                           cli::Format(", %s, k = %" PRIu64 " of %u (", sweep.mode, k,
                                                       static_cast<unsigned>(calls.size())) +
                                           call + ")";
                    progress.At(at);
                    const simhost::FaultPlan plan = sweep.plan(k);
                    RunOptions options{budget, true, &plan};
                    options.invariants = &declared.kinds;
                    const RunFacts facts = RunItem(session.plugin(), scene, item, options);
                    ++runs;
                    const std::string complaint = SweepComplaint(facts, clean, budget);
                    if (!complaint.empty()) return Fail(at + ": " + complaint);
                }
            }
            // swept == made means every k was run, so the summary then says "every k" instead of
            // "sampled".
            const auto swept = static_cast<unsigned>(ks.size()), made = static_cast<unsigned>(calls.size());
            summary += cli::Format("%s%s: %u runs, ", summary.empty() ? "" : "; ", where.c_str(),
                                   static_cast<unsigned>(runs)) +
                       (swept == made ? cli::Format("every k of %u calls", made)
                                      : cli::Format("k sampled, %u of %u calls%s", swept, made,
                                                    everyWrite ? ", every write among them" : ", evenly spread"));
        }
    }
    // A sweep in which the plug-in wrote nothing is turned into a warning, or into a failure when
    // strict.
    return coverage.Judged(Pass(summary + coverage.Text()), context, "fault sweep");
}

}  // namespace

namespace {

// Keeps the last place for the report of an exception that escaped the
// plug-in.
struct PlaceKept : Progress {
    // Forwards each place to the caller's Progress and keeps the last one, which RunCheck adds to
    // an escape's report.
    Progress& inner;
    std::string where;
    explicit PlaceKept(Progress& to) : inner(to) {}
    void At(const std::string& place) override {
        where = place;
        inner.At(place);
    }
};

}  // namespace

// The switch expands VALIDATE_CHECK_LIST into one case per CheckId, and each case calls the
// function Check followed by the id. Only EntryPointEscape is caught here; any other exception
// leaves this function. An id outside the list falls through to "no such check".
CheckResult RunCheck(CheckId id, const CheckContext& context, Progress& progress) {
    PlaceKept kept(progress);
    try {
        switch (id) {
#define VALIDATE_CHECK_CALL(id, name, what) \
    case CheckId::id: return Check##id(context, kept);
            VALIDATE_CHECK_LIST(VALIDATE_CHECK_CALL)
#undef VALIDATE_CHECK_CALL
        }
    } catch (const EntryPointEscape& escape) {
        return Fail(escape.text + (kept.where.empty() ? std::string() : ", at " + kept.where));
    }
    return Fail("no such check");
}

}  // namespace validate
