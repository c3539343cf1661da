// The version handshake stores the host's version for the framework; the
// entry points are linked in directly so the stored value can be read.
#include <gtest/gtest.h>

#include "framework/version.h"
#include "shell/plugin_exports.h"

TEST(Handshake, StoresTheHostVersionAndALaterHandshakeOverwritesIt) {
    SetNotavoFrameworkVersion(NOTAVO_FRAMEWORK_VERSION);
    for (uint32_t version : {0x0B000000u, 0x00000000u, 0xFFFFFFFFu, 0x0F000200u}) {
        EXPECT_EQ(NotavoExtensionVersion(version), version);
        EXPECT_EQ(RunningNotavoVersion, version);
    }
}

TEST(Handshake, OtherEntryPointsLeaveTheStoredVersionAlone) {
    NotavoExtensionVersion(0x0A000000u);
    uint32_t flags = 0;
    uint8_t menuItem[196] = {};
    NotavoExtensionInit(0, &flags);
    NotavoExtensionEnumerate(0, 0, menuItem);
    NotavoExtensionGetMenuStatus(0);
    NotavoExtensionTerminate(0);
    EXPECT_EQ(RunningNotavoVersion, 0x0A000000u);
}
