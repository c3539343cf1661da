// notavo-sim's report as it is written piece by piece: the entries of before
// the run matched with the document after it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "documents/scorefile/ordered_json.h"
#include "documents/scorefile/score_file.h"
#include "simhost/records.h"
#include "tools/sim/record_changes.h"
#include "tools/sim/report.h"

namespace {

using scorefile::ordered_json;

// Entries 1 and 2 in measure 1, 3 in measure 2; 1 and 3 carry articulations.
constexpr char kScore[] = R"({
  "measures": 2, "staves": [1],
  "fonts": {"1": "Solvane"},
  "articulationDefinitions": [
    {"number": 1, "font": "Solvane", "character": 46, "size": 24},
    {"number": 2, "font": "Solvane", "character": 62, "size": 24}],
  "cells": [
    {"measure": 1, "staff": 1, "layer": 0, "entries": [
      {"number": 1, "duration": 1024, "position": 0, "articulations": [{"definition": 1}, {"definition": 2}]},
      {"number": 2, "duration": 1024, "position": 1024}]},
    {"measure": 2, "staff": 1, "layer": 0, "entries": [
      {"number": 3, "duration": 1024, "position": 0, "articulations": [{"definition": 2}]}]}]})";

// One call of the comparison's callback, reduced to what these tests check: the entry's number,
// its measure now, and how many articulations it had before the run and has now.
struct Visited {
    int32_t number;
    int measure;
    size_t before, after;  // articulations then and now
    // EXPECT_EQ on whole vectors of Visited needs this member-by-member equality.
    bool operator==(const Visited& other) const {
        return number == other.number && measure == other.measure && before == other.before && after == other.after;
    }
};

// Runs before.Compare over the document and collects one Visited per callback call, in the order
// the calls come. A null `then` is counted as 0 articulations before.
std::vector<Visited> Compare(const sim::EntriesBeforeRun& before, const simhost::Document& document) {
    std::vector<Visited> visited;
    before.Compare(document, [&](const sim::EntryView* then, const sim::EntryView& now) {
        visited.push_back(
            {now.number, now.measure, then != nullptr ? then->articulations.size() : 0, now.articulations.size()});
    });
    return visited;
}

// Each test starts from kScore read into a fresh document. The ASSERT in SetUp stops the test if
// the score cannot be read.
class ReportCompare : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(scorefile::ReadScore(kScore, "score.json", document, error)) << error;
    }
    // The entries of staff 1, layer 0 in the given measure. The tests edit this vector directly to
    // act out a run that moves, adds or removes entries.
    std::vector<EXENTRY>& Cell(int measure) { return document.entries.cells[{measure, 1, 0}].entries; }
    simhost::Document document;
};

TEST_F(ReportCompare, MatchesEveryEntryByNumberInTheOrderOfBeforeTheRun) {
    // The snapshot has to be taken before any edit, because the comparison measures the edits
    // against it.
    const sim::EntriesBeforeRun before(document);
    // The run adds an articulation to entry 2, which had none, and drops one of entry 1.
    EDTArticulation added{};
    // Definition 1 is one of the two articulation definitions kScore declares.
    added.articID = 1;
    document.records.PutRecord(NX_TAG_ARTICULATION, simhost::EntryDetailKey(2, 0), added);
    document.records.Erase(NX_TAG_ARTICULATION, simhost::EntryDetailKey(1, 1));
    // Entry 1 goes from 2 articulations to 1 (incidence 1 erased), entry 2 from 0 to 1, and entry
    // 3 keeps 1. The list follows the order of the entries before the run: 1, 2, 3.
    const std::vector<Visited> expected = {{1, 1, 2, 1}, {2, 1, 0, 1}, {3, 2, 1, 1}};
    EXPECT_EQ(Compare(before, document), expected);
}

// Only entries that exist both before and after are visited: entry 2 (gone) and entry 9 (new) are
// absent. Entry 1 is still listed first even though it now sits behind entry 3.
TEST_F(ReportCompare, EntriesMovedOrAddedByTheRun) {
    const sim::EntriesBeforeRun before(document);
    // Entry 1 moves behind entry 3 in measure 2; entry 9 is new; entry 2 is gone.
    EXENTRY moved = Cell(1)[0];
    Cell(1).clear();
    EXENTRY added = moved;
    added.entryNumber = 9;
    Cell(2).push_back(moved);
    // Inserting at the front leaves cell 2 reading 9, 3, 1.
    Cell(2).insert(Cell(2).begin(), added);
    // Entry 1 now reports measure 2 and keeps both of its articulations, 2 before and 2 after.
    const std::vector<Visited> expected = {{1, 2, 2, 2}, {3, 2, 1, 1}};
    EXPECT_EQ(Compare(before, document), expected);
}

