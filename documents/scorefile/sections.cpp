#include "sections.h"

#include <algorithm>

namespace simhost {
namespace scorefile {

std::vector<Section> ScoreSections() {
    std::vector<Section> sections;
#define SCORE_FILE_ADD_SECTION(name) sections.push_back(k##name##Section);
#define SCORE_FILE_ADD_SECTION_TABLE(name) Add##name##Sections(sections);
    SCORE_FILE_SECTIONS(SCORE_FILE_ADD_SECTION, SCORE_FILE_ADD_SECTION_TABLE)
#undef SCORE_FILE_ADD_SECTION
#undef SCORE_FILE_ADD_SECTION_TABLE
    return sections;
}

void ScoreReader::ClaimKey(uint32_t tag, const _dataid& key, const std::string& path, const std::string& what) {
    std::pair<uint32_t, uint32_t> claim{tag, pdk::ReadPacked<uint32_t>(key.bytes, 0)};
    auto first = claimed_.find(claim);
    if (first != claimed_.end()) Fail(path, what + " is already given at " + first->second);
    if (document.records.Find(tag, key) != nullptr) {
        Fail(path, what + " is already given in /" + kGenericRecordsSection.name);
    }
    claimed_[claim] = path;
}

bool ScoreWriter::IsWritten(uint32_t tag, const _dataid& key) const {
    auto keys = written_.find(tag);
    return keys != written_.end() && keys->second.count(KeyValue(key)) != 0;
}

const std::vector<uint8_t>* ScoreWriter::Unwritten(uint32_t tag, const _dataid& key, size_t size) const {
    const std::vector<uint8_t>* bytes = document.records.Find(tag, key);
    if (bytes == nullptr || bytes->size() != size || IsWritten(tag, key)) return nullptr;
    return bytes;
}

bool ScoreWriter::HasStaff(int32_t staff) const {
    return std::find(document.staffBySlot.begin(), document.staffBySlot.end(), staff) != document.staffBySlot.end();
}

uint64_t ScoreWriter::KeyValue(const _dataid& key) { return pdk::ReadPacked<uint64_t>(key.bytes, 0); }

}  // namespace scorefile
}  // namespace simhost
