/*
 * Turns an excerpt of a document into MEI text. The text has a score definition with one staff
 * definition per written staff, then one measure element for each measure of the excerpt, holding
 * staves, layers, tuplets, notes, chords, rests and articulations. Writer collects the whole text
 * in out_. For each measure it gathers boxed codes in boxes_, for articulations that have no SMuFL
 * glyph, and appends them after that measure's staves. keyAccidentals_ is reset for each measure
 * and decides which notes get a written accidental. The free helpers map host values to MEI: clef
 * offsets, key and meter records, durations, pitches, glyph names and XML escaping.
 */
#include "documents/mei/mei_writer.h"

#include <cstring>

#include "pdk/notavo_records.h"
#include "symbols/artic_table.h"
#include "symbols/font_lookup.h"
#include "symbols/symbol_names.h"

namespace mei {

namespace {

// Rounds toward minus infinity, unlike '/': FloorDiv(-1, 7) is -1, where -1 / 7 is 0.
int FloorDiv(int a, int b) { return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0); }

// ---- clefs and keys ---------------------------------------------------------

struct ClefShape {
    int16_t offset;
    const char* attributes;  // of <clef>
};
// The clefs drawn for the host's standard clef offsets.
constexpr ClefShape kClefShapes[] = {
    {0, "shape=\"G\" line=\"2\""},
    {-6, "shape=\"C\" line=\"3\""},
    {-8, "shape=\"C\" line=\"4\""},
    {-12, "shape=\"F\" line=\"4\""},
    {-7, "shape=\"G\" line=\"2\" dis=\"8\" dis.place=\"below\""},
};

int16_t ClefOffset(const simhost::Document& document, int16_t clef) {
    EDTClefDef definition;
    if (clef < 0 ||
        !document.records.GetRecord(NX_TAG_CLEF_DEF, simhost::OtherKey(static_cast<uint16_t>(clef)), definition)) {
        // A negative clef number or a missing clef definition counts as offset 0.
        return 0;
    }
    return definition.displacementOffset;
}

const char* ClefAttributes(int16_t offset) {
    for (const ClefShape& shape : kClefShapes) {
        if (shape.offset == offset) return shape.attributes;
    }
    return kClefShapes[0].attributes;
}

// Sharps (above 0) or flats (below) of the measure's key signature.
int KeyAccidentals(const simhost::Document& document, int16_t measure) {
    EDTMeasure record;
    if (!document.records.GetRecord(NX_TAG_MEASURE, simhost::OtherKey(static_cast<uint16_t>(measure)), record)) {
        return 0;
    }
    // Only the low byte is read, as a signed count: 0xFD gives -3, three flats. A count beyond
    // seven either way is treated as no key.
    const int accidentals = static_cast<int8_t>(record.keySignature & 0xFF);
    return accidentals < -7 || accidentals > 7 ? 0 : accidentals;
}

// The alteration the key signature gives a step (0 = c .. 6 = b).
int KeyAlteration(int accidentals, int step) {
    // Sharps are taken from the start of this order and flats from its end. With -2, b (6) and e
    // (2) are flattened.
    static const int kSharpOrder[] = {3, 0, 4, 1, 5, 2, 6};  // f c g d a e b
    for (int i = 0; i < accidentals; ++i) {
        if (kSharpOrder[i] == step) return 1;
    }
    for (int i = 0; i < -accidentals; ++i) {
        if (kSharpOrder[6 - i] == step) return -1;
    }
    return 0;
}

const char* AccidentalText(int alteration) {
    switch (alteration) {
        case -2: return "ff";
        case -1: return "f";
        case 0: return "n";
        case 1: return "s";
        case 2: return "x";
        // Other alterations have no text, and the caller then writes no accidental.
        default: return nullptr;
    }
}

std::string MeterAttributes(const simhost::Document& document, int16_t measure) {
    EDTMeasure record;
    if (!document.records.GetRecord(NX_TAG_MEASURE, simhost::OtherKey(static_cast<uint16_t>(measure)), record) ||
        record.timeBeats <= 0 || record.timeBeatDuration <= 0) {
        return "count=\"4\" unit=\"4\"";
    }
    // A beat of a dotted value is counted in its thirds (6/8 is 2 beats of 1536).
    int32_t count = record.timeBeats;
    int32_t beat = record.timeBeatDuration;
    // 6/8 has 2 beats of 1536. 1536 / 3 = 512 divides 4096, so the meter becomes 6 beats of 512,
    // written count 6, unit 8. 3/4 has beats of 1024, which is not a multiple of 3, so it stays as
    // it is.
    if (beat % 3 == 0 && (beat / 3) > 0 && 4096 % (beat / 3) == 0) {
        count *= 3;
        beat /= 3;
    }
    // A beat that does not divide a whole note (4096 units) falls back to 4/4.
    if (4096 % beat != 0) return "count=\"4\" unit=\"4\"";
    return "count=\"" + std::to_string(count) + "\" unit=\"" + std::to_string(4096 / beat) + "\"";
}

// ---- durations and tuplets --------------------------------------------------

struct PlainValue {
    int32_t units;
    const char* dur;
};
// A whole note is 4096 units, and each value is half the one before. DurationOf relies on this
// order from longest to shortest.
constexpr PlainValue kPlainValues[] = {
    {16384, "long"}, {8192, "breve"}, {4096, "1"}, {2048, "2"}, {1024, "4"}, {512, "8"},  {256, "16"},
    {128, "32"},     {64, "64"},      {32, "128"}, {16, "256"}, {8, "512"},  {4, "1024"},
};

struct TupletDefinition {
    int16_t actualCount, actualUnit, normalCount, normalUnit;
    bool Usable() const { return actualCount > 0 && actualUnit > 0 && normalCount > 0 && normalUnit > 0; }
};

TupletDefinition ReadTuplet(const uint8_t* bytes) {
    auto field = [bytes](int offset) {
        // Reads 16-bit little-endian fields from the stored bytes, whatever the byte order of the
        // machine.
        return static_cast<int16_t>(bytes[offset] | (static_cast<unsigned>(bytes[offset + 1]) << 8));
    };
    return {field(0), field(2), field(4), field(6)};
}

// The entry's tuplets, outermost first: its tuplet definition details (inci
// 0 up), else the cell's tuplet records that start at it.
std::vector<TupletDefinition> TupletsOf(const simhost::Document& document, const simhost::EntryStore::Cell& cell,
                                        size_t index) {
    std::vector<TupletDefinition> tuplets;
    const EXENTRY& entry = cell.entries[index];
    // Details are read at incidence 0, 1, and so on, until the first missing or too short record,
    // so a gap ends the list.
    for (int16_t inci = 0; inci < 32767; ++inci) {
        const std::vector<uint8_t>* bytes =
            document.records.Find(NX_TAG_TUPLET_DEF, simhost::EntryDetailKey(entry.entryNumber, inci));
        if (bytes == nullptr || bytes->size() < sizeof(EXTUPLET::definition)) break;
        tuplets.push_back(ReadTuplet(bytes->data()));
    }
    // An entry's tuplet definition details take precedence; the cell's tuplet records are read
    // only when it has none.
    if (!tuplets.empty()) return tuplets;
    for (const EXTUPLET& tuplet : cell.tuplets) {
        if (tuplet.entryIndex == static_cast<int>(index)) tuplets.push_back(ReadTuplet(tuplet.definition));
    }
    return tuplets;
}

// ---- the writer -------------------------------------------------------------

class Writer {
public:
    Writer(const simhost::Document& document, const Excerpt& excerpt) : document_(document), excerpt_(excerpt) {
        // An excerpt without its own staff list writes every staff slot of the document.
        staves_ = excerpt.staves.empty() ? document.staffBySlot : excerpt.staves;
    }

