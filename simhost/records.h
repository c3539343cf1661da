// The host's record database: records kept per tag and key, behind the record
// callbacks NX_LoadEData, NX_SaveEData, NX_CreateEData, NX_DeleteEData,
// NX_NextEData and NX_PreviousEData.
//
// Keys. Each tag uses one key layout (KeyLayout): `other` (cmper, inci: bytes
// 0-3), `detail` (cmper1, cmper2, inci: bytes 0-5) or `entryDetail` (entry
// number, inci: bytes 0-5). Only those bytes name a record; the others are
// ignored when looking a record up and left alone when a key is written back.
// The layout of a tag comes from a built-in table (articulations 'edIM' and
// saved tuplets 'E',3,'T','P' are entryDetail, MIDI expressions 'dtME' are
// detail, every other tag is other) and can be changed per document with
// SetLayout. In every layout a record has an owner (other: the cmper; detail:
// cmper1 and cmper2; entryDetail: the entry number) and an incidence (inci).
// Loads of the current staff setting 'SOSC' (staff, measure and a
// position in bytes 4-7 of the key) never reach this store: staves.h answers
// them from the document's staff setting changes.
//
// Host order. The records of a tag are kept in one list, the host order:
// insertion order unless a test sets another (SetOrder). Nothing sorts it, so
// code that assumes numeric order is caught.
//
// Cost. Each owner's incidences are chained in inci order from the lowest,
// which an owner index holds (a table indexed by owner while owners stay
// below twice the tag's records plus 4096, a hash table for the others), and
// the host order is a doubly linked list through the records. A record is
// found along its owner's chain when it is among the owner's first eight
// incidences (kChainedIncidences), else through a hash table of the farther
// ones: loading a score's details in order touches only memory near what it
// has just written, where a hash of every key missed the cache on each. Load, save, create, delete, next, previous, Find, Put and Erase
// take constant time on average whatever the number of records (a delete
// also touches the owner's later incidences, a create of a new item number is
// logarithmic in the tag's item numbers); Keys, Count and SetOrder are linear
// in the tag's records at most. A deleted record's place is reused by a later
// one; the host order does not depend on it. SetLayout is meant for a tag
// before its records are stored: it keeps the stored keys as they are and
// regroups them into owners by the new layout.
//
// The callbacks (every one answers 0 and changes nothing when its record is
// missing or failed, see Faults):
// - NX_LoadEData(tag, key, buffer, size address): with a null buffer the
//   size value becomes the stored size (a size query). Otherwise at most the
//   capacity (the size value on entry; a negative one counts as 0) is copied
//   and the size value becomes the number of bytes delivered. Answers 1.
// - NX_SaveEData(tag, key, buffer, size): replaces the bytes of an existing
//   record with `size` bytes; the record's size becomes `size`. A missing key
//   is stored (at the end of the host order) only when its inci is the
//   owner's next free incidence: inci 0, or an inci whose predecessor the
//   owner holds (incidences run from 0 without gaps). Any other missing key,
//   one that would leave a gap, answers 0 and stores nothing. A null buffer
//   with a size above 0, or a negative size, answers 0.
// - NX_CreateEData(tag, key, buffer, size): a cmper of 65535 in an `other`
//   key asks for a new item number (one above the highest of the tag, at least
//   1); an inci of -1 in any layout asks for a new incidence of the owner (one
//   above its highest, 0 when it has none). The record is added at the end of
//   the host order and its key written back. A key that already exists is not
//   overwritten: the answer is 0.
// - NX_DeleteEData(tag, key): removes the record and closes the gap: every
//   later incidence of the same owner moves down by one (keys rewritten in
//   place; the host order keeps its positions).
// - NX_NextEData(tag, key, buffer, size) / NX_PreviousEData: the key must name
//   a record; the record after (before) it in host order is found, its key
//   written into the caller's key (only the layout's bytes) and 1 answered.
//   With a non-null buffer up to `size` bytes of that record are copied too.
//   No record after (before) it, or a key that names no record: 0, key
//   unchanged.
//
// Faults. SetCallbackFailing (simhost.h) makes a whole callback answer 0.
// FailRecord makes one record misbehave:
// - RecordFault::Fail(): load, save and delete of the record answer 0 and
//   change nothing (stepping onto it with next/previous still works);
// - RecordFault::Deliver(n): a size query answers n; a load copies at most
//   min(n, capacity, stored size) bytes, writes n as the bytes delivered, and
//   answers 1; a save writes only the first min(n, size) bytes.
// Faults are kept per tag and key, may be set before the record exists and
// stay until ClearFaults or the document is reset.
#ifndef SIMHOST_RECORDS_H
#define SIMHOST_RECORDS_H

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <type_traits>
#include <utility>
#include <vector>

