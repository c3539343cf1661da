#include "musicxml_import.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <set>
#include <tuple>
#include <utility>

#include <pugixml.hpp>

#include "mergearticulations/artic_table.h"
#include "musicxml_signatures.h"
#include "musicxml_tuplets.h"
#include "voice_packing.h"
#include "pdk/entry_flags.h"
#include "pdk/notavo_records.h"
#include "simhost/expressions.h"
#include "simhost/measures.h"
#include "mergearticulations/symbol_names.h"

namespace musicxml {

namespace {

constexpr int kHostLayers = 4;
constexpr int kUnitsPerQuarter = 1024;
constexpr int64_t kMaxEntryDuration = 32767;
constexpr size_t kMaxCellEntries = 32767;
// Positions in a measure are signed 32-bit host values.
constexpr int64_t kMaxPosition = 0x7FFFFFFF;
constexpr uint8_t kArticulationFontNumber = 1;
constexpr uint8_t kArticulationSize = 24;
constexpr size_t kClefDefinitionSize = 18;

// ---------------------------------------------------------------------------
// Faults end the import; they carry the whole message but the file name.

struct Fault {
    std::string message;
};

[[noreturn]] void Refuse(const std::string& message) { throw Fault{message}; }

// Exact time that would leave its range; the reading of a measure turns it
// into a fault that names the place.
struct TimeOutOfRange {};
constexpr char kTimeOutOfRange[] = "durations too fine or too long to place";

// ---------------------------------------------------------------------------
// Exact time: a fraction of a quarter note. Denominators come from
// <divisions> and decimal durations; they are kept small (and checked) so
// that products stay inside 64 bits.

constexpr int64_t kMaxDenominator = 1000000;
constexpr int64_t kMaxMagnitude = 1000000000000;

struct Rational {
    int64_t num = 0;
    int64_t den = 1;
};

Rational Make(int64_t num, int64_t den) {
    if (den < 0) {
        num = -num;
        den = -den;
    }
    int64_t divisor = std::gcd(num < 0 ? -num : num, den);
    if (divisor > 1) {
        num /= divisor;
        den /= divisor;
    }
    if (den > kMaxDenominator || num > kMaxMagnitude || num < -kMaxMagnitude) {
        throw TimeOutOfRange{};
    }
    return {num, den};
}

Rational operator+(Rational a, Rational b) {
    int64_t divisor = std::gcd(a.den, b.den);
    return Make(a.num * (b.den / divisor) + b.num * (a.den / divisor), a.den / divisor * b.den);
}
Rational operator-(Rational a, Rational b) { return a + Rational{-b.num, b.den}; }
Rational Times(Rational a, int64_t num, int64_t den) {
    // Reduce crosswise first so that the products stay small.
    int64_t g1 = std::gcd(a.num < 0 ? -a.num : a.num, den);
    int64_t g2 = std::gcd(num, a.den);
    if (g1 == 0) g1 = 1;
    if (g2 == 0) g2 = 1;
    return Make((a.num / g1) * (num / g2), (a.den / g2) * (den / g1));
}
Rational Divide(Rational a, Rational b) { return Times(a, b.den, b.num); }
bool operator<(Rational a, Rational b) { return a.num * b.den < b.num * a.den; }
bool operator>(Rational a, Rational b) { return b < a; }

// Quarters to host units, to the nearest unit (halves away from zero).
int64_t Units(Rational quarters) {
    int64_t scaled = quarters.num * kUnitsPerQuarter;
    int64_t whole = scaled / quarters.den;
    int64_t rest = scaled % quarters.den;
    if (2 * (rest < 0 ? -rest : rest) >= quarters.den) whole += scaled < 0 ? -1 : 1;
    return whole;
}

// To the nearest whole number (halves away from zero).
int64_t Rounded(Rational value) {
    int64_t twice = 2 * value.num + (value.num < 0 ? -value.den : value.den);
    return twice / (2 * value.den);
}

// A decimal number of MusicXML ("2", "0.5", "-1.25"), exactly.
bool ParseDecimal(const std::string& text, Rational& value) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t num = 0, den = 1;
    bool digits = false, point = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            if (num > kMaxMagnitude / 10 || (point && den >= kMaxDenominator)) return false;
            num = num * 10 + (c - '0');
            if (point) den *= 10;
            digits = true;
        } else {
            return false;
        }
    }
    if (!digits) return false;
    value = Make(negative ? -num : num, den);
    return true;
}

std::string Trimmed(const char* text) {
    std::string value = text;
    size_t first = value.find_first_not_of(" \t\r\n");
    size_t last = value.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
}

// ---------------------------------------------------------------------------
// The articulation definitions of an imported document.

struct SingleArticulation {
    const char* musicXmlName;
    uint8_t character;
    int16_t defaultVertical;
};

// The four marks of MusicXML that the merge table's "Solvane" rows combine,
// with their characters from the shared list of named symbols.
constexpr SingleArticulation kSingleArticulations[] = {
    {kStaccato.musicXmlName, kStaccato.character, 12},
    {kTenuto.musicXmlName, kTenuto.character, 12},
    {kAccent.musicXmlName, kAccent.character, 18},
    {kStrongAccent.musicXmlName, kStrongAccent.character, 24},
};
// A stacked pair reaches further from the staff than either of its marks.
constexpr int16_t kCompositeRaise = 6;
// MusicXML's own combined mark and the two marks it stands for.
constexpr char kDetachedLegato[] = "detached-legato";
constexpr uint8_t kStaccatoCharacter = kStaccato.character;
constexpr uint8_t kTenutoCharacter = kTenuto.character;

struct Definition {
    uint16_t number;
    uint8_t character;
    int16_t defaultVertical;
};

const SingleArticulation* SingleByCharacter(int16_t character) {
    for (const SingleArticulation& single : kSingleArticulations) {
        if (single.character == character) return &single;
    }
    return nullptr;
}

// Singles first (1 up), then the composites of the table's pairs of singles
// in the articulation font, in table order.
std::vector<Definition> StandardDefinitions() {
    std::vector<Definition> definitions;
    for (const SingleArticulation& single : kSingleArticulations) {
        definitions.push_back({static_cast<uint16_t>(definitions.size() + 1), single.character, single.defaultVertical});
    }
    for (const ArticTableRow& row : ArticTable) {
        if (std::strcmp(row.fontName, kArticulationFont) != 0) continue;
        const SingleArticulation* first = SingleByCharacter(row.firstChar);
        const SingleArticulation* second = SingleByCharacter(row.secondChar);
        if (first == nullptr || second == nullptr) continue;
        int16_t vertical = static_cast<int16_t>(std::max(first->defaultVertical, second->defaultVertical) + kCompositeRaise);
        definitions.push_back(
            {static_cast<uint16_t>(definitions.size() + 1), static_cast<uint8_t>(row.compositeChar), vertical});
    }
    return definitions;
}

