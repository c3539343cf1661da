// What the substitute host keeps of the calls it receives beyond their
// count: the record each record call names, and the texts of alerts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pdk/host_binding.h"
#include "simhost/document.h"
#include "simhost/simhost.h"

namespace {

constexpr uint32_t kVersion = NOTAVO_FRAMEWORK_VERSION;
constexpr uint32_t kTagPlain = MakeTag('S', 'O', 'M', 'S');
constexpr uint32_t kTagArtic = MakeTag('e', 'd', 'I', 'M');
using simhost::EntryDetailKey;
using simhost::OtherKey;
// The call log names the record of each record call by the key the plug-in
// handed over (before the host wrote to it); other calls carry no key.
TEST(HostCallLog, KeepsTheKeyOfEachRecordCall) {
    simhost::Reset();
    _dataid key = EntryDetailKey(5, 1);
    NX_DeleteEData(kTagArtic, &key, kVersion);
    _dataid asked = OtherKey(65535);
    uint8_t bytes[26] = {};
    NX_CreateEData(kTagPlain, &asked, bytes, sizeof bytes, kVersion);
    NX_DeleteEData(kTagArtic, nullptr, kVersion);
    NX_GetMaxLayers(kVersion);
    const std::vector<simhost::CallRecord>& log = simhost::CallLog();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_TRUE(log[0].hasRecordKey);
    EXPECT_EQ(memcmp(&log[0].recordKey, &key, sizeof key), 0);
    // The key as asked for, not the one the host wrote back.
    EXPECT_TRUE(log[1].hasRecordKey);
    const uint16_t askedFor = log[1].recordKey.other.cmper, written = asked.other.cmper;  // copies: packed fields
    EXPECT_EQ(askedFor, 65535);
    EXPECT_NE(written, 65535);
    EXPECT_FALSE(log[2].hasRecordKey);
    EXPECT_FALSE(log[3].hasRecordKey);
}

// The real host shows each alert; this one keeps the texts in order, for its
// programs to report.
TEST(HostAlerts, KeepsEachTextInOrder) {
    simhost::Reset();
    EXPECT_EQ(NX_AlertMessage(0, 0, 0, "first", kVersion), 1);
    EXPECT_EQ(NX_AlertMessage(0, 0, 0, nullptr, kVersion), 0);
    const std::string longText(simhost::kAlertTextLimit + 10, 'x');
    EXPECT_EQ(NX_AlertMessage(0, 0, 0, longText.c_str(), kVersion), 1);
    EXPECT_EQ(NX_AlertMessage(0, 0, 0, "two\nlines", kVersion), 1);
    const std::vector<std::string> expected = {"first", longText.substr(0, simhost::kAlertTextLimit), "two\nlines"};
    EXPECT_EQ(simhost::CurrentDocument().alerts, expected);
    simhost::Reset();
    EXPECT_TRUE(simhost::CurrentDocument().alerts.empty());
}

}  // namespace