#include "large_tables.h"
#include "simhost.h"

namespace simhost {

enum class KeyLayout { Other, Detail, EntryDetail };

// Key builders for the three layouts (all other bytes zero).
inline _dataid OtherKey(uint16_t cmper, int16_t inci = 0) {
    _dataid key{};
    key.other.cmper = cmper;
    key.other.inci = inci;
    return key;
}
inline _dataid DetailKey(uint16_t cmper1, uint16_t cmper2, int16_t inci) {
    _dataid key{};
    key.detail.cmper1 = cmper1;
    key.detail.cmper2 = cmper2;
    key.detail.inci = inci;
    return key;
}
inline _dataid EntryDetailKey(int32_t entryNumber, int16_t inci) {
    _dataid key{};
    key.entryDetail.entryNumber = entryNumber;
    key.entryDetail.inci = inci;
    return key;
}

struct RecordFault {
    enum class Kind { None, Fail, Deliver };
    Kind kind = Kind::None;
    int32_t size = 0;
    static RecordFault Fail() { return {Kind::Fail, 0}; }
    static RecordFault Deliver(int32_t size) { return {Kind::Deliver, size}; }
};

class SIMHOST_API RecordStore {
public:
    // Inserts a record at the end of the tag's host order, or replaces the
    // bytes of an existing one in place.
    void Put(uint32_t tag, const _dataid& key, std::vector<uint8_t> bytes);
    // The stored bytes, or null when there is no such record.
    const std::vector<uint8_t>* Find(uint32_t tag, const _dataid& key) const;
    // A packed record structure stored as its bytes, and read back: false
    // when the record is missing or shorter than the structure (its first
    // sizeof(HostRecord) bytes are read when it is longer).
    template <typename HostRecord>
    void PutRecord(uint32_t tag, const _dataid& key, const HostRecord& record) {
        static_assert(std::is_trivially_copyable<HostRecord>::value, "a host record is plain bytes");
        const auto* begin = reinterpret_cast<const uint8_t*>(&record);
        Put(tag, key, std::vector<uint8_t>(begin, begin + sizeof record));
    }
    template <typename HostRecord>
    bool GetRecord(uint32_t tag, const _dataid& key, HostRecord& record) const {
        static_assert(std::is_trivially_copyable<HostRecord>::value, "a host record is plain bytes");
        const std::vector<uint8_t>* bytes = Find(tag, key);
        if (bytes == nullptr || bytes->size() < sizeof record) return false;
        std::memcpy(&record, bytes->data(), sizeof record);
        return true;
    }
    // Removes one record; other keys are left as they are. False if absent.
    bool Erase(uint32_t tag, const _dataid& key);
    // The keys of a tag's records in host order (only the layout's bytes set).
    std::vector<_dataid> Keys(uint32_t tag) const;
    size_t Count(uint32_t tag) const;
    // The tags that hold at least one record, in numeric order.
    std::vector<uint32_t> Tags() const;
    // Sets the host order of a tag: `order` must name every record of the tag
    // exactly once, else nothing changes and the answer is false.
    bool SetOrder(uint32_t tag, const std::vector<_dataid>& order);
    void Clear();

    KeyLayout LayoutOf(uint32_t tag) const;
    void SetLayout(uint32_t tag, KeyLayout layout);

    void FailRecord(uint32_t tag, const _dataid& key, RecordFault fault);
    void ClearFaults();

    // The callbacks' work, as described at the top of this file.
    int16_t Load(uint32_t tag, void* key, void* buffer, int32_t* size) const;
    int16_t Save(uint32_t tag, const void* key, const void* buffer, int32_t size);
    int16_t Create(uint32_t tag, void* key, const void* buffer, int32_t size);
    int16_t Delete(uint32_t tag, const void* key);
    int16_t Step(uint32_t tag, void* key, void* buffer, uint32_t size, int direction) const;

private:
    using KeyBytes = std::array<uint8_t, 8>;
    static constexpr uint32_t kNoSlot = 0xFFFFFFFFu;
    struct Record {
        KeyBytes key{};
        std::vector<uint8_t> bytes;
        // Neighbours in host order (kNoSlot at the ends).
        uint32_t previous = kNoSlot;
        uint32_t next = kNoSlot;
        // Neighbours among the owner's incidences, in inci order: the next
        // (kNoSlot after the highest), and the one before, which for the
        // lowest is the highest, so that both ends are found from the lowest.
        uint32_t nextOfOwner = kNoSlot;
        uint32_t previousOfOwner = kNoSlot;
        bool live = false;
        // Whether byKey holds it: it is farther than kChainedIncidences
        // along its owner's chain.
        bool keyIndexed = false;
    };
    static constexpr int kChainedIncidences = 8;
    // Key bytes to slot: an open-addressing table (linear probing, at most
    // half full), so that a lookup usually touches one cache line.
    class KeyIndex {
    public:
        uint32_t Find(uint64_t key) const;
        void Insert(uint64_t key, uint32_t slot);  // the key must be absent
        void Erase(uint64_t key);
        void Clear();
        bool Empty() const { return used_ == 0; }
        // Moves the keys below `limit` into `table` (indexed by key).
        template <typename Table>
        void MoveBelow(uint64_t limit, Table& table);