// The definition number for a MusicXML articulation name, 0 when none.
uint16_t DefinitionForName(const std::vector<Definition>& definitions, const std::string& name) {
    uint8_t wanted = 0;
    for (const SingleArticulation& single : kSingleArticulations) {
        if (name == single.musicXmlName) wanted = single.character;
    }
    if (name == kDetachedLegato) {
        for (const ArticTableRow& row : ArticTable) {
            bool pair = (row.firstChar == kStaccatoCharacter && row.secondChar == kTenutoCharacter) ||
                        (row.firstChar == kTenutoCharacter && row.secondChar == kStaccatoCharacter);
            if (pair && std::strcmp(row.fontName, kArticulationFont) == 0) {
                wanted = static_cast<uint8_t>(row.compositeChar);
            }
        }
    }
    for (const Definition& definition : definitions) {
        if (wanted != 0 && definition.character == wanted) return definition.number;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Clefs: the offset that turns a displacement into steps from middle C.

struct ClefKind {
    std::string sign;
    int line;
    int octaveChange;
};

const ClefKind kStandardClefs[] = {
    {"G", 2, 0}, {"C", 3, 0}, {"C", 4, 0}, {"F", 4, 0}, {"percussion", 0, 0}, {"G", 2, -1},
};

bool IsPitchedClef(const std::string& sign) { return sign == "G" || sign == "F" || sign == "C"; }
bool IsClefSign(const std::string& sign) {
    return IsPitchedClef(sign) || sign == "percussion" || sign == "TAB" || sign == "jianpu" || sign == "none";
}

// Steps from middle C (C4 = 0) of a pitch.
int StepsFromMiddleC(char step, int octave) {
    static const char kSteps[] = "CDEFGAB";
    return (octave - 4) * 7 + static_cast<int>(std::strchr(kSteps, step) - kSteps);
}

// A pitched clef puts its pitch on its line; the offset is how far that
// shifts the staff against the treble clef, whose bottom line is E4.
int16_t ClefOffset(const ClefKind& clef) {
    int offset = 0;
    if (IsPitchedClef(clef.sign)) {
        int pitchOnLine = clef.sign == "G" ? StepsFromMiddleC('G', 4)
                          : clef.sign == "F" ? StepsFromMiddleC('F', 3)
                                             : StepsFromMiddleC('C', 4);
        offset = pitchOnLine - (StepsFromMiddleC('E', 4) + 2 * (clef.line - 1));
    }
    return static_cast<int16_t>(offset + 7 * clef.octaveChange);
}

class ClefCatalogue {
public:
    ClefCatalogue() : clefs_(std::begin(kStandardClefs), std::end(kStandardClefs)) {}
    int16_t NumberOf(const ClefKind& clef) {
        for (size_t i = 0; i < clefs_.size(); ++i) {
            const ClefKind& known = clefs_[i];
            if (known.sign == clef.sign && known.line == clef.line && known.octaveChange == clef.octaveChange) {
                return static_cast<int16_t>(i);
            }
        }
        clefs_.push_back(clef);
        return static_cast<int16_t>(clefs_.size() - 1);
    }
    const std::vector<ClefKind>& Clefs() const { return clefs_; }

private:
    std::vector<ClefKind> clefs_;
};

// ---------------------------------------------------------------------------
// The score as read, before it becomes host records.

// What score files cannot hold yet: counted and reported in this order.
#define MUSICXML_SKIPPED_LIST(X)                                                        \
    X(BarStyles, "barline styles without a host style")                                 \
    X(DifferingBarlines, "barlines that differ from an earlier part's")                 \
    X(MeasureNumbers, "measure numbers that are not numbers (the count goes on)")       \
    X(EmptyDirections, "dynamics and words without text")                               \
    X(UnheldTimes, "time signatures the host cannot hold")                             \
    X(UnheldKeys, "key signatures the host cannot hold")                               \
    X(KeptModes, "key modes other than major and minor (kept as major)")               \
    X(DifferingSignatures, "key and time signatures that differ from an earlier part's") \
    X(Transpositions, "transpositions")                           \
    X(Lyrics, "lyrics")

enum Skip {
#define MUSICXML_SKIP_ENUM(name, text) kSkip##name,
    MUSICXML_SKIPPED_LIST(MUSICXML_SKIP_ENUM)
#undef MUSICXML_SKIP_ENUM
    kSkipCount
};
const char* const kSkipNames[kSkipCount] = {
#define MUSICXML_SKIP_NAME(name, text) text,
    MUSICXML_SKIPPED_LIST(MUSICXML_SKIP_NAME)
#undef MUSICXML_SKIP_NAME
};

// The host's barline styles 0 to 6 as the importer reads them, and the
// MusicXML bar styles that are plainly the same. Other bar styles (dotted,
// heavy-light, heavy-heavy, short) have no host style.
struct BarStyle {
    const char* musicXmlName;
    uint16_t hostStyle;
};
constexpr BarStyle kBarStyles[] = {
    {"none", 0}, {"regular", 1}, {"light-light", 2}, {"light-heavy", 3}, {"heavy", 4}, {"dashed", 5}, {"tick", 6},
};
constexpr int kBarlineShift = 4;

// The right and left barline styles given for one measure; -1: none.
struct MeasureBarlines {
    int right = -1;
    int left = -1;
};

// The largest expression count of one measure: their incidences are 16-bit.
constexpr size_t kMaxMeasureExpressions = 32767;

enum class ExpressionKind { Dynamics, Words };

struct PendingExpression {
    int measure;
    int staff;  // of the part (from 1), then the document's
    ExpressionKind kind;
    std::string text;
};

struct Place {
    std::string part;
    int measure = 0;           // in the part, from 1
    std::string measureNumber;  // the number attribute
    int note = 0;              // the measure's <note> elements, from 1; 0: none

    std::string Text() const {
        std::string text = "part " + part;
        if (measure > 0) {
            text += ", measure " + std::to_string(measure);
            if (!measureNumber.empty() && measureNumber != std::to_string(measure)) {
                text += " (numbered \"" + measureNumber + "\")";
            }
        }
        if (note > 0) text += ", note " + std::to_string(note);
        return text;
    }
};

[[noreturn]] void Refuse(const Place& place, const std::string& reason) { Refuse(place.Text() + ": " + reason); }

struct PendingNote {
    int steps = 0;          // from middle C
    bool staffRelative = false;  // steps are a staff position (unpitched notes without display pitch)
    int16_t alter = 0;
    uint32_t flags = NOTEFLAG_NEW;
};

struct PendingEntry {
    int measure = 0;     // document measure
    int staff = 0;       // staff of the part (from 1), then the document's
    std::string voice;
    Rational start, actual;  // quarters
    int16_t written = 0;     // host units
    bool rest = false;
    uint32_t flags = 0;
    std::vector<PendingNote> notes;
    std::vector<uint16_t> definitions;
    std::vector<size_t> definitionNotes;  // the chord note each definition came from
    int layer = 0;
    TupletNote tuplet;                     // <time-modification> and <tuplet> brackets
    std::vector<TupletDefinition> tuplets;  // the tuplets it starts, outermost first
    Place place;
};

struct ClefChange {
    int measure;
    Rational position;
    int16_t clef;
};

struct MeasureSource {
    pugi::xml_node measure;  // carries the number attribute
    pugi::xml_node content;  // the music: the same node, or the timewise <part>
};

struct PartSource {
    std::string id;
    std::vector<MeasureSource> measures;
};

// Written values of MusicXML note types, 1024 to the quarter.
struct NoteType {
    const char* name;
    int64_t units;
};
constexpr NoteType kNoteTypes[] = {
    {"maxima", 32768}, {"long", 16384}, {"breve", 8192}, {"whole", 4096}, {"half", 2048}, {"quarter", 1024},
    {"eighth", 512},   {"16th", 256},   {"32nd", 128},   {"64th", 64},    {"128th", 32}, {"256th", 16},
    {"512th", 8},      {"1024th", 4},
};

// The written value of a <normal-type> and its <normal-dot>s; 0 when none
// or unknown.
int64_t NormalTypeUnits(pugi::xml_node modification) {
    std::string name = Trimmed(modification.child_value("normal-type"));
    int64_t units = 0;
    for (const NoteType& type : kNoteTypes) {
        if (name == type.name) units = type.units;
    }
    int64_t dot = units / 2;
    for (pugi::xml_node d = modification.child("normal-dot"); d && dot > 0; d = d.next_sibling("normal-dot")) {
        units += dot;
        dot /= 2;
    }
    return units;
}

// Orders voice names numerically where both are numbers.
bool VoiceBefore(const std::string& a, const std::string& b) {
    auto isNumber = [](const std::string& text) {
        return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    };
    if (isNumber(a) && isNumber(b)) {
        std::string x = a.substr(std::min(a.find_first_not_of('0'), a.size()));
        std::string y = b.substr(std::min(b.find_first_not_of('0'), b.size()));
        // "1" and "01" are the same number but two voices: the text orders them.
        if (x != y) return x.size() != y.size() ? x.size() < y.size() : x < y;
        return a < b;
    }
    if (isNumber(a) != isNumber(b)) return isNumber(a);
    return a < b;
}
struct VoiceLess {
    bool operator()(const std::string& a, const std::string& b) const { return VoiceBefore(a, b); }
};

// A voice's name for a message, cut where a hostile file gives a long one.
std::string VoiceName(const std::string& voice) {
    constexpr size_t kLongestShown = 16;
    return voice.size() <= kLongestShown ? voice : voice.substr(0, kLongestShown) + "...";
}

// Voices for a message: the first few and how many more, so that a file
// with thousands of voices gets a message of one short line.
std::string VoiceList(const std::vector<std::string>& voices) {
    constexpr size_t kShown = 8;
    std::string list;
    size_t shown = 0;
    for (const std::string& voice : voices) {
        if (shown == kShown) break;
        list += (shown++ == 0 ? "" : ", ") + VoiceName(voice);
    }
    if (voices.size() > shown) list += " and " + std::to_string(voices.size() - shown) + " more";
    return list;
}

class Importer {
public:
    explicit Importer(ImportReport& report) : report_(report), definitions_(StandardDefinitions()) {
        report_ = ImportReport();
        skipped_.fill(0);
    }

    void Run(const pugi::xml_node root, simhost::Document& document) {
        std::string form = root.name();
        if (form != "score-partwise" && form != "score-timewise") {
            Refuse("not a MusicXML score: the root element is <" + form +
                   ">, not <score-partwise> or <score-timewise>");
        }
        report_.scoreForm = form;
        std::vector<PartSource> parts = form == "score-partwise" ? PartwiseParts(root) : TimewiseParts(root);
        if (parts.empty()) Refuse("the score has no parts");
        std::map<std::string, std::string> partNames;
        std::set<std::string> listed;
        for (pugi::xml_node part : root.child("part-list").children("score-part")) {
            listed.insert(part.attribute("id").as_string());
            std::string name = Trimmed(part.child_value("part-name"));
            if (!name.empty()) partNames.emplace(part.attribute("id").as_string(), name);
        }

        int measures = 0;
        int staves = 0;
        std::vector<std::pair<int, std::string>> staffNames;  // document staff, name
        for (const PartSource& part : parts) {
            int partStaves = ReadPart(part);
            for (size_t i = firstEntryOfPart_; i < entries_.size(); ++i) entries_[i].staff += staves;
            for (size_t i = firstExpressionOfPart_; i < expressions_.size(); ++i) expressions_[i].staff += staves;
            auto name = partNames.find(part.id);
            if (name != partNames.end()) staffNames.emplace_back(staves + 1, name->second);
            if (listed.count(part.id) == 0) report_.partsNotInPartList.push_back(part.id);
            for (auto& changes : partClefChanges_) clefChanges_.push_back(std::move(changes));
            staves += partStaves;
            measures = std::max(measures, static_cast<int>(part.measures.size()));
        }
        if (measures == 0) Refuse("the score has no measures");
        if (measures > 32767) Refuse("the score has " + std::to_string(measures) + " measures; the host holds 32767");
        if (staves > 32767) Refuse("the score has " + std::to_string(staves) + " staves; the host holds 32767");

        simhost::Document built;
        built.hostVersion = document.hostVersion;
        built.measureCount = static_cast<int16_t>(measures);
        built.staffBySlot.clear();
        for (int staff = 1; staff <= staves; ++staff) built.staffBySlot.push_back(static_cast<int16_t>(staff));
        built.fonts[kArticulationFontNumber] = kArticulationFont;
        PutDefinitions(built);
        PutEntries(built);
        PutClefDefinitions(built);
        PutStaffNames(built, staffNames);
        PutMeasureRecords(built, measures);
        PutMeasureNumberRegions(built, parts.front(), measures);
        PutExpressions(built);

        report_.parts = static_cast<int>(parts.size());
        report_.staves = staves;
        report_.measures = measures;
        for (int skip = 0; skip < kSkipCount; ++skip) {
            if (skipped_[skip] > 0) report_.skipped.emplace_back(kSkipNames[skip], skipped_[skip]);
        }
        document = std::move(built);
    }

private:
    static std::string PartId(pugi::xml_node part) {
        std::string id = part.attribute("id").as_string();
        if (id.empty()) Refuse("a <part> without an id");
        return id;
    }

    static std::vector<PartSource> PartwiseParts(pugi::xml_node root) {
        std::vector<PartSource> parts;
        std::set<std::string> ids;
        for (pugi::xml_node part : root.children("part")) {
            PartSource source{PartId(part), {}};
            if (!ids.insert(source.id).second) Refuse("two parts with the id " + source.id);
            for (pugi::xml_node measure : part.children("measure")) source.measures.push_back({measure, measure});
            parts.push_back(std::move(source));
        }
        return parts;
    }

    // Timewise scores hold each measure's parts; gathered here part by part,
    // in the order the parts first appear. A part missing from a measure gets
    // an empty one there, so that its later measures stay in place.
    static std::vector<PartSource> TimewiseParts(pugi::xml_node root) {
        std::vector<PartSource> parts;
        std::map<std::string, size_t> indexById;
        size_t index = 0;
        for (pugi::xml_node measure : root.children("measure")) {
            for (pugi::xml_node part : measure.children("part")) {
                std::string id = PartId(part);
                auto found = indexById.emplace(id, parts.size());
                if (found.second) parts.push_back({id, {}});
                std::vector<MeasureSource>& measures = parts[found.first->second].measures;
                if (measures.size() > index) {
                    Refuse("part " + id + " appears twice in measure " + std::to_string(index + 1));
                }
                while (measures.size() < index) measures.push_back({measure, pugi::xml_node()});
                measures.push_back({measure, part});
            }
            ++index;
        }
        return parts;
    }

    // A region starts at the first measure (with its number, 1 when it has
    // none that reads) and wherever a measure's number is not the one the
    // count of the region gives it (pick-ups, restarts, jumps). A number that
    // is not a number ("X1", "12a") goes on with the count and is counted.
    std::vector<simhost::MeasureNumberRegion> MeasureNumberRegions(const PartSource& part, int measures) {
        std::vector<simhost::MeasureNumberRegion> regions;
        long expected = 0;
        for (size_t m = 0; m < part.measures.size(); ++m) {
            std::string number = Trimmed(part.measures[m].measure.attribute("number").as_string());
            char* end = nullptr;
            long value = std::strtol(number.c_str(), &end, 10);
            bool numeric = !number.empty() && *end == '\0' && value >= -32767 && value <= 32767;
            if (!numeric) ++skipped_[kSkipMeasureNumbers];
            if (regions.empty() || (numeric && value != expected)) {
                if (!regions.empty()) regions.back().endMeasure = static_cast<int16_t>(m);
                simhost::MeasureNumberRegion region;
                region.startMeasure = static_cast<int16_t>(m + 1);
                region.startNumber = static_cast<int16_t>(numeric ? value : 1);
                regions.push_back(region);
                expected = region.startNumber;
            }
            ++expected;
        }
        if (!regions.empty()) regions.back().endMeasure = static_cast<int16_t>(measures);
        return regions;
    }

    // ---- reading one part -------------------------------------------------

    struct PartState {
        Rational divisions{0, 1};
        int staves = 1;
        bool timed = false;
        Rational measureLength;
    };

    int ReadPart(const PartSource& part) {
        firstEntryOfPart_ = entries_.size();
        firstExpressionOfPart_ = expressions_.size();
        partClefChanges_.assign(1, {});
        PartState state;
        Place place;
        place.part = part.id;
        for (size_t m = 0; m < part.measures.size(); ++m) {
            place.measure = static_cast<int>(m + 1);
            place.measureNumber = part.measures[m].measure.attribute("number").as_string();
            place.note = 0;
            try {
                ReadMeasure(part.measures[m].content, state, place);
            } catch (const TimeOutOfRange&) {
                Refuse(place, kTimeOutOfRange);
            }
        }
        AssignLayers(part, state.staves);
        return state.staves;
    }

    void ReadMeasure(pugi::xml_node content, PartState& state, Place& place) {
        const size_t firstEntry = entries_.size();
        Rational cursor;
        Rational end;
        long chordHead = -1;  // the entry that a <chord/> note joins
        for (pugi::xml_node child : content.children()) {
            if (child.type() != pugi::node_element) continue;
            std::string name = child.name();
            if (name == "note") {
                ++place.note;
                ReadNote(child, state, place, cursor, chordHead);
                if (chordHead >= 0) end = std::max(end, entries_[chordHead].start + entries_[chordHead].actual);
            } else if (name == "backup" || name == "forward") {
                Rational duration = ReadDuration(child, state, MeasurePlace(place));
                cursor = name == "backup" ? cursor - duration : cursor + duration;
                cursor = ClampedToMeasure(cursor, state, end);
                chordHead = -1;
            } else if (name == "attributes") {
                ReadAttributes(child, state, MeasurePlace(place), cursor);
            } else if (name == "direction") {
                ReadDirection(child, state, MeasurePlace(place));
            } else if (name == "barline") {
                ReadBarline(child, MeasurePlace(place));
            } else {
                ++report_.otherElements[name];
            }
        }
        if (state.timed && end > state.measureLength) ++report_.overfullMeasures;
        FindMeasureTuplets(firstEntry);
    }

    // Exporting programs slip by a few divisions now and then: a <backup> or
    // <forward> that would leave the measure stops at its start or, under a
    // time signature, its end (or the end of its notes, when they run past
    // it); each one is counted.
    Rational ClampedToMeasure(Rational cursor, const PartState& state, Rational notesEnd) {
        if (cursor < Rational{}) {
            ++report_.clampedMoves;
            return Rational{};
        }
        Rational last = std::max(state.measureLength, notesEnd);
        if (state.timed && cursor > last) {
            ++report_.clampedMoves;
            return last;
        }
        return cursor;
    }

    // The tuplets of each voice of the measure just read (entries from
    // `firstEntry` on), attached to the entries that start them.
    void FindMeasureTuplets(size_t firstEntry) {
        std::map<std::pair<int, std::string>, std::vector<size_t>> voices;
        bool any = false;
        for (size_t i = firstEntry; i < entries_.size(); ++i) {
            voices[{entries_[i].staff, entries_[i].voice}].push_back(i);
            any = any || entries_[i].tuplet.actualNotes != entries_[i].tuplet.normalNotes;
        }
        if (!any) return;
        std::vector<TupletNote> notes;
        std::vector<FoundTuplet> found;
        for (const auto& voice : voices) {
            notes.clear();
            for (size_t i : voice.second) notes.push_back(entries_[i].tuplet);
            size_t faultNote = 0;
            std::string reason;
            if (!FindTuplets(notes, found, faultNote, reason)) Refuse(entries_[voice.second[faultNote]].place, reason);
            for (const FoundTuplet& tuplet : found) {
                entries_[voice.second[tuplet.note]].tuplets.push_back(tuplet.definition);
                ++report_.tuplets;
                report_.nestedTuplets += tuplet.depth > 0 ? 1 : 0;
            }
        }
    }

    // Faults outside notes name the part and measure only.
    static Place MeasurePlace(Place place) {
        place.note = 0;
        return place;
    }

    // Dynamics and words become expressions on the direction's staff: each
    // <dynamics> one, and the <words> of a direction one together (MusicXML
    // splits a text into runs of words where its formatting changes).
    void ReadDirection(pugi::xml_node direction, const PartState& state, const Place& place) {
        int staff = ReadInteger(direction.child("staff"), 1, 1, 99, place, "staff");
        if (staff > state.staves) {
            Refuse(place, "a direction on staff " + std::to_string(staff) + "; the part has " +
                              std::to_string(state.staves) + (state.staves == 1 ? " staff" : " staves"));
        }
        std::string words;
        bool hasWords = false;
        for (pugi::xml_node type : direction.children("direction-type")) {
            for (pugi::xml_node item : type.children()) {
                if (item.type() != pugi::node_element) continue;
                std::string name = item.name();
                if (name == "dynamics") {
                    AddDynamics(item, place.measure, staff);
                } else if (name == "words") {
                    hasWords = true;
                    words += item.child_value();
                } else {
                    ++report_.otherElements[name];
                }
            }
        }
        if (hasWords) AddExpression(place.measure, staff, ExpressionKind::Words, Trimmed(words.c_str()));
    }

    // The marks of a <dynamics> in order: "sf" and "p" give "sfp";
    // <other-dynamics> gives its text.
    void AddDynamics(pugi::xml_node dynamics, int measure, int staff) {
        std::string text;
        for (pugi::xml_node mark : dynamics.children()) {
            if (mark.type() != pugi::node_element) continue;
            text += std::string(mark.name()) == "other-dynamics" ? Trimmed(mark.child_value()) : mark.name();
        }
        AddExpression(measure, staff, ExpressionKind::Dynamics, text);
    }

    void AddExpression(int measure, int staff, ExpressionKind kind, const std::string& text) {
        if (text.empty()) {
            ++skipped_[kSkipEmptyDirections];
            return;
        }
        expressions_.push_back({measure, staff, kind, text});
    }

    // A <bar-style> that the host has becomes the measure's right or left
    // barline; the first part that gives one for a side of a measure sets it.
    // Repeats, endings and the like inside a barline are counted by name.
    void ReadBarline(pugi::xml_node barline, const Place& place) {
        for (pugi::xml_node item : barline.children()) {
            if (item.type() == pugi::node_element && std::string(item.name()) != "bar-style") {
                ++report_.otherElements[item.name()];
            }
        }
        if (!barline.child("bar-style")) return;
        std::string styleName = Trimmed(barline.child_value("bar-style"));
        std::string location = barline.attribute("location").as_string("right");
        const BarStyle* style = nullptr;
        for (const BarStyle& known : kBarStyles) {
            if (styleName == known.musicXmlName) style = &known;
        }
        if (style == nullptr || (location != "right" && location != "left")) {
            ++skipped_[kSkipBarStyles];
            return;
        }
        MeasureBarlines& barlines = barlines_[place.measure];
        int& side = location == "right" ? barlines.right : barlines.left;
        if (side >= 0 && side != style->hostStyle) {
            ++skipped_[kSkipDifferingBarlines];
        } else {
            side = style->hostStyle;
        }
    }

    Rational ReadDuration(pugi::xml_node node, const PartState& state, const Place& place) {
        pugi::xml_node durationNode = node.child("duration");
        if (!durationNode) Refuse(place, "<" + std::string(node.name()) + "> without a <duration>");
        // Durations before any <divisions> are read at one division per
        // quarter, as notation programs read them; the report names the part.
        Rational divisions = state.divisions;
        if (divisions.num == 0) {
            divisions = Rational{1, 1};
            if (report_.partsWithoutDivisions.empty() || report_.partsWithoutDivisions.back() != place.part) {
                report_.partsWithoutDivisions.push_back(place.part);
            }
        }
        Rational duration;
        std::string text = Trimmed(durationNode.child_value());
        if (!ParseDecimal(text, duration) || !(duration > Rational{})) {
            Refuse(place, "duration \"" + text + "\" is not a positive number");
        }
        return Divide(duration, divisions);
    }

    static int ReadInteger(pugi::xml_node node, int fallback, int min, int max, const Place& place,
                           const char* what) {
        if (!node) return fallback;
        std::string text = Trimmed(node.child_value());
        char* end = nullptr;
        long value = std::strtol(text.c_str(), &end, 10);
        if (text.empty() || *end != '\0' || value < min || value > max) {
            Refuse(place, std::string(what) + " \"" + text + "\" is not a number from " + std::to_string(min) +
                              " to " + std::to_string(max));
        }
        return static_cast<int>(value);
    }

    static int ReadIntegerAttribute(pugi::xml_node node, const char* attribute, int fallback, int min, int max,
                                    const Place& place, const char* what) {
        pugi::xml_attribute value = node.attribute(attribute);
        if (!value) return fallback;
        std::string text = value.as_string();
        char* end = nullptr;
        long number = std::strtol(text.c_str(), &end, 10);
        if (text.empty() || *end != '\0' || number < min || number > max) {
            Refuse(place, std::string(what) + " \"" + text + "\" is not a number from " + std::to_string(min) +
                              " to " + std::to_string(max));
        }
        return static_cast<int>(number);
    }

    void ReadAttributes(pugi::xml_node attributes, PartState& state, const Place& place, Rational cursor) {
        for (pugi::xml_node child : attributes.children()) {
            if (child.type() != pugi::node_element) continue;
            std::string name = child.name();
            if (name == "divisions") {
                std::string text = Trimmed(child.child_value());
                if (!ParseDecimal(text, state.divisions) || !(state.divisions > Rational{})) {
                    Refuse(place, "divisions \"" + text + "\" is not a positive number");
                }
            } else if (name == "staves") {
                state.staves = std::max(state.staves, ReadInteger(child, 1, 1, 99, place, "staves"));
                partClefChanges_.resize(static_cast<size_t>(state.staves));
            } else if (name == "clef") {
                ReadClef(child, state, place, cursor);
            } else if (name == "time") {
                signatures_.GiveTime(place.measure, ReadTimeSignature(child));
                ReadTime(child, state);
            } else if (name == "key") {
                signatures_.GiveKey(place.measure, ReadKeySignature(child));
            } else if (name == "transpose") {
                ++skipped_[kSkipTranspositions];
            } else {
                ++report_.otherElements[name];
            }
        }
    }

    // The measure length of a time signature ("3+2" beats are added); none
    // for senza misura or a signature that cannot be read.
    static void ReadTime(pugi::xml_node time, PartState& state) {
        int64_t beats = 0;
        std::string text = Trimmed(time.child_value("beats"));
        for (size_t start = 0; start < text.size();) {
            size_t plus = text.find('+', start);
            std::string part = text.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
            long value = std::strtol(part.c_str(), nullptr, 10);
            // Out of range parts would overflow the sum; the signature is
            // then one that cannot be read.
            if (value < 0 || value >= 10000) {
                beats = 0;
                break;
            }
            beats += value;
            start = plus == std::string::npos ? text.size() : plus + 1;
        }
        long beatType = std::strtol(time.child_value("beat-type"), nullptr, 10);
        state.timed = beats > 0 && beats < 10000 && beatType > 0 && beatType < 10000;
        if (state.timed) state.measureLength = Make(beats * 4, beatType);
    }

    void ReadClef(pugi::xml_node clef, PartState& state, const Place& place, Rational cursor) {
        int staff = ReadIntegerAttribute(clef, "number", 1, 1, 99, place, "clef number");
        if (staff > state.staves) {
            Refuse(place, "a clef for staff " + std::to_string(staff) + "; the part has " +
                              std::to_string(state.staves) + (state.staves == 1 ? " staff" : " staves"));
        }
        ClefKind kind;
        kind.sign = Trimmed(clef.child_value("sign"));
        if (!IsClefSign(kind.sign)) Refuse(place, "clef sign \"" + kind.sign + "\" is not a MusicXML clef");
        int defaultLine = kind.sign == "G" ? 2 : kind.sign == "F" ? 4 : 3;
        kind.line = IsPitchedClef(kind.sign) ? ReadInteger(clef.child("line"), defaultLine, 1, 9, place, "clef line") : 0;
        kind.octaveChange = ReadInteger(clef.child("clef-octave-change"), 0, -3, 3, place, "clef octave change");
        partClefChanges_[static_cast<size_t>(staff - 1)].push_back(
            {place.measure, cursor, clefs_.NumberOf(kind)});
    }

    void ReadNote(pugi::xml_node note, const PartState& state, const Place& place, Rational& cursor,
                  long& chordHead) {
        if (note.child("grace")) {
            ++report_.graceNotes;
            for (pugi::xml_node notations : note.children("notations")) {
                for (pugi::xml_node marks : notations.children("articulations")) {
                    for (pugi::xml_node mark : marks.children()) {
                        if (mark.type() == pugi::node_element) ++report_.graceArticulations;
                    }
                }
            }
            return;
        }
        if (note.child("chord")) {
            if (chordHead < 0) Refuse(place, "a chord note (<chord/>) with no note before it");
            PendingEntry& entry = entries_[static_cast<size_t>(chordHead)];
            if (entry.rest || note.child("rest")) Refuse(place, "a chord note (<chord/>) joined to a rest");
            AddNote(entry, note, place);
            ReadNotations(entry, note);
            return;
        }
        PendingEntry entry;
        entry.place = place;
        entry.measure = place.measure;
        entry.staff = ReadInteger(note.child("staff"), 1, 1, 99, place, "staff");
        if (entry.staff > state.staves) {
            Refuse(place, "the note is on staff " + std::to_string(entry.staff) + "; the part has " +
                              std::to_string(state.staves) + (state.staves == 1 ? " staff" : " staves"));
        }
        pugi::xml_node voice = note.child("voice");
        entry.voice = voice ? Trimmed(voice.child_value()) : "1";
        if (entry.voice.empty()) entry.voice = "1";
        entry.start = cursor;
        entry.actual = ReadDuration(note, state, place);
        entry.written = WrittenDuration(note, entry.actual, place, entry.tuplet);
        entry.rest = static_cast<bool>(note.child("rest"));
        if (!entry.rest && !note.child("pitch") && !note.child("unpitched")) {
            Refuse(place, "a note without <pitch>, <unpitched> or <rest>");
        }
        if (Trimmed(note.child_value("stem")) == "up") entry.flags |= ENTRYFLAG_STEM_UP;
        if (!ContinuesBeam(note)) entry.flags |= ENTRYFLAG_BEAM_BEAT;
        if (!entry.rest) AddNote(entry, note, place);
        ReadNotations(entry, note);
        for (pugi::xml_node lyric = note.child("lyric"); lyric; lyric = lyric.next_sibling("lyric")) {
            ++skipped_[kSkipLyrics];
        }
        cursor = cursor + entry.actual;
        chordHead = static_cast<long>(entries_.size());
        if (entries_.size() >= kMaxScoreEntries) {
            Refuse(place, "more than " + std::to_string(kMaxScoreEntries) + " notes and rests in the score");
        }
        entries_.push_back(std::move(entry));
    }

    static bool ContinuesBeam(pugi::xml_node note) {
        for (pugi::xml_node beam : note.children("beam")) {
            if (std::string(beam.attribute("number").as_string("1")) != "1") continue;
            std::string value = Trimmed(beam.child_value());
            return value == "continue" || value == "end";
        }
        return false;
    }

    // A note under <time-modification> is written longer or shorter than the
    // time it takes: 3 eighths in the time of 2 are written as eighths. Its
    // written value must be a whole number of host units: the host keeps the
    // written value and the tuplet's ratio, and works the time out from both.
    int16_t WrittenDuration(pugi::xml_node note, Rational actual, const Place& place, TupletNote& tuplet) {
        Rational written = actual;
        if (pugi::xml_node modification = note.child("time-modification")) {
            tuplet.actualNotes = ReadInteger(modification.child("actual-notes"), 1, 1, 10000, place, "actual-notes");
            tuplet.normalNotes = ReadInteger(modification.child("normal-notes"), 1, 1, 10000, place, "normal-notes");
            tuplet.normalType = NormalTypeUnits(modification);
            written = Times(actual, tuplet.actualNotes, tuplet.normalNotes);
            Rational units = Times(written, kUnitsPerQuarter, 1);
            if (units.den != 1) {
                Refuse(place, "a note of a " + std::to_string(tuplet.actualNotes) + ":" +
                                  std::to_string(tuplet.normalNotes) + " tuplet is written as " +
                                  std::to_string(units.num) + "/" + std::to_string(units.den) +
                                  " units, not a whole number of host units (1024 to the quarter)");
            }
        }
        int64_t units = Units(written);
        if (units > kMaxEntryDuration || units < 1) {
            Refuse(place, "a duration of " + std::to_string(units) + " units (1024 to the quarter); an entry holds 1 to " +
                              std::to_string(kMaxEntryDuration));
        }
        tuplet.written = units;
        return static_cast<int16_t>(units);
    }

    void AddNote(PendingEntry& entry, pugi::xml_node note, const Place& place) {
        if (entry.notes.size() >= static_cast<size_t>(NX_MAX_NOTES)) {
            Refuse(place, "a chord of more than " + std::to_string(NX_MAX_NOTES) + " notes");
        }
        PendingNote pending;
        if (pugi::xml_node pitch = note.child("pitch")) {
            pending.steps = ReadSteps(pitch.child("step"), pitch.child("octave"), place);
            Rational alter;
            std::string text = Trimmed(pitch.child_value("alter"));
            if (!text.empty()) {
                if (!ParseDecimal(text, alter) || alter > Rational{16, 1} || alter < Rational{-16, 1}) {
                    Refuse(place, "alter \"" + text + "\" is not a number from -16 to 16");
                }
                if (alter.den != 1) ++report_.microtonalAlterations;
                pending.alter = static_cast<int16_t>(Rounded(alter));
            }
        } else if (pugi::xml_node unpitched = note.child("unpitched")) {
            if (unpitched.child("display-step")) {
                pending.steps = ReadSteps(unpitched.child("display-step"), unpitched.child("display-octave"), place);
            } else {
                // On the middle line of the staff, whatever the clef.
                pending.steps = StepsFromMiddleC('B', 4);
                pending.staffRelative = true;
            }
        }
        for (pugi::xml_node tie : note.children("tie")) {
            if (std::string(tie.attribute("type").as_string()) == "start") pending.flags |= NOTEFLAG_TIE;
        }
        if (note.child("accidental")) pending.flags |= NOTEFLAG_ACCIDENTAL;
        entry.notes.push_back(pending);
        ++report_.notes;
    }

    static int ReadSteps(pugi::xml_node stepNode, pugi::xml_node octaveNode, const Place& place) {
        std::string step = Trimmed(stepNode.child_value());
        if (step.size() != 1 || std::strchr("ABCDEFG", step[0]) == nullptr) {
            Refuse(place, "step \"" + step + "\" is not one of A to G");
        }
        if (!octaveNode) Refuse(place, "a pitch without an octave");
        int octave = ReadInteger(octaveNode, 4, 0, 9, place, "octave");
        return StepsFromMiddleC(step[0], octave);
    }

    void ReadNotations(PendingEntry& entry, pugi::xml_node note) {
        for (pugi::xml_node notations : note.children("notations")) {
            for (pugi::xml_node item : notations.children()) {
                if (item.type() != pugi::node_element) continue;
                std::string name = item.name();
                if (name == "articulations") {
                    for (pugi::xml_node mark : item.children()) {
                        if (mark.type() == pugi::node_element) AddArticulation(entry, mark.name());
                    }
                } else if (name == "fermata") {
                    AddArticulation(entry, name);
                } else if (name == "tuplet") {
                    std::string type = item.attribute("type").as_string();
                    int number = item.attribute("number").as_int(1);
                    if (type == "start") entry.tuplet.bracketStarts.push_back(number);
                    if (type == "stop") entry.tuplet.bracketStops.push_back(number);
                } else if (name == "dynamics") {
                    AddDynamics(item, entry.measure, entry.staff);
                } else if (name != "tied") {
                    // Ties come from <tie>.
                    ++report_.otherElements[name];
                }
            }
        }
    }

    void AddArticulation(PendingEntry& entry, const std::string& name) {
        uint16_t number = DefinitionForName(definitions_, name);
        if (number == 0) {
            ++report_.articulationsWithoutDefinition[name];
            return;
        }
        // The notes of a chord carry marks one by one; the entry carries each
        // kind once, and the report says how many marks were combined.
        size_t note = entry.notes.empty() ? 0 : entry.notes.size() - 1;
        auto found = std::find(entry.definitions.begin(), entry.definitions.end(), number);
        if (found == entry.definitions.end()) {
            entry.definitions.push_back(number);
            entry.definitionNotes.push_back(note);
        } else if (entry.definitionNotes[static_cast<size_t>(found - entry.definitions.begin())] != note) {
            ++report_.combinedChordMarks;
        }
    }

    // In each measure, the voices of each staff of the part go into layers:
    // lowest voice first, each into the lowest layer whose voices it does not
    // meet in that measure (voice_packing.h). A voice that meets a voice in
    // every layer is refused at its first note there.
    void AssignLayers(const PartSource& part, int staves) {
        using VoiceEntries = std::map<std::string, std::vector<size_t>, VoiceLess>;
        std::map<std::pair<int, int>, VoiceEntries> cells;  // measure, staff of the part
        for (size_t i = firstEntryOfPart_; i < entries_.size(); ++i) {
            cells[{entries_[i].measure, entries_[i].staff}][entries_[i].voice].push_back(i);
        }
        // Staff of the part, voice, layer: measures.
        std::vector<std::map<std::string, std::map<int, int>, VoiceLess>> usage(static_cast<size_t>(staves));
        for (const auto& cell : cells) {
            std::vector<TimeSpans<Rational>> voices;
            for (const auto& voice : cell.second) {
                TimeSpans<Rational> spans;
                for (size_t i : voice.second) spans.emplace_back(entries_[i].start, entries_[i].start + entries_[i].actual);
                voices.push_back(std::move(spans));
            }
            std::vector<int> layers = PackVoices(voices, kHostLayers);
            std::vector<int> voicesInLayer(kHostLayers, 0);
            size_t k = 0;
            for (const auto& voice : cell.second) {
                int layer = layers[k++];
                if (layer < 0) RefuseUnpackedVoice(cell.second, voice.first, layers);
                for (size_t i : voice.second) entries_[i].layer = layer;
                ++usage[static_cast<size_t>(cell.first.second - 1)][voice.first][layer];
                ++voicesInLayer[static_cast<size_t>(layer)];
            }
            if (*std::max_element(voicesInLayer.begin(), voicesInLayer.end()) > 1) ++report_.packedMeasures;
        }
        for (size_t staff = 0; staff < usage.size(); ++staff) {
            auto documentStaff = static_cast<int>(firstStaffOfPart_ + staff + 1);
            report_.partOfStaff[documentStaff] = part.id;
            std::vector<std::string>& shown = report_.layersByStaff[documentStaff];
            for (const auto& voice : usage[staff]) shown.push_back(LayersText(voice.first, voice.second));
        }
        firstStaffOfPart_ += static_cast<size_t>(staves);
    }

    [[noreturn]] void RefuseUnpackedVoice(const std::map<std::string, std::vector<size_t>, VoiceLess>& voices,
                                          const std::string& voice, const std::vector<int>& layers) {
        std::vector<std::string> packed;
        size_t k = 0;
        for (const auto& other : voices) {
            if (layers[k++] >= 0) packed.push_back(other.first);
        }
        const PendingEntry& first = entries_[voices.at(voice).front()];
        Refuse(first.place, "staff " + std::to_string(first.staff) + " of the part: voice " + VoiceName(voice) +
                                " sounds at the same time as a voice in each of the host's " + std::to_string(kHostLayers) +
                                " layers (voices " + VoiceList(packed) + " in this measure)");
    }

    // "voice 2 in layer 1", or with the measures of each layer when the
    // voice moved: "voice 5 in layer 2 (3 measures), layer 0 (1 measure)".
    static std::string LayersText(const std::string& voice, const std::map<int, int>& measuresByLayer) {
        std::string text = "voice " + voice + " in ";
        if (measuresByLayer.size() == 1) return text + "layer " + std::to_string(measuresByLayer.begin()->first);
        bool first = true;
        for (const auto& layer : measuresByLayer) {
            text += std::string(first ? "" : ", ") + "layer " + std::to_string(layer.first) + " (" +
                    std::to_string(layer.second) + (layer.second == 1 ? " measure)" : " measures)");
            first = false;
        }
        return text;
    }

    // ---- writing the document ---------------------------------------------

    void PutDefinitions(simhost::Document& document) const {
        for (const Definition& definition : definitions_) {
            EDTArticulationDef record;
            std::memset(&record, 0, sizeof record);
            record.mainChar = definition.character;
            record.mainFont = kArticulationFontNumber;
            record.mainSize = kArticulationSize;
            record.defaultVertPos = definition.defaultVertical;
            const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
            document.records.Put(NX_TAG_ARTICULATION_DEF, simhost::OtherKey(definition.number),
                                 std::vector<uint8_t>(bytes, bytes + sizeof record));
        }
    }

    void PutClefDefinitions(simhost::Document& document) const {
        const std::vector<ClefKind>& clefs = clefs_.Clefs();
        for (size_t number = 0; number < clefs.size(); ++number) {
            std::vector<uint8_t> bytes(kClefDefinitionSize, 0);
            auto offset = static_cast<uint16_t>(ClefOffset(clefs[number]));
            bytes[0] = static_cast<uint8_t>(offset & 0xFF);
            bytes[1] = static_cast<uint8_t>(offset >> 8);
            document.records.Put(kClefDefinitionTag, simhost::OtherKey(static_cast<uint16_t>(number)), bytes);
        }
    }

    // A new text block and the raw text it names (same number; raw texts of
    // both tags share the numbers so that no number means two texts).
    uint16_t PutText(simhost::Document& document, uint32_t rawTextTag, const std::string& text) {
        if (nextText_ > 32767) Refuse("more than 32767 texts (part names, dynamics and words)");
        auto number = static_cast<uint16_t>(nextText_++);
        std::vector<uint8_t> raw(text.begin(), text.end());
        raw.push_back(0);
        document.records.Put(rawTextTag, simhost::OtherKey(number), raw);
        EDTTextBlock block{};
        block.rawTextNumber = static_cast<int16_t>(number);
        const auto* bytes = reinterpret_cast<const uint8_t*>(&block);
        document.records.Put(NX_TAG_TEXT_BLOCK, simhost::OtherKey(number),
                             std::vector<uint8_t>(bytes, bytes + sizeof block));
        return number;
    }

    // A part's name is the full name of its first staff; further staves of
    // the part (a piano's lower staff) have none, as the name shows once.
    void PutStaffNames(simhost::Document& document, const std::vector<std::pair<int, std::string>>& names) {
        for (const auto& name : names) {
            EDTStaff staff{};
            staff.fullNameTextBlock = PutText(document, NX_TAG_RAW_TEXT, name.second);
            const auto* bytes = reinterpret_cast<const uint8_t*>(&staff);
            document.records.Put(NX_TAG_STAFF, simhost::OtherKey(static_cast<uint16_t>(name.first)),
                                 std::vector<uint8_t>(bytes, bytes + sizeof staff));
            ++report_.staffNames;
        }
    }

    // A measure record for every measure: its barline styles (sides without
    // one keep style 0) and the time and key signatures in effect
    // (musicxml_signatures.h).
    void PutMeasureRecords(simhost::Document& document, int measures) {
        for (int number = 1; number <= measures; ++number) {
            EDTMeasure measure{};
            auto item = barlines_.find(number);
            if (item != barlines_.end()) {
                if (item->second.right >= 0) measure.meFlags = static_cast<uint16_t>(item->second.right << kBarlineShift);
                if (item->second.left >= 0) measure.newFlags = static_cast<uint16_t>(item->second.left << kBarlineShift);
                report_.barlines += (item->second.right >= 0 ? 1 : 0) + (item->second.left >= 0 ? 1 : 0);
            }
            signatures_.FillRecord(number, measure);
            const auto* bytes = reinterpret_cast<const uint8_t*>(&measure);
            document.records.Put(NX_TAG_MEASURE, simhost::OtherKey(static_cast<uint16_t>(number)),
                                 std::vector<uint8_t>(bytes, bytes + sizeof measure));
        }
        const SignatureCounts& counts = signatures_.Counts();
        report_.measureRecords = measures;
        report_.timeSignatures = counts.timeSignatures;
        report_.keySignatures = counts.keySignatures;
        skipped_[kSkipUnheldTimes] = counts.unheldTimes;
        skipped_[kSkipUnheldKeys] = counts.unheldKeys;
        skipped_[kSkipKeptModes] = counts.keptModes;
        skipped_[kSkipDifferingSignatures] = counts.differing;
    }

    // The numbering follows the first part's measure numbers.
    void PutMeasureNumberRegions(simhost::Document& document, const PartSource& part, int measures) {
        std::vector<simhost::MeasureNumberRegion> regions = MeasureNumberRegions(part, measures);
        for (size_t i = 0; i < regions.size(); ++i) {
            std::vector<uint8_t> record;
            simhost::EncodeMeasureNumberRegion(document.hostVersion, regions[i], record);
            document.records.Put(NX_TAG_MEASNUM_REGION, simhost::OtherKey(static_cast<uint16_t>(i + 1)), record);
        }
        report_.measureNumberRegions = static_cast<int>(regions.size());
    }

    // One text expression definition per text and kind, numbered 1 up in the
    // order first met; the expressions of a measure in the order met, part
    // by part.
    void PutExpressions(simhost::Document& document) {
        std::stable_sort(expressions_.begin(), expressions_.end(),
                         [](const PendingExpression& a, const PendingExpression& b) { return a.measure < b.measure; });
        std::map<std::pair<ExpressionKind, std::string>, uint16_t> definitions;
        std::map<int, int16_t> nextInci;
        for (const PendingExpression& expression : expressions_) {
            auto key = std::make_pair(expression.kind, expression.text);
            auto found = definitions.find(key);
            if (found == definitions.end()) {
                uint16_t block = PutText(document, NX_TAG_EXPRESSION_TEXT, expression.text);
                auto number = static_cast<uint16_t>(definitions.size() + 1);
                document.records.Put(
                    NX_TAG_TEXTEXPR_DEF, simhost::OtherKey(number),
                    simhost::TextExpressionDefRecord(
                        block, 0, expression.kind == ExpressionKind::Dynamics ? "dynamics" : "words"));
                found = definitions.emplace(key, number).first;
            }
            int16_t& inci = nextInci[expression.measure];
            if (static_cast<size_t>(inci) >= kMaxMeasureExpressions) {
                Place place;
                auto part = report_.partOfStaff.find(expression.staff);
                place.part = part != report_.partOfStaff.end() ? part->second : "?";
                place.measure = expression.measure;
                Refuse(place, "more than " + std::to_string(kMaxMeasureExpressions) +
                                  " dynamics and words in the measure (all parts together)");
            }
            EDTExpression record{};
            record.definition = found->second;
            record.staff = static_cast<int16_t>(expression.staff);
            const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
            document.records.Put(NX_TAG_EXPRESSION,
                                 simhost::OtherKey(static_cast<uint16_t>(expression.measure), inci++),
                                 std::vector<uint8_t>(bytes, bytes + sizeof record));
        }
        report_.expressions = static_cast<int>(expressions_.size());
        report_.expressionDefinitions = static_cast<int>(definitions.size());
    }

    // The clef in effect on a document staff at a place in time.
    int16_t ClefAt(int staff, int measure, Rational position) const {
        const std::vector<ClefChange>& changes = clefChanges_[static_cast<size_t>(staff - 1)];
        auto after = std::upper_bound(changes.begin(), changes.end(), std::make_pair(measure, position),
                                      [](const std::pair<int, Rational>& at, const ClefChange& change) {
                                          return at.first < change.measure ||
                                                 (at.first == change.measure && at.second < change.position);
                                      });
        return after == changes.begin() ? 0 : std::prev(after)->clef;
    }

    void PutEntries(simhost::Document& document) {
        for (std::vector<ClefChange>& changes : clefChanges_) {
            std::stable_sort(changes.begin(), changes.end(), [](const ClefChange& a, const ClefChange& b) {
                return a.measure < b.measure || (a.measure == b.measure && a.position < b.position);
            });
        }
        using CellKey = std::tuple<int, int, int>;
        std::map<CellKey, std::vector<PendingEntry*>> cells;
        for (PendingEntry& entry : entries_) {
            cells[CellKey(entry.measure, entry.staff, entry.layer)].push_back(&entry);
        }
        int32_t number = 0;
        for (auto& cell : cells) {
            std::vector<PendingEntry*>& list = cell.second;
            std::stable_sort(list.begin(), list.end(),
                             [](const PendingEntry* a, const PendingEntry* b) { return a->start < b->start; });
            std::vector<EXENTRY>& records = document.entries.Entries(
                static_cast<int16_t>(std::get<0>(cell.first)), static_cast<int16_t>(std::get<1>(cell.first)),
                static_cast<int16_t>(std::get<2>(cell.first)));
            Rational expected;
            // A frame counts its entries in 16 bits; gap rests add at most one
            // entry per entry.
            if (list.size() > kMaxCellEntries / 2) {
                Refuse(list.front()->place, "more than " + std::to_string(kMaxCellEntries / 2) +
                                                " entries in one measure of one layer");
            }
            for (const PendingEntry* entry : list) {
                if (Units(entry->start) > kMaxPosition) {
                    Refuse(entry->place, "the entry of voice " + entry->voice + " starts at position " +
                                             std::to_string(Units(entry->start)) + "; the host's positions end at " +
                                             std::to_string(kMaxPosition));
                }
                if (entry->start < expected) {
                    Refuse(entry->place, "the entry of voice " + entry->voice + " starts at position " +
                                             std::to_string(Units(entry->start)) +
                                             ", inside the entry before it, which ends at " +
                                             std::to_string(Units(expected)));
                }
                if (entry->start > expected) {
                    int64_t gap = Units(entry->start) - Units(expected);
                    if (gap > kMaxEntryDuration) {
                        Refuse(entry->place, "a gap of " + std::to_string(gap) + " units before the entry of voice " +
                                                 entry->voice + " is too long for one rest");
                    }
                    if (gap > 0) {
                        PendingEntry rest;
                        rest.measure = entry->measure;
                        rest.rest = true;
                        rest.written = static_cast<int16_t>(gap);
                        rest.start = expected;
                        rest.flags = ENTRYFLAG_BEAM_BEAT;
                        records.push_back(Record(++number, rest, std::get<1>(cell.first), document));
                        ++report_.gapRests;
                    }
                }
                records.push_back(Record(++number, *entry, std::get<1>(cell.first), document));
                expected = entry->start + entry->actual;
            }
        }
    }

    EXENTRY Record(int32_t number, const PendingEntry& entry, int staff, simhost::Document& document) {
        EXENTRY record;
        std::memset(&record, 0, sizeof record);
        record.entryNumber = number;
        record.duration = entry.written;
        record.durationPos = static_cast<int32_t>(Units(entry.start));
        record.clef = ClefAt(staff, entry.measure, entry.start);
        record.flags = entry.flags;
        if (!entry.rest) record.flags |= ENTRYFLAG_IS_NOTE;
        if (!entry.definitions.empty()) record.flags |= ENTRYFLAG_ARTICULATION;
        if (!entry.tuplets.empty()) record.flags |= ENTRYFLAG_TUPLET;
        int16_t offset = ClefOffset(clefs_.Clefs()[static_cast<size_t>(record.clef)]);
        record.noteCount = static_cast<int16_t>(entry.notes.size());
        for (size_t i = 0; i < entry.notes.size(); ++i) {
            const PendingNote& note = entry.notes[i];
            NX_NOTE_RECORD& out = record.notes[i];
            out.displacement = static_cast<int16_t>(note.staffRelative ? note.steps : note.steps - offset);
            out.raiseLower = note.alter;
            out.noteID = static_cast<int16_t>(i + 1);
            out.flags = note.flags | ((static_cast<uint32_t>(i + 1) << NOTEFLAG_ID_COPY_SHIFT) & NOTEFLAG_ID_COPY_MASK);
        }
        for (size_t inci = 0; inci < entry.definitions.size(); ++inci) {
            EDTArticulation articulation;
            std::memset(&articulation, 0, sizeof articulation);
            articulation.articID = static_cast<int16_t>(entry.definitions[inci]);
            articulation.vertPos = DefaultVertical(entry.definitions[inci]);
            const auto* bytes = reinterpret_cast<const uint8_t*>(&articulation);
            document.records.Put(NX_TAG_ARTICULATION, simhost::EntryDetailKey(number, static_cast<int16_t>(inci)),
                                 std::vector<uint8_t>(bytes, bytes + sizeof articulation));
        }
        for (size_t inci = 0; inci < entry.tuplets.size(); ++inci) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(&entry.tuplets[inci]);
            document.records.Put(NX_TAG_TUPLET_DEF, simhost::EntryDetailKey(number, static_cast<int16_t>(inci)),
                                 std::vector<uint8_t>(bytes, bytes + sizeof entry.tuplets[inci]));
        }
        ++report_.entries;
        report_.rests += entry.rest ? 1 : 0;
        report_.articulations += static_cast<int>(entry.definitions.size());
        return record;
    }

    int16_t DefaultVertical(uint16_t number) const {
        for (const Definition& definition : definitions_) {
            if (definition.number == number) return definition.defaultVertical;
        }
        return 0;
    }

    ImportReport& report_;
    std::vector<Definition> definitions_;
    ClefCatalogue clefs_;
    std::array<int, kSkipCount> skipped_{};
    std::vector<PendingEntry> entries_;
    size_t firstEntryOfPart_ = 0;
    std::vector<PendingExpression> expressions_;
    size_t firstExpressionOfPart_ = 0;
    std::map<int, MeasureBarlines> barlines_;  // by document measure
    MeasureSignatures signatures_;
    int nextText_ = 1;
    size_t firstStaffOfPart_ = 0;
    // Per document staff: clef changes in time order.
    std::vector<std::vector<ClefChange>> clefChanges_;
    std::vector<std::vector<ClefChange>> partClefChanges_;
};

// The line of a byte offset, for parse errors.
size_t LineOf(const std::string& text, ptrdiff_t offset) {
    if (offset < 0 || static_cast<size_t>(offset) > text.size()) return 0;
    return 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + offset, '\n'));
}