TEST_F(ReportCompare, EntriesTheRunCreatedChangedOrDeleted) {
    const sim::EntriesBeforeRun before(document);
    // Only the duration changes, so entry 2 shows up as Changed at its unchanged position 1024.
    Cell(1)[1].duration = 512;  // entry 2's own record
    Cell(2).clear();            // entry 3
    EXENTRY added = Cell(1)[0];
    added.entryNumber = 9;
    // This position, 2048, becomes the created entry's place.
    added.durationPos = 2048;
    Cell(1).push_back(added);
    using How = sim::EntryRecordChange::How;
    // A change reduced to how it happened and where: entry number, measure and position.
    struct Seen {
        How how;
        int32_t number;
        int measure;
        int32_t position;
        bool operator==(const Seen& other) const {
            return how == other.how && number == other.number && measure == other.measure && position == other.position;
        }
    };
    std::vector<Seen> seen;
    for (const sim::EntryRecordChange& change : before.EntryRecordChanges(document)) {
        seen.push_back({change.how, change.place.number, change.place.measure, change.place.position});
    }
    // The expected list fixes the order as created, then changed, then deleted. Entry 3 is
    // reported at the place it had before the run, measure 2, position 0.
    const std::vector<Seen> expected = {
        {How::Created, 9, 1, 2048}, {How::Changed, 2, 1, 1024}, {How::Deleted, 3, 2, 0}};
    EXPECT_EQ(seen, expected);
}

// Records other than articulations, created, changed and deleted, each named
// by kind and place; the articulations are left to the entries' comparison.
TEST(RecordChanges, NamesEachRecordTheRunCreatedChangedOrDeleted) {
    // Three measure records of 26 zero bytes and one articulation record form the state before the
    // run.
    simhost::RecordStore records;
    const std::vector<uint8_t> bytes(26, 0);
    for (uint16_t measure = 1; measure <= 3; ++measure) records.Put(NX_TAG_MEASURE, simhost::OtherKey(measure), bytes);
    records.Put(NX_TAG_ARTICULATION, simhost::EntryDetailKey(1, 0), std::vector<uint8_t>(10, 0));
    const std::vector<sim::RecordSize> before = sim::RecordSizes(records);
    // Same length as before, only the contents differ, and measure 2 is still reported as changed.
    records.Put(NX_TAG_MEASURE, simhost::OtherKey(2), std::vector<uint8_t>(26, 1));
    records.Erase(NX_TAG_MEASURE, simhost::OtherKey(3));
    records.Put(NX_TAG_MEASURE, simhost::OtherKey(4), bytes);
    // These two articulation writes are left out of the result, because NX_TAG_ARTICULATION is the
    // tag passed to ChangedRecords below.
    records.Put(NX_TAG_ARTICULATION, simhost::EntryDetailKey(1, 0), std::vector<uint8_t>(10, 1));
    records.Put(NX_TAG_ARTICULATION, simhost::EntryDetailKey(1, 1), std::vector<uint8_t>(10, 1));
    std::vector<std::string> seen;
    for (const sim::ChangedRecord& change : sim::ChangedRecords(before, records, NX_TAG_ARTICULATION)) {
        const char* how = change.how == sim::ChangedRecord::How::Created   ? "created "
                          : change.how == sim::ChangedRecord::How::Changed ? "changed "
                                                                           : "deleted ";
        seen.push_back(how + sim::RecordWords(records, change.tag, change.key));
    }
    // Each record is named as its kind followed by its key parts. The expected order is created,
    // changed, deleted, so measure 4 comes before measures 2 and 3.
    const std::vector<std::string> expected = {"created measure (SOMS, item 4, inci 0)",
                                               "changed measure (SOMS, item 2, inci 0)",
                                               "deleted measure (SOMS, item 3, inci 0)"};
    EXPECT_EQ(seen, expected);
    // A tag whose letters name no kind the table knows is called just "record".
    EXPECT_STREQ(sim::RecordKindText(MakeTag('x', 'y', 'z', 'w')), "record");
}

}  // namespace
