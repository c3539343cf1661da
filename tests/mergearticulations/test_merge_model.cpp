// Randomized comparison: a few hundred small documents, each run through the
// built plug-in in the substitute host, and each compared, articulation record
// by articulation record, with what a small model of the merge written here
// says the run must leave.
#include "merge_random.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <utility>

using namespace merge_fixtures;
using namespace merge_random;

namespace {

// Saves the host refuses in a document: (entry number, inci).
std::set<std::pair<int, int>>& RefusedSaves() {
    static std::set<std::pair<int, int>> refused;
    return refused;
}

int16_t SaveUnlessRefused(uint32_t tag, void* key, void* buffer, int32_t size, uint32_t) {
    _dataid id;
    memcpy(&id, key, sizeof id);
    if (tag == NX_TAG_ARTICULATION && RefusedSaves().count({id.entryDetail.entryNumber, id.entryDetail.inci}) != 0) {
        return 0;
    }
    return simhost::CurrentDocument().records.Save(tag, key, buffer, size);
}

// What the run must leave: the articulations of every entry.
class Model {
public:
    explicit Model(const Generated& made) : score(made.score), region(made.region) {}

    std::map<int, std::vector<Art>> Run() const {
        std::map<int, std::vector<Art>> result;
        for (const Entry& entry : score.entries) {
            std::vector<Art> arts = entry.articulations;
            if (Visited(entry) && arts.size() > 1) Merge(entry.number, arts);
            result[entry.number] = arts;
        }
        return result;
    }

private:
    struct Symbol {
        std::string font;
        int character = 0;
    };

    // A definition's symbol as the plug-in reads it: nothing for a missing
    // definition, nothing under the no-character flag.
    Symbol SymbolOf(int definitionID) const {
        auto number = static_cast<uint16_t>(definitionID);
        for (const Def& def : score.definitions) {
            if (def.number != number || (def.flags & 2) != 0) continue;
            auto font = score.fonts.find(def.font);
            return {font == score.fonts.end() ? std::string() : font->second, def.character};
        }
        return {};
    }

    // The definitions the run loads: from definition 1 on, in host order.
    std::vector<Def> Loaded() const {
        for (size_t i = 0; i < score.definitions.size(); ++i) {
            if (score.definitions[i].number == 1) return {score.definitions.begin() + static_cast<long>(i), score.definitions.end()};
        }
        return {};
    }

    // The staff's place from the top of the score, counted from 1; 0 for a
    // staff outside the order.
    int SlotOfStaff(int staff) const {
        auto found = std::find(score.staves.begin(), score.staves.end(), staff);
        return found == score.staves.end() ? 0 : static_cast<int>(found - score.staves.begin()) + 1;
    }

    bool Visited(const Entry& entry) const {
        if (!entry.articulationFlag) return false;
        if (entry.measure < region.startMeas || entry.measure > region.endMeas) return false;
        const int slot = SlotOfStaff(entry.staff);
        if (slot < region.startSlot || slot > region.endSlot) return false;
        if (!score.shownLayers[static_cast<size_t>(entry.layer)]) return false;
        if (entry.measure == region.startMeas && entry.position < region.startMeasPos) return false;
        if (entry.measure == region.endMeas && entry.position > region.endMeasPos) return false;
        return true;
    }

    void Merge(int entryNumber, std::vector<Art>& arts) const {
        std::vector<Def> loaded = Loaded();
        for (const ModelRow& row : ModelRows()) {
            int first = -1;
            int second = -1;
            for (size_t j = 0; j < arts.size(); ++j) {
                Symbol symbol = SymbolOf(arts[j].definition);
                if (symbol.font == row.font && symbol.character == row.first) first = static_cast<int>(j);
                if (symbol.font == row.font && symbol.character == row.second) second = static_cast<int>(j);
            }
            if (first < 0 || second < 0) continue;
            const Def* composite = nullptr;
            for (const Def& def : loaded) {
                Symbol symbol = SymbolOf(def.number);
                if (symbol.font == row.font && symbol.character == row.composite) {
                    composite = &def;
                    break;
                }
            }
            if (composite == nullptr) continue;
            if (RefusedSaves().count({entryNumber, first}) != 0) continue;
            Art& kept = arts[static_cast<size_t>(first)];
            kept.definition = composite->number;
            kept.horizontal = 0;
            kept.vertical = composite->defaultVertical;
            arts.erase(arts.begin() + second);
        }
    }

    const Score& score;
    EREGION region;
};

TEST_F(PluginRun, RandomDocumentsMatchTheModel) {
    const int kDocuments = 300;
    int merged = 0;
    for (int document = 0; document < kDocuments; ++document) {
        Dice dice(static_cast<uint32_t>(20261211 + document));
        simhost::Reset();
        Generated made = Generate(dice);
        RefusedSaves() = made.refusedSaves;
        SCOPED_TRACE("document " + std::to_string(document) + ": " + ScoreJson(made.score));
        ASSERT_TRUE(LoadScore(made.score));
        simhost::GetHandlers().NX_SaveEData = SaveUnlessRefused;
        size_t recordsBefore = simhost::CurrentDocument().records.Count(NX_TAG_ARTICULATION);

        EXPECT_EQ(Invoke(made.region), 1u);

        std::map<int, std::vector<Art>> expected = Model(made).Run();
        size_t expectedRecords = 0;
        for (const auto& entry : expected) {
            EXPECT_EQ(ArticulationsOf(entry.first), entry.second) << "entry " << entry.first;
            expectedRecords += entry.second.size();
        }
        // No record elsewhere, and every removal a real one.
        EXPECT_EQ(simhost::CurrentDocument().records.Count(NX_TAG_ARTICULATION), expectedRecords);
        merged += static_cast<int>(recordsBefore - expectedRecords);
        EXPECT_EQ(simhost::LiveFrameCount(), 0u);
        if (HasFailure()) break;
    }
    // The documents exercise the merge, not only its refusals.
    EXPECT_GT(merged, kDocuments / 4);
}

}  // namespace
