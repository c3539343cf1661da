/*
 * Snapshots each record's size before a run. It lists the records the run left at another size,
 * with report lines naming them by tag and key.
 */
#include "tools/sim/record_sizes.h"

#include "documents/scorefile/score_file.h"

namespace tools {

std::vector<RecordSize> RecordSizes(const simhost::RecordStore& records) {
    std::vector<RecordSize> sizes;
    for (uint32_t tag : records.Tags()) {
        for (const _dataid& key : records.Keys(tag)) {
            const std::vector<uint8_t>* bytes = records.Find(tag, key);
            // Only sizes are kept, so a change of content at the same size is not seen here.
            if (bytes != nullptr) sizes.push_back({tag, key, static_cast<uint32_t>(bytes->size())});
        }
    }
    return sizes;
}

// Walks the snapshot, so records the run created are never listed.
std::vector<ResizedRecord> ResizedRecords(const std::vector<RecordSize>& before, const simhost::RecordStore& after) {
    std::vector<ResizedRecord> resized;
    for (const RecordSize& record : before) {
        const std::vector<uint8_t>* bytes = after.Find(record.tag, record.key);
        // Records gone after the run give null and are not counted as resized.
        if (bytes != nullptr && bytes->size() != record.size) {
            resized.push_back({record.tag, record.key, record.size, static_cast<uint32_t>(bytes->size())});
        }
    }
    return resized;
}

std::string RecordPlaceText(const simhost::RecordStore& records, uint32_t tag, const _dataid& key) {
    std::string text = simhost::TagText(tag) + ", ";
    // The key is read through the union member that the tag's layout names. An unhandled layout
    // leaves the tag text and a trailing ", ".
    switch (records.LayoutOf(tag)) {
        case simhost::KeyLayout::Other:
            return text + "item " + std::to_string(key.other.cmper) + ", inci " + std::to_string(key.other.inci);
        case simhost::KeyLayout::Detail:
            return text + "cmper1 " + std::to_string(key.detail.cmper1) + ", cmper2 " +
                   std::to_string(key.detail.cmper2) + ", inci " + std::to_string(key.detail.inci);
        case simhost::KeyLayout::EntryDetail:
            return text + "entry " + std::to_string(key.entryDetail.entryNumber) + ", inci " +
                   std::to_string(key.entryDetail.inci);
    }
    return text;
}

std::string ResizedRecordsText(const simhost::RecordStore& records, const std::vector<ResizedRecord>& resized,
                               size_t shown) {
    if (resized.empty()) return "";
    std::string text = "warning: " + std::to_string(resized.size()) +
                       (resized.size() == 1 ? " record" : " records") + " left at another size by the run:\n";
    // Lists at most `shown` records and sums up the rest in one line: 25 resized with shown 20
    // give 20 lines and "and 5 more".
    for (size_t i = 0; i < resized.size() && i < shown; ++i) {
        const ResizedRecord& record = resized[i];
        text += "  " + RecordPlaceText(records, record.tag, record.key) + ": " + std::to_string(record.before) +
                " bytes before, " + std::to_string(record.after) + " after\n";
    }
    if (resized.size() > shown) text += "  and " + std::to_string(resized.size() - shown) + " more\n";
    return text;
}

}  // namespace tools