std::string CountsText(const std::map<std::string, int>& counts) {
    std::string text;
    for (const auto& item : counts) text += (text.empty() ? "" : ", ") + item.first + " " + std::to_string(item.second);
    return text.empty() ? "none" : text;
}

}  // namespace

bool ImportMusicXml(std::string xml, const std::string& source, simhost::Document& document,
                    ImportReport& report, std::string& error) {
    pugi::xml_document parsed;
    // Parsed in place, with the text of an element kept in the element
    // itself rather than in a node of its own: MusicXML is mostly small
    // elements of text, and the tree is then about half the size.
    pugi::xml_parse_result result =
        parsed.load_buffer_inplace(&xml[0], xml.size(), pugi::parse_default | pugi::parse_embed_pcdata);
    if (!result) {
        error = source + ": not well-formed XML: " + result.description() + " (line " +
                std::to_string(LineOf(xml, result.offset)) + ")";
        return false;
    }
    ImportReport fresh;
    try {
        Importer importer(fresh);
        importer.Run(parsed.document_element(), document);
    } catch (const Fault& fault) {
        error = source + ": " + fault.message;
        return false;
    } catch (const TimeOutOfRange&) {
        error = source + ": " + kTimeOutOfRange;
        return false;
    }
    report = std::move(fresh);
    return true;
}

