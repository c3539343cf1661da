/*
 * Builds a host document from the parsed score model and fills the import report as it goes.
 * BuildDocument moves the model's report in, then Build writes records in a fixed order:
 * articulation definitions, entries, clef definitions, staff names, measure records, measure
 * number regions and text expressions. PutStaffNames and PutExpressions both draw text numbers
 * from one counter, so staff names take the lowest numbers. PutEntries sorts each staff's clef
 * changes before any entry asks ClefAt for its clef. PutMeasureRecords and MeasureNumberRegions
 * write skip counts into the model's own counts, which ListSkipped copies into the report only
 * after every part has run.
 */
#include "document_builder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <tuple>
#include <utility>

#include "pdk/measure_fields.h"
#include "pdk/notavo_records.h"
#include "simhost/expressions.h"
#include "simhost/measures.h"

namespace musicxml {

namespace {

class DocumentBuilder {
public:
    // skipped_ is bound to the model's own skip counts, so what the builder counts there stays in
    // the model and reaches the report through ListSkipped.
    DocumentBuilder(ScoreModel& model, ImportReport& report)
        : model_(model), report_(report), skipped_(model.skipped), definitions_(StandardDefinitions()) {}

    simhost::Document Build(uint32_t hostVersion) {
        const int measures = model_.measures;
        simhost::Document built;
        built.hostVersion = hostVersion;
        built.measureCount = static_cast<int16_t>(measures);
        // Slot order is staff number order: slot i holds staff i+1.
        built.staffBySlot.clear();
        for (int staff = 1; staff <= model_.staves; ++staff) built.staffBySlot.push_back(static_cast<int16_t>(staff));
        // The articulation definitions written next name this font number, so the font is
        // registered first.
        built.fonts[kArticulationFontNumber] = kArticulationFont;
        PutDefinitions(built);
        // Entries come before clef definitions only because PutEntries sorts the clef changes that
        // Record's ClefAt searches; the clef records themselves do not depend on the entries.
        PutEntries(built);
        PutClefDefinitions(built);
        PutStaffNames(built, model_.staffNames);
        PutMeasureRecords(built, measures);
        PutMeasureNumberRegions(built, measures);
        PutExpressions(built);

        report_.parts = model_.parts;
        report_.staves = model_.staves;
        report_.measures = measures;
        // Runs last, after PutMeasureRecords and MeasureNumberRegions have added their counts to
        // skipped_.
        ListSkipped(skipped_, report_);
        return built;
    }

private:
    // Writes one articulation definition per standard definition, keyed by its number, drawn as
    // one character of the articulation font at a fixed size with the definition's default
    // vertical position.
    void PutDefinitions(simhost::Document& document) const {
        for (const Definition& definition : definitions_) {
            EDTArticulationDef record;
            // Zeroing the whole record, padding included, leaves every field not set here at 0.
            std::memset(&record, 0, sizeof record);
            record.mainChar = definition.character;
            record.mainFont = kArticulationFontNumber;
            record.mainSize = kArticulationSize;
            record.defaultVertPos = definition.defaultVertical;
            document.records.PutRecord(NX_TAG_ARTICULATION_DEF, simhost::OtherKey(definition.number), record);
        }
    }

    // Clef definitions are numbered by their index in the model's clef list, the same index that
    // an entry's clef field and Record's offset lookup use.
    void PutClefDefinitions(simhost::Document& document) const {
        const std::vector<ClefKind>& clefs = model_.clefs.Clefs();
        for (size_t number = 0; number < clefs.size(); ++number) {
            EDTClefDef definition{};
            definition.displacementOffset = ClefOffset(clefs[number]);
            document.records.PutRecord(NX_TAG_CLEF_DEF, simhost::OtherKey(static_cast<uint16_t>(number)), definition);
        }
    }

    // A new text block and the raw text it names (same number; raw texts of
    // both tags share the numbers so that no number means two texts).
    uint16_t PutText(simhost::Document& document, uint32_t rawTextTag, const std::string& text) {
        // The block stores the number as a 16-bit signed value, so 32767 is the last number that
        // fits.
        if (nextText_ > 32767) Refuse("more than 32767 texts (part names, dynamics and words)");
        auto number = static_cast<uint16_t>(nextText_++);
        std::vector<uint8_t> raw(text.begin(), text.end());
        // The raw text is written with a closing zero byte.
        raw.push_back(0);
        document.records.Put(rawTextTag, simhost::OtherKey(number), raw);
        EDTTextBlock block{};
        block.rawTextNumber = static_cast<int16_t>(number);
        document.records.PutRecord(NX_TAG_TEXT_BLOCK, simhost::OtherKey(number), block);
        return number;
    }

