// The record store's indexes against a plain model of its documented
// behaviour: random puts, erases, creates, deletes, saves and host orders on
// keys drawn from a few owners and incidences, with the whole state compared
// after every step. And the call log that counts without recording.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "simhost/document.h"
#include "simhost/simhost.h"

using simhost::Callback;

// The host's own export, as a plug-in reaches it (the call is counted there).
extern "C" int16_t NX_GetShowLayer(int16_t layer, uint32_t version);

namespace {

using simhost::KeyLayout;

constexpr uint32_t kVersion = NOTAVO_FRAMEWORK_VERSION;

// The store as its header describes it, in the simplest form: one list per
// tag in host order, found by scanning.
class ModelStore {
public:
    // A record with its key cut to the bytes its layout uses and zero-filled to eight, so two keys
    // that differ only outside the layout compare equal.
    struct Record {
        uint32_t tag;
        std::array<uint8_t, 8> key;
        std::vector<uint8_t> bytes;
    };

    // Tags not listed use the Other layout.
    explicit ModelStore(std::vector<std::pair<uint32_t, KeyLayout>> layouts) : layouts_(std::move(layouts)) {}

    KeyLayout LayoutOf(uint32_t tag) const {
        for (const auto& layout : layouts_) {
            if (layout.first == tag) return layout.second;
        }
        return KeyLayout::Other;
    }
    // An Other key's owner is its first two bytes, and every other layout's owner is its first
    // four; the two-byte incidence follows the owner directly.
    size_t OwnerBytes(uint32_t tag) const { return LayoutOf(tag) == KeyLayout::Other ? 2 : 4; }
    size_t InciOffset(uint32_t tag) const { return OwnerBytes(tag); }

    // Copies the owner and incidence and leaves the rest zero, so a random byte 6 in an Other key
    // (the key is only four bytes long) cannot tell two keys apart.
    std::array<uint8_t, 8> Normalized(uint32_t tag, const _dataid& key) const {
        std::array<uint8_t, 8> bytes{};
        memcpy(bytes.data(), key.bytes, InciOffset(tag) + 2);
        return bytes;
    }
    // memcpy is used because the incidence's offset depends on the layout and may be unaligned.
    int16_t InciOf(uint32_t tag, const std::array<uint8_t, 8>& key) const {
        int16_t inci;
        memcpy(&inci, key.data() + InciOffset(tag), 2);
        return inci;
    }
    void SetInci(uint32_t tag, std::array<uint8_t, 8>& key, int16_t inci) const {
        memcpy(key.data() + InciOffset(tag), &inci, 2);
    }
    bool SameOwner(uint32_t tag, const std::array<uint8_t, 8>& a, const std::array<uint8_t, 8>& b) const {
        return memcmp(a.data(), b.data(), OwnerBytes(tag)) == 0;
    }

    // Finds a record by linear scan over tag and normalized key.
    std::vector<Record>::iterator Find(uint32_t tag, const std::array<uint8_t, 8>& key) {
        return std::find_if(records.begin(), records.end(),
                            [&](const Record& record) { return record.tag == tag && record.key == key; });
    }

    // A key that is already stored keeps its place in host order; a new key is added at the end.
    void Put(uint32_t tag, const _dataid& key, const std::vector<uint8_t>& bytes) {
        auto found = Find(tag, Normalized(tag, key));
        if (found != records.end()) {
            found->bytes = bytes;
        } else {
            records.push_back({tag, Normalized(tag, key), bytes});
        }
    }

    // Removes only the one record; the others keep their incidences.
    bool Erase(uint32_t tag, const _dataid& key) {
        auto found = Find(tag, Normalized(tag, key));
        if (found == records.end()) return false;
        records.erase(found);
        return true;
    }

