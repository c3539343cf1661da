// notavo-sim: plays the host for one run of a plug-in over a score file.
//
// Loads the score into the substitute host, loads the plug-in, and drives it
// as the host does: the version handshake, Init, the menu items and their
// status, Invoke over a selection, Terminate. Then it writes the resulting
// document (--out) and reports what the run changed, entry by entry.
//
// The report is the same on every platform, byte for byte: it names no file
// paths, only the score's file name, and is written in binary mode. Staves
// are named by their full names (inline tags removed) where the score gives
// them, else by number.
#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <nlohmann/json.hpp>

#include "clone_layer.h"
#include "console_redirect.h"
#include "framework/text.h"
#include "left_alone.h"
#include "native_path.h"
#include "pdk/notavo_records.h"
#include "pair_table.h"
#include "plugin_loader.h"
#include "product_version.h"
#include "record_sizes.h"
#include "simhost/document.h"
#include "documents/scorefile/score_file.h"
#include "simhost/simhost.h"
#include "tool_guard.h"
#include "text_format.h"

namespace {

using ordered_json = nlohmann::ordered_json;

// The process status returned through main. The values match the codes listed at the end of
// kUsageText.
enum ExitCode { kDone = 0, kUsage = 2, kBadScore = 3, kBadPlugin = 4, kCannotWrite = 5 };

// The end position that means "to the end of the measure".
constexpr int32_t kEndOfMeasure = 0x7FFFFFFF;

const char kUsageText[] =
    "usage: notavo-sim SCORE PLUGIN [options]\n"
    "       notavo-sim SCORE --clone-layer L:S:T[:M] [--measures A[-B]] [--slots A] [--out FILE] [--json]\n"
    "Runs the plug-in in the substitute host over the score file SCORE.\n"
    "  --measures A[-B]   selected measures (default: every measure)\n"
    "  --slots A[-B]      selected staff slots, 1 at the top (default: every staff)\n"
    "  --positions P-Q    first included position in the first measure and last\n"
    "                     included position in the last; Q may be \"end\" (default: 0-end)\n"
    "  --out FILE         write the resulting document as a score file\n"
    "  --json             print the report as JSON\n"
    "  --verbose          also print the values of the host protocol (Init's flag\n"
    "                     word, the menu item's two values)\n"
    "  --host-version V   play a host of version V (decimal or 0x and hexadecimal\n"
    "                     digits): the handshake value and the layout of measure-\n"
    "                     number regions follow it (default: 0x0F000200)\n"
    "  --calls FILE       write every host call of the run to FILE, one a line\n"
    "  --item N           invoke menu item N (0 first; default 0); what the plug-in\n"
    "                     prints goes to standard error, never into the report\n"
    "  --clone-layer L:S:T[:M]  instead of a plug-in run: copy layer L (layers count\n"
    "                     from 0) of the first selected staff over the selected\n"
    "                     measures to layer T of the staff at slot S, from measure M\n"
    "                     (default: the first selected), with tuplets and\n"
    "                     articulations; the copies replace what was there\n"
    "  --list-pairs       print the plug-in's table of known pairs (Markdown) and exit\n"
    "  --version          print the version and exit\n"
    "Exit codes: 0 done, 2 usage, 3 bad score file, 4 plug-in not loadable, 5 output not written,\n"
    "  " NOTAVO_EXIT_STOPPED_TEXT ".\n";

// Filled by ParseOptions. The ...Given flags tell BuildRegion whether to use a parsed range or the
// whole score, because the zero defaults of the measure and slot ranges are not valid measure or
// slot numbers.
struct Options {
    std::string score;
    std::string plugin;
    std::string out;
    std::string calls;
    bool json = false;
    bool verbose = false;
    bool measuresGiven = false, slotsGiven = false, positionsGiven = false;
    int64_t firstMeasure = 0, lastMeasure = 0;
    int64_t firstSlot = 0, lastSlot = 0;
    // These defaults run from the start of the first selected measure to kEndOfMeasure in the
    // last, so without --positions the selection covers whole measures.
    int64_t firstPosition = 0, lastPosition = kEndOfMeasure;
    uint32_t hostVersion = NOTAVO_FRAMEWORK_VERSION;
    int64_t item = 0;  // the menu item to invoke
    bool cloneGiven = false;
    int64_t cloneLayer = 0, cloneToSlot = 0, cloneToLayer = 0, cloneToMeasure = 0;  // measure 0: the first selected
};

// Accepts an optional leading minus and then decimal digits only, with no plus, spaces or
// hexadecimal. The 11-character cap keeps the magnitude under 10^11, so the running total cannot
// overflow int64_t before the range check. The value is stored before that check, so a false
// return can still change the out-parameter. For example, "-12" with min 0 writes -12 and returns
// false.
bool ParseNumber(const std::string& text, int64_t min, int64_t max, int64_t& value) {
    if (text.empty() || text.size() > 11) return false;
    size_t start = text[0] == '-' ? 1 : 0;
    if (start == text.size()) return false;
    int64_t number = 0;
    for (size_t i = start; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        number = number * 10 + (text[i] - '0');
    }
    value = start == 1 ? -number : number;
    return value >= min && value <= max;
}

// A 32-bit unsigned value: decimal digits, or "0x" and 1 to 8 hexadecimal
// digits.
bool ParseVersion(const std::string& text, uint32_t& value) {
    // The text counts as hexadecimal only with something after the prefix. "0x" alone is read as
    // decimal and refused at the 'x'.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    // Up to 8 hexadecimal or 10 decimal digits. Ten decimal digits can reach 9999999999, which is
    // above 32 bits. The uint64_t total holds that without overflow, and the check after the loop
    // refuses it.
    if (digits.empty() || digits.size() > (hex ? 8u : 10u)) return false;
    uint64_t number = 0;
    for (char c : digits) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return false;
        number = number * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
    }
    if (number > 0xFFFFFFFFu) return false;
    value = static_cast<uint32_t>(number);
    return true;
}