    // A part's name is the full name of its first staff; further staves of
    // the part (a piano's lower staff) have none, as the name shows once.
    void PutStaffNames(simhost::Document& document, const std::vector<std::pair<int, std::string>>& names) {
        // Only staves listed in names get a staff record; each name takes the next text number.
        for (const auto& name : names) {
            EDTStaff staff{};
            staff.fullNameTextBlock = PutText(document, NX_TAG_RAW_TEXT, name.second);
            document.records.PutRecord(NX_TAG_STAFF, simhost::OtherKey(static_cast<uint16_t>(name.first)), staff);
            ++report_.staffNames;
        }
    }

    // A measure record for every measure: its barline styles (sides without
    // one keep style 0) and the time and key signatures in effect, a pick-up
    // holding its own length (musicxml_signatures.h).
    void PutMeasureRecords(simhost::Document& document, int measures) {
        // ends is indexed by measure number, so measure 1's end is ends[1].
        std::vector<int64_t> ends = NotesEnds(measures);
        for (int number = 1; number <= measures; ++number) {
            EDTMeasure measure{};
            auto item = model_.barlines.find(number);
            if (item != model_.barlines.end()) {
                const MeasureBarlines& given = item->second;
                // The right barline in the me flags, the left one in the new flags.
                if (given.right >= 0) measure.meFlags = pdk::BarlineStyleBits(given.right);
                if (given.left >= 0) measure.newFlags = pdk::BarlineStyleBits(given.left);
                // Each side that has a style counts once, so a measure with both barlines adds 2.
                report_.barlines += (given.right >= 0 ? 1 : 0) + (given.left >= 0 ? 1 : 0);
            }
            model_.signatures.FillRecord(number, measure);
            // Only the first measure and measures the model marks as implicit can be shortened as
            // pick-ups.
            if (number == 1 || model_.implicitMeasures.count(number) > 0) {
                ShortenPickUp(measure, ends[static_cast<size_t>(number)]);
            }
            document.records.PutRecord(NX_TAG_MEASURE, simhost::OtherKey(static_cast<uint16_t>(number)), measure);
        }
        const SignatureCounts& counts = model_.signatures.Counts();
        report_.measureRecords = measures;
        report_.timeSignatures = counts.timeSignatures;
        report_.keySignatures = counts.keySignatures;
        // These counts are written into the model's skip counts, which ListSkipped reads at the
        // end of Build.
        skipped_[kSkipUnheldTimes] = counts.unheldTimes;
        skipped_[kSkipUnheldKeys] = counts.unheldKeys;
        skipped_[kSkipKeptModes] = counts.keptModes;
        skipped_[kSkipDifferingSignatures] = counts.differing;
    }

    // Where the notes of each measure end, all parts together, in host units
    // (index: the measure).
    std::vector<int64_t> NotesEnds(int measures) const {
        // Index 0 is never a measure; a measure without entries keeps an end of 0, which
        // ShortenPickUp leaves unchanged.
        std::vector<int64_t> ends(static_cast<size_t>(measures) + 1, 0);
        for (const ModelEntry& entry : model_.entries) {
            int64_t& end = ends[static_cast<size_t>(entry.measure)];
            // The end is the entry's start plus its actual (sounding) duration, so a tuplet entry
            // ends where it is heard to end, not where its written value would end.
            end = std::max(end, Units(entry.start + entry.actual));
        }
        return ends;
    }

    // A pick-up whose notes end before its signature's length keeps their
    // length as its signature.
    void ShortenPickUp(EDTMeasure& measure, int64_t notesEnd) {
        // The signature's length in host units: 4 beats of 1024 give 4096.
        const int64_t length = int64_t{measure.timeBeats} * measure.timeBeatDuration;
        // An empty measure (end 0) or one whose notes fill the signature keeps it; with 4096 and
        // notes ending at 3072 the signature is replaced by one of length 3072.
        if (notesEnd < 1 || notesEnd >= length) return;
        TimeSignature shortened = SignatureOfLength(notesEnd, measure.timeBeatDuration);
        // When no signature of that length is found, the measure keeps its full signature and is
        // not counted as short.
        if (shortened.beats == 0) return;
        measure.timeBeats = shortened.beats;
        measure.timeBeatDuration = shortened.beatDuration;
        ++report_.shortMeasures;
    }

