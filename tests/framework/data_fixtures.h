// Test support for data objects: a small record database installed into the
// substitute host's record callbacks, and concrete record classes of every key
// family (an 8-byte embedded record, or a heap block for the dynamic class).
#ifndef TESTS_FRAMEWORK_DATA_FIXTURES_H
#define TESTS_FRAMEWORK_DATA_FIXTURES_H

#include <array>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

#include "framework/data.h"
#include "simhost/records.h"
#include "simhost/simhost.h"

namespace testdb {

// Records ordered by tag, then the key's first and second 16-bit words (cmper
// and inci of the "other" layout), then the rest of the key.
using Key = std::tuple<uint32_t, uint16_t, int16_t, uint32_t>;
using Bytes = std::vector<uint8_t>;

inline std::map<Key, Bytes>& Store() {
    static std::map<Key, Bytes> store;
    return store;
}

inline Key MakeKey(uint32_t tag, const void* key) {
    _dataid id;
    memcpy(&id, key, sizeof id);
    uint32_t rest;
    memcpy(&rest, id.bytes + 4, sizeof rest);
    return Key{tag, id.other.cmper, id.other.inci, rest};
}

inline void WriteKey(const Key& key, void* out) {
    _dataid id{};
    id.other.cmper = std::get<1>(key);
    id.other.inci = std::get<2>(key);
    uint32_t rest = std::get<3>(key);
    memcpy(id.bytes + 4, &rest, sizeof rest);
    memcpy(out, &id, sizeof id);
}

inline void Put(uint32_t tag, _dataid id, Bytes bytes) { Store()[MakeKey(tag, &id)] = std::move(bytes); }

inline _dataid Other(uint16_t cmper, int16_t inci = 0) { return simhost::OtherKey(cmper, inci); }

inline _dataid Detail(uint16_t cmper1, uint16_t cmper2, int16_t inci) {
    return simhost::DetailKey(cmper1, cmper2, inci);
}

// Installs the database behind the host's record callbacks, empty.
inline void Install() {
    Store().clear();
    simhost::Handlers& handlers = simhost::GetHandlers();
    handlers.NX_LoadEData = [](uint32_t tag, void* key, void* buffer, int32_t* size, uint32_t) -> int16_t {
        auto found = Store().find(MakeKey(tag, key));
        if (found == Store().end() || size == nullptr) return 0;
        int32_t n = std::min<int32_t>(*size, static_cast<int32_t>(found->second.size()));
        if (buffer != nullptr && n > 0) memcpy(buffer, found->second.data(), static_cast<size_t>(n));
        *size = n;
        return 1;
    };
    handlers.NX_SaveEData = [](uint32_t tag, void* key, void* buffer, int32_t size, uint32_t) -> int16_t {
        const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
        Store()[MakeKey(tag, key)] = Bytes(bytes, bytes + size);
        return 1;
    };
    handlers.NX_CreateEData = [](uint32_t tag, void* key, void* buffer, int32_t size, uint32_t) -> int16_t {
        uint16_t next = 1;
        for (const auto& record : Store()) {
            if (std::get<0>(record.first) == tag && std::get<1>(record.first) >= next) {
                next = static_cast<uint16_t>(std::get<1>(record.first) + 1);
            }
        }
        Key made = MakeKey(tag, key);
        std::get<1>(made) = next;
        const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
        Store()[made] = Bytes(bytes, bytes + size);
        WriteKey(made, key);
        return 1;
    };
    handlers.NX_DeleteEData = [](uint32_t tag, void* key, uint32_t) -> int16_t {
        return Store().erase(MakeKey(tag, key)) != 0 ? 1 : 0;
    };
    handlers.NX_NextEData = [](uint32_t tag, void* key, void*, uint32_t, uint32_t) -> int16_t {
        auto next = Store().upper_bound(MakeKey(tag, key));
        if (next == Store().end() || std::get<0>(next->first) != tag) return 0;
        WriteKey(next->first, key);
        return 1;
    };
}

}  // namespace testdb

constexpr NXTAG kTestTag = MakeTag('T', 'E', 'S', 'T');

// A record class of the given family with an embedded 8-byte record. Custom
// tags are honoured.
template <typename Family>
class FixedRecord : public Family {
public:
    explicit FixedRecord(uint32_t version = NOTAVO_FRAMEWORK_VERSION) : Family(version) {}
    NXTAG Tag() const override { return this->GetCustomTag() != 0 ? this->GetCustomTag() : kTestTag; }
    int32_t DataSize() const override { return sizeof record; }
    void* Allocate() override { return record; }
    __NCBaseData* CreateObject(uint32_t version) const override { return new FixedRecord(version); }
    void CloneMemoryFrom(const __NCBaseData& source) override {
        if (source.GetDataBlock() != nullptr) memcpy(record, source.GetDataBlock(), sizeof record);
        this->dataBlock = record;
        this->loadedSize = sizeof record;
    }

    uint8_t record[8] = {};
};

// A record class over the base's default storage rules: a heap block whose
// size is chosen before the load. Counts the blocks it holds.
class DynamicRecord : public __NCBaseData {
public:
    explicit DynamicRecord(int32_t size = 8, uint32_t version = NOTAVO_FRAMEWORK_VERSION)
        : __NCBaseData(version), size(size) {}
    ~DynamicRecord() override { DynamicRecord::Deallocate(); }
    NXTAG Tag() const override { return kTestTag; }
    int32_t DataSize() const override { return size; }
    bool IsDynamicSize() const override { return true; }
    void* Allocate() override {
        ++blocksMade;
        return _AllocateHeapBlock(size);
    }
    void Deallocate() override {
        if (dataBlock == nullptr) return;
        _ReleaseHeapBlock(dataBlock);
        dataBlock = nullptr;
    }
    __NCBaseData* CreateObject(uint32_t version) const override { return new DynamicRecord(size, version); }
    bool LoadFirst() override {
        dataid.other.cmper = 1;
        return LoadDataBlock();
    }

    int32_t size;
    int32_t blocksMade = 0;
};

#endif