// "A" or "A-B"; with allowEnd, B may be "end", which stands for max.
bool ParseRange(const std::string& text, int64_t min, int64_t max, int64_t& first, int64_t& last,
                bool allowEnd = false) {
    // The dash search starts at index 1, so a leading minus belongs to A: "-5" is one number, and
    // "3-7" gives 3 and 7. With no dash, B is a copy of A, so "4" means 4 to 4. The order of A and
    // B is not checked here.
    size_t dash = text.find('-', 1);
    std::string a = text.substr(0, dash);
    std::string b = dash == std::string::npos ? a : text.substr(dash + 1);
    if (!ParseNumber(a, min, max, first)) return false;
    // For --positions, max is 0x7FFFFFFF, the same value as kEndOfMeasure. So "end" selects up to
    // the end of the last measure.
    if (allowEnd && b == "end") {
        last = max;
        return true;
    }
    return ParseNumber(b, min, max, last);
}

// "L:S:T" or "L:S:T:M" of --clone-layer.
bool ParseCloneLayer(const std::string& text, Options& options) {
    // Splits on every colon. "1:2:3" gives three parts, and a trailing colon gives an empty last
    // part, which ParseNumber refuses.
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t colon; (colon = text.find(':', start)) != std::string::npos; start = colon + 1) {
        parts.push_back(text.substr(start, colon - start));
    }
    parts.push_back(text.substr(start));
    if (parts.size() != 3 && parts.size() != 4) return false;
    // Cleared first so that a three-part value means "from the first selected measure", even when
    // an earlier --clone-layer on the same command line gave four parts.
    options.cloneToMeasure = 0;
    // The && chain stops at the first bad part, so earlier fields may already be set. ParseOptions
    // then returns false, so those values are never used.
    return ParseNumber(parts[0], 0, 31, options.cloneLayer) && ParseNumber(parts[1], 1, 32767, options.cloneToSlot) &&
           ParseNumber(parts[2], 0, 31, options.cloneToLayer) &&
           (parts.size() == 3 || ParseNumber(parts[3], 1, 32767, options.cloneToMeasure));
}

// Returns false so that bool parsers can write "return UsageError(...)". The int-returning callers
// ignore the result and return kUsage themselves.
bool UsageError(const std::string& message) {
    fprintf(stderr, "notavo-sim: %s\n%s", message.c_str(), kUsageText);
    return false;
}

// Options and positional arguments may be mixed in any order, and a repeated option overwrites the
// earlier value. --help, --version and --list-pairs print and exit with status 0 as soon as they
// are met, so nothing after them is checked. A lone "-" counts as positional.
bool ParseOptions(int argc, char** argv, Options& options) {
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the next argument as this option's value and moves i past it. It returns false
        // when the option is the last argument.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string text;
        if (arg == "--json") {
            options.json = true;
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "--out") {
            if (!value(options.out)) return UsageError("--out needs a file name");
        } else if (arg == "--calls") {
            if (!value(options.calls)) return UsageError("--calls needs a file name");
        } else if (arg == "--measures") {
            if (!value(text) || !ParseRange(text, 1, 32767, options.firstMeasure, options.lastMeasure)) {
                return UsageError("--measures needs A or A-B, measure numbers 1..32767");
            }
            options.measuresGiven = true;
        } else if (arg == "--slots") {
            if (!value(text) || !ParseRange(text, 1, 32767, options.firstSlot, options.lastSlot)) {
                return UsageError("--slots needs A or A-B, slots 1..32767");
            }
            options.slotsGiven = true;
        } else if (arg == "--positions") {
            // A dash is required, so a single "P" is refused even though ParseRange would read it
            // as P to P. A leading minus also contains a dash, but the minimum of 0 refuses the
            // negative value.
            if (!value(text) || text.find('-') == std::string::npos ||
                !ParseRange(text, 0, 0x7FFFFFFF, options.firstPosition, options.lastPosition, true)) {
                return UsageError("--positions needs P-Q, positions 0..2147483647 or \"end\"");
            }
            options.positionsGiven = true;
        } else if (arg == "--host-version") {
            if (!value(text) || !ParseVersion(text, options.hostVersion)) {
                return UsageError("--host-version needs a version, 0..4294967295 or 0x and up to 8 hexadecimal digits");
            }
        } else if (arg == "--item") {
            // The limit of 63 matches RunPlugin, which enumerates at most 64 menu items (indexes 0
            // to 63).
            if (!value(text) || !ParseNumber(text, 0, 63, options.item)) {
                return UsageError("--item needs a menu item number, 0..63");
            }
        } else if (arg == "--clone-layer") {
            if (!value(text) || !ParseCloneLayer(text, options)) {
                return UsageError("--clone-layer needs L:S:T or L:S:T:M (layers 0..31, slot and measure 1..32767)");
            }
            options.cloneGiven = true;
        } else if (arg == "--help" || arg == "-h") {
            fputs(kUsageText, stdout);
            exit(kDone);
        } else if (arg == "--version") {
            fputs("notavo-sim (" KQ_PRODUCT_NAME ") " KQ_VERSION_STRING "\n", stdout);
            exit(kDone);
        } else if (arg == "--list-pairs") {
            fputs(PairTableMarkdown().c_str(), stdout);
            exit(kDone);
        } else if (arg.size() > 1 && arg[0] == '-') {
            return UsageError("unknown option " + arg);
        } else {
            positional.push_back(arg);
        }
    }
    // With --clone-layer there must be exactly one positional argument, the score. Otherwise there
    // must be exactly two, the score and then the plug-in.
    if (options.cloneGiven) {
        if (positional.size() != 1) return UsageError("--clone-layer takes a score file and no plug-in");
        options.score = positional[0];
        return true;
    }
    if (positional.size() != 2) return UsageError("give a score file and a plug-in");
    options.score = positional[0];
    options.plugin = positional[1];
    return true;
}

