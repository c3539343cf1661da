#include "measures.h"

#include <cstddef>
#include <cstring>

#include "document.h"

namespace simhost {

namespace {

// Offsets of the three fields in one layout.
struct RegionLayout {
    size_t size;
    size_t startMeasure;
    size_t endMeasurePlus1;
    size_t startNumberMinus1;
};
constexpr RegionLayout kLongLayout = {sizeof(EDTMeasNumberRegion), offsetof(EDTMeasNumberRegion, startMeas),
                                      offsetof(EDTMeasNumberRegion, endMeasPlus1),
                                      offsetof(EDTMeasNumberRegion, startNumberMinus1)};
constexpr RegionLayout kOldLayout = {sizeof(EDTMeasNumberRegionOld), offsetof(EDTMeasNumberRegionOld, startMeas),
                                     offsetof(EDTMeasNumberRegionOld, endMeasPlus1),
                                     offsetof(EDTMeasNumberRegionOld, startNumberMinus1)};

const RegionLayout& LayoutFor(uint32_t hostVersion) {
    return hostVersion >= NX_MEASNUM_REGION_LONG_VERSION ? kLongLayout : kOldLayout;
}

int16_t ReadWord(const std::vector<uint8_t>& record, size_t offset) {
    int16_t value;
    memcpy(&value, record.data() + offset, sizeof value);
    return value;
}

void WriteWord(std::vector<uint8_t>& record, size_t offset, int value) {
    const auto word = static_cast<int16_t>(static_cast<uint16_t>(value));
    memcpy(record.data() + offset, &word, sizeof word);
}

int32_t UpdateLayout(int16_t page, int16_t flag, uint32_t) {
    if (page < 1) return 0;
    CurrentDocument().layoutUpdates.push_back({page, flag});
    return 1;
}

}  // namespace

int32_t MeasureNumberRegionSize(uint32_t hostVersion) { return static_cast<int32_t>(LayoutFor(hostVersion).size); }

void EncodeMeasureNumberRegion(uint32_t hostVersion, const MeasureNumberRegion& region, std::vector<uint8_t>& record) {
    const RegionLayout& layout = LayoutFor(hostVersion);
    record.resize(layout.size, 0);
    WriteWord(record, layout.startMeasure, region.startMeasure);
    WriteWord(record, layout.endMeasurePlus1, region.endMeasure + 1);
    WriteWord(record, layout.startNumberMinus1, region.startNumber - 1);
}

bool DecodeMeasureNumberRegion(uint32_t hostVersion, const std::vector<uint8_t>& record, MeasureNumberRegion& region) {
    const RegionLayout& layout = LayoutFor(hostVersion);
    if (record.size() != layout.size) return false;
    region.startMeasure = ReadWord(record, layout.startMeasure);
    region.endMeasure = static_cast<int16_t>(static_cast<uint16_t>(ReadWord(record, layout.endMeasurePlus1) - 1));
    region.startNumber = static_cast<int16_t>(static_cast<uint16_t>(ReadWord(record, layout.startNumberMinus1) + 1));
    return true;
}

void InstallMeasureHandlers(Handlers& handlers) { handlers.NX_UpdateLayout = UpdateLayout; }

}  // namespace simhost
