// The plug-in binary as the host sees it: loaded from its file and driven
// through the six entry points it exports.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "plugin_fixture.h"
#include "simhost/simhost.h"

namespace {

// The plug-in fills 196 bytes; the rest of the 256 stays as filled, so any write past the menu
// item shows.
constexpr size_t kHostRecordSize = 256;  // the host's record is longer than what the plug-in writes
// Fill byte for bytes the plug-in must not write.
constexpr uint8_t kUntouched = 0xCC;

class PluginShell : public plugin_fixture::PluginFixture {
protected:
    PluginShell() : PluginFixture(NOTAVO_PLUGIN_PATH_MergeArticulations) {}
    void SetUp() override {
        PluginFixture::SetUp();
        // Refilled for every test, so each check starts from an untouched record.
        record.assign(kHostRecordSize, kUntouched);
    }
    std::vector<uint8_t> record;
};

std::vector<uint8_t> ExpectedMenuItem() {
    std::vector<uint8_t> bytes(kHostRecordSize, kUntouched);
    // The menu item is three 64-byte text fields at 0, 64 and 128, then a flag byte at 192, with
    // the rest zeroed up to 196.
    memset(bytes.data(), 0, 196);
    memcpy(&bytes[0], "KQ Merge Articulations", 22);
    // The description fills all 64 bytes of its field, so it has no terminating zero.
    memcpy(&bytes[64], "Merges known, multiple articulations for the same entry into com", 64);
    memcpy(&bytes[128], "Merge Articulations", 19);
    bytes[192] = 1;
    return bytes;
}

}  // namespace

TEST_F(PluginShell, EnumerateFillsTheMenuItemByteForByte) {
    EXPECT_EQ(plugin.Enumerate(0, 0, record.data()), 1u);
    EXPECT_EQ(record, ExpectedMenuItem());
}

struct IndexCase {
    uint32_t index;
    bool fills;
};

class EnumerateIndex : public PluginShell, public ::testing::WithParamInterface<IndexCase> {};

TEST_P(EnumerateIndex, OnlyTheLowSixteenBitsCountAsASignedIndex) {
    // A refused index must leave the record exactly as filled.
    std::vector<uint8_t> expected = GetParam().fills ? ExpectedMenuItem() : record;
    EXPECT_EQ(plugin.Enumerate(0, GetParam().index, record.data()), GetParam().fills ? 1u : 0u);
    EXPECT_EQ(record, expected);
}

// Only index 0 or a negative low 16-bit value fills: 0x8000, 0xFFFF and 0xFFFFFFFF all fill,
// 0x10000 fills as 0, and 0x10001 is refused as 1.
INSTANTIATE_TEST_SUITE_P(Indexes, EnumerateIndex,
                         ::testing::Values(IndexCase{0, true}, IndexCase{1, false}, IndexCase{0x7FFF, false},
                                           IndexCase{0x8000, true}, IndexCase{0xFFFF, true},
                                           IndexCase{0x10000, true}, IndexCase{0x10001, false},
                                           IndexCase{0xFFFFFFFF, true}));

TEST_F(PluginShell, InitSetsOnlyBitZeroOfTheHostFlags) {
    for (uint32_t flags : {0x00000000u, 0x00000001u, 0x80000000u, 0xFFFFFFFEu}) {
        uint32_t word = flags;
        EXPECT_EQ(plugin.Init(0, &word), 1u);
        // Bit 0 is ORed in; every other host bit passes through unchanged.
        EXPECT_EQ(word, flags | 1u);
    }
}

// A null record is skipped: Init still answers 1, Enumerate answers 0.
TEST_F(PluginShell, NullRecordsAreNeverWrittenThrough) {
    EXPECT_EQ(plugin.Init(0, nullptr), 1u);
    EXPECT_EQ(plugin.Enumerate(0, 0, nullptr), 0u);
}

TEST_F(PluginShell, HandshakeAnswersTheHostVersionUnchanged) {
    for (uint32_t version : {0x00000000u, 0x0B000000u, 0x0F000200u, 0xFFFFFFFFu}) {
        EXPECT_EQ(plugin.Version(version), version);
    }
}

TEST_F(PluginShell, StatusIsAlwaysEnabledAndTheShellMakesNoHostCall) {
    EXPECT_EQ(plugin.GetMenuStatus(0), 1u);
    plugin.Terminate(0);
    EXPECT_EQ(plugin.GetMenuStatus(0xFFFFFFFFu), 1u);
    uint32_t flags = 0;
    plugin.Init(0, &flags);
    plugin.Enumerate(0, 0, record.data());
    // The log must stay empty across all of these calls.
    EXPECT_TRUE(simhost::CallLog().empty());
}