// Cuts at the last '/' or '\\' on every platform, so the report names the file the same way
// everywhere. For example, "a/b\\c.json" gives "c.json".
std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The selection as the host hands it over; the whole document where the
// command line says nothing.
bool BuildRegion(const Options& options, const simhost::Document& document, EREGION& region) {
    // Defaults are measures 1..measureCount and slots 1..number of slots. An explicit range must
    // not end before it starts and must end inside the score. For example, --measures 3 on a
    // ten-measure score gives 3 to 3. A score with no measures or no slots fails even without
    // options, because 1 > 0.
    int64_t measures = document.measureCount;
    auto slots = static_cast<int64_t>(document.staffBySlot.size());
    int64_t firstMeasure = options.measuresGiven ? options.firstMeasure : 1;
    int64_t lastMeasure = options.measuresGiven ? options.lastMeasure : measures;
    int64_t firstSlot = options.slotsGiven ? options.firstSlot : 1;
    int64_t lastSlot = options.slotsGiven ? options.lastSlot : slots;
    if (firstMeasure > lastMeasure || lastMeasure > measures) {
        return UsageError(Format("--measures: the score has measures 1 to %d", static_cast<int>(measures)));
    }
    if (firstSlot > lastSlot || lastSlot > slots) {
        return UsageError(Format("--slots: the score has slots 1 to %d", static_cast<int>(slots)));
    }
    // Zeroed first, so every field not set below is 0. Both instrument-list fields are 0. The
    // positions come straight from the options and are not checked against each other.
    memset(&region, 0, sizeof region);
    region.startInstList = 0;
    region.startSlot = static_cast<int16_t>(firstSlot);
    region.startMeas = static_cast<int16_t>(firstMeasure);
    region.startMeasPos = static_cast<int32_t>(options.firstPosition);
    region.endInstList = 0;
    region.endSlot = static_cast<int16_t>(lastSlot);
    region.endMeas = static_cast<int16_t>(lastMeasure);
    region.endMeasPos = static_cast<int32_t>(options.lastPosition);
    return true;
}

// One articulation as the report shows it.
struct ArticulationView {
    int16_t definition = 0;
    int16_t horizontal = 0;
    int16_t vertical = 0;
    bool hasDefinition = false;
    bool noCharacter = false;
    int font = 0;
    std::string fontName;
    bool fontKnown = false;
    int character = 0;

    bool operator==(const ArticulationView& other) const {
        return definition == other.definition && horizontal == other.horizontal && vertical == other.vertical &&
               hasDefinition == other.hasDefinition && noCharacter == other.noCharacter && font == other.font &&
               character == other.character;
    }
    bool operator!=(const ArticulationView& other) const { return !(*this == other); }
};

// One entry's place, taken from its cell key (measure, staff, layer), and its entry number, with
// its articulations in incidence order.
struct EntryView {
    int measure, staff, layer;
    int32_t number;
    std::vector<ArticulationView> articulations;
};

// A record of the document as a structure; false when it is missing or
// shorter than the structure.
template <typename Record>
bool FindRecord(const simhost::Document& document, uint32_t tag, uint16_t cmper, Record& record) {
    // Copies only the first sizeof(Record) bytes. A longer record is accepted and its tail is
    // ignored.
    const std::vector<uint8_t>* bytes = document.records.Find(tag, simhost::OtherKey(cmper));
    if (bytes == nullptr || bytes->size() < sizeof record) return false;
    memcpy(&record, bytes->data(), sizeof record);
    return true;
}

// The staff's full name as a person reads it: the text of the raw text that
// its full name's text block names, up to its zero, inline tags removed.
// Empty when the document gives none.
std::string StaffFullName(const simhost::Document& document, int16_t staff) {
    // Follows three records: staff, then the text block named by fullNameTextBlock, then the raw
    // text named by rawTextNumber. If any of them is missing, or the first two are short, the
    // result is empty.
    EDTStaff record;
    EDTTextBlock block;
    if (!FindRecord(document, NX_TAG_STAFF, static_cast<uint16_t>(staff), record) ||
        !FindRecord(document, NX_TAG_TEXT_BLOCK, record.fullNameTextBlock, block)) {
        return "";
    }
    const std::vector<uint8_t>* raw =
        document.records.Find(NX_TAG_RAW_TEXT, simhost::OtherKey(static_cast<uint16_t>(block.rawTextNumber)));
    if (raw == nullptr) return "";
    // Cuts the bytes at the first zero, or keeps all of them when there is none, so SetCString
    // always gets a terminated string.
    const std::string bytes(raw->begin(), std::find(raw->begin(), raw->end(), uint8_t{0}));
    NCString name;
    name.SetCString(bytes.c_str());
    name.TrimVarnelTags();
    return name.GetCString();
}

// Full names of the staves of the score that have one.
std::map<int, std::string> StaffNames(const simhost::Document& document) {
    std::map<int, std::string> names;
    // Keyed by staff number, not slot. A staff whose name is missing, or empty once tags are
    // removed, is left out, so StaffText falls back to "staff N" for it.
    for (int16_t staff : document.staffBySlot) {
        std::string name = StaffFullName(document, staff);
        if (!name.empty()) names[staff] = name;
    }
    return names;
}

std::string StaffText(const std::map<int, std::string>& names, int staff) {
    auto found = names.find(staff);
    return found != names.end() ? found->second : Format("staff %d", staff);
}

// The JSON report puts null where the text report would print "staff N".
ordered_json StaffNameJson(const std::map<int, std::string>& names, int staff) {
    auto found = names.find(staff);
    return found != names.end() ? ordered_json(found->second) : ordered_json(nullptr);
}

