/*
 * Builds the validator's own score out of the articulation table. ScoreMaker's constructor defines
 * one articulation definition for each distinct font and character. Add queues one entry's
 * articulations on a layer, and Make lays every queued entry out as a note with its articulation
 * records. ValidationDocument picks the articulation lists through Of and Other, which only find
 * characters the constructor defined. ValidationScenes hands the finished document to
 * DocumentScenes to get the whole and the partial scene.
 */
#include "validate/validation_scores.h"

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "symbols/artic_table.h"
#include "pdk/entry_flags.h"

namespace validate {

namespace {

const char kOtherFont[] = "Tallowby";
constexpr int kOtherCharacters[] = {33, 46, 62};
// Each measure-and-staff cell holds four quarter-length entries, at positions 0, 1024, 2048 and
// 3072.
constexpr int16_t kEntriesPerCell = 4;
// Matches the false at index 2 of shownLayers set in the constructor.
constexpr int16_t kHiddenLayer = 2;

// The score being made: its definitions by font number and character, and
// the articulations of each entry to place, by layer.
class ScoreMaker {
public:
    ScoreMaker() {
        // Slot 0 holds staff 3, slot 1 staff 1 and slot 2 staff 2; Make fills cells in slot order.
        document_.staffBySlot = {3, 1, 2};
        document_.shownLayers = {true, true, false, true};
        for (const ArticTableRow& row : ArticTable) {
            const int16_t font = FontNumber(row.fontName);
            // Define skips a font and character already defined, so a character repeated across
            // rows gets one definition.
            for (int character : {row.firstChar, row.secondChar, row.compositeChar}) Define(font, character);
        }
        otherFont_ = FontNumber(kOtherFont);
        for (int character : kOtherCharacters) Define(otherFont_, character);
    }

    // The definition of a row's symbol: 0 its first, 1 its second, 2 its composite.
    uint16_t Of(const ArticTableRow& row, int which) {
        const int character = which == 0 ? row.firstChar : which == 1 ? row.secondChar : row.compositeChar;
        // at throws std::out_of_range for a font and character the constructor never defined.
        return definitions_.at({FontNumber(row.fontName), character});
    }
    uint16_t Other(int index) { return definitions_.at({otherFont_, kOtherCharacters[index]}); }

    void Add(std::vector<uint16_t> articulations, int16_t layer = 0) {
        layers_[layer].push_back(std::move(articulations));
    }

    simhost::Document Make() {
        int16_t lastMeasure = 1;
        int32_t entryNumber = 0;
        // layers_ is ordered, so layer 0 is placed first. Each layer starts again at measure 1,
        // slot 0, while entry numbers keep counting across layers.
        for (const auto& layer : layers_) {
            size_t placed = 0;
            for (const std::vector<uint16_t>& articulations : layer.second) {
                // Example with three slots: the 14th entry of a layer has placed 13, so cell 3,
                // measure 2, slot 0 (staff 3) and index 1, which puts it at position 1024.
                const auto cell = static_cast<int64_t>(placed / kEntriesPerCell);
                const auto measure =
                    static_cast<int16_t>(1 + cell / static_cast<int64_t>(document_.staffBySlot.size()));
                const int16_t staff = document_.staffBySlot[static_cast<size_t>(cell) % document_.staffBySlot.size()];
                const auto index = static_cast<int32_t>(placed % kEntriesPerCell);
                Place(measure, staff, layer.first, index, ++entryNumber, articulations);
                lastMeasure = std::max(lastMeasure, measure);
                ++placed;
            }
        }
        // The highest measure any layer reached; it stays 1 when nothing was added.
        document_.measureCount = lastMeasure;
        // This leaves document_ moved-from, so Make is called once per maker.
        return std::move(document_);
    }

private:
    int16_t FontNumber(const std::string& name) {
        for (const auto& font : document_.fonts) {
            if (font.second == name) return font.first;
        }
        // Fonts are numbered 1 up in the order they are first asked for, which relies on none
        // being removed.
        const auto number = static_cast<int16_t>(document_.fonts.size() + 1);
        document_.fonts[number] = name;
        return number;
    }

    void Define(int16_t font, int character) {
        if (definitions_.count({font, character}) != 0) return;
        EDTArticulationDef record{};
        record.mainChar = static_cast<uint8_t>(character);
        record.mainFont = static_cast<uint8_t>(font);
        record.mainSize = 24;
        record.defaultVertPos = 12;
        // Definitions are numbered 1 up in the order they are defined, and that number is the
        // record's key.
        const auto number = static_cast<uint16_t>(definitions_.size() + 1);
        document_.records.PutRecord(NX_TAG_ARTICULATION_DEF, simhost::OtherKey(number), record);
        definitions_[{font, character}] = number;
    }

