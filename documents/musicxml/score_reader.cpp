#include "score_reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "voice_layers.h"

namespace musicxml {

namespace {

std::string Trimmed(const char* text) {
    std::string value = text;
    size_t first = value.find_first_not_of(" \t\r\n");
    size_t last = value.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
}

struct MeasureSource {
    pugi::xml_node measure;  // carries the number attribute
    pugi::xml_node content;  // the music: the same node, or the timewise <part>
};

struct PartSource {
    std::string id;
    std::vector<MeasureSource> measures;
};

// The written value of a note type (the child `type` of `node`) and the
// dots after it (children `dot`); 0 when none or unknown.
int64_t TypeUnits(pugi::xml_node node, const char* type, const char* dot) {
    int64_t units = NoteTypeUnits(Trimmed(node.child_value(type)));
    int64_t half = units / 2;
    for (pugi::xml_node d = node.child(dot); d && half > 0; d = d.next_sibling(dot)) {
        units += half;
        half /= 2;
    }
    return units;
}

// A count of <tuplet-actual> or <tuplet-normal>; 0 when none or unreadable
// (the counts only add to what <time-modification> says).
int64_t TupletCount(pugi::xml_node shown) {
    std::string text = Trimmed(shown.child_value("tuplet-number"));
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && value > 0 && value <= 10000 ? value : 0;
}

TupletBracket ReadTupletBracket(pugi::xml_node tuplet) {
    TupletBracket bracket;
    bracket.number = tuplet.attribute("number").as_int(1);
    pugi::xml_node actual = tuplet.child("tuplet-actual");
    bracket.actual = TupletCount(actual);
    bracket.normal = TupletCount(tuplet.child("tuplet-normal"));
    bracket.unit = TypeUnits(actual, "tuplet-type", "tuplet-dot");
    return bracket;
}

// Whether a time is a whole number of host units.
bool OnTheUnitGrid(Rational quarters) { return Times(quarters, kUnitsPerQuarter, 1).den == 1; }

class MusicXmlReader {
public:
    explicit MusicXmlReader(ScoreModel& model)
        : model_(model),
          report_(model.report),
          skipped_(model.skipped),
          entries_(model.entries),
          expressions_(model.expressions),
          clefChanges_(model.clefChanges),
          definitions_(StandardDefinitions()) {}

    void Read(pugi::xml_node root) {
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

        model_.parts = static_cast<int>(parts.size());
        model_.staves = staves;
        model_.measures = measures;
        model_.staffNames = std::move(staffNames);
        for (const MeasureSource& measure : parts.front().measures) {
            model_.measureNumbers.push_back(Trimmed(measure.measure.attribute("number").as_string()));
        }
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
            if (std::string(part.measures[m].measure.attribute("implicit").as_string()) == "yes") {
                model_.implicitMeasures.insert(place.measure);
            }
            place.note = 0;
            try {
                ReadMeasure(part.measures[m].content, state, place);
            } catch (const TimeOutOfRange&) {
                Refuse(place, kTimeOutOfRange);
            }
        }
        AssignLayers(entries_, firstEntryOfPart_, part.id, state.staves, firstStaffOfPart_, report_);
        firstStaffOfPart_ += state.staves;
        return state.staves;
    }

    void ReadMeasure(pugi::xml_node content, PartState& state, Place& place) {
        const size_t firstEntry = entries_.size();
        Rational cursor;
        Rational end;         // of the notes read, for <backup> and <forward>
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
        FindMeasureTuplets(firstEntry);
        Rational placedEnd;
        for (size_t i = firstEntry; i < entries_.size(); ++i) {
            placedEnd = std::max(placedEnd, entries_[i].start + entries_[i].actual);
        }
        if (state.timed && placedEnd > state.measureLength) ++report_.overfullMeasures;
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
    // `firstEntry` on), attached to the entries that start them, and the
    // voice's entries placed as written (PlaceAsWritten).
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
            PlaceAsWritten(voice.second);
            CountOffTheUnits(voice.second);
            for (const FoundTuplet& tuplet : found) {
                entries_[voice.second[tuplet.note]].tuplets.push_back(tuplet.definition);
                ++report_.tuplets;
                report_.nestedTuplets += tuplet.depth > 0 ? 1 : 0;
                // A note after its first starts off the host's units: its
                // place was rounded.
                report_.roundedTuplets += offTheUnits_[tuplet.last + 1] > offTheUnits_[tuplet.note + 1] ? 1 : 0;
            }
        }
    }