std::string PlaceText(const std::map<int, std::string>& names, const EntryView& entry) {
    return Format("measure %d, ", entry.measure) + StaffText(names, entry.staff) +
           Format(", layer %d, entry %d", entry.layer, static_cast<int>(entry.number));
}

// An articulation whose definition record is missing or short keeps hasDefinition false and only
// its own three fields. Font, character and the font-table lookup are filled only when a
// definition is found.
ArticulationView ViewOf(const simhost::Document& document, const EDTArticulation& articulation) {
    ArticulationView view;
    view.definition = articulation.articID;
    view.horizontal = articulation.horzPos;
    view.vertical = articulation.vertPos;
    const std::vector<uint8_t>* bytes = document.records.Find(
        NX_TAG_ARTICULATION_DEF, simhost::OtherKey(static_cast<uint16_t>(articulation.articID)));
    if (bytes == nullptr || bytes->size() < sizeof(EDTArticulationDef)) return view;
    EDTArticulationDef definition;
    memcpy(&definition, bytes->data(), sizeof definition);
    view.hasDefinition = true;
    view.noCharacter = (definition.symbolFlags & NX_ARTICDEF_NO_CHARACTER) != 0;
    view.font = definition.mainFont;
    view.character = definition.mainChar;
    auto font = document.fonts.find(definition.mainFont);
    view.fontKnown = font != document.fonts.end();
    if (view.fontKnown) view.fontName = font->second;
    return view;
}

// Every entry of the document in cell order (measure, staff, layer), with its
// articulations at incidences 0, 1, ... as the host holds them.
std::vector<EntryView> Snapshot(const simhost::Document& document) {
    // Entries are listed in the iteration order of document.entries.cells. Changes later walks the
    // "before" snapshot in this order, so the report keeps it too.
    std::vector<EntryView> entries;
    for (const auto& cell : document.entries.cells) {
        for (const EXENTRY& record : cell.second.entries) {
            EntryView entry{std::get<0>(cell.first), std::get<1>(cell.first), std::get<2>(cell.first),
                            record.entryNumber, {}};
            // Reads incidences from 0 upward and stops at the first one that is missing or too
            // short. So an articulation at incidence 2 with none at incidence 1 is not listed. The
            // loop never goes past incidence 32766.
            for (int16_t inci = 0; inci < 32767; ++inci) {
                const std::vector<uint8_t>* bytes =
                    document.records.Find(NX_TAG_ARTICULATION, simhost::EntryDetailKey(record.entryNumber, inci));
                if (bytes == nullptr || bytes->size() < sizeof(EDTArticulation)) break;
                EDTArticulation articulation;
                memcpy(&articulation, bytes->data(), sizeof articulation);
                entry.articulations.push_back(ViewOf(document, articulation));
            }
            entries.push_back(entry);
        }
    }
    return entries;
}

// The checks run in order: no definition, then no character, then font and character. The font
// shows by name when the font table knows its number, otherwise as "font N", for example "font 3
// 65".
std::string SymbolText(const ArticulationView& view) {
    if (!view.hasDefinition) return "no definition";
    if (view.noCharacter) return "no character";
    std::string font = view.fontKnown ? view.fontName : Format("font %d", view.font);
    return font + Format(" %d", view.character);
}

std::string ArticulationText(const ArticulationView& view) {
    return SymbolText(view) + Format(" (definition %d, at %d, %d)", view.definition, view.horizontal, view.vertical);
}

// The symbol takes one of three shapes. It is null with no definition, "none" with no character,
// and otherwise there is no "symbol" key but a "font" (a name string or a number) and a
// "character".
ordered_json ArticulationJson(const ArticulationView& view) {
    ordered_json item;
    item["definition"] = view.definition;
    item["horizontal"] = view.horizontal;
    item["vertical"] = view.vertical;
    if (!view.hasDefinition) {
        item["symbol"] = nullptr;
    } else if (view.noCharacter) {
        item["symbol"] = "none";
    } else {
        item["font"] = view.fontKnown ? ordered_json(view.fontName) : ordered_json(view.font);
        item["character"] = view.character;
    }
    return item;
}

// A field of a packed record as a value: nothing may bind a reference to it.
template <typename T>
T Copy(T value) {
    return value;
}

// The host's side of the run, as it happened.
struct RunRecord {
    uint32_t hostVersion = NOTAVO_FRAMEWORK_VERSION;
    uint32_t versionAnswer = 0;
    uint32_t initAnswer = 0;
    uint32_t hostFlags = 0;
    std::vector<NX_MENUITEM> menuItems;
    uint32_t item = 0;  // the menu item invoked
    uint32_t menuStatus = 0;
    EREGION region{};
    uint32_t invokeAnswer = 0;
    // Counted from the call log after Invoke and Terminate, by callback name.
    size_t saves = 0, deletes = 0, creates = 0, framesLoaded = 0;
    size_t framesLeft = 0, frameViolations = 0;
    // Records the run left at another size than it found them.
    std::vector<tools::ResizedRecord> resized;
};