    // Closes the gap left by the deleted record: each later incidence of the same tag and owner
    // drops by one, and host order is unchanged. Deleting incidence 1 of an owner with 0, 1 and 2
    // leaves 0 and 1, where the new 1 is the former 2.
    bool Delete(uint32_t tag, const _dataid& key) {
        const std::array<uint8_t, 8> gone = Normalized(tag, key);
        if (!Erase(tag, key)) return false;
        for (Record& record : records) {
            const int16_t inci = InciOf(tag, record.key);
            if (record.tag == tag && SameOwner(tag, record.key, gone) && inci > InciOf(tag, gone)) {
                SetInci(tag, record.key, static_cast<int16_t>(inci - 1));
            }
        }
        return true;
    }

    // For an Other key with cmper 0xFFFF, the new cmper is one above the tag's highest, starting
    // at 1 when the tag has none (cmpers 0 and 3 give 4); it fails if that would reach 0xFFFF. An
    // incidence of -1 becomes one above the owner's highest, or 0 if the owner has none. The
    // create fails if the chosen key exists. Otherwise the record is added at the end, and only
    // the layout's bytes are written back to the caller's key.
    bool Create(uint32_t tag, _dataid& key, const std::vector<uint8_t>& bytes) {
        std::array<uint8_t, 8> chosen = Normalized(tag, key);
        if (LayoutOf(tag) == KeyLayout::Other && key.other.cmper == 0xFFFF) {
            uint32_t highest = 0;
            for (const Record& record : records) {
                uint16_t cmper;
                memcpy(&cmper, record.key.data(), 2);
                if (record.tag == tag) highest = std::max<uint32_t>(highest, cmper);
            }
            if (highest + 1 >= 0xFFFF) return false;
            const auto cmper = static_cast<uint16_t>(highest + 1);
            memcpy(chosen.data(), &cmper, 2);
        }
        if (InciOf(tag, chosen) == -1) {
            int32_t highest = -1;
            for (const Record& record : records) {
                if (record.tag == tag && SameOwner(tag, record.key, chosen)) {
                    highest = std::max<int32_t>(highest, InciOf(tag, record.key));
                }
            }
            SetInci(tag, chosen, static_cast<int16_t>(highest + 1));
        }
        if (Find(tag, chosen) != records.end()) return false;
        records.push_back({tag, chosen, bytes});
        memcpy(key.bytes, chosen.data(), InciOffset(tag) + 2);
        return true;
    }

    // Replaces an existing record's bytes; a missing key is stored (at the end
    // of the host order) only when it is its owner's next free incidence.
    bool Save(uint32_t tag, const _dataid& key, const std::vector<uint8_t>& bytes) {
        const std::array<uint8_t, 8> wanted = Normalized(tag, key);
        auto found = Find(tag, wanted);
        if (found != records.end()) {
            found->bytes = bytes;
            return true;
        }
        // A negative incidence is refused, and incidence n > 0 is stored only if n - 1 exists:
        // saving at 2 needs 1.
        const int16_t inci = InciOf(tag, wanted);
        if (inci < 0) return false;
        std::array<uint8_t, 8> previous = wanted;
        SetInci(tag, previous, static_cast<int16_t>(inci - 1));
        if (inci > 0 && Find(tag, previous) == records.end()) return false;
        records.push_back({tag, wanted, bytes});
        return true;
    }

    // The tag's keys in host order, the order the store's Keys must match.
    std::vector<std::array<uint8_t, 8>> Keys(uint32_t tag) const {
        std::vector<std::array<uint8_t, 8>> keys;
        for (const Record& record : records) {
            if (record.tag == tag) keys.push_back(record.key);
        }
        return keys;
    }

    // Public so that the random test can rebuild the host order after the store's SetOrder.
    std::vector<Record> records;

private:
    std::vector<std::pair<uint32_t, KeyLayout>> layouts_;
};

struct IndexCase {
    const char* name;
    uint32_t seed;
    int owners;                // keys use owners 0 .. owners-1 (and 65535 for new items)
    int incis;                 // and incidences -1 .. incis-1
    int32_t entrySpacing = 1;  // entry numbers are owner * entrySpacing
};
// Lets GoogleTest print a case by its name.
std::ostream& operator<<(std::ostream& out, const IndexCase& c) { return out << c.name; }

constexpr uint32_t kTagOther = MakeTag('S', 'O', 'M', 'S');
constexpr uint32_t kTagEntry = MakeTag('e', 'd', 'I', 'M');
constexpr uint32_t kTagCell = MakeTag('d', 't', 'M', 'E');
constexpr uint32_t kTags[] = {kTagOther, kTagEntry, kTagCell};

class HostRecordIndex : public ::testing::TestWithParam<IndexCase> {
protected:
    void SetUp() override { simhost::Reset(); }
    simhost::RecordStore& Store() { return simhost::CurrentDocument().records; }