    // The numbering follows the first part's measure numbers.
    void PutMeasureNumberRegions(simhost::Document& document, int measures) {
        std::vector<simhost::MeasureNumberRegion> regions = MeasureNumberRegions(measures);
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
        // A stable sort by measure keeps the order within a measure in which the model met the
        // expressions, part by part.
        std::stable_sort(model_.expressions.begin(), model_.expressions.end(),
                         [](const ModelExpression& a, const ModelExpression& b) { return a.measure < b.measure; });
        // The key is kind plus text, so the same text as dynamics and as words gets two
        // definitions.
        std::map<std::pair<ExpressionKind, std::string>, uint16_t> definitions;
        std::map<int, int16_t> nextInci;
        for (const ModelExpression& expression : model_.expressions) {
            auto key = std::make_pair(expression.kind, expression.text);
            auto found = definitions.find(key);
            if (found == definitions.end()) {
                uint16_t block = PutText(document, NX_TAG_EXPRESSION_TEXT, expression.text);
                // Definitions are numbered 1 up in the order first met, since the map grows by one
                // per new key.
                auto number = static_cast<uint16_t>(definitions.size() + 1);
                document.records.Put(NX_TAG_TEXTEXPR_DEF, simhost::OtherKey(number),
                                     simhost::TextExpressionDefRecord(
                                         block, 0, expression.kind == ExpressionKind::Dynamics ? "dynamics" : "words"));
                found = definitions.emplace(key, number).first;
            }
            // Incidences count from 0 per measure across all staves, because the record key holds
            // only the measure and the incidence.
            int16_t& inci = nextInci[expression.measure];
            if (static_cast<size_t>(inci) >= kMaxMeasureExpressions) {
                Place place;
                auto part = report_.partOfStaff.find(expression.staff);
                // A staff the report does not map to a part is shown as "?".
                place.part = part != report_.partOfStaff.end() ? part->second : "?";
                place.measure = expression.measure;
                Refuse(place, "more than " + std::to_string(kMaxMeasureExpressions) +
                                  " dynamics and words in the measure (all parts together)");
            }
            EDTExpression record{};
            record.definition = found->second;
            record.staff = static_cast<int16_t>(expression.staff);
            document.records.PutRecord(NX_TAG_EXPRESSION,
                                       simhost::OtherKey(static_cast<uint16_t>(expression.measure), inci++), record);
        }
        report_.expressions = static_cast<int>(model_.expressions.size());
        report_.expressionDefinitions = static_cast<int>(definitions.size());
    }

    // The clef in effect on a document staff at a place in time.
    int16_t ClefAt(int staff, int measure, Rational position) const {
        // staff is 1-based; its changes must already be sorted by measure and position (PutEntries
        // does this).
        const std::vector<ClefChange>& changes = model_.clefChanges[static_cast<size_t>(staff - 1)];
        // upper_bound finds the first change strictly after the given place, so a change at
        // exactly that place is already in effect.
        auto after = std::upper_bound(changes.begin(), changes.end(), std::make_pair(measure, position),
                                      [](const std::pair<int, Rational>& at, const ClefChange& change) {
                                          return at.first < change.measure ||
                                                 (at.first == change.measure && at.second < change.position);
                                      });
        // With no change at or before the place the clef is number 0. Of several changes at one
        // place, the last in sorted order wins.
        return after == changes.begin() ? 0 : std::prev(after)->clef;
    }