// False when the plug-in has no menu item run.item (nothing invoked then).
bool RunPlugin(const PluginEntryPoints& plugin, const EREGION& region, RunRecord& run) {
    // The plug-in's console output must not mix into the report.
    ConsoleToStandardError console;
    // Calls run in the host's order: Version, Init, Enumerate until declined, GetMenuStatus,
    // Invoke, Terminate. The Version and Init answers are recorded but not acted on: a zero from
    // Init still lets the run go on.
    run.versionAnswer = plugin.Version(run.hostVersion);
    run.initAnswer = plugin.Init(0, &run.hostFlags);
    // The plug-in declines the first index past its last item; a plug-in that
    // never declines is cut off.
    for (uint32_t index = 0; index < 64; ++index) {
        NX_MENUITEM item;
        // Zeroed so that text fields the plug-in leaves alone read as empty strings. TextField
        // then stops at 64 bytes even when the plug-in fills a field without a terminator.
        memset(&item, 0, sizeof item);
        if (plugin.Enumerate(0, index, &item) == 0) break;
        run.menuItems.push_back(item);
    }
    // Terminate still runs when the asked-for item is not offered, so Init is always followed by
    // Terminate. Simulate turns the false return into a usage error that lists the items.
    if (run.item >= run.menuItems.size()) {
        plugin.Terminate(0);
        return false;
    }
    // The item's number goes in the argument that a plug-in of several items
    // reads (pdk/plugin_declaration.h); a plug-in of one item ignores it.
    run.menuStatus = plugin.GetMenuStatus(run.item);
    run.region = region;
    // The log is cleared right before Invoke, so the counts below and the --calls file cover
    // Invoke and Terminate only, not the handshake, Init or the menu calls.
    simhost::ClearCallLog();
    // The plug-in gets a pointer to run.region, a copy of the built selection. The report's
    // selection line and JudgeUnchanged both read this copy after Invoke.
    run.invokeAnswer = plugin.Invoke(run.item, 0, &run.region, 0);
    plugin.Terminate(0);
    run.saves = simhost::CountCalls("NX_SaveEData");
    run.deletes = simhost::CountCalls("NX_DeleteEData");
    run.creates = simhost::CountCalls("NX_CreateEData");
    run.framesLoaded = simhost::CountCalls("NX_LoadTGF");
    run.framesLeft = simhost::LiveFrameCount();
    run.frameViolations = simhost::FrameViolations().size();
    return true;
}

// The host takes each text field of a menu item as at most 64 bytes.
std::string TextField(const char* field) { return std::string(field, strnlen(field, 64)); }

// Both pointers point into the before and after vectors built in Simulate. Those vectors must
// outlive the changes and the report.
struct Change {
    const EntryView* before;
    const EntryView* after;
};

struct Totals {
    // Entries with two or more articulations that the run left as they were,
    // and why.
    std::vector<const EntryView*> unchangedPairs;
    // Parallel to unchangedPairs: JudgeUnchanged appends one reason per pair in the same order,
    // and both reports read the two lists by one index.
    std::vector<LeftAloneReason> unchangedReasons;
    size_t entriesWithArticulations = 0;
    size_t entriesChanged = 0;
    size_t articulationsBefore = 0;
    size_t articulationsAfter = 0;
};

// Entries are matched by entry number; the run changes articulation records,
// not entries, so every entry is found again.
std::vector<Change> Changes(const std::vector<EntryView>& before, const std::vector<EntryView>& after,
                            Totals& totals) {
    // Indexes the "after" list by entry number (emplace keeps the first of any duplicates) and
    // walks "before" in order. An entry that is gone afterwards is skipped and counted in no
    // total. An entry with two articulations before and one after is a change. One whose two stay
    // the same goes to unchangedPairs. One whose single articulation is unchanged only adds to the
    // totals.
    std::unordered_map<int32_t, const EntryView*> afterByNumber;
    afterByNumber.reserve(after.size());
    for (const EntryView& entry : after) afterByNumber.emplace(entry.number, &entry);
    std::vector<Change> changes;
    for (const EntryView& entry : before) {
        auto found = afterByNumber.find(entry.number);
        if (found == afterByNumber.end()) continue;
        totals.entriesWithArticulations += entry.articulations.empty() ? 0 : 1;
        totals.articulationsBefore += entry.articulations.size();
        totals.articulationsAfter += found->second->articulations.size();
        // The vectors are compared element by element with ArticulationView::operator==, so order
        // counts: the same two articulations at swapped incidences count as a change.
        if (entry.articulations != found->second->articulations) {
            changes.push_back({&entry, found->second});
        } else if (entry.articulations.size() > 1) {
            totals.unchangedPairs.push_back(&entry);
        }
    }
    totals.entriesChanged = changes.size();
    return changes;
}

// Why the run left each entry of totals.unchangedPairs as it was, judged
// from the document and the selection.
void JudgeUnchanged(const simhost::Document& document, const EREGION& region, Totals& totals) {
    // Has to run after Changes, on the document as the run left it. Each articulation passed to
    // the judge counts as drawable only with a definition and a character. Its font is given by
    // name, or as "font N", the same way SymbolText shows it.
    const LeftAloneJudge judge(document, region);
    for (const EntryView* entry : totals.unchangedPairs) {
        std::vector<ArticulationSymbolView> symbols;
        for (const ArticulationView& view : entry->articulations) {
            symbols.push_back({view.hasDefinition && !view.noCharacter,
                               view.fontKnown ? view.fontName : Format("font %d", view.font), view.character});
        }
        totals.unchangedReasons.push_back(judge.Why(entry->measure, entry->staff, entry->layer, entry->number, symbols));
    }
}

// Position 0 prints as the measure itself, and kEndOfMeasure as the end of that measure. Any other
// position prints as a number. For example, the defaults with --measures 2-4 and --slots 1-3 give
// "slots 1 to 3, from measure 2 to the end of measure 4".
std::string SelectionText(const EREGION& region) {
    std::string start = region.startMeasPos == 0 ? Format("measure %d", region.startMeas)
                                                 : Format("position %d of measure %d",
                                                          static_cast<int>(region.startMeasPos), region.startMeas);
    std::string end = region.endMeasPos == kEndOfMeasure ? Format("the end of measure %d", region.endMeas)
                                                      : Format("position %d of measure %d",
                                                               static_cast<int>(region.endMeasPos), region.endMeas);
    return Format("slots %d to %d, from ", region.startSlot, region.endSlot) + start + " to " + end;
}