std::string ReportText(const ImportReport& report) {
    std::string out;
    out += report.scoreForm + ": " + std::to_string(report.parts) + " parts, " + std::to_string(report.staves) +
           " staves, " + std::to_string(report.measures) + " measures\n";
    for (const auto& staff : report.layersByStaff) {
        out += "staff " + std::to_string(staff.first) + " (part " + report.partOfStaff.at(staff.first) + "):";
        for (size_t voice = 0; voice < staff.second.size(); ++voice) out += (voice == 0 ? " " : ", ") + staff.second[voice];
        out += staff.second.empty() ? " no entries\n" : "\n";
    }
    if (report.packedMeasures > 0) {
        out += "voices that do not sound at the same time share a layer in " + std::to_string(report.packedMeasures) +
               (report.packedMeasures == 1 ? " measure of a staff\n" : " measures of a staff\n");
    }
    out += "entries: " + std::to_string(report.entries) + " (" + std::to_string(report.rests) + " rests, " +
           std::to_string(report.gapRests) + " of them filling gaps in a voice), notes: " +
           std::to_string(report.notes) + ", articulations: " + std::to_string(report.articulations) + "\n";
    out += "staff names: " + std::to_string(report.staffNames) + ", barlines: " + std::to_string(report.barlines) +
           ", measure-number regions: " + std::to_string(report.measureNumberRegions) +
           ", expressions: " + std::to_string(report.expressions) + " (" +
           std::to_string(report.expressionDefinitions) + " definitions)\n";
    out += "tuplets: " + std::to_string(report.tuplets) + " (" + std::to_string(report.nestedTuplets) +
           " inside another), measure records: " + std::to_string(report.measureRecords) + " (time signatures: " +
           std::to_string(report.timeSignatures) + ", key signatures: " + std::to_string(report.keySignatures) + ")\n";
    out += "articulations without a definition: " + CountsText(report.articulationsWithoutDefinition) + "\n";
    if (report.graceNotes > 0) {
        out += "grace notes left out: " + std::to_string(report.graceNotes) + " (articulations on them: " +
               std::to_string(report.graceArticulations) + ")\n";
    }
    if (report.microtonalAlterations > 0) {
        out += "microtonal alterations rounded to semitones: " + std::to_string(report.microtonalAlterations) + "\n";
    }
    if (report.combinedChordMarks > 0) {
        out += "marks on several notes of one chord, combined into the entry's one articulation of their kind: " +
               std::to_string(report.combinedChordMarks) + "\n";
    }
    if (report.clampedMoves > 0) {
        out += "<backup> and <forward> past the measure's bounds, stopped at its start or end: " +
               std::to_string(report.clampedMoves) + "\n";
    }
    for (const std::string& part : report.partsWithoutDivisions) {
        out += "part " + part + ": durations before any <divisions>, read at 1 division per quarter\n";
    }
    for (const std::string& part : report.partsNotInPartList) {
        out += "part " + part + ": not in the part list, imported without a name\n";
    }
    if (report.overfullMeasures > 0) {
        out += "measures longer than their time signature, imported as written: " +
               std::to_string(report.overfullMeasures) + "\n";
    }
    std::string skipped;
    for (const auto& item : report.skipped) {
        skipped += (skipped.empty() ? "" : ", ") + item.first + " " + std::to_string(item.second);
    }
    out += "skipped, not held by score files yet: " + (skipped.empty() ? std::string("none") : skipped) + "\n";
    out += "other elements not imported: " + CountsText(report.otherElements) + "\n";
    return out;
}

}  // namespace musicxml
