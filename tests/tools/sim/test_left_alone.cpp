// Why notavo-sim says an entry was left alone: one small score, and a table of
// entries and symbols, each row with the reason it must get and a piece of
// the words that must show what decided it.
#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "documents/scorefile/score_file.h"
#include "tools/sim/left_alone.h"
#include "tools/sim/plugin_rules.h"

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

// A view of an articulation that has a symbol, in the given font and character. kNoSymbol stands
// for an articulation without one and is used by the last merge case.
sim::ArticulationSymbolView Symbol(const char* font, int character) { return {true, font, character}; }
const sim::ArticulationSymbolView kNoSymbol{false, "", 0};

// One expected verdict. what labels failures, measure, staff, layer and entry locate the entry,
// and symbols are its articulations in order. reason is the expected code and words must appear
// somewhere in the reason's text.
struct Case {
    const char* what;
    int measure, staff, layer;
    int32_t entry;
    std::vector<sim::ArticulationSymbolView> symbols;
    const char* reason;
    const char* words;  // a piece of the reason's text
};

// Staccato 46 and accent 62 in Solvane, which the table joins into 249. The score defines 249 as
// definition 7, so an entry that passes every location check gets "unexplained".
const std::vector<sim::ArticulationSymbolView> kMergeable = {Symbol("Solvane", 46), Symbol("Solvane", 62)};

// The checks run in order and the first that holds wins. Entry 5 lies in hidden layer 2 yet gets
// outsideSelection, because its measure 3 is checked first. Positions are shown in beats of 1024
// counting from 1, so 512 is beat 1 + 1/2 and 2048 is beat 3. Layer 2 is written as "layer 3".
// Entry 7 lacks the 0x00200000 flag that the others carry. Definition 5 of 138 uses the lower-case
// font, and definition 6 of 248 carries flags 2. No table row joins 62 with 94.
const Case kCases[] = {
    {"before the start position in the first measure", 1, 1, 0, 1, kMergeable, "outsideSelection",
     "beat 1 (position 0) comes before the selection's start at beat 1 + 1/2 (position 512) of measure 1"},
    {"after the end position in the last measure", 2, 1, 0, 4, kMergeable, "outsideSelection",
     "beat 3 (position 2048) comes after the selection's end at beat 2 (position 1024) of measure 2"},
    {"a staff at a slot outside the selection", 1, 2, 0, 3, kMergeable, "outsideSelection",
     "its staff at slot 2 is not selected (slots 1 to 1 are)"},
    {"a measure outside the selection, though in a hidden layer", 3, 1, 2, 5, kMergeable, "outsideSelection",
     "measure 3 is not selected (measures 1 to 2 are)"},
    {"a hidden layer", 1, 1, 2, 6, kMergeable, "hiddenLayer", "layer 3 is not shown"},
    {"the articulation flag clear", 1, 1, 1, 7, kMergeable, "articulationFlagClear", "articulation flag clear"},
    {"a pair whose composite is defined", 1, 1, 0, 2, kMergeable, "unexplained",
     "staccato (Solvane 46) and accent (Solvane 62) are a known pair whose composite staccato with accent "
     "(Solvane 249) the score defines (definition 7)"},
    {"a pair without composite before one with it: the later pair would merge",
     1,
     1,
     0,
     2,
     {Symbol("Solvane", 46), Symbol("Solvane", 94), Symbol("Solvane", 62)},
     "unexplained",
     "definition 7"},
    {"no composite in the font",
     1,
     1,
     0,
     2,
     {Symbol("Solvane", 94), Symbol("Solvane", 46)},
     "noComposite",
     "no articulation definition for staccato with strong accent (Solvane 172)"},
    {"a composite defined only in a font of other letter case",
     1,
     1,
     0,
     2,
     {Symbol("Solvane", 45), Symbol("Solvane", 62)},
     "noComposite",
     "definition for tenuto with accent (Solvane 138)"},
    {"a composite defined only without a character",
     1,
     1,
     0,
     2,
     {Symbol("Solvane", 46), Symbol("Solvane", 45)},
     "noComposite",
     "definition for staccato with tenuto (Solvane 248)"},
    {"a font named in other letter case",
     1,
     1,
     0,
     2,
     {Symbol("solvane", 46), Symbol("solvane", 62)},
     "fontLetterCase",
     "would be a known pair in \"Solvane\""},
    {"the two symbols in different fonts",
     1,
     1,
     0,
     2,
     {Symbol("Solvane", 46), Symbol("Bopline", 62)},
     "differentFonts",
     "staccato (Solvane 46) and accent (Bopline 62) would be a known pair in one font"},
    {"symbols that form no pair",
     1,
     1,
     0,
     2,
     {Symbol("Solvane", 62), Symbol("Solvane", 94)},
     "noKnownPair",
     "accent (Solvane 62), strong accent (Solvane 94) hold no pair"},
    {"an articulation without a symbol takes part in no pair",
     1,
     1,
     0,
     2,
     {kNoSymbol, Symbol("Solvane", 62)},
     "noKnownPair",
     "no symbol, accent (Solvane 62)"},
};

