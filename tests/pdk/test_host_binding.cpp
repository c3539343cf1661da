// The wrappers against the substitute host, which exports every callback.
#include <gtest/gtest.h>

#include "pdk/host_binding.h"
#include "pdk/platform.h"
#include "simhost/simhost.h"

using simhost::Callback;

namespace {

class HostBinding : public ::testing::Test {
protected:
    // Each test starts from a fresh substitute host. NotavoEditDepth is a global counter that the
    // edit-bracket tests change, so it is reset to zero here. On POSIX the list of recorded
    // dialog-item requests is cleared so that earlier tests leave no entries behind.
    void SetUp() override {
        simhost::Reset();
        NotavoEditDepth = 0;
#ifndef _WIN32
        pdk::platform::Substitutes().dialogItems.clear();
#endif
    }
    // Expects exactly one recorded call. When there is none, it returns a default record instead
    // of indexing an empty vector, so the caller's checks still run and fail cleanly.
    simhost::CallRecord OnlyCall(Callback callback) {
        std::vector<simhost::CallRecord> calls = simhost::CallsOf(callback);
        EXPECT_EQ(calls.size(), 1u);
        return calls.empty() ? simhost::CallRecord{} : calls[0];
    }
};

}  // namespace

TEST_F(HostBinding, FindsTheHostModule) {
    EXPECT_NE(GetNotavoHandle(), nullptr);
    EXPECT_EQ(GetNotavoHandle(), GetNotavoHandle());
}

TEST_F(HostBinding, TwoCallsLookTheNameUpOnce) {
    // NX_RedrawMusic is called by no other test, so its first look-up happens here.
    uint32_t before = pdk::HostLookupCount();
    NX_RedrawMusic(NOTAVO_FRAMEWORK_VERSION);
    NX_RedrawMusic(NOTAVO_FRAMEWORK_VERSION);
    // Two calls raise the look-up count by only one, so the wrapper resolves the name on its first
    // call and reuses the result on the second.
    EXPECT_EQ(pdk::HostLookupCount(), before + 1);
    EXPECT_EQ(simhost::CountCalls(Callback::NX_RedrawMusic), 2u);
}

TEST_F(HostBinding, ForwardsArgumentsWithTheirSignednessAndTheVersionUnchanged) {
    simhost::GetHandlers().NX_RebarRegion = [](uint32_t, uint16_t, int16_t, int16_t, int16_t, uint32_t) -> int16_t {
        return -2;
    };
    // Each argument is recorded widened to int64_t. The unsigned 0xFFFF therefore arrives as
    // 65535, while the signed -1 stays -1.
    EXPECT_EQ(NX_RebarRegion(0x12345678u, 0xFFFFu, -1, 2, -3, 0x0B000000u), -2);
    EXPECT_EQ(OnlyCall(Callback::NX_RebarRegion).args,
              (std::vector<int64_t>{0x12345678, 0xFFFF, -1, 2, -3, 0x0B000000}));
}

TEST_F(HostBinding, ResultsAreWidenedAsTheirRowSays) {
    auto& handlers = simhost::GetHandlers();
    handlers.NX_CreatePercMapRefData = [](uint32_t, uint32_t, uint32_t, uint32_t) -> uint16_t { return 0xFFFF; };
    handlers.NX_InsertMergeMusic = [](uint32_t, uint32_t, uint8_t, uint32_t) -> uint8_t { return 2; };
    handlers.NX_GetPartName = [](int32_t, uint32_t) -> const char* { return "Flute"; };
    handlers.NX_UpdateLayout = [](int16_t, int16_t, uint32_t) -> int32_t { return 0x12345678; };
    EXPECT_EQ(NX_CreatePercMapRefData(0, 0, 0, NOTAVO_FRAMEWORK_VERSION), 0xFFFFu);
    EXPECT_TRUE(NX_InsertMergeMusic(0, 0, 1, NOTAVO_FRAMEWORK_VERSION));
    EXPECT_STREQ(NX_GetPartName(1, NOTAVO_FRAMEWORK_VERSION), "Flute");
    EXPECT_EQ(NX_UpdateLayout(1, 0, NOTAVO_FRAMEWORK_VERSION), 0x12345678);
}

struct ShowHideCase {
    uint32_t version;
    bool reachesHost;
};

// Reuses the HostBinding SetUp, so every version case starts with no calls and no recorded dialog
// items.
class ShowHideRoute : public HostBinding, public ::testing::WithParamInterface<ShowHideCase> {};