    std::string Write() {
        out_ =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<mei xmlns=\"http://www.music-encoding.org/ns/mei\" meiversion=\"5.0\">\n"
            "<meiHead><fileDesc><titleStmt><title/></titleStmt><pubStmt/></fileDesc></meiHead>\n"
            "<music><body><mdiv><score>\n";
        WriteScoreDef();
        out_ += "<section>\n";
        for (int measure = excerpt_.firstMeasure; measure <= excerpt_.lastMeasure; ++measure) {
            WriteMeasure(static_cast<int16_t>(measure));
        }
        out_ += "</section>\n</score></mdiv></body></music>\n</mei>\n";
        return out_;
    }

private:
    const simhost::EntryStore::Cell* CellAt(int16_t measure, int16_t staff, int16_t layer) const {
        auto found = document_.entries.cells.find({measure, staff, layer});
        // A cell without entries counts as absent, so it yields no layer element.
        return found == document_.entries.cells.end() || found->second.entries.empty() ? nullptr : &found->second;
    }

    bool HoldsMarked(const simhost::EntryStore::Cell& cell) const {
        for (const EXENTRY& entry : cell.entries) {
            if (excerpt_.marked.count(int32_t{entry.entryNumber}) != 0) return true;
        }
        return false;
    }

    int16_t LayerCount() const { return static_cast<int16_t>(document_.shownLayers.size()); }

