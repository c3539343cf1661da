/*
 * Builds the list of sections from the SCORE_FILE_SECTIONS rows and keeps the bookkeeping that
 * reading and writing share. EntryNumbers and SeenKeys find duplicate numbers and keys among a
 * list's elements and report where each was first given. ScoreFileReader claims the keys of
 * readable records, remembers generic records of readable tags, and after reading reorders each
 * such tag's keys to follow the section read order. ScoreFileWriter records which keys a section
 * has written, so that other sections, checking IsWritten or Unwritten, pass over them.
 */
#include "sections.h"

#include <algorithm>
#include <cstdint>

namespace scorefile {

std::vector<Section> ScoreSections() {
    std::vector<Section> sections;
// A single-section row pushes its k<name>Section. A table row calls Add<name>Sections, which may
// push several sections, so the vector follows the row order.
#define SCORE_FILE_ADD_SECTION(name) sections.push_back(k##name##Section);
#define SCORE_FILE_ADD_SECTION_TABLE(name) Add##name##Sections(sections);
    SCORE_FILE_SECTIONS(SCORE_FILE_ADD_SECTION, SCORE_FILE_ADD_SECTION_TABLE)
#undef SCORE_FILE_ADD_SECTION
#undef SCORE_FILE_ADD_SECTION_TABLE
    return sections;
}

// Table rows expand to no case, so their ids, like None, give an empty name.
const char* SectionName(SectionId id) {
    switch (id) {
// clang-format off
#define SCORE_FILE_SECTION_NAME(row) \
    case SectionId::row: return k##row##Section.name;
#define SCORE_FILE_NO_SECTION_NAME(row)
        // clang-format on
        SCORE_FILE_SECTIONS(SCORE_FILE_SECTION_NAME, SCORE_FILE_NO_SECTION_NAME)
#undef SCORE_FILE_SECTION_NAME
#undef SCORE_FILE_NO_SECTION_NAME
        case SectionId::None: break;
    }
    return "";
}

// For example, section "pages" with index 2 gives "/pages/2".
std::string ElementPath(const Section& section, size_t index) {
    return std::string("/") + section.name + "/" + std::to_string(index);
}

// The dense vector grows only below 2 × count_ + 4096, so one huge number cannot force a huge
// allocation; such numbers wait in sparse_. For example, with count_ 0 and an empty table, number
// 10 resizes the table to 11, while number 5000 stays out of reach. Growth at least doubles the
// size but never passes the bound.
bool EntryNumbers::Reach(int32_t number) {
    if (number < 0) return false;
    const auto index = static_cast<size_t>(number);
    if (index < dense_.size()) return true;
    const size_t bound = 2 * count_ + 4096;
    if (index >= bound) return false;
    dense_.resize(std::min(bound, std::max(index + 1, 2 * dense_.size())), kAbsent);
    // Numbers kept aside while they were out of reach join the table.
    for (auto kept = sparse_.begin(); kept != sparse_.end();) {
        if (static_cast<size_t>(kept->first) < dense_.size()) {
            dense_[static_cast<size_t>(kept->first)] = kept->second;
            kept = sparse_.erase(kept);
        } else {
            ++kept;
        }
    }
    return true;
}

// On a duplicate, false is returned with the first location in earlier. count_ counts distinct
// numbers only, and it drives the reach bound.
bool EntryNumbers::Add(int32_t number, uint64_t location, uint64_t& earlier) {
    if (Reach(number)) {
        uint64_t& place = dense_[static_cast<size_t>(number)];
        if (place != kAbsent) {
            earlier = place;
            return false;
        }
        place = location;
    } else {
        auto first = sparse_.emplace(number, location);
        if (!first.second) {
            earlier = first.first->second;
            return false;
        }
    }
    ++count_;
    return true;
}

bool EntryNumbers::Has(int32_t number) const {
    if (number >= 0 && static_cast<size_t>(number) < dense_.size()) {
        return dense_[static_cast<size_t>(number)] != kAbsent;
    }
    return sparse_.count(number) != 0;
}

// Keys given in rising order only append to ascending_. Any other key is looked up there by binary
// search, since (key, 0) finds its first entry, and then falls to others_. emplace keeps the
// earlier index on a duplicate and reports it.
bool SeenKeys::Add(uint64_t key, size_t index, size_t& earlier) {
    // A key above every key of the vector is above every key given so far.
    if (ascending_.empty() || key > ascending_.back().first) {
        ascending_.emplace_back(key, index);
        return true;
    }
    auto at = std::lower_bound(ascending_.begin(), ascending_.end(), std::make_pair(key, size_t{0}));
    if (at != ascending_.end() && at->first == key) {
        earlier = at->second;
        return false;
    }
    auto first = others_.emplace(key, index);
    earlier = first.first->second;
    return first.second;
}

// readableTags_ gathers the tags of every section, table rows included.
ScoreFileReader::ScoreFileReader(simhost::Document& target, std::set<uint32_t>& tags)
    : document(target), genericTags(tags) {
    for (const Section& section : ScoreSections()) {
        readableTags_.insert(section.tags.tags, section.tags.tags + section.tags.count);
    }
}

// Claims are compared on the key's first 4 bytes. A record already in the store fails as a generic
// one, so a claim must come before the record is stored.
void ScoreFileReader::ClaimKey(uint32_t tag, const _dataid& key, const std::string& path, const std::string& what) {
    std::pair<uint32_t, uint32_t> claim{tag, pdk::ReadPacked<uint32_t>(key.bytes, 0)};
    auto first = claimed_.find(claim);
    if (first != claimed_.end()) Fail(path, what + " is already given at " + first->second.path);
    if (document.records.Find(tag, key) != nullptr) {
        Fail(path, what + " is already given in /" + kGenericRecordsSection.name);
    }
    claimed_[claim] = Claim{path, what};
}

void ScoreFileReader::PutGeneric(uint32_t tag, const _dataid& key, std::vector<uint8_t> bytes, size_t index) {
    if (document.records.Find(tag, key) != nullptr) {
        // A readable record read before it: the fault is the readable one's,
        // as when the generic records come first.
        auto claim = claimed_.find({tag, pdk::ReadPacked<uint32_t>(key.bytes, 0)});
        if (claim != claimed_.end()) {
            Fail(claim->second.path, claim->second.what + " is already given in /" + kGenericRecordsSection.name);
        }
        Fail(ElementPath(kGenericRecordsSection, index) + "/key",
             "the document already holds a record of tag " + TagText(tag) + " with this key");
    }
    document.records.Put(tag, key, std::move(bytes));
    // Only tags that some section can read are remembered, for ordering and for
    // RefuseGenericHolder.
    if (readableTags_.count(tag) != 0) generics_[tag].push_back(Generic{key, index});
}

// Generic records are matched by the address of the stored bytes. SIZE_MAX means the key holds no
// generic record.
size_t ScoreFileReader::GenericIndex(uint32_t tag, const _dataid& key) const {
    // Keys are compared as the store sees them: a generic key may carry
    // bytes that the tag's key layout ignores.
    const std::vector<uint8_t>* held = document.records.Find(tag, key);
    auto generics = generics_.find(tag);
    if (held == nullptr || generics == generics_.end()) return SIZE_MAX;
    for (const Generic& generic : generics->second) {
        if (document.records.Find(tag, generic.key) == held) return generic.index;
    }
    return SIZE_MAX;
}

void ScoreFileReader::RefuseGenericHolder(uint32_t tag, const _dataid& key) const {
    if (generics_.empty()) return;
    const size_t index = GenericIndex(tag, key);
    if (index != SIZE_MAX) {
        Fail(ElementPath(kGenericRecordsSection, index) + "/key",
             "the document already holds a record of tag " + TagText(tag) + " with this key");
    }
}

// The first section holding each tag decides the order. stable_partition puts generic records
// first when that section reads after them, and readable records first otherwise, keeping host
// order within each group.
void ScoreFileReader::OrderGenericRecords(const std::vector<Section>& sections) {
    for (const auto& tagGenerics : generics_) {
        const uint32_t tag = tagGenerics.first;
        const Section* family = nullptr;
        for (const Section& section : sections) {
            const uint32_t* end = section.tags.tags + section.tags.count;
            if (family == nullptr && std::find(section.tags.tags, end, tag) != end) family = &section;
        }
        // Records read after every other section follow the generic ones already.
        if (family == nullptr || family->readLast != nullptr) continue;
        const bool genericFirst = family->when == ReadWhen::GivenAfterGenericRecords;
        std::set<const std::vector<uint8_t>*> generic;
        for (const Generic& record : tagGenerics.second) generic.insert(document.records.Find(tag, record.key));
        std::vector<_dataid> order = document.records.Keys(tag);
        std::stable_partition(order.begin(), order.end(), [&](const _dataid& key) {
            return (generic.count(document.records.Find(tag, key)) != 0) == genericFirst;
        });
        document.records.SetOrder(tag, order);
    }
}

bool ScoreFileWriter::IsWritten(uint32_t tag, const _dataid& key) const {
    auto keys = written_.find(tag);
    return keys != written_.end() && keys->second.count(KeyValue(key)) != 0;
}

// Returns the bytes only when the record exists, has exactly size bytes and is not yet written;
// otherwise it returns null.
const std::vector<uint8_t>* ScoreFileWriter::Unwritten(uint32_t tag, const _dataid& key, size_t size) const {
    const std::vector<uint8_t>* bytes = document.records.Find(tag, key);
    if (bytes == nullptr || bytes->size() != size || IsWritten(tag, key)) return nullptr;
    return bytes;
}

bool ScoreFileWriter::HasStaff(int32_t staff) const {
    return std::find(document.staffBySlot.begin(), document.staffBySlot.end(), staff) != document.staffBySlot.end();
}

// Written keys compare all 8 key bytes, unlike the 4 that ClaimKey compares.
uint64_t ScoreFileWriter::KeyValue(const _dataid& key) { return pdk::ReadPacked<uint64_t>(key.bytes, 0); }

}  // namespace scorefile