// The split's reasons, over the same score: it defines Solvane 46, 62, 94 and
// 45, so the Solvane composites 249 (46 and 62) and 172 (46 and 94) could be
// split; it defines nothing in Inkwell Hand.
const Case kSplitCases[] = {
    {"a composite outside the selection",
     2,
     1,
     0,
     4,
     {Symbol("Solvane", 249)},
     "outsideSelection",
     "beat 3 (position 2048) comes after the selection's end"},
    {"a composite in a hidden layer", 1, 1, 2, 6, {Symbol("Solvane", 249)}, "hiddenLayer", "layer 3 is not shown"},
    {"a composite whose symbols are defined",
     1,
     1,
     0,
     2,
     {Symbol("Solvane", 62), Symbol("Solvane", 249)},
     "unexplained",
     "staccato with accent (Solvane 249) is a composite whose two symbols the score defines"},
    {"a composite whose font lacks a symbol of its pair",
     1,
     1,
     0,
     2,
     {Symbol("Inkwell Hand", 249)},
     "missingSymbol",
     "no articulation definition for staccato (Inkwell Hand 46), one of the two symbols staccato with accent "
     "(Inkwell Hand 249) stands for"},
    {"one that could be split comes before one that could not",
     1,
     1,
     0,
     2,
     {Symbol("Inkwell Hand", 249), Symbol("Solvane", 172)},
     "unexplained",
     "(Solvane 172) is a composite"},
};

// A rule together with the half-open range of cases judged under it.
struct RuleCases {
    sim::PluginRule rule;
    const Case* begin;
    const Case* end;
};

// The score is read once into a fresh document. Both rules then judge their cases against the same
// document and kSelection.
TEST(LeftAlone, EachEntryGetsTheFirstReasonThatHoldsByItsPluginsRule) {
    simhost::Document document;
    std::string error;
    ASSERT_TRUE(scorefile::ReadScore(kScore, "left-alone.json", document, error)) << error;
    const RuleCases rules[] = {{sim::PluginRule::Merge, std::begin(kCases), std::end(kCases)},
                               {sim::PluginRule::Split, std::begin(kSplitCases), std::end(kSplitCases)}};
    for (const RuleCases& rule : rules) {
        // A new judge for each rule, because the rule decides which reasons can apply.
        const sim::LeftAloneJudge judge(document, kSelection, rule.rule);
        for (const Case* c = rule.begin; c != rule.end; ++c) {
            const sim::LeftAloneReason reason = judge.Why(c->measure, c->staff, c->layer, c->entry, c->symbols);
            EXPECT_STREQ(reason.code, c->reason) << c->what << ": " << reason.text;
            // Matched as a substring, so the rest of the reason's wording may change without
            // breaking the test.
            EXPECT_NE(reason.text.find(c->words), std::string::npos) << c->what << ": " << reason.text;
        }
    }
}

// Which entries each rule explains, and what it says of an articulation that
// a changed entry kept: a plug-in without a rule is never explained.
TEST(LeftAlone, EachRuleExplainsItsOwnEntriesOnly) {
    simhost::Document document;
    std::string error;
    ASSERT_TRUE(scorefile::ReadScore(kScore, "left-alone.json", document, error)) << error;
    // caseOnly names the composite in the lower-case font "solvane", which no rule explains.
    const std::vector<sim::ArticulationSymbolView> oneComposite = {Symbol("Solvane", 249)};
    const std::vector<sim::ArticulationSymbolView> caseOnly = {Symbol("solvane", 249)};
    struct Expect {
        sim::PluginRule rule;
        bool pair, composite, compositeInOtherCase;
        const char* keptAccent;
        const char* keptComposite;
    };
    // Merge explains the mergeable pair and notes both kept symbols as outside the merged pair.
    // Split explains the lone composite and notes only a kept 249. None explains nothing.
    const Expect expects[] = {
        {sim::PluginRule::Merge, true, false, false, "not part of the merged pair", "not part of the merged pair"},
        {sim::PluginRule::Split, false, true, false, "", "a composite the run should have split"},
        {sim::PluginRule::None, false, false, false, "", ""},
    };
    for (const Expect& e : expects) {
        const sim::LeftAloneJudge judge(document, kSelection, e.rule);
        // Cast to int so that a failure message shows which rule was being judged.
        const int rule = static_cast<int>(e.rule);
        EXPECT_EQ(judge.Explains(kMergeable), e.pair) << rule;
        EXPECT_EQ(judge.Explains(oneComposite), e.composite) << rule;
        EXPECT_EQ(judge.Explains(caseOnly), e.compositeInOtherCase) << rule;
        EXPECT_EQ(judge.KeptNote(Symbol("Solvane", 62)), e.keptAccent) << rule;
        EXPECT_EQ(judge.KeptNote(Symbol("Solvane", 249)), e.keptComposite) << rule;
    }
}

// Only the exact menu texts map to a rule. Other letter case, an added suffix or an empty text
// give nullptr.
TEST(PluginRules, TheMenuTextChoosesTheRule) {
    // A fatal check, so that the next line never dereferences a null result.
    ASSERT_NE(sim::RuleOfMenuItem("KQ Merge Articulations"), nullptr);
    EXPECT_EQ(sim::RuleOfMenuItem("KQ Merge Articulations")->rule, sim::PluginRule::Merge);
    ASSERT_NE(sim::RuleOfMenuItem("KQ Split Articulations"), nullptr);
    EXPECT_EQ(sim::RuleOfMenuItem("KQ Split Articulations")->rule, sim::PluginRule::Split);
    // Another plug-in, even one whose name is close, gets no reasons.
    for (const char* other : {"KQ Template Plugin", "KQ Merge Articulations 2", "kq merge articulations", ""}) {
        EXPECT_EQ(sim::RuleOfMenuItem(other), nullptr) << other;
    }
}

}  // namespace