// Without verbose, Init's answer becomes "accepted" (nonzero) or "refused", and each item's two
// values are left out. The "invoked menu item" line appears only for an item other than 0, so a
// run of item 0 reads the same with or without --item.
std::string TextReport(const std::string& scoreName, const RunRecord& run, const std::vector<Change>& changes,
                       const Totals& totals, const std::map<int, std::string>& names, bool verbose) {
    std::string out;
    out += "score: " + scoreName + "\n";
    out += Format("handshake: host version 0x%08" PRIx32 ", plug-in answered 0x%08" PRIx32 "\n", run.hostVersion,
                  run.versionAnswer);
    if (verbose) {
        out += Format("init: answered %" PRIu32 ", host flags 0x%08" PRIx32 "\n", run.initAnswer, run.hostFlags);
    } else {
        out += run.initAnswer != 0 ? "init: accepted\n" : "init: refused\n";
    }
    for (size_t i = 0; i < run.menuItems.size(); ++i) {
        const NX_MENUITEM& item = run.menuItems[i];
        out += Format("menu item %d: \"%s\"\n", static_cast<int>(i), TextField(item.menuText).c_str());
        out += "  description: \"" + TextField(item.description) + "\"\n";
        out += "  short title: \"" + TextField(item.shortTitle) + "\"\n";
        if (verbose) {
            out += Format("  values: %u, %u\n", static_cast<unsigned>(item.value1), static_cast<unsigned>(item.value2));
        }
    }
    if (run.item != 0) out += Format("invoked menu item: %u\n", static_cast<unsigned>(run.item));
    out += Format("menu status: %s\n", run.menuStatus != 0 ? "enabled" : "disabled");
    out += "selection: " + SelectionText(run.region) + "\n";
    out += Format("invoke: answered %" PRIu32 "\n", run.invokeAnswer);
    out += "terminated\n";
    out += "\n";
    out += changes.empty() ? "no entry changed\n" : "changed entries:\n";
    for (const Change& change : changes) {
        const EntryView& entry = *change.after;
        out += "  " + PlaceText(names, entry) + "\n";
        for (int side = 0; side < 2; ++side) {
            const std::vector<ArticulationView>& list =
                side == 0 ? change.before->articulations : change.after->articulations;
            // The two labels are padded to the same width, so the before and after lists start in
            // the same column.
            out += side == 0 ? "    before:" : "    after: ";
            if (list.empty()) out += " none";
            for (size_t i = 0; i < list.size(); ++i) out += (i == 0 ? " " : ", ") + ArticulationText(list[i]);
            out += "\n";
        }
    }
    if (!totals.unchangedPairs.empty()) {
        out += "\nentries with several articulations left as they were:\n";
        for (size_t index = 0; index < totals.unchangedPairs.size(); ++index) {
            const EntryView* entry = totals.unchangedPairs[index];
            out += "  " + PlaceText(names, *entry) + ":";
            for (size_t i = 0; i < entry->articulations.size(); ++i) {
                out += (i == 0 ? " " : ", ") + SymbolText(entry->articulations[i]);
            }
            out += "\n    why: " + totals.unchangedReasons[index].text + "\n";
        }
    }
    out += "\n";
    out += Format("totals: %d entries changed of %d with articulations; articulations %d before, %d after\n",
                  static_cast<int>(totals.entriesChanged), static_cast<int>(totals.entriesWithArticulations),
                  static_cast<int>(totals.articulationsBefore), static_cast<int>(totals.articulationsAfter));
    out += Format("host calls of the run: %d record saves, %d record deletes, %d record creations, %d frames loaded\n",
                  static_cast<int>(run.saves), static_cast<int>(run.deletes), static_cast<int>(run.creates),
                  static_cast<int>(run.framesLoaded));
    // The frame warning appears only when a frame was left loaded or misused. A clean run adds no
    // line.
    if (run.framesLeft != 0 || run.frameViolations != 0) {
        out += Format("warning: %d frames left loaded, %d misuses of frames\n", static_cast<int>(run.framesLeft),
                      static_cast<int>(run.frameViolations));
    }
    // Reads the current document's records, so the resized records are named as they are after the
    // run.
    out += tools::ResizedRecordsText(simhost::CurrentDocument().records, run.resized);
    return out;
}

