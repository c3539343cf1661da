// Runs against NOTAVOX.EXE, a host module that exports only
// NX_GetCurrentVarnelDocument (answering 77) and NX_CountParts (answering 5).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>

#include "pdk/callback_ids.h"
#include "pdk/host_binding.h"
#include "pdk/platform.h"

namespace {

int64_t ExpectedMissingAnswer(NXGroup group) {
    switch (group) {
        case NXG_MINUS1: return -1;
        case NXG_MINUS2: return -2;
        case NXG_FOUR: return 4;
        default: return 0;
    }
}

// Calls a wrapper with every argument zero (null) and checks its answer.
template <typename R, typename... A>
void ExpectMissingAnswer(const char* name, NXGroup group, R (*wrapper)(A...)) {
    SCOPED_TRACE(name);
    if constexpr (std::is_void_v<R>) {
        wrapper(A{}...);
    } else if constexpr (std::is_same_v<R, const char*>) {
        EXPECT_STREQ(wrapper(A{}...), " ");
    } else if constexpr (std::is_pointer_v<R>) {
        EXPECT_EQ(wrapper(A{}...), nullptr);
    } else {
        EXPECT_EQ(static_cast<int64_t>(wrapper(A{}...)), ExpectedMissingAnswer(group));
    }
}

bool ExportedByMinimalHost(const char* name) {
    pdk::Callback callback{};
    return pdk::FindCallback(name, callback) &&
           (callback == pdk::Callback::NX_GetCurrentVarnelDocument || callback == pdk::Callback::NX_CountParts);
}

}  // namespace

TEST(MissingCallbacks, HostModuleIsFoundUnderTheFallbackName) {
    EXPECT_NE(GetNotavoHandle(), nullptr);
    EXPECT_EQ(NX_GetCurrentVarnelDocument(NOTAVO_FRAMEWORK_VERSION), 77);
    EXPECT_EQ(NX_CountParts(NOTAVO_FRAMEWORK_VERSION), 5);
}

TEST(MissingCallbacks, EveryWrapperAnswersItsGroupsValueWithoutCalling) {
    // The window-system route of NX_ShowHideDlgItem has its own test.
#define CHECK_MISSING(group, body, wret, cbret, name, params, args) \
    if (group != NXG_WINDOW && !ExportedByMinimalHost(#name)) ExpectMissingAnswer(#name, group, &name);
    NX_CALLBACK_LIST(CHECK_MISSING)
#undef CHECK_MISSING
}

TEST(MissingCallbacks, MissingNameIsLookedUpOnlyOnce) {
    // Two calls of one wrapper cost at most one look-up (none if an earlier
    // test in this process already made it).
    uint32_t before = pdk::HostLookupCount();
    EXPECT_EQ(NX_GetTextEncoding(NOTAVO_FRAMEWORK_VERSION), -2);
    uint32_t afterFirst = pdk::HostLookupCount();
    EXPECT_LE(afterFirst, before + 1);
    EXPECT_EQ(NX_GetTextEncoding(NOTAVO_FRAMEWORK_VERSION), -2);
    EXPECT_EQ(pdk::HostLookupCount(), afterFirst);
}

TEST(MissingCallbacks, EditBracketsCountOpensEvenWithoutTheCallback) {
    NotavoEditDepth = 0;
    EXPECT_EQ(NX_StartNotavoEdit(0, NOTAVO_FRAMEWORK_VERSION), 0);
    EXPECT_EQ(NotavoEditDepth, 1);
    EXPECT_EQ(NX_EndNotavoEdit(NOTAVO_FRAMEWORK_VERSION), 0);  // closes, but the host cannot answer
    EXPECT_EQ(NotavoEditDepth, 0);
    EXPECT_EQ(NX_EndNotavoEdit(NOTAVO_FRAMEWORK_VERSION), 1);  // nothing open: answered here
    EXPECT_EQ(NotavoEditDepth, 0);
}

TEST(MissingCallbacks, ShowHideFallsBackToTheWindowSystem) {
    // Whatever the version, a missing callback sends the request to the
    // window system (the POSIX substitute records it).
#ifndef _WIN32
    pdk::platform::Substitutes().dialogItems.clear();
#endif
    NX_ShowHideDlgItem(nullptr, 12, 1, 0x0F000200u);
#ifndef _WIN32
    ASSERT_EQ(pdk::platform::Substitutes().dialogItems.size(), 1u);
    EXPECT_EQ(pdk::platform::Substitutes().dialogItems[0].item, 12u);
    EXPECT_TRUE(pdk::platform::Substitutes().dialogItems[0].shown);
#endif
}