    // Exporting programs write the duration of a tuplet note rounded to
    // whole divisions (a sixteenth of a 7:4 tuplet at 160 to the quarter is
    // 22 or 23). A voice's entries are placed by what is written instead:
    // each entry takes its notated length (tuplet notes: their written value
    // under the tuplet's ratio), so a tuplet ends where its notated span
    // ends and the entries after it in the voice move by what the durations
    // were off. Linear in the voice's entries.
    void PlaceAsWritten(const std::vector<size_t>& voice) {
        Rational shift;
        for (size_t i : voice) {
            ModelEntry& entry = entries_[i];
            entry.start = entry.start + shift;
            shift = shift + (entry.notated - entry.actual);
            entry.actual = entry.notated;
        }
    }

    // offTheUnits_[k]: how many of the voice's first k entries start off the
    // host's units, so that each tuplet's count is one subtraction.
    void CountOffTheUnits(const std::vector<size_t>& voice) {
        offTheUnits_.assign(1, 0);
        for (size_t i : voice) offTheUnits_.push_back(offTheUnits_.back() + (OnTheUnitGrid(entries_[i].start) ? 0 : 1));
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
        const BarStyle* style = BarStyleNamed(styleName);
        if (style == nullptr || (location != "right" && location != "left")) {
            ++skipped_[kSkipBarStyles];
            return;
        }
        MeasureBarlines& barlines = model_.barlines[place.measure];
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

    // A whole number from min to max, of an element's text (trimmed) or an
    // attribute's; `fallback` when there is none.
    static int ReadInteger(pugi::xml_node node, int fallback, int min, int max, const Place& place, const char* what) {
        return node ? IntegerIn(Trimmed(node.child_value()), min, max, place, what) : fallback;
    }

    static int ReadIntegerAttribute(pugi::xml_node node, const char* attribute, int fallback, int min, int max,
                                    const Place& place, const char* what) {
        pugi::xml_attribute value = node.attribute(attribute);
        return value ? IntegerIn(value.as_string(), min, max, place, what) : fallback;
    }

    static int IntegerIn(const std::string& text, int min, int max, const Place& place, const char* what) {
        char* end = nullptr;
        long value = std::strtol(text.c_str(), &end, 10);
        if (text.empty() || *end != '\0' || value < min || value > max) {
            Refuse(place, std::string(what) + " \"" + text + "\" is not a number from " + std::to_string(min) + " to " +
                              std::to_string(max));
        }
        return static_cast<int>(value);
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
                model_.signatures.GiveTime(place.measure, ReadTimeSignature(child));
                ReadTime(child, state);
            } else if (name == "key") {
                model_.signatures.GiveKey(place.measure, ReadKeySignature(child));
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
        kind.line = IsPitchedClef(kind.sign)
                        ? ReadInteger(clef.child("line"), DefaultClefLine(kind.sign), 1, 9, place, "clef line")
                        : 0;
        kind.octaveChange = ReadInteger(clef.child("clef-octave-change"), 0, -3, 3, place, "clef octave change");
        partClefChanges_[static_cast<size_t>(staff - 1)].push_back(
            {place.measure, cursor, model_.clefs.NumberOf(kind)});
    }

    void ReadNote(pugi::xml_node note, const PartState& state, const Place& place, Rational& cursor, long& chordHead) {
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
            ModelEntry& entry = entries_[static_cast<size_t>(chordHead)];
            if (entry.rest || note.child("rest")) Refuse(place, "a chord note (<chord/>) joined to a rest");
            AddNote(entry, note, place);
            ReadNotations(entry, note);
            return;
        }
        ModelEntry entry;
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
        entry.written = WrittenDuration(note, entry.actual, state, place, entry);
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
    // time it takes: 3 eighths in the time of 2 are written as eighths. The
    // host keeps the written value, a plain note value (<type> and its
    // <dot>s), and the tuplet's ratio, and places the note from both: its
    // notated length, the written value under the ratio, which is a fraction
    // of a unit as often as not (a sixteenth of a 7:4 tuplet is 1024/7).
    // The duration, which exporting programs round to whole divisions, must
    // agree with that length to within a division; without a <type> the
    // written value is the duration under the ratio, to the nearest unit.
    // Other notes are written as long as they take.
    int16_t WrittenDuration(pugi::xml_node note, Rational actual, const PartState& state, const Place& place,
                            ModelEntry& entry) {
        TupletNote& tuplet = entry.tuplet;
        Rational written = actual;
        entry.notated = actual;
        if (pugi::xml_node modification = note.child("time-modification")) {
            tuplet.actualNotes = ReadInteger(modification.child("actual-notes"), 1, 1, 10000, place, "actual-notes");
            tuplet.normalNotes = ReadInteger(modification.child("normal-notes"), 1, 1, 10000, place, "normal-notes");
            tuplet.normalType = TypeUnits(modification, "normal-type", "normal-dot");
            written = Times(actual, tuplet.actualNotes, tuplet.normalNotes);
            if (int64_t typed = TypeUnits(note, "type", "dot")) {
                written = Make(typed, kUnitsPerQuarter);
                entry.notated = Times(written, tuplet.normalNotes, tuplet.actualNotes);
                CheckDurationAgrees(entry, actual, typed, state, place);
            }
        }
        int64_t units = Units(written);
        if (units > kMaxEntryDuration || units < 1) {
            Refuse(place, "a duration of " + std::to_string(units) +
                              " units (1024 to the quarter); an entry holds 1 to " + std::to_string(kMaxEntryDuration));
        }
        tuplet.written = units;
        return static_cast<int16_t>(units);
    }

    // A tuplet note's duration, rounded by its exporting program, must lie
    // within one division of its notated length; farther off, the note
    // cannot be placed both as written and as long as it lasts.
    static void CheckDurationAgrees(const ModelEntry& entry, Rational actual, int64_t typed, const PartState& state,
                                    const Place& place) {
        Rational division = state.divisions.num == 0 ? Rational{1, 1} : Divide(Rational{1, 1}, state.divisions);
        Rational off = entry.notated > actual ? entry.notated - actual : actual - entry.notated;
        if (!(off > division)) return;
        Refuse(place, "a note of a " + std::to_string(entry.tuplet.actualNotes) + ":" +
                          std::to_string(entry.tuplet.normalNotes) + " tuplet written as " + std::to_string(typed) +
                          " units takes " + std::to_string(Units(entry.notated)) +
                          " units in its tuplet, but its duration gives " + std::to_string(Units(actual)) +
                          " units (1024 to the quarter), more than a division apart");
    }

    void AddNote(ModelEntry& entry, pugi::xml_node note, const Place& place) {
        if (entry.notes.size() >= static_cast<size_t>(NX_MAX_NOTES)) {
            Refuse(place, "a chord of more than " + std::to_string(NX_MAX_NOTES) + " notes");
        }
        ModelNote pending;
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

    void ReadNotations(ModelEntry& entry, pugi::xml_node note) {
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
                    if (type == "start") entry.tuplet.bracketStarts.push_back(ReadTupletBracket(item));
                    if (type == "stop") entry.tuplet.bracketStops.push_back(item.attribute("number").as_int(1));
                } else if (name == "dynamics") {
                    AddDynamics(item, entry.measure, entry.staff);
                } else if (name != "tied") {
                    // Ties come from <tie>.
                    ++report_.otherElements[name];
                }
            }
        }
    }

    void AddArticulation(ModelEntry& entry, const std::string& name) {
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

    ScoreModel& model_;
    ImportReport& report_;
    SkipCounts& skipped_;
    std::vector<ModelEntry>& entries_;
    std::vector<ModelExpression>& expressions_;
    // Per document staff: clef changes in the order read.
    std::vector<std::vector<ClefChange>>& clefChanges_;
    const std::vector<Definition> definitions_;
    std::vector<size_t> offTheUnits_;
    size_t firstEntryOfPart_ = 0;
    size_t firstExpressionOfPart_ = 0;
    int firstStaffOfPart_ = 0;
    // Per staff of the part being read.
    std::vector<std::vector<ClefChange>> partClefChanges_;
};

}  // namespace

ScoreModel ReadScore(pugi::xml_node root) {
    ScoreModel model;
    MusicXmlReader(model).Read(root);
    return model;
}

}  // namespace musicxml