    void Place(int16_t measure, int16_t staff, int16_t layer, int32_t index, int32_t number,
               const std::vector<uint16_t>& articulations) {
        EXENTRY entry;
        memset(&entry, 0, sizeof entry);
        entry.entryNumber = number;
        entry.duration = 1024;
        entry.durationPos = index * 1024;
        entry.noteCount = 1;
        entry.notes[0].noteID = 1;
        // The articulation flag is set only when the entry has at least one articulation.
        entry.flags = ENTRYFLAG_IS_NOTE | (articulations.empty() ? 0u : ENTRYFLAG_ARTICULATION);
        document_.entries.Entries(measure, staff, layer).push_back(entry);
        for (size_t i = 0; i < articulations.size(); ++i) {
            EDTArticulation record{};
            record.articID = static_cast<int16_t>(articulations[i]);
            // Every third articulation is off its note horizontally.
            record.horzPos = static_cast<int16_t>((number + static_cast<int32_t>(i)) % 3 == 0 ? 6 : 0);
            // vertPos runs 10, 14, 18 and so on along the list.
            record.vertPos = static_cast<int16_t>(10 + static_cast<int32_t>(i) * 4);
            // Keyed by entry number and list index, so one entry's articulations are numbered 0 up
            // in the order given.
            document_.records.PutRecord(NX_TAG_ARTICULATION, simhost::EntryDetailKey(number, static_cast<int16_t>(i)),
                                        record);
        }
    }

    simhost::Document document_;
    std::map<std::pair<int16_t, int>, uint16_t> definitions_;
    std::map<int16_t, std::vector<std::vector<uint16_t>>> layers_;
    int16_t otherFont_ = 0;
};

// The first row of each font, in table order.
std::vector<const ArticTableRow*> FirstRowOfEachFont() {
    std::vector<const ArticTableRow*> rows;
    for (const ArticTableRow& row : ArticTable) {
        // Only neighbouring rows are compared, so a font's rows must be contiguous in the table
        // for each font to appear once.
        if (rows.empty() || strcmp(rows.back()->fontName, row.fontName) != 0) rows.push_back(&row);
    }
    return rows;
}

}  // namespace

simhost::Document ValidationDocument() {
    ScoreMaker score;
    // Every known pair in every font, in both orders, and each composite alone.
    for (int32_t i = 0; i < kArticTableRowCount; ++i) {
        const ArticTableRow& row = ArticTable[i];
        // Even rows put the pair in table order and odd rows reverse it, giving both orders across
        // the table.
        score.Add(i % 2 == 0 ? std::vector<uint16_t>{score.Of(row, 0), score.Of(row, 1)}
                             : std::vector<uint16_t>{score.Of(row, 1), score.Of(row, 0)});
        score.Add({score.Of(row, 2)});
    }
    const std::vector<const ArticTableRow*> firstRows = FirstRowOfEachFont();
    for (size_t f = 0; f < firstRows.size(); ++f) {
        const ArticTableRow& row = *firstRows[f];
        const uint16_t a = score.Of(row, 0), b = score.Of(row, 1), c = score.Of(row, 2);
        // Composites already present.
        score.Add({c, a, b});
        score.Add({c, c});
        // Doubled articulations, with other symbols between them.
        score.Add({a, a});
        score.Add({b, b, b});
        score.Add({a, a, b, a});
        score.Add({a, a, b, a, a});
        score.Add({a, b, a, b});
        // Several fonts on one entry: a symbol of this font beside the
        // partner of the next font, and a pair beside a pair of another font.
        const ArticTableRow& next = *firstRows[(f + 1) % firstRows.size()];
        score.Add({a, score.Of(next, 1)});
        score.Add({a, b, score.Of(next, 0), score.Of(next, 1)});
    }
    // Doubles of the font no pair knows.
    score.Add({score.Other(0), score.Other(0), score.Other(1), score.Other(0)});
    // Many articulations on one entry.
    const ArticTableRow& one = ArticTable[0];
    // Indexing rows 4 here and 0, 9, 18 and 27 below needs a table of at least 28 rows.
    const ArticTableRow& two = ArticTable[4];
    score.Add({score.Of(one, 0), score.Other(2), score.Of(two, 0), score.Of(one, 1), score.Of(one, 0), score.Of(two, 1),
               score.Of(one, 2), score.Other(0), score.Of(two, 0), score.Of(one, 1), score.Other(0), score.Of(two, 2)});
    // A shown second layer and the hidden layer.
    for (int16_t layer : {int16_t{1}, kHiddenLayer}) {
        for (int32_t i = 0; i < 4; ++i) {
            const ArticTableRow& row = ArticTable[i * 9];
            score.Add({score.Of(row, 0), score.Of(row, 1)}, layer);
            score.Add({score.Of(row, 2), score.Of(row, 0), score.Of(row, 0)}, layer);
        }
    }
    return score.Make();
}

void ValidationScenes(Scene& whole, Scene& partial) {
    // The whole and partial selections are made just as ScoreScenes makes them for a score file.
    DocumentScenes("the validator's score", ValidationDocument(), whole, partial);
}

}  // namespace validate