TEST_P(ShowHideRoute, OldVersionsUseTheWindowSystem) {
    NX_ShowHideDlgItem(nullptr, 7, 0, GetParam().version);
    EXPECT_EQ(simhost::CountCalls(Callback::NX_ShowHideDlgItem), GetParam().reachesHost ? 1u : 0u);
#ifndef _WIN32
    const auto& items = pdk::platform::Substitutes().dialogItems;
    // An ASSERT is used here so that items[0] is never read when the count is wrong.
    ASSERT_EQ(items.size(), GetParam().reachesHost ? 0u : 1u);
    if (!items.empty()) {
        EXPECT_EQ(items[0].item, 7u);
        EXPECT_FALSE(items[0].shown);
    }
#endif
}

// The cases bracket the cut-off. Versions up to 0x0B01FFFF, hiding item 7, go to the window
// system. Versions 0x0B020000 and above reach the host callback.
INSTANTIATE_TEST_SUITE_P(Versions, ShowHideRoute,
                         ::testing::Values(ShowHideCase{0x0A000000u, false}, ShowHideCase{0x0B01FFFFu, false},
                                           ShowHideCase{0x0B020000u, true}, ShowHideCase{0x0F000200u, true}));

struct AnalyzeChordCase {
    uint32_t given;
    uint32_t reachesHost;
};

class AnalyzeChordVersion : public HostBinding, public ::testing::WithParamInterface<AnalyzeChordCase> {};

TEST_P(AnalyzeChordVersion, OldVersionsAreRaised) {
    NX_AnalyzeChord(1, 2, 3, GetParam().given);
    EXPECT_EQ(OnlyCall(Callback::NX_AnalyzeChord).version(), GetParam().reachesHost);
}

// Given versions below 0x0B000000 arrive at the host as 0x0B000000, for example 0x0AFFFFFF becomes
// 0x0B000000. Versions at or above it pass through unchanged.
INSTANTIATE_TEST_SUITE_P(Versions, AnalyzeChordVersion,
                         ::testing::Values(AnalyzeChordCase{0x0A000000u, 0x0B000000u},
                                           AnalyzeChordCase{0x0AFFFFFFu, 0x0B000000u},
                                           AnalyzeChordCase{0x0B000000u, 0x0B000000u},
                                           AnalyzeChordCase{0x0F000200u, 0x0F000200u}));

// With no edit open, End answers 1 and Cancel returns without calling the host, and the depth
// stays at 0 instead of going negative.
TEST_F(HostBinding, CloseWithoutOpenNeverReachesTheHost) {
    EXPECT_EQ(NX_EndNotavoEdit(NOTAVO_FRAMEWORK_VERSION), 1);
    NX_CancelNotavoEdit(NOTAVO_FRAMEWORK_VERSION);
    EXPECT_EQ(simhost::CountCalls(Callback::NX_EndNotavoEdit), 0u);
    EXPECT_EQ(simhost::CountCalls(Callback::NX_CancelNotavoEdit), 0u);
    EXPECT_EQ(NotavoEditDepth, 0);
}

// Two opens raise the depth to 2. Of the four closes, only the first End and the first Cancel
// reach the host. The last two find the depth already at 0 and are absorbed.
TEST_F(HostBinding, OnlyAsManyClosesAsOpensReachTheHost) {
    NX_StartNotavoEdit(0, NOTAVO_FRAMEWORK_VERSION);
    NX_StartNotavoEdit(0, NOTAVO_FRAMEWORK_VERSION);
    EXPECT_EQ(NotavoEditDepth, 2);
    NX_EndNotavoEdit(NOTAVO_FRAMEWORK_VERSION);
    NX_CancelNotavoEdit(NOTAVO_FRAMEWORK_VERSION);
    NX_EndNotavoEdit(NOTAVO_FRAMEWORK_VERSION);
    NX_CancelNotavoEdit(NOTAVO_FRAMEWORK_VERSION);
    EXPECT_EQ(simhost::CountCalls(Callback::NX_StartNotavoEdit), 2u);
    EXPECT_EQ(simhost::CountCalls(Callback::NX_EndNotavoEdit), 1u);
    EXPECT_EQ(simhost::CountCalls(Callback::NX_CancelNotavoEdit), 1u);
    EXPECT_EQ(NotavoEditDepth, 0);
}
