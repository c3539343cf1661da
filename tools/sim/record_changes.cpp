/*
 * Compares the host's records before and after a plug-in run and puts the differences into words.
 * RecordSizes takes the snapshot before the run, keeping a size and an FNV-1a hash for each
 * record. After the run, ChangedRecords and ResizedRecords compare that snapshot with the live
 * store. RecordKindText, RecordPlaceText, RecordWords and ResizedRecordsText then name the results
 * for the report.
 */
#include "tools/sim/record_changes.h"

#include <cstring>
#include <unordered_map>

#include "documents/scorefile/score_file.h"
#include "pdk/notavo_records.h"

namespace sim {

namespace {

// FNV-1a over the record's bytes.
uint64_t HashOf(const std::vector<uint8_t>& bytes) {
    // The 64-bit FNV-1a offset basis and prime; an empty record hashes to the basis itself.
    uint64_t hash = 14695981039346656037ull;
    for (uint8_t byte : bytes) hash = (hash ^ byte) * 1099511628211ull;
    return hash;
}

// A record's tag and key bytes as one lookup key.
std::string LookupKey(uint32_t tag, const _dataid& key) {
    // Raw bytes of the tag, then the key, so two lookup keys are equal exactly when both values
    // are equal byte for byte. The string may hold zero bytes, which std::string keeps.
    std::string text(sizeof tag + sizeof key, '\0');
    memcpy(&text[0], &tag, sizeof tag);
    memcpy(&text[sizeof tag], &key, sizeof key);
    return text;
}

struct KindRow {
    uint32_t tag;
    const char* kind;
};

// Four staff-list tags share one name. RecordKindText calls any tag missing here "record".
constexpr KindRow kKinds[] = {
    {NX_TAG_ARTICULATION, "articulation"},
    {NX_TAG_ARTICULATION_DEF, "articulation definition"},
    {NX_TAG_TUPLET_DEF, "tuplet definition"},
    {NX_TAG_MEASURE, "measure"},
    {NX_TAG_MEASNUM_REGION, "measure-number region"},
    {NX_TAG_PAGE, "page"},
    {NX_TAG_EXPRESSION, "expression"},
    {NX_TAG_TEXTEXPR_DEF, "text expression definition"},
    {NX_TAG_MIDI_EXPRESSION, "MIDI expression"},
    {NX_TAG_RAW_TEXT, "text"},
    {NX_TAG_EXPRESSION_TEXT, "expression text"},
    {NX_TAG_TEXT_BLOCK, "text block"},
    {NX_TAG_STAFF, "staff"},
    {NX_TAG_STAFF_SPEC, "staff setting change"},
    {NX_TAG_STAFFLIST_DC, "staff list"},
    {NX_TAG_STAFFLIST_DC_LOWER, "staff list"},
    {NX_TAG_STAFFLIST_IO, "staff list"},
    {NX_TAG_STAFFLIST_IO_LOWER, "staff list"},
    {NX_TAG_CLEF_DEF, "clef definition"},
};

}  // namespace

std::vector<RecordSize> RecordSizes(const simhost::RecordStore& records) {
    std::vector<RecordSize> sizes;
    for (uint32_t tag : records.Tags()) {
        for (const _dataid& key : records.Keys(tag)) {
            const std::vector<uint8_t>* bytes = records.Find(tag, key);
            // A key the store lists but cannot find is left out of the snapshot.
            if (bytes != nullptr) sizes.push_back({tag, key, static_cast<uint32_t>(bytes->size()), HashOf(*bytes)});
        }
    }
    return sizes;
}

std::vector<ChangedRecord> ChangedRecords(const std::vector<RecordSize>& before, const simhost::RecordStore& after,
                                          uint32_t ignoredTag) {
    // Works in three passes. First it indexes the snapshot by tag and key. Then it walks the live
    // store, marking each snapshot record still present and reporting absent ones as created.
    // Finally it reports survivors whose size or hash differs as changed, and unmarked ones as
    // deleted.
    std::unordered_map<std::string, size_t> indexBefore;
    indexBefore.reserve(before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        // Ignored records never enter the index, so they are never marked as staying; the deleted
        // pass must therefore skip them again.
        if (before[i].tag != ignoredTag) indexBefore.emplace(LookupKey(before[i].tag, before[i].key), i);
    }
    std::vector<ChangedRecord> changes;
    std::vector<bool> stays(before.size());
    for (uint32_t tag : after.Tags()) {
        if (tag == ignoredTag) continue;
        for (const _dataid& key : after.Keys(tag)) {
            auto found = indexBefore.find(LookupKey(tag, key));
            if (found == indexBefore.end()) {
                changes.push_back({ChangedRecord::How::Created, tag, key});
            } else {
                stays[found->second] = true;
            }
        }
    }
    for (size_t i = 0; i < before.size(); ++i) {
        if (!stays[i]) continue;
        const std::vector<uint8_t>* bytes = after.Find(before[i].tag, before[i].key);
        // The size is compared first, and the hash is computed only when the sizes agree. For
        // example, a record that went from 40 to 36 bytes counts as changed without hashing.
        if (bytes != nullptr && (bytes->size() != before[i].size || HashOf(*bytes) != before[i].hash)) {
            changes.push_back({ChangedRecord::How::Changed, before[i].tag, before[i].key});
        }
    }
    for (size_t i = 0; i < before.size(); ++i) {
        if (!stays[i] && before[i].tag != ignoredTag) {
            changes.push_back({ChangedRecord::How::Deleted, before[i].tag, before[i].key});
        }
    }
    return changes;
}

const char* RecordKindText(uint32_t tag) {
    for (const KindRow& row : kKinds) {
        if (row.tag == tag) return row.kind;
    }
    return "record";
}

std::string RecordWords(const simhost::RecordStore& records, uint32_t tag, const _dataid& key) {
    return std::string(RecordKindText(tag)) + " (" + RecordPlaceText(records, tag, key) + ")";
}

std::vector<ResizedRecord> ResizedRecords(const std::vector<RecordSize>& before, const simhost::RecordStore& after) {
    std::vector<ResizedRecord> resized;
    for (const RecordSize& record : before) {
        const std::vector<uint8_t>* bytes = after.Find(record.tag, record.key);
        // Takes no ignored tag, unlike ChangedRecords, so resized articulations are listed too.
        // Records that are gone (null) are left out.
        if (bytes != nullptr && bytes->size() != record.size) {
            resized.push_back({record.tag, record.key, record.size, static_cast<uint32_t>(bytes->size())});
        }
    }
    return resized;
}

std::string RecordPlaceText(const simhost::RecordStore& records, uint32_t tag, const _dataid& key) {
    std::string text = scorefile::TagText(tag) + ", ";
    // The tag's key layout decides which member of the _dataid union is read. A layout not handled
    // leaves only the tag text and its trailing comma.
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
    std::string text = "warning: " + std::to_string(resized.size()) + (resized.size() == 1 ? " record" : " records") +
                       " left at another size by the run:\n";
    // Example: 23 resized records with shown 20 give the heading, 20 lines and "and 3 more". A
    // single record is called "1 record".
    for (size_t i = 0; i < resized.size() && i < shown; ++i) {
        const ResizedRecord& record = resized[i];
        text += "  " + RecordPlaceText(records, record.tag, record.key) + ": " + std::to_string(record.before) +
                " bytes before, " + std::to_string(record.after) + " after\n";
    }
    if (resized.size() > shown) text += "  and " + std::to_string(resized.size() - shown) + " more\n";
    return text;
}

}  // namespace sim