    private:
        struct Cell {
            uint64_t key;
            uint32_t slot;  // kNoSlot: empty
        };
        size_t Home(uint64_t key) const;
        void Grow();
        std::vector<Cell, LargeTableAllocator<Cell>> cells_;
        size_t used_ = 0;
    };
    // Owner to the slot of its lowest incidence: a table indexed by owner
    // for owners below twice the records plus 4096 (score files number
    // entries and items densely), the hash table beyond.
    class OwnerIndex {
    public:
        uint32_t Find(uint32_t owner) const {
            return owner < dense_.size() ? dense_[owner] : sparse_.Empty() ? kNoSlot : sparse_.Find(owner);
        }
        // Sets or replaces the owner's slot; `records` is the tag's count.
        void Set(uint32_t owner, uint32_t slot, size_t records);
        void Erase(uint32_t owner);
        void Clear();

    private:
        std::vector<uint32_t, LargeTableAllocator<uint32_t>> dense_;
        KeyIndex sparse_;
    };
    // The records of one tag: slots (reused after a delete), the host order
    // as a list through them, and the indexes over them.
    struct TagRecords {
        KeyLayout layout = KeyLayout::Other;
        GrowingTable<Record> slots;
        std::vector<uint32_t> freeSlots;
        uint32_t first = kNoSlot;
        uint32_t last = kNoSlot;
        size_t count = 0;
        // The records farther than kChainedIncidences along their owner's chain.
        KeyIndex byKey;
        // Each owner's lowest incidence (its slot); the others are chained
        // from it through their records, with no allocation per owner.
        OwnerIndex byOwner;
        // `other` layout: how many records use each item number (cmper).
        std::map<uint16_t, uint32_t> itemNumbers;
    };

    // The key's bytes that name a record in the tag's layout, the others zero.
    KeyBytes Normalized(uint32_t tag, const void* key) const;
    static KeyBytes NormalizedIn(KeyLayout layout, const void* key);
    void WriteKeyBack(uint32_t tag, const KeyBytes& from, void* key) const;
    const TagRecords* TagOf(uint32_t tag) const;
    TagRecords& TagFor(uint32_t tag);
    const Record* FindRecord(uint32_t tag, const KeyBytes& key) const;
    Record* FindRecord(uint32_t tag, const KeyBytes& key);
    RecordFault FaultOf(uint32_t tag, const KeyBytes& key) const;
    bool ChooseNewKey(uint32_t tag, KeyBytes& key) const;
    // Whether a missing key may be stored by a save (see NX_SaveEData above).
    bool IsNextFreeIncidence(uint32_t tag, const KeyBytes& key) const;

    static uint32_t SlotOf(const TagRecords& records, const KeyBytes& key);
    static void Append(TagRecords& records, const KeyBytes& key, std::vector<uint8_t> bytes);
    static void Remove(TagRecords& records, uint32_t slot);
    static uint32_t LowestOfOwner(const TagRecords& records, uint32_t owner, uint32_t before);
    static void IndexOwner(TagRecords& records, uint32_t slot);
    static void UnindexOwner(TagRecords& records, uint32_t slot);
    static void Rekey(TagRecords& records, uint32_t slot, const KeyBytes& key);
    static uint32_t ChainedSlot(const TagRecords& records, uint32_t lowest, int position);
    static void IndexFarKeys(TagRecords& records, uint32_t lowest, uint32_t added);
    static void UnindexFarKey(TagRecords& records, uint32_t lowest);
    static void RebuildOwners(TagRecords& records);

    std::map<uint32_t, TagRecords> records_;
    std::map<uint32_t, KeyLayout> layouts_;
    std::map<std::pair<uint32_t, KeyBytes>, RecordFault> faults_;
};

}  // namespace simhost

#endif