    // The owner ranges over 0 to owners inclusive, and the incidence over -1 to incis-1. For Other
    // keys, owner == owners becomes cmper 0xFFFF, the new-item request Create resolves. Detail
    // keys put owner % 2 in their first field.
    _dataid RandomKey(uint32_t tag) {
        const int owner = Below(GetParam().owners + 1);
        const auto inci = static_cast<int16_t>(Below(GetParam().incis + 1) - 1);
        _dataid key{};
        if (tag == kTagEntry) return simhost::EntryDetailKey(owner * GetParam().entrySpacing, inci);
        if (tag == kTagCell)
            return simhost::DetailKey(static_cast<uint16_t>(owner % 2), static_cast<uint16_t>(owner), inci);
        key = simhost::OtherKey(owner == GetParam().owners ? 0xFFFF : static_cast<uint16_t>(owner), inci);
        // Bytes outside the layout must not matter.
        key.bytes[6] = static_cast<uint8_t>(Below(3));
        return key;
    }
    // Draws 0 to n-1 from the case's seeded engine, so every run of a case makes the same steps.
    int Below(int n) { return static_cast<int>(engine() % static_cast<uint32_t>(n)); }

    // The whole store against the model: host order, contents, and a step
    // forward and back from every record.
    void ExpectSameAs(const ModelStore& model, const std::string& step) {
        // For each tag: the same keys in the same order, a matching Count, Step +1 from each key
        // landing on the next key and answering 0 only from the last, and Step -1 answering 0 only
        // from the first.
        for (uint32_t tag : kTags) {
            const auto expected = model.Keys(tag);
            const std::vector<_dataid> keys = Store().Keys(tag);
            ASSERT_EQ(keys.size(), expected.size()) << step;
            ASSERT_EQ(Store().Count(tag), expected.size()) << step;
            for (size_t i = 0; i < keys.size(); ++i) {
                ASSERT_EQ(memcmp(keys[i].bytes, expected[i].data(), 8), 0) << step << ", position " << i;
                _dataid walker = keys[i];
                const int16_t stepped = Store().Step(tag, &walker, nullptr, 0, +1);
                ASSERT_EQ(stepped, i + 1 < keys.size() ? 1 : 0) << step;
                if (stepped != 0) {
                    ASSERT_EQ(memcmp(walker.bytes, expected[i + 1].data(), 8), 0) << step;
                }
                walker = keys[i];
                ASSERT_EQ(Store().Step(tag, &walker, nullptr, 0, -1), i > 0 ? 1 : 0) << step;
            }
        }
        // Then every record of the model must be found in the store with the same bytes.
        for (const ModelStore::Record& record : model.records) {
            _dataid key;
            memcpy(key.bytes, record.key.data(), 8);
            const std::vector<uint8_t>* bytes = Store().Find(record.tag, key);
            ASSERT_NE(bytes, nullptr) << step;
            ASSERT_EQ(*bytes, record.bytes) << step;
        }
    }

