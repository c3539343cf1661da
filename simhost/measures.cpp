/*
 * Converts between a MeasureNumberRegion and the record bytes of the layout chosen by the host
 * version, and answers the host's layout requests. Encode and decode look up the same version's
 * layout, so a record is read with the field offsets it was written with; InstallMeasureHandlers
 * puts the layout callback into the handler table.
 */
#include "measures.h"

#include "document.h"
#include "pdk/measure_fields.h"

namespace simhost {

namespace {

// The third argument is ignored; each accepted request is appended in arrival order.
int32_t UpdateLayout(int16_t page, int16_t flag, uint32_t) {
    if (page < 1) return 0;
    CurrentDocument().layoutUpdates.push_back({page, flag});
    return 1;
}

}  // namespace

int32_t MeasureNumberRegionSize(uint32_t hostVersion) {
    return static_cast<int32_t>(pdk::MeasNumberRegionLayoutFor(hostVersion).size);
}

void EncodeMeasureNumberRegion(uint32_t hostVersion, const MeasureNumberRegion& region, std::vector<uint8_t>& record) {
    const pdk::MeasNumberRegionLayout& layout = pdk::MeasNumberRegionLayoutFor(hostVersion);
    // Bytes already present are kept and any added ones are zero, so fields outside the three
    // written here survive a re-encode.
    record.resize(layout.size, 0);
    pdk::WriteRegionField(record.data(), layout.startMeasure, region.startMeasure);
    pdk::WriteRegionField(record.data(), layout.endMeasure, region.endMeasure);
    pdk::WriteRegionField(record.data(), layout.startNumber, region.startNumber);
}

bool DecodeMeasureNumberRegion(uint32_t hostVersion, const std::vector<uint8_t>& record, MeasureNumberRegion& region) {
    const pdk::MeasNumberRegionLayout& layout = pdk::MeasNumberRegionLayoutFor(hostVersion);
    // Checking the size first keeps the field reads inside the record.
    if (record.size() != layout.size) return false;
    region.startMeasure = pdk::ReadRegionField(record.data(), layout.startMeasure);
    region.endMeasure = pdk::ReadRegionField(record.data(), layout.endMeasure);
    region.startNumber = pdk::ReadRegionField(record.data(), layout.startNumber);
    return true;
}

void InstallMeasureHandlers(Handlers& handlers) { handlers.NX_UpdateLayout = UpdateLayout; }

}  // namespace simhost