    // The clef number of the staff's first entry in the excerpt, 0 without one.
    int16_t FirstClef(int16_t staff) const {
        for (int measure = excerpt_.firstMeasure; measure <= excerpt_.lastMeasure; ++measure) {
            for (int16_t layer = 0; layer < LayerCount(); ++layer) {
                if (const auto* cell = CellAt(static_cast<int16_t>(measure), staff, layer)) {
                    // The first cell with entries, searched by measure and then by layer, gives
                    // the staff's starting clef.
                    return cell->entries.front().clef;
                }
            }
        }
        return 0;
    }

    void WriteScoreDef() {
        const int accidentals = KeyAccidentals(document_, excerpt_.firstMeasure);
        // Written as a count and a letter: -3 gives "3f", 2 gives "2s", 0 gives "0".
        const std::string key = accidentals == 0 ? "0"
                                                 : std::to_string(accidentals > 0 ? accidentals : -accidentals) +
                                                       (accidentals > 0 ? "s" : "f");
        const std::string meter = MeterAttributes(document_, excerpt_.firstMeasure);
        out_ += "<scoreDef><staffGrp>\n";
        for (size_t n = 0; n < staves_.size(); ++n) {
            const int16_t staff = staves_[n];
            // MEI staff numbers are positions from 1 in staves_, not the host's staff numbers.
            // WriteMeasure and the boxed directions use the same numbering.
            out_ += "<staffDef n=\"" + std::to_string(n + 1) + "\" lines=\"5\">";
            auto label = excerpt_.labels.find(staff);
            if (label != excerpt_.labels.end() && !label->second.empty()) {
                out_ += "<label>" + EscapedXml(label->second) + "</label>";
            }
            out_ += std::string("<clef ") + ClefAttributes(ClefOffset(document_, FirstClef(staff))) + "/>";
            out_ += "<keySig sig=\"" + key + "\"/><meterSig " + meter + "/></staffDef>\n";
        }
        out_ += "</staffGrp></scoreDef>\n";
    }

    void WriteMeasure(int16_t measure) {
        out_ += "<measure n=\"" + std::to_string(measure) + "\">\n";
        // Boxed codes belong to one measure and follow its staves, so the buffer starts empty for
        // each measure.
        boxes_.clear();
        keyAccidentals_ = KeyAccidentals(document_, measure);
        for (size_t n = 0; n < staves_.size(); ++n) {
            out_ += "<staff n=\"" + std::to_string(n + 1) + "\">";
            bool any = false;
            for (int16_t layer = 0; layer < LayerCount(); ++layer) {
                const auto* cell = CellAt(measure, staves_[n], layer);
                // A hidden layer is still written when it holds a marked entry.
                if (cell == nullptr || (!document_.shownLayers[static_cast<size_t>(layer)] && !HoldsMarked(*cell))) {
                    continue;
                }
                any = true;
                out_ += "<layer n=\"" + std::to_string(layer + 1) + "\">";
                WriteCell(*cell, static_cast<int>(n + 1));
                out_ += "</layer>";
            }
            // A staff with no written layer gets a measure rest, so every staff has content in
            // every measure.
            if (!any) out_ += "<layer n=\"1\"><mRest/></layer>";
            out_ += "</staff>\n";
        }
        out_ += boxes_;
        out_ += "</measure>\n";
    }

    struct OpenTuplet {
        int64_t remaining;  // written time left to fill
        int64_t fills;      // written time it fills in the tuplet around it
    };