    void PutEntries(simhost::Document& document) {
        // The sort is stable, so changes at the same place keep their input order, and ClefAt
        // takes the last of them.
        for (std::vector<ClefChange>& changes : model_.clefChanges) {
            std::stable_sort(changes.begin(), changes.end(), [](const ClefChange& a, const ClefChange& b) {
                return a.measure < b.measure || (a.measure == b.measure && a.position < b.position);
            });
        }
        using CellKey = std::tuple<int, int, int>;
        // The map orders cells by measure, then staff, then layer, which is the order in which
        // entry numbers are given out.
        std::map<CellKey, std::vector<ModelEntry*>> cells;
        for (ModelEntry& entry : model_.entries) {
            cells[CellKey(entry.measure, entry.staff, entry.layer)].push_back(&entry);
        }
        // One counter for the whole document: entry numbers run from 1 across every cell, gap
        // rests included.
        int32_t number = 0;
        for (auto& cell : cells) {
            std::vector<ModelEntry*>& list = cell.second;
            std::stable_sort(list.begin(), list.end(),
                             [](const ModelEntry* a, const ModelEntry* b) { return a->start < b->start; });
            std::vector<EXENTRY>& records = document.entries.Entries(static_cast<int16_t>(std::get<0>(cell.first)),
                                                                     static_cast<int16_t>(std::get<1>(cell.first)),
                                                                     static_cast<int16_t>(std::get<2>(cell.first)));
            Rational expected;
            // A frame counts its entries in 16 bits; gap rests add at most one
            // entry per entry.
            if (list.size() > kMaxCellEntries / 2) {
                Refuse(list.front()->place,
                       "more than " + std::to_string(kMaxCellEntries / 2) + " entries in one measure of one layer");
            }
            for (const ModelEntry* entry : list) {
                if (Units(entry->start) > kMaxPosition) {
                    Refuse(entry->place, "the entry of voice " + entry->voice + " starts at position " +
                                             std::to_string(Units(entry->start)) + "; the host's positions end at " +
                                             std::to_string(kMaxPosition));
                }
                // expected is where the previous entry's actual duration ends; an entry that
                // starts before it overlaps its neighbour and is refused.
                if (entry->start < expected) {
                    Refuse(entry->place, "the entry of voice " + entry->voice + " starts at position " +
                                             std::to_string(Units(entry->start)) +
                                             ", inside the entry before it, which ends at " +
                                             std::to_string(Units(expected)));
                }
                if (entry->start > expected) {
                    // The gap is measured in host units: an entry starting at 1024 after one
                    // ending at 512 leaves a gap of 512.
                    int64_t gap = Units(entry->start) - Units(expected);
                    if (gap > kMaxEntryDuration) {
                        Refuse(entry->place, "a gap of " + std::to_string(gap) + " units before the entry of voice " +
                                                 entry->voice + " is too long for one rest");
                    }
                    // Both ends are converted to whole units before subtracting, so a gap that is
                    // positive as a fraction can round to 0; then no rest is added.
                    if (gap > 0) {
                        ModelEntry rest;
                        rest.measure = entry->measure;
                        rest.rest = true;
                        // The rest's written value is the gap itself, and it leaves staff, notes,
                        // articulations and tuplets empty; Record takes the staff from the cell
                        // key for that reason.
                        rest.written = static_cast<int16_t>(gap);
                        rest.start = expected;
                        rest.flags = ENTRYFLAG_BEAM_BEAT;
                        records.push_back(Record(++number, rest, std::get<1>(cell.first), document));
                        ++report_.gapRests;
                    }
                }
                records.push_back(Record(++number, *entry, std::get<1>(cell.first), document));
                // The next entry is expected where this one's actual duration ends, so tuplet
                // entries chain by sounding time.
                expected = entry->start + entry->actual;
            }
        }
    }