    std::mt19937 engine{GetParam().seed};
};

TEST_P(HostRecordIndex, RandomOperationsLeaveWhatThePlainModelLeaves) {
    // 1500 random steps; after each one the whole store is compared with the model.
    ModelStore model({{kTagEntry, KeyLayout::EntryDetail}, {kTagCell, KeyLayout::Detail}});
    uint8_t serial = 0;
    for (int step = 0; step < 1500; ++step) {
        const uint32_t tag = kTags[Below(3)];
        _dataid key = RandomKey(tag);
        // Zero to three bytes, each set to a counter that grows every step, so a stale value shows
        // up as a mismatch (the counter wraps at 256).
        const std::vector<uint8_t> bytes(static_cast<size_t>(Below(4)), ++serial);
        std::string what;
        // Cases 2–3 and 4–5 make creates and deletes twice as likely as the other operations.
        switch (Below(7)) {
            case 0:
                what = "put";
                // Puts are skipped for cmper 0xFFFF and incidence -1, which only Create resolves;
                // the model would store them literally.
                if (key.other.cmper == 0xFFFF || model.InciOf(tag, model.Normalized(tag, key)) == -1) break;
                Store().Put(tag, key, bytes);
                model.Put(tag, key, bytes);
                break;
            case 1:
                what = "erase";
                ASSERT_EQ(Store().Erase(tag, key), model.Erase(tag, key)) << step;
                break;
            case 2:
            case 3: {
                what = "create";
                // Both stores get the same input key, and the keys each writes back must match in
                // all eight bytes.
                _dataid modelKey = key;
                const int16_t created = Store().Create(tag, &key, bytes.data(), static_cast<int32_t>(bytes.size()));
                ASSERT_EQ(created, model.Create(tag, modelKey, bytes) ? 1 : 0) << step;
                ASSERT_EQ(memcmp(key.bytes, modelKey.bytes, 8), 0) << step << ": key written back";
                break;
            }
            case 4:
            case 5:
                what = "delete";
                ASSERT_EQ(Store().Delete(tag, &key), model.Delete(tag, key) ? 1 : 0) << step;
                break;
            case 6: {
                what = "save and new host order";
                // After the save, this tag's records are shuffled with the same engine and given
                // to the store as its new host order. The model moves them to its end in that
                // order; only the order within a tag matters, since Keys filters by tag.
                ASSERT_EQ(Store().Save(tag, &key, bytes.data(), static_cast<int32_t>(bytes.size())),
                          model.Save(tag, key, bytes) ? 1 : 0)
                    << step;
                // Reorder the tag's records the same way in both.
                std::vector<ModelStore::Record> mine, others;
                for (const ModelStore::Record& record : model.records)
                    (record.tag == tag ? mine : others).push_back(record);
                std::shuffle(mine.begin(), mine.end(), engine);
                std::vector<_dataid> order;
                for (const ModelStore::Record& record : mine) {
                    _dataid ordered;
                    memcpy(ordered.bytes, record.key.data(), 8);
                    order.push_back(ordered);
                }
                ASSERT_TRUE(Store().SetOrder(tag, order));
                others.insert(others.end(), mine.begin(), mine.end());
                model.records = others;
                break;
            }
        }
        ExpectSameAs(model, "step " + std::to_string(step) + " (" + what + ")");
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, HostRecordIndex,
                         ::testing::Values(IndexCase{"FewOwnersManyIncidences", 1, 2, 6},
                                           IndexCase{"ManyOwnersFewIncidences", 2, 12, 2},
                                           IndexCase{"Balanced", 3, 5, 4},
                                           // Owners with more incidences than are found along their
                                           // chain, which a hash table then holds.
                                           IndexCase{"LongOwnerChains", 4, 2, 20},
                                           // Entry numbers far apart: owners outside the owner
                                           // table, and moved into it as it widens.
                                           IndexCase{"SpreadEntryNumbers", 5, 12, 3, 997}),
                         [](const ::testing::TestParamInfo<IndexCase>& info) { return std::string(info.param.name); });

// Host order is 1:0, 2:0, 1:1, 2:1 and so on. Each delete of owner 1's incidence 0 renumbers the
// rest, so 1000 deletes remove its first 1000 records. Keys 0 to 999 are then owner 2's incidences
// 0 to 999, followed by pairs (1:j, 2:1000+j). Owner 1's j holds the byte first written as 1000 +
// j, cast to uint8_t, and the next free incidence is 1000.
TEST(HostRecordIndexScale, ALongOwnerListClosesItsGapAndKeepsItsHostPlaces) {
    simhost::Reset();
    simhost::RecordStore& store = simhost::CurrentDocument().records;
    // Two owners interleaved in host order; deleting from the front of one
    // renumbers only that owner's records, which keep their places.
    for (int16_t inci = 0; inci < 2000; ++inci) {
        store.Put(kTagEntry, simhost::EntryDetailKey(1, inci), {static_cast<uint8_t>(inci)});
        store.Put(kTagEntry, simhost::EntryDetailKey(2, inci), {static_cast<uint8_t>(inci + 1)});
    }
    for (int i = 0; i < 1000; ++i) {
        _dataid key = simhost::EntryDetailKey(1, 0);
        ASSERT_EQ(store.Delete(kTagEntry, &key), 1);
    }
    const std::vector<_dataid> keys = store.Keys(kTagEntry);
    ASSERT_EQ(keys.size(), 3000u);
    for (size_t i = 0; i < 2000; ++i) {
        // Owner 2 keeps every incidence; owner 1's remaining 1000 come first
        // in each pair from the 1000th pair on, renumbered from 0.
        const _dataid& two = keys[i < 1000 ? i : 1000 + 2 * (i - 1000) + 1];
        EXPECT_EQ(two.entryDetail.entryNumber, 2);
        EXPECT_EQ(two.entryDetail.inci, static_cast<int16_t>(i));
    }
    for (int16_t inci = 0; inci < 1000; ++inci) {
        const _dataid& one = keys[1000 + 2 * static_cast<size_t>(inci)];
        EXPECT_EQ(one.entryDetail.entryNumber, 1);
        EXPECT_EQ(one.entryDetail.inci, inci);
        EXPECT_EQ(*store.Find(kTagEntry, one), std::vector<uint8_t>{static_cast<uint8_t>(inci + 1000)});
    }
    _dataid fresh = simhost::EntryDetailKey(1, -1);
    uint8_t byte = 7;
    ASSERT_EQ(store.Create(kTagEntry, &fresh, &byte, 1), 1);
    EXPECT_EQ(fresh.entryDetail.inci, 1000);
}

// Owners far above the others are indexed apart until the owner table,
// widening with the records, reaches them; they must stay found throughout.
TEST(HostRecordIndexScale, AnOwnerFarAboveTheOthersStaysFoundAsTheOwnerTableReachesIt) {
    simhost::Reset();
    simhost::RecordStore& store = simhost::CurrentDocument().records;
    constexpr int32_t kFar = 15000;
    store.Put(kTagEntry, simhost::EntryDetailKey(kFar, 0), {1});
    store.Put(kTagEntry, simhost::EntryDetailKey(kFar, 1), {2});
    for (int32_t entry = 1; entry <= 12000; ++entry) {
        store.Put(kTagEntry, simhost::EntryDetailKey(entry, 0), {3});
        if (entry % 3000 != 0) continue;
        SCOPED_TRACE(entry);
        const std::vector<uint8_t>* first = store.Find(kTagEntry, simhost::EntryDetailKey(kFar, 0));
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(*first, std::vector<uint8_t>{1});
        ASSERT_NE(store.Find(kTagEntry, simhost::EntryDetailKey(kFar, 1)), nullptr);
    }
    _dataid fresh = simhost::EntryDetailKey(kFar, -1);
    uint8_t byte = 4;
    ASSERT_EQ(store.Create(kTagEntry, &fresh, &byte, 1), 1);
    EXPECT_EQ(fresh.entryDetail.inci, 2);
    _dataid gone = simhost::EntryDetailKey(kFar, 0);
    ASSERT_EQ(store.Delete(kTagEntry, &gone), 1);
    EXPECT_EQ(*store.Find(kTagEntry, simhost::EntryDetailKey(kFar, 1)), std::vector<uint8_t>{4});
    EXPECT_EQ(store.Find(kTagEntry, simhost::EntryDetailKey(kFar, 2)), nullptr);
}

// Documents are copied (fault sweeps run a plug-in on copies); a copy keeps
// growing on its own, without disturbing the original.
TEST(HostRecordIndexScale, ACopiedStoreGrowsApartFromTheOriginal) {
    simhost::RecordStore original;
    for (int32_t entry = 1; entry <= 20; ++entry) original.Put(kTagEntry, simhost::EntryDetailKey(entry, 0), {1});
    // The copy grows to 20 + 180 = 200 records and the original to 21, and each one's entry 21
    // keeps its own bytes ({2} in the copy, {3} in the original).
    simhost::RecordStore copy = original;
    for (int32_t entry = 21; entry <= 200; ++entry) copy.Put(kTagEntry, simhost::EntryDetailKey(entry, 0), {2});
    original.Put(kTagEntry, simhost::EntryDetailKey(21, 0), {3});
    EXPECT_EQ(copy.Count(kTagEntry), 200u);
    EXPECT_EQ(original.Count(kTagEntry), 21u);
    for (int32_t entry = 1; entry <= 200; ++entry) {
        SCOPED_TRACE(entry);
        const std::vector<uint8_t>* bytes = copy.Find(kTagEntry, simhost::EntryDetailKey(entry, 0));
        ASSERT_NE(bytes, nullptr);
        EXPECT_EQ(*bytes, std::vector<uint8_t>{static_cast<uint8_t>(entry <= 20 ? 1 : 2)});
    }
    EXPECT_EQ(*original.Find(kTagEntry, simhost::EntryDetailKey(21, 0)), std::vector<uint8_t>{3});
}

// Programs that take a callback's name as text (notavo-sim, the validator)
// count by name; a name of no callback must stop them, not count 0.
TEST(HostCallLog, CountsByNameAndRefusesANameOfNoCallback) {
    // Only the exact name matches: a longer name, different case or an empty name throws
    // std::invalid_argument, and the message quotes the name it was given.
    simhost::Reset();
    int16_t layer = 0;
    NX_GetShowLayer(layer, kVersion);
    EXPECT_EQ(simhost::CallbackNamed("NX_GetShowLayer"), Callback::NX_GetShowLayer);
    EXPECT_EQ(simhost::CountCalls("NX_GetShowLayer"), 1u);
    for (const char* name : {"NX_GetShowLayers", "nx_GetShowLayer", ""}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(simhost::CountCalls(name), std::invalid_argument);
    }
    try {
        simhost::CallbackNamed("NX_NoSuchCallback");
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "no host callback is named \"NX_NoSuchCallback\"");
    }
}

// With recording off, calls are still counted but the log stays empty; turning it back on records
// only later calls. ClearCallLog also sets the counts to zero, and Reset turns recording back on
// even after it was switched off.
TEST(HostCallLog, CountsWithoutRecordingAndResetTurnsRecordingBackOn) {
    simhost::Reset();
    EXPECT_TRUE(simhost::IsCallLogRecording());
    simhost::SetCallLogRecording(false);
    int16_t layer = 0;
    for (int i = 0; i < 3; ++i) NX_GetShowLayer(layer, kVersion);
    EXPECT_EQ(simhost::CountCalls(Callback::NX_GetShowLayer), 3u);
    EXPECT_TRUE(simhost::CallLog().empty());

    simhost::SetCallLogRecording(true);
    NX_GetShowLayer(layer, kVersion);
    EXPECT_EQ(simhost::CountCalls(Callback::NX_GetShowLayer), 4u);
    ASSERT_EQ(simhost::CallLog().size(), 1u);
    EXPECT_EQ(simhost::CallLog()[0].callback, Callback::NX_GetShowLayer);
    EXPECT_EQ(simhost::CallLog()[0].name, "NX_GetShowLayer");

    simhost::ClearCallLog();
    EXPECT_EQ(simhost::CountCalls(Callback::NX_GetShowLayer), 0u);
    simhost::SetCallLogRecording(false);
    simhost::Reset();
    EXPECT_TRUE(simhost::IsCallLogRecording());
}

}  // namespace
