// Why notavo-sim says an entry was left alone: one small score, and a table of
// entries and symbols, each row with the reason it must get and a piece of
// the words that must show what decided it.
#include <gtest/gtest.h>

#include <vector>

#include "documents/scorefile/score_file.h"
#include "tools/sim/left_alone.h"

namespace {

// Staves 1 and 2; layer 2 hidden. Definitions: Solvane 46, 62, 94, 45 and
// the composite 249 (staccato with accent), with 138 defined only in
// "solvane" and 248 only without a character. Entries of staff 1, layer 0:
// 1 at position 0 and 2 at 1024 of measure 1, 4 at 2048 of measure 2, 5 in
// measure 3; entry 3 on staff 2; entry 6 in the hidden layer; entry 7 with
// its articulation flag clear.
constexpr char kScore[] = R"({
  "measures": 3, "staves": [1, 2], "shownLayers": [true, true, false],
  "fonts": {"1": "Solvane", "2": "solvane", "3": "Bopline"},
  "articulationDefinitions": [
    {"number": 1, "font": "Solvane", "character": 46, "size": 24},
    {"number": 2, "font": "Solvane", "character": 62, "size": 24},
    {"number": 3, "font": "Solvane", "character": 94, "size": 24},
    {"number": 4, "font": "Solvane", "character": 45, "size": 24},
    {"number": 5, "font": "solvane", "character": 138, "size": 24},
    {"number": 6, "font": "Solvane", "character": 248, "size": 24, "flags": 2},
    {"number": 7, "font": "Solvane", "character": 249, "size": 24}],
  "cells": [
    {"measure": 1, "staff": 1, "layer": 0, "entries": [
      {"number": 1, "duration": 1024, "position": 0, "flags": "0x00200000"},
      {"number": 2, "duration": 1024, "position": 1024, "flags": "0x00200000"}]},
    {"measure": 1, "staff": 2, "layer": 0, "entries": [
      {"number": 3, "duration": 1024, "position": 1024, "flags": "0x00200000"}]},
    {"measure": 2, "staff": 1, "layer": 0, "entries": [
      {"number": 4, "duration": 1024, "position": 2048, "flags": "0x00200000"}]},
    {"measure": 3, "staff": 1, "layer": 2, "entries": [
      {"number": 5, "duration": 1024, "position": 0, "flags": "0x00200000"}]},
    {"measure": 1, "staff": 1, "layer": 2, "entries": [
      {"number": 6, "duration": 1024, "position": 1024, "flags": "0x00200000"}]},
    {"measure": 1, "staff": 1, "layer": 1, "entries": [
      {"number": 7, "duration": 1024, "position": 1024, "flags": "0x80000000"}]}]})";

// Slot 1, from position 512 of measure 1 to position 1024 of measure 2
// (instrument list, slot, measure and position of the start, then of the end).
constexpr EREGION kSelection{0, 1, 1, 512, 0, 1, 2, 1024};

ArticulationSymbolView Symbol(const char* font, int character) { return {true, font, character}; }
const ArticulationSymbolView kNoSymbol{false, "", 0};

struct Case {
    const char* what;
    int measure, staff, layer;
    int32_t entry;
    std::vector<ArticulationSymbolView> symbols;
    const char* reason;
    const char* words;  // a piece of the reason's text
};

const std::vector<ArticulationSymbolView> kMergeable = {Symbol("Solvane", 46), Symbol("Solvane", 62)};

const Case kCases[] = {
    {"before the start position in the first measure", 1, 1, 0, 1, kMergeable, "outsideSelection",
     "position 0 comes before the selection's start at position 512 of measure 1"},
    {"after the end position in the last measure", 2, 1, 0, 4, kMergeable, "outsideSelection",
     "position 2048 comes after the selection's end at position 1024 of measure 2"},
    {"a staff at a slot outside the selection", 1, 2, 0, 3, kMergeable, "outsideSelection",
     "its staff at slot 2 is not selected (slots 1 to 1 are)"},
    {"a measure outside the selection, though in a hidden layer", 3, 1, 2, 5, kMergeable, "outsideSelection",
     "measure 3 is not selected (measures 1 to 2 are)"},
    {"a hidden layer", 1, 1, 2, 6, kMergeable, "hiddenLayer", "layer 2 is not shown"},
    {"the articulation flag clear", 1, 1, 1, 7, kMergeable, "articulationFlagClear", "articulation flag clear"},
    {"a pair whose composite is defined", 1, 1, 0, 2, kMergeable, "unexplained",
     "Solvane 46 (staccato) and Solvane 62 (accent) are a known pair whose composite Solvane 249 (staccato with "
     "accent) the score defines (definition 7)"},
    {"a pair without composite before one with it: the later pair would merge", 1, 1, 0, 2,
     {Symbol("Solvane", 46), Symbol("Solvane", 94), Symbol("Solvane", 62)}, "unexplained", "definition 7"},
    {"no composite in the font", 1, 1, 0, 2, {Symbol("Solvane", 94), Symbol("Solvane", 46)}, "noComposite",
     "no articulation definition for Solvane 172 (staccato with strong accent)"},
    {"a composite defined only in a font of other letter case", 1, 1, 0, 2,
     {Symbol("Solvane", 45), Symbol("Solvane", 62)}, "noComposite", "definition for Solvane 138 (tenuto with accent)"},
    {"a composite defined only without a character", 1, 1, 0, 2, {Symbol("Solvane", 46), Symbol("Solvane", 45)},
     "noComposite", "definition for Solvane 248"},
    {"a font named in other letter case", 1, 1, 0, 2, {Symbol("solvane", 46), Symbol("solvane", 62)},
     "fontLetterCase", "would be a known pair in \"Solvane\""},
    {"the two symbols in different fonts", 1, 1, 0, 2, {Symbol("Solvane", 46), Symbol("Bopline", 62)},
     "differentFonts", "Solvane 46 (staccato) and Bopline 62 (accent) would be a known pair in one font"},
    {"symbols that form no pair", 1, 1, 0, 2, {Symbol("Solvane", 62), Symbol("Solvane", 94)}, "noKnownPair",
     "Solvane 62 (accent), Solvane 94 (strong accent) hold no pair"},
    {"an articulation without a symbol takes part in no pair", 1, 1, 0, 2, {kNoSymbol, Symbol("Solvane", 62)},
     "noKnownPair", "no symbol, Solvane 62 (accent)"},
};

TEST(LeftAlone, EachEntryGetsTheFirstReasonThatHolds) {
    simhost::Document document;
    std::string error;
    ASSERT_TRUE(simhost::ReadScore(kScore, "left-alone.json", document, error)) << error;
    const LeftAloneJudge judge(document, kSelection);
    for (const Case& c : kCases) {
        const LeftAloneReason reason = judge.Why(c.measure, c.staff, c.layer, c.entry, c.symbols);
        EXPECT_STREQ(reason.code, c.reason) << c.what << ": " << reason.text;
        EXPECT_NE(reason.text.find(c.words), std::string::npos) << c.what << ": " << reason.text;
    }
}

}  // namespace