    EXENTRY Record(int32_t number, const ModelEntry& entry, int staff, simhost::Document& document) {
        EXENTRY record;
        std::memset(&record, 0, sizeof record);
        record.entryNumber = number;
        record.duration = entry.written;
        record.durationPos = static_cast<int32_t>(Units(entry.start));
        // The clef is looked up at the entry's own measure and start, so a clef change inside the
        // measure reaches later entries only.
        record.clef = ClefAt(staff, entry.measure, entry.start);
        record.flags = entry.flags;
        if (!entry.rest) record.flags |= ENTRYFLAG_IS_NOTE;
        if (!entry.definitions.empty()) record.flags |= ENTRYFLAG_ARTICULATION;
        if (!entry.tuplets.empty()) record.flags |= ENTRYFLAG_TUPLET;
        // The clef number indexes the model's clef list, the same list PutClefDefinitions writes
        // in order.
        int16_t offset = ClefOffset(model_.clefs.Clefs()[static_cast<size_t>(record.clef)]);
        record.noteCount = static_cast<int16_t>(entry.notes.size());
        for (size_t i = 0; i < entry.notes.size(); ++i) {
            const ModelNote& note = entry.notes[i];
            NX_NOTE_RECORD& out = record.notes[i];
            // Steps from middle C minus the clef's offset give the staff displacement: 12 steps
            // below middle C under a clef of offset -12 gives 0. A staff-relative note is already
            // a displacement and is kept as it is.
            out.displacement = static_cast<int16_t>(note.staffRelative ? note.steps : note.steps - offset);
            out.raiseLower = note.alter;
            out.noteID = static_cast<int16_t>(i + 1);
            // The note's 1-based index is stored both as its note ID and, masked, in its flags.
            out.flags = note.flags | ((static_cast<uint32_t>(i + 1) << NOTEFLAG_ID_COPY_SHIFT) & NOTEFLAG_ID_COPY_MASK);
        }
        for (size_t inci = 0; inci < entry.definitions.size(); ++inci) {
            EDTArticulation articulation;
            std::memset(&articulation, 0, sizeof articulation);
            articulation.articID = static_cast<int16_t>(entry.definitions[inci]);
            articulation.vertPos = DefaultVerticalOf(definitions_, entry.definitions[inci]);
            // Each articulation is keyed by the entry number and its incidence, 0 up in the
            // entry's order, and placed at its definition's default vertical position.
            document.records.PutRecord(NX_TAG_ARTICULATION, simhost::EntryDetailKey(number, static_cast<int16_t>(inci)),
                                       articulation);
        }
        for (size_t inci = 0; inci < entry.tuplets.size(); ++inci) {
            document.records.PutRecord(NX_TAG_TUPLET_DEF, simhost::EntryDetailKey(number, static_cast<int16_t>(inci)),
                                       entry.tuplets[inci]);
        }
        // Gap rests go through here too, so they count as entries and as rests.
        ++report_.entries;
        report_.rests += entry.rest ? 1 : 0;
        report_.articulations += static_cast<int>(entry.definitions.size());
        return record;
    }

    // A region starts at the first measure (with its number, 1 when it has
    // none that reads) and wherever a measure's number is not the one the
    // count of the region gives it (pick-ups, restarts, jumps). A number that
    // is not a number ("X1", "12a") goes on with the count and is counted.
    std::vector<simhost::MeasureNumberRegion> MeasureNumberRegions(int measures) {
        std::vector<simhost::MeasureNumberRegion> regions;
        // expected is the number the count of the current region gives the measure being read.
        long expected = 0;
        for (size_t m = 0; m < model_.measureNumbers.size(); ++m) {
            const std::string& number = model_.measureNumbers[m];
            char* end = nullptr;
            long value = std::strtol(number.c_str(), &end, 10);
            // Only a whole string that strtol reads completely and that fits a signed 16-bit value
            // counts as a number; an empty string or "12a" does not.
            bool numeric = !number.empty() && *end == '\0' && value >= -32767 && value <= 32767;
            if (!numeric) ++skipped_[kSkipMeasureNumbers];
            // The first measure always opens a region, taking number 1 if its own number does not
            // read. A non-numeric number never opens a later one.
            if (regions.empty() || (numeric && value != expected)) {
                // The previous region ends at the measure before this one, which is measure m in
                // 1-based numbering.
                if (!regions.empty()) regions.back().endMeasure = static_cast<int16_t>(m);
                simhost::MeasureNumberRegion region;
                region.startMeasure = static_cast<int16_t>(m + 1);
                region.startNumber = static_cast<int16_t>(numeric ? value : 1);
                regions.push_back(region);
                expected = region.startNumber;
            }
            // Every measure advances the count, numeric or not: with numbers "1", "X", "3" the
            // third measure matches 3 and stays in the first region, while "1", "2", "5" opens a
            // region at measure 3 starting at 5.
            ++expected;
        }
        // The last region runs to the document's final measure.
        if (!regions.empty()) regions.back().endMeasure = static_cast<int16_t>(measures);
        return regions;
    }

    // Not const: PutEntries and PutExpressions sort the model's lists in place.
    ScoreModel& model_;
    ImportReport& report_;
    SkipCounts& skipped_;
    const std::vector<Definition> definitions_;
    // The next text number, shared by staff names and expression texts, from 1 up.
    int nextText_ = 1;
};

}  // namespace

simhost::Document BuildDocument(ScoreModel& model, uint32_t hostVersion, ImportReport& report) {
    // The model's report is moved in first, so its contents (the part of each staff among them)
    // are there when the builder adds its counts.
    report = std::move(model.report);
    return DocumentBuilder(model, report).Build(hostVersion);
}

}  // namespace musicxml