// Always includes Init's answer and flags and every item's values, as the verbose text report
// does. Missing staff names are null, and invokedItem and recordsResized appear only when they
// differ from item 0 or from an empty list.
std::string JsonReport(const std::string& scoreName, const RunRecord& run, const std::vector<Change>& changes,
                       const Totals& totals, const std::map<int, std::string>& names) {
    ordered_json report;
    report["score"] = scoreName;
    report["handshake"] = {{"hostVersion", run.hostVersion}, {"answer", run.versionAnswer}};
    report["init"] = {{"answer", run.initAnswer}, {"hostFlags", run.hostFlags}};
    ordered_json items = ordered_json::array();
    for (const NX_MENUITEM& item : run.menuItems) {
        items.push_back({{"menuText", TextField(item.menuText)},
                         {"description", TextField(item.description)},
                         {"shortTitle", TextField(item.shortTitle)},
                         {"values", {Copy(item.value1), Copy(item.value2)}}});
    }
    report["menuItems"] = items;
    if (run.item != 0) report["invokedItem"] = run.item;
    report["menuStatus"] = run.menuStatus;
    report["selection"] = {{"startSlot", Copy(run.region.startSlot)},   {"endSlot", Copy(run.region.endSlot)},
                           {"startMeasure", Copy(run.region.startMeas)}, {"startPosition", Copy(run.region.startMeasPos)},
                           {"endMeasure", Copy(run.region.endMeas)},     {"endPosition", Copy(run.region.endMeasPos)}};
    report["invoke"] = run.invokeAnswer;
    ordered_json list = ordered_json::array();
    for (const Change& change : changes) {
        const EntryView& entry = *change.after;
        ordered_json item;
        item["measure"] = entry.measure;
        item["staff"] = entry.staff;
        item["staffName"] = StaffNameJson(names, entry.staff);
        item["layer"] = entry.layer;
        item["entry"] = entry.number;
        item["before"] = ordered_json::array();
        for (const ArticulationView& view : change.before->articulations) item["before"].push_back(ArticulationJson(view));
        item["after"] = ordered_json::array();
        for (const ArticulationView& view : change.after->articulations) item["after"].push_back(ArticulationJson(view));
        list.push_back(item);
    }
    report["changes"] = list;
    ordered_json unchanged = ordered_json::array();
    for (size_t index = 0; index < totals.unchangedPairs.size(); ++index) {
        const EntryView* entry = totals.unchangedPairs[index];
        ordered_json item;
        item["measure"] = entry->measure;
        item["staff"] = entry->staff;
        item["staffName"] = StaffNameJson(names, entry->staff);
        item["layer"] = entry->layer;
        item["entry"] = entry->number;
        item["articulations"] = ordered_json::array();
        for (const ArticulationView& view : entry->articulations) item["articulations"].push_back(ArticulationJson(view));
        item["reason"] = totals.unchangedReasons[index].code;
        item["why"] = totals.unchangedReasons[index].text;
        unchanged.push_back(item);
    }
    report["unchangedWithSeveral"] = unchanged;
    report["totals"] = {{"entriesChanged", totals.entriesChanged},
                        {"entriesWithArticulations", totals.entriesWithArticulations},
                        {"articulationsBefore", totals.articulationsBefore},
                        {"articulationsAfter", totals.articulationsAfter},
                        {"recordSaves", run.saves},
                        {"recordDeletes", run.deletes},
                        {"recordCreations", run.creates},
                        {"framesLoaded", run.framesLoaded},
                        {"framesLeftLoaded", run.framesLeft},
                        {"frameMisuses", run.frameViolations}};
    if (!run.resized.empty()) {
        ordered_json resized = ordered_json::array();
        for (const tools::ResizedRecord& record : run.resized) {
            resized.push_back({{"record", tools::RecordPlaceText(simhost::CurrentDocument().records, record.tag, record.key)},
                               {"sizeBefore", record.before},
                               {"sizeAfter", record.after}});
        }
        report["recordsResized"] = resized;
    }
    // Indented by two spaces, with ensure_ascii off. The replace handler swaps invalid UTF-8, for
    // example in menu texts or staff names, for the replacement character instead of throwing
    // during the dump.
    return report.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

// One line per call: the callback's name and its arguments as numbers.
std::string CallLogText() {
    std::string text;
    for (const simhost::CallRecord& call : simhost::CallLog()) {
        text += call.name;
        for (int64_t arg : call.args) text += Format(" %" PRId64, arg);
        text += "\n";
    }
    return text;
}

// Binary mode keeps the bytes the same on every platform. Checking fail() after close also catches
// an open that failed and an error while flushing at close.
bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream file(NativePath(path), std::ios::binary);
    file << text;
    file.close();
    return !file.fail();
}

// The document as a score file, written as it is made.
bool WriteScoreFile(const std::string& path, const simhost::Document& document, const std::set<uint32_t>& tags) {
    // Refuses early when the file cannot be opened. Otherwise simhost::WriteScore streams the
    // document straight into it, and the close decides success.
    std::ofstream file(NativePath(path), std::ios::binary);
    if (!file) return false;
    simhost::WriteScore(file, document, tags);
    file.close();
    return !file.fail();
}

// The staff number at a slot of the score, 0 outside it.
int16_t StaffOfSlot(const simhost::Document& document, int64_t slot) {
    // Slots count from 1 at the top. The 0 it returns for a slot outside the score is what
    // RunCloneLayer tests to refuse the target slot.
    if (slot < 1 || slot > static_cast<int64_t>(document.staffBySlot.size())) return 0;
    return document.staffBySlot[static_cast<size_t>(slot - 1)];
}

// --clone-layer: the layer of the region's first staff and measures, copied
// to the place the option names.
int RunCloneLayer(const Options& options, const simhost::Document& document, const EREGION& region) {
    // The source staff is the one at the selection's first slot, and the source measures are the
    // selection's. The target measure defaults to the first selected one. The request is built in
    // full before any check, and the checks run in order: layers against shownLayers, the target
    // slot, and whether the copy fits.
    CloneLayerRequest request;
    request.layer = static_cast<int16_t>(options.cloneLayer);
    request.staff = StaffOfSlot(document, region.startSlot);
    request.firstMeasure = region.startMeas;
    request.lastMeasure = region.endMeas;
    request.toLayer = static_cast<int16_t>(options.cloneToLayer);
    request.toStaff = StaffOfSlot(document, options.cloneToSlot);
    request.toFirstMeasure = static_cast<int16_t>(options.cloneToMeasure != 0 ? options.cloneToMeasure : region.startMeas);
    const auto layers = static_cast<int64_t>(document.shownLayers.size());
    if (options.cloneLayer >= layers || options.cloneToLayer >= layers) {
        UsageError(Format("--clone-layer: the score has layers 0 to %d", static_cast<int>(layers - 1)));
        return kUsage;
    }
    if (request.toStaff == 0) {
        UsageError(Format("--clone-layer: the score has slots 1 to %d", static_cast<int>(document.staffBySlot.size())));
        return kUsage;
    }
    // The copy spans lastMeasure - firstMeasure more measures after toFirstMeasure. For example,
    // measures 3-5 copied to measure 9 of a ten-measure score would end at 11 and are refused.
    if (request.toFirstMeasure + (request.lastMeasure - request.firstMeasure) > document.measureCount) {
        UsageError(Format("--clone-layer: the copy would run past measure %d", document.measureCount));
        return kUsage;
    }
    const std::map<int, std::string> staffNames = StaffNames(document);
    const CloneLayerResult result = CloneLayer(request);
    if (!options.out.empty()) {
        // Unlike a plug-in run, which writes the file's generic tags together with every tag that
        // has records, this write passes the tuplet definition tag as its only tag.
        std::set<uint32_t> tags{NX_TAG_TUPLET_DEF};
        if (!WriteScoreFile(options.out, document, tags)) {
            fprintf(stderr, "notavo-sim: %s: cannot write the resulting document\n", options.out.c_str());
            return kCannotWrite;
        }
    }
    // The callback names staves as the plug-in run's text report does: by full name, or "staff N".
    const std::string report = CloneLayerReport(BaseName(options.score), request, result, options.json,
                                                [&staffNames](int staff) { return StaffText(staffNames, staff); });
    fwrite(report.data(), 1, report.size(), stdout);
    fflush(stdout);
    return kDone;
}

