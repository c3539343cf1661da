// The substitute host's fault plan: which calls it counts and fails, and how
// each kind of call fails.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pdk/host_binding.h"
#include "simhost/document.h"
#include "simhost/faults.h"

using simhost::Callback;

namespace {

constexpr uint32_t kVersion = NOTAVO_FRAMEWORK_VERSION;
using Plan = simhost::FaultPlan;

// Each test starts from an empty document holding font 3 named "Solvane" and one articulation
// record of ten 0x11 bytes under entry 5, incidence 0, so a failing call has something it could
// change. TearDown resets again so that no fault plan reaches the next test.
class SimhostFaultPlan : public ::testing::Test {
protected:
    void SetUp() override {
        simhost::Reset();
        simhost::CurrentDocument().fonts[3] = "Solvane";
        simhost::CurrentDocument().records.Put(NX_TAG_ARTICULATION, simhost::EntryDetailKey(5, 0),
                                               std::vector<uint8_t>(10, 0x11));
    }
    void TearDown() override { simhost::Reset(); }

    // A braced list evaluates its elements left to right, so the three answers come back in call
    // order; with no fault each answers 4, the layer count of a fresh document.
    static std::vector<int32_t> ThreeLayerCounts() {
        return {NX_GetMaxLayers(kVersion), NX_GetMaxLayers(kVersion), NX_GetMaxLayers(kVersion)};
    }
};

// Before any plan is set, calls are not counted at all; after Plan::None the three layer calls and
// the show-layer call are calls 1 to 4, so the fourth entry, index 3, is NX_GetShowLayer.
TEST_F(SimhostFaultPlan, CountsCallsOnlyOnceAPlanIsSet) {
    NX_GetMaxLayers(kVersion);
    EXPECT_TRUE(simhost::PlannedCallbacks().empty());
    simhost::SetFaultPlan(Plan::None());
    EXPECT_EQ(ThreeLayerCounts(), (std::vector<int32_t>{4, 4, 4}));
    NX_GetShowLayer(0, kVersion);
    ASSERT_EQ(simhost::PlannedCallbacks().size(), 4u);
    EXPECT_EQ(simhost::PlannedCallbacks()[3], Callback::NX_GetShowLayer);
    ASSERT_EQ(simhost::PlannedCalls().size(), 4u);
    EXPECT_STREQ(simhost::PlannedCalls()[3], "NX_GetShowLayer");
    EXPECT_TRUE(simhost::FailedCalls().empty());
    // A new plan counts from 1 again; Reset drops the plan.
    simhost::SetFaultPlan(Plan::Call(1));
    // Under Call(1) the first counted call is the one that fails, and a failed NX_GetMaxLayers
    // answers 0.
    EXPECT_EQ(NX_GetMaxLayers(kVersion), 0);
    simhost::Reset();
    EXPECT_EQ(NX_GetMaxLayers(kVersion), 4);
    EXPECT_TRUE(simhost::PlannedCallbacks().empty());
}

// Call(2) fails the second of three calls, answering 4, 0, 4. Setting From(2) starts the count and
// the failed list over, so the list reads {2, 3} rather than keeping the earlier 2.
TEST_F(SimhostFaultPlan, CallKFailsThatCallAloneAndFromKEveryLaterOne) {
    simhost::SetFaultPlan(Plan::Call(2));
    EXPECT_EQ(ThreeLayerCounts(), (std::vector<int32_t>{4, 0, 4}));
    EXPECT_EQ(simhost::FailedCalls(), (std::vector<uint64_t>{2}));
    simhost::SetFaultPlan(Plan::From(2));
    EXPECT_EQ(ThreeLayerCounts(), (std::vector<int32_t>{4, 0, 0}));
    EXPECT_EQ(simhost::FailedCalls(), (std::vector<uint64_t>{2, 3}));
}

// Under From(1) every call fails in its own way: the load leaves the buffer at zero, the delete
// answers 0 and the record stays, and the frame load, slot look-up and document look-up answer
// null or 0.
TEST_F(SimhostFaultPlan, AFailingCallChangesNothingAndAnswersItsFailure) {
    simhost::SetFaultPlan(Plan::From(1));
    _dataid key = simhost::EntryDetailKey(5, 0);
    uint8_t buffer[10] = {};
    int32_t size = sizeof buffer;
    EXPECT_EQ(NX_LoadEData(NX_TAG_ARTICULATION, &key, buffer, &size, kVersion), 0);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(NX_DeleteEData(NX_TAG_ARTICULATION, &key, kVersion), 0);
    EXPECT_EQ(simhost::CurrentDocument().records.Count(NX_TAG_ARTICULATION), 1u);
    EXPECT_EQ(NX_LoadTGF(0, 1, 1, 0, 1, kVersion), nullptr);
    EXPECT_EQ(NX_InstToSlot(1, 0, kVersion), 0);
    EXPECT_EQ(NX_GetCurrentVarnelDocument(kVersion), 0);
}

// The font look-up fails with its buffer left alone or written over whole,
// without an end.
TEST_F(SimhostFaultPlan, FontLookUpFailsWithOrWithoutWritingItsBuffer) {
    // Both ways the look-up can fail are tried; Call(1, writes) fails only the first look-up, so
    // the second one in each round succeeds.
    for (Plan::FontBuffer writes : {Plan::FontBuffer::Untouched, Plan::FontBuffer::Scribbled}) {
        simhost::SetFaultPlan(Plan::Call(1, writes));
        // One byte more than the 256 a scribbled failure writes; the memset leaves byte 256 as
        // zero, so std::string(name) stops after the 256 '?' characters.
        char name[257];
        memset(name, 0, sizeof name);
        EXPECT_EQ(NX_FontNumToName(3, name, kVersion), 0);
        const bool scribbled = writes == Plan::FontBuffer::Scribbled;
        EXPECT_EQ(std::string(name), scribbled ? std::string(256, '?') : std::string());
        EXPECT_EQ(NX_FontNumToName(3, name, kVersion), 1);  // call 2 goes through
        EXPECT_STREQ(name, "Solvane");
    }
}

// A call that answers nothing cannot fail: the frame is freed all the same.
TEST_F(SimhostFaultPlan, FramesAreFreedUnderEveryPlan) {
    // Counted before the load so that the check after the free sees whether this test left a frame
    // behind.
    const size_t live = simhost::LiveFrameCount();
    EXTGF2005a* frame = NX_LoadTGF(0, 1, 1, 0, 1, kVersion);
    ASSERT_NE(frame, nullptr);
    // The plan is set only after the load, so the load is not counted and the free is call 1, the
    // one From(1) would fail.
    simhost::SetFaultPlan(Plan::From(1));
    NX_FreeTGF(frame, kVersion);
    EXPECT_EQ(simhost::LiveFrameCount(), live);
    EXPECT_TRUE(simhost::FailedCalls().empty());
    EXPECT_EQ(simhost::PlannedCallbacks().size(), 1u);
}

}  // namespace