    void WriteCell(const simhost::EntryStore::Cell& cell, int staffNumber) {
        std::vector<OpenTuplet> open;
        for (size_t i = 0; i < cell.entries.size(); ++i) {
            for (const TupletDefinition& tuplet : TupletsOf(document_, cell, i)) {
                if (!tuplet.Usable()) continue;
                out_ += "<tuplet num=\"" + std::to_string(tuplet.actualCount) + "\" numbase=\"" +
                        std::to_string(tuplet.normalCount) + "\">";
                // Inside, a tuplet fills actual count times actual unit. Outside, it counts for
                // normal count times normal unit. A 3:2 tuplet of eighths fills 1536 units inside
                // and counts for 1024 outside.
                open.push_back(
                    {int64_t{tuplet.actualCount} * tuplet.actualUnit, int64_t{tuplet.normalCount} * tuplet.normalUnit});
            }
            WriteEntry(cell.entries[i], staffNumber);
            // A zero or negative duration counts as 1, so open tuplets still move toward closing.
            int64_t filled = cell.entries[i].duration > 0 ? cell.entries[i].duration : 1;
            // The entry's length is taken from the innermost open tuplet. A tuplet that is filled
            // closes and passes what it counts for to the one around it, so nested tuplets can
            // close together. For three 512-unit entries in 3:2 eighths, 1536 falls to 1024, 512,
            // then 0; that tuplet closes and 1024 is taken from the enclosing one.
            while (!open.empty()) {
                open.back().remaining -= filled;
                if (open.back().remaining > 0) break;
                filled = open.back().fills;
                open.pop_back();
                out_ += "</tuplet>";
            }
        }
        // Tuplets not filled by the end of the cell are closed here, so the elements stay
        // balanced.
        for (size_t i = 0; i < open.size(); ++i) out_ += "</tuplet>";
    }

    std::string Id(const char* kind, int32_t entry) const { return excerpt_.idPrefix + kind + std::to_string(entry); }

    void WriteEntry(const EXENTRY& entry, int staffNumber) {
        const Duration duration = DurationOf(entry.duration);
        std::string attributes = " xml:id=\"" + Id("e", entry.entryNumber) + "\" dur=\"" + duration.dur + "\"";
        if (duration.dots > 0) attributes += " dots=\"" + std::to_string(duration.dots) + "\"";
        if (excerpt_.marked.count(int32_t{entry.entryNumber}) != 0)
            attributes += std::string(" color=\"") + kMarkColour + "\"";
        // The note count is clamped to 0 through NX_MAX_NOTES. Zero notes makes a rest, and more
        // than one makes a chord.
        const int notes = entry.noteCount < 0 ? 0 : entry.noteCount > NX_MAX_NOTES ? NX_MAX_NOTES : entry.noteCount;
        const int16_t offset = ClefOffset(document_, entry.clef);
        if (notes == 0) {
            // MEI gives a rest no articulations: its symbols are boxed codes.
            out_ += "<rest" + attributes + "/>";
            WriteArticulations(entry, staffNumber, true);
        } else if (notes == 1) {
            out_ += "<note" + attributes + NoteAttributes(entry.notes[0], offset) + ">";
            WriteArticulations(entry, staffNumber);
            out_ += "</note>";
        } else {
            out_ += "<chord" + attributes + ">";
            for (int i = 0; i < notes; ++i) out_ += "<note" + NoteAttributes(entry.notes[i], offset) + "/>";
            WriteArticulations(entry, staffNumber);
            out_ += "</chord>";
        }
    }

    std::string NoteAttributes(const NX_NOTE_RECORD& note, int16_t clefOffset) const {
        // Adding the clef's offset to the note's displacement gives steps counted from c in octave
        // 4.
        const Pitch pitch = PitchOfSteps(note.displacement + clefOffset);
        std::string text = std::string(" pname=\"") + pitch.name + "\" oct=\"" + std::to_string(pitch.octave) + "\"";
        const int step = static_cast<int>(std::strchr("cdefgab", pitch.name) - "cdefgab");
        const int fromKey = KeyAlteration(keyAccidentals_, step);
        // A written accid appears only where the note differs from the key. With one sharp, an f
        // with raiseLower 0 gets accid "n", and an f with raiseLower 1 gets only accid.ges "s".
        if (note.raiseLower != fromKey) {
            if (const char* accid = AccidentalText(note.raiseLower)) text += std::string(" accid=\"") + accid + "\"";
        } else if (note.raiseLower != 0) {
            text += std::string(" accid.ges=\"") + AccidentalText(note.raiseLower) + "\"";
        }
        return text;
    }