// Runs one of two paths. Both read the score and build the selection first. Then either the layer
// is copied, or the plug-in is loaded and run, the document is snapshotted before and after, the
// calls and the --out file are written, and the report is printed.
int Simulate(int argc, char** argv, tools::ToolStage& stage) {
#ifdef _WIN32
    // The report must not depend on the platform's line ends.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    Options options;
    if (!ParseOptions(argc, argv, options)) return kUsage;

    simhost::Reset();
    // Counts only, unless the calls themselves are asked for: a full record
    // of every call would grow with the run.
    simhost::SetCallLogRecording(!options.calls.empty());
    simhost::Document& document = simhost::CurrentDocument();
    // Set before the score is read: its measure-number regions take this
    // host's layout.
    document.hostVersion = options.hostVersion;
    std::string error;
    std::set<uint32_t> genericTags;
    stage.Set(options.score, "reading the score file");
    // genericTags collects tags that the file holds generically. It is kept so that --out can
    // write them back.
    if (!simhost::ReadScoreFile(NativePath(options.score), document, error, &genericTags)) {
        fprintf(stderr, "notavo-sim: %s\n", error.c_str());
        return kBadScore;
    }
    EREGION region;
    // The ranges are checked against the score, which is why a bad --measures or --slots exits 2
    // only after the score has been read.
    if (!BuildRegion(options, document, region)) return kUsage;
    stage.Set(options.score, options.cloneGiven ? "copying the layer" : "running the plug-in");
    // The clone path returns here, before any plug-in is loaded.
    if (options.cloneGiven) return RunCloneLayer(options, document, region);

    std::string loadError;
    PluginEntryPoints plugin = LoadPlugin(options.plugin.c_str(), &loadError);
    if (!plugin.complete()) {
        fprintf(stderr, "notavo-sim: %s: %s\n", options.plugin.c_str(), loadError.c_str());
        return kBadPlugin;
    }

    // Staff names and the "before" snapshot are both taken from the document before the run, so
    // the report names staves as the score named them.
    const std::map<int, std::string> staffNames = StaffNames(document);
    std::vector<EntryView> before = Snapshot(document);
    RunRecord run;
    run.hostVersion = options.hostVersion;
    run.item = static_cast<uint32_t>(options.item);
    // Taken right before RunPlugin, together with the snapshot above, so every size difference
    // found afterwards comes from the run.
    const std::vector<tools::RecordSize> sizesBefore = tools::RecordSizes(document.records);
    // RunPlugin fails only when the plug-in does not offer the asked-for item. The message gives
    // the range it does offer; for example, three items give "0 to 2".
    if (!RunPlugin(plugin, region, run)) {
        UsageError(run.menuItems.empty()
                       ? std::string("--item: the plug-in offers no menu item")
                       : Format("--item: the plug-in has menu items 0 to %d", static_cast<int>(run.menuItems.size()) - 1));
        return kUsage;
    }
    run.resized = tools::ResizedRecords(sizesBefore, document.records);
    std::vector<EntryView> after = Snapshot(document);
    Totals totals;
    std::vector<Change> changes = Changes(before, after, totals);
    // Uses run.region, the selection as it stands after Invoke, not the region built from the
    // options.
    JudgeUnchanged(document, run.region, totals);

    // The calls file is written before --out and the report. If it fails, the tool exits 5 with no
    // report printed.
    if (!options.calls.empty() && !WriteFile(options.calls, CallLogText())) {
        fprintf(stderr, "notavo-sim: %s: cannot write the host calls\n", options.calls.c_str());
        return kCannotWrite;
    }
    if (!options.out.empty()) {
        stage.Set(options.out, "writing the resulting document");
        // The file's generic tags and every tag the run gave records to.
        std::set<uint32_t> tags = genericTags;
        for (uint32_t tag : document.records.Tags()) tags.insert(tag);
        if (!WriteScoreFile(options.out, document, tags)) {
            fprintf(stderr, "notavo-sim: %s: cannot write the resulting document\n", options.out.c_str());
            return kCannotWrite;
        }
    }

    stage.Set(options.score, "reporting the run");
    std::string scoreName = BaseName(options.score);
    // Written with fwrite and then flushed, so the bytes reach stdout exactly as they were built,
    // in binary mode on every platform.
    std::string report = options.json ? JsonReport(scoreName, run, changes, totals, staffNames)
                                      : TextReport(scoreName, run, changes, totals, staffNames, options.verbose);
    fwrite(report.data(), 1, report.size(), stdout);
    fflush(stdout);
    return kDone;
}

}  // namespace

// The stage object is shared with Simulate, whose Set calls name the file and step in progress,
// and RunGuarded gets the same object.
int main(int argc, char** argv) {
    tools::ToolStage stage;
    return tools::RunGuarded("notavo-sim", stage, [&] { return Simulate(argc, argv, stage); });
}
