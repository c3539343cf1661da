// The host's measures, measure-number regions, pages and layout requests.
//
// Records. Measures (SOMS, 26 bytes, keyed by the measure number), measure-
// number regions (SOMN, keyed by the region number) and pages (SOPG, 24
// bytes, keyed by the page number) are ordinary records of the record store
// (records.h): they load, save, step and delete like any other record, and a
// document holds only the ones put into it (a measure count alone makes no
// measure records).
//
// Host version. A document is played as a host of one version
// (Document::hostVersion, the value the handshake gives the plug-in;
// 0x0F000200 unless the caller sets another). A host from 0x0F000000 on
// keeps measure-number regions in the 196-byte layout, an older one in the
// 88-byte layout; the host stores and delivers the bytes of its own layout,
// whatever data-layout version code the plug-in passes. Both layouts store the
// end measure plus 1 and the start number minus 1 (MeasureNumberRegion below
// converts). Reading a score file into a document keeps the document's host
// version and lays the file's regions out for it; records already in a
// document are not converted when the version is changed afterwards.
//
// Layout. NX_UpdateLayout(page, flag) lays a page out again (the whole score
// when asked for page 1 with flag 0, which is also page 1's own request): the
// host appends {page, flag} to Document::layoutUpdates and answers 1. Records
// are not changed, so a page loaded after the request reads as before. A page
// number below 1 answers 0 and is not recorded.
#ifndef SIMHOST_MEASURES_H
#define SIMHOST_MEASURES_H

#include <cstdint>
#include <vector>

#include "simhost.h"

namespace simhost {

// One request of NX_UpdateLayout, in the order received.
struct LayoutUpdate {
    int16_t page;
    int16_t flag;
    bool operator==(const LayoutUpdate& other) const { return page == other.page && flag == other.flag; }
};

// The size of a measure-number region record for a host version.
SIMHOST_API int32_t MeasureNumberRegionSize(uint32_t hostVersion);

// A measure-number region as the host's users see it; the record stores the
// end measure plus 1 and the start number minus 1 (wrapping at 16 bits).
struct MeasureNumberRegion {
    int16_t startMeasure = 0;
    int16_t endMeasure = 0;
    int16_t startNumber = 0;
};
// Writes the three fields into a record of the host version's layout;
// `record` is resized to that layout, its other bytes kept.
SIMHOST_API void EncodeMeasureNumberRegion(uint32_t hostVersion, const MeasureNumberRegion& region,
                                           std::vector<uint8_t>& record);
// Reads the three fields; false for a record whose size is not the layout's.
SIMHOST_API bool DecodeMeasureNumberRegion(uint32_t hostVersion, const std::vector<uint8_t>& record,
                                           MeasureNumberRegion& region);

}  // namespace simhost

#endif