    void WriteArticulations(const EXENTRY& entry, int staffNumber, bool onRest = false) {
        // Articulations are read from incidence 0 until the first missing record.
        for (int16_t inci = 0; inci < 32767; ++inci) {
            EDTArticulation articulation;
            if (!document_.records.GetRecord(NX_TAG_ARTICULATION, simhost::EntryDetailKey(entry.entryNumber, inci),
                                             articulation)) {
                break;
            }
            const std::string suffix = std::to_string(entry.entryNumber) + "-" + std::to_string(inci);
            std::string code;
            const char* glyph = Glyph(articulation.articID, code);
            // A rest, or an articulation without a glyph, becomes a boxed direction instead of an
            // artic child.
            if (glyph != nullptr && !onRest) {
                out_ += "<artic xml:id=\"" + excerpt_.idPrefix + "a" + suffix +
                        "\" glyph.auth=\"smufl\" glyph.name=\"" + glyph + "\" place=\"above\"/>";
            } else {
                // The direction is tied to its entry through startid, using the same id that
                // WriteEntry gave the entry.
                boxes_ += "<dir xml:id=\"" + excerpt_.idPrefix + "box" + suffix + "\" staff=\"" +
                          std::to_string(staffNumber) + "\" startid=\"#" + Id("e", entry.entryNumber) +
                          "\" place=\"above\"><rend rend=\"box\">" + EscapedXml(code) + "</rend></dir>\n";
            }
        }
    }

    // The glyph of an articulation definition; null, with the code to box,
    // when it has none.
    const char* Glyph(int16_t definitionNumber, std::string& code) const {
        EDTArticulationDef definition;
        if (!document_.records.GetRecord(NX_TAG_ARTICULATION_DEF,
                                         simhost::OtherKey(static_cast<uint16_t>(definitionNumber)), definition)) {
            code = "no definition " + std::to_string(definitionNumber);
            return nullptr;
        }
        // A definition flagged as having no character is boxed even if it names a font and
        // character.
        if ((definition.symbolFlags & NX_ARTICDEF_NO_CHARACTER) != 0) {
            code = "definition " + std::to_string(definitionNumber) + ", no character";
            return nullptr;
        }
        auto font = document_.fonts.find(definition.mainFont);
        const std::string fontName =
            font != document_.fonts.end() ? font->second : "font " + std::to_string(definition.mainFont);
        code = fontName + " " + std::to_string(definition.mainChar);
        // Without a known font no glyph is looked up; the code then names the font by its number.
        return font != document_.fonts.end() ? GlyphOf(fontName, definition.mainChar) : nullptr;
    }

    const simhost::Document& document_;
    const Excerpt& excerpt_;
    std::vector<int16_t> staves_;
    int keyAccidentals_ = 0;
    std::string boxes_;  // the boxed codes of the measure being written
    std::string out_;
};

}  // namespace

std::string EscapedXml(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\t':
            case '\n':
            case '\r': out += c; break;
            default:
                // The other control characters are not allowed in XML 1.0.
                out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
        }
    }
    return out;
}

std::string WriteMei(const simhost::Document& document, const Excerpt& excerpt) {
    return Writer(document, excerpt).Write();
}

const char* GlyphOf(const std::string& font, int character) {
    // Only pair-table fonts have glyphs. A plain articulation character is tried first, then a
    // composite row matched without regard to case.
    if (!symbols::IsPairTableFont(font)) return nullptr;
    if (const symbols::ArticulationSymbol* symbol = symbols::SymbolOfCharacter(character)) return symbol->smuflGlyph;
    const ArticTableRow* row = symbols::CompositeRowIgnoringCase(font, character);
    return row != nullptr ? symbols::CompositeGlyphOf(row->firstChar, row->secondChar) : nullptr;
}

// Step 0 is c in octave 4. Step -1 gives FloorDiv -1 and index 6: b in octave 3.
Pitch PitchOfSteps(int steps) { return {"cdefgab"[steps - 7 * FloorDiv(steps, 7)], 4 + FloorDiv(steps, 7)}; }

Duration DurationOf(int32_t units) {
    for (const PlainValue& value : kPlainValues) {
        int32_t dotted = value.units;
        // Each dot adds half of the previous addition: a quarter is 1024, dotted 1536,
        // double-dotted 1792, triple-dotted 1920.
        for (int dots = 0; dots <= 3; ++dots) {
            if (units == dotted) return {value.dur, dots};
            dotted += value.units >> (dots + 1);
        }
    }
    // Units that match no value, dotted or plain, take the longest plain value not longer than
    // them, undotted. For example, 1100 is written as a quarter.
    for (const PlainValue& value : kPlainValues) {
        if (value.units <= units) return {value.dur, 0};
    }
    // Units below 4, including zero and negative ones, are written as the shortest value.
    const PlainValue& shortest = kPlainValues[sizeof kPlainValues / sizeof kPlainValues[0] - 1];
    return {shortest.dur, 0};
}

}  // namespace mei
