#include "record_access.h"

#include <algorithm>
#include <cstring>

#include "packed_value.h"
#include "preference_map.h"
#include "tag_filter.h"

namespace {

constexpr uint32_t kAnyVersion = 0xFFFFFFFFu;

// One row of the version adaptation: a tag and structure size whose version
// code, when it lies in [lowest, highest], becomes `adapted`. Rows that only
// raise have lowest 0; rows that only lower have highest kAnyVersion.
struct VersionAdaptation {
    NXTAG tag;
    int32_t size;
    uint32_t lowest;
    uint32_t highest;
    uint32_t adapted;
    const char* alert;  // shown before adapting, or null
};

constexpr NXTAG kTagSOSS = MakeTag('S', 'O', 'S', 'S');
constexpr NXTAG kTagO2SS = MakeTag('O', '\x02', 'S', 'S');
constexpr NXTAG kTagSDGF = MakeTag('S', 'D', 'G', 'F');
constexpr NXTAG kTagOtDO = MakeTag('o', 't', 'D', 'O');

constexpr const char* kAlertGfhold =
    "Warning to plug-in developer: EDTGfhold2004 used with wrong version parameter";
constexpr const char* kAlertTextBlock =
    "Warning to plug-in developer: EDTTextBlock2004 used with wrong version parameter";
constexpr const char* kAlertShapeExpression =
    "Warning to plug-in developer: EDTShapeExpression2004 used with wrong version parameter";

constexpr VersionAdaptation kVersionAdaptations[] = {
    {NX_TAG_MEASURE, 26, 0, 0x09FFFFFFu, 0x0A000000u, nullptr},
    {NX_TAG_MEASURE, 24, 0, kAnyVersion, 0x09000000u, nullptr},
    {kTagSOSS, 28, 0, 0x09FFFFFFu, 0x0A000000u, nullptr},
    {kTagSOSS, 24, 0, 0x05FFFFFFu, 0x06000000u, nullptr},
    {kTagSOSS, 22, 0, kAnyVersion, 0x05000000u, nullptr},
    {kTagO2SS, 28, 0, 0x09FFFFFFu, 0x0A000000u, nullptr},
    {kTagO2SS, 24, 0, 0x05FFFFFFu, 0x06000000u, nullptr},
    {kTagO2SS, 22, 0, kAnyVersion, 0x05000000u, nullptr},
    {NX_TAG_STAFF, 66, 0, kAnyVersion, 0x05000000u, nullptr},
    {NX_TAG_STAFF, 102, 0, kAnyVersion, 0x08000000u, nullptr},
    {kTagSDGF, 12, 0x08000001u, kAnyVersion, 0x08000000u, nullptr},
    {kTagSDGF, 10, 0, 0x08FFFFFFu, 0x09000000u, kAlertGfhold},
    {NX_TAG_TEXT_BLOCK, 48, 0x08000001u, kAnyVersion, 0x08000000u, nullptr},
    {NX_TAG_TEXT_BLOCK, 26, 0, 0x08FFFFFFu, 0x09000000u, kAlertTextBlock},
    {kTagOtDO, 12, 0x08000001u, kAnyVersion, 0x08000000u, nullptr},
    {kTagOtDO, 34, 0, 0x08FFFFFFu, 0x09000000u, kAlertShapeExpression},
};
constexpr pdk::TagFilter kAdaptedTags(kVersionAdaptations, &VersionAdaptation::tag);

// Record kinds whose buffer is cleared before the load: when the host answers
// 0, anything it wrote into the cleared bytes still counts as a record.
struct ClearedBufferLoad {
    NXTAG tag;
    int32_t bytes;
};
constexpr ClearedBufferLoad kClearedBufferLoads[] = {
    {NX_TAG_ARTICULATION_DEF, 48},
    {MakeTag('O', '\x09', 'f', 'I'), 108},
};
constexpr pdk::TagFilter kClearedBufferTags(kClearedBufferLoads, &ClearedBufferLoad::tag);

// Staff-system records: when a staff system has no record of its own, the
// generic record of its cmper stands for an empty one of kSystemRecordSize bytes.
constexpr NXTAG kTagSOSD = MakeTag('S', 'O', 'S', 'D');
constexpr NXTAG kTagOtSD = MakeTag('o', 't', 'S', 'D');
constexpr int32_t kSystemRecordSize = 66;

// Saves are emulated only for callers that pass a version code from this one up;
// older callers reach the host plainly.
constexpr uint32_t kFirstEmulatedSaveVersion = 0x08000000u;

template <typename Fn, typename... Args>
int32_t CallHost(Fn fpProc, Args... args) {
    return fpProc == nullptr ? 0 : fpProc(args...);
}

// The cmper: the first signed 16-bit word of the caller's key.
int16_t KeyCmper(const void* key) {
    return key != nullptr ? pdk::ReadPacked<int16_t>(key, 0) : int16_t{0};
}

// How many bytes of a buffer may be cleared: at most `wanted`, never more
// than the capacity the caller gave, never negative.
size_t ClearLength(int32_t wanted, const int32_t* capacity) {
    const int32_t limit = capacity == nullptr ? 0 : *capacity;
    return static_cast<size_t>(std::max<int32_t>(0, std::min(wanted, limit)));
}

// Clears the first `length` bytes. Every load of a definition clears its
// buffer first; inlined, with the short length's bound known, the compiler
// makes this memset a string instruction whose start-up costs more than the
// library's memset does for the whole clear. Out of line it calls the library.
[[gnu::noinline]] void ClearBytes(void* buffer, size_t length) { memset(buffer, 0, length); }

bool AnyNonZero(const void* buffer, size_t length) {
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    return std::any_of(bytes, bytes + length, [](uint8_t byte) { return byte != 0; });
}

// Structure emulation, array emulation, else the plain host call.
int32_t LoadEmulated(NX_LoadEData_fn fpProc, uint32_t tag, void* key, void* buffer, int32_t* size,
                     uint32_t adapted) {
    const int16_t cmper = KeyCmper(key);
    const PREFERENCE_LOCATION_MAPRECORD* rows = nullptr;
    int16_t count = 0;
    if (mapPrefStruct(tag, cmper, &rows, &count)) return pdk::LoadPrefStruct(rows, count, buffer, size);
    uint32_t otTag = 0;
    int16_t firstInci = 0;
    mapPrefTag(tag, cmper, &otTag, &count, &firstInci);
    if (otTag != 0) return pdk::LoadPrefArray(otTag, count, firstInci, buffer, size);
    return CallHost(fpProc, tag, key, buffer, size, adapted);
}

// Load steps after the special kinds. Small enough to be inlined, so that a
// tag no emulation knows reaches the host without a further call.
inline int32_t LoadEmulatedOrPlain(NX_LoadEData_fn fpProc, uint32_t tag, void* key, void* buffer, int32_t* size,
                                   uint32_t adapted) {
    if (!pdk::kEmulatedPrefTags.MayHold(tag)) return CallHost(fpProc, tag, key, buffer, size, adapted);
    return LoadEmulated(fpProc, tag, key, buffer, size, adapted);
}

// A staff system without its own record: if the generic record of the same
// cmper (inci 0) exists, the caller gets an empty record.
int32_t LoadSystemFallback(const void* key, void* buffer, int32_t* size) {
    _dataid fallbackKey{};
    if (key != nullptr) memcpy(&fallbackKey, key, sizeof fallbackKey);
    fallbackKey.other.inci = 0;
    uint8_t generic[PREFS_OT_RECORD_SIZE] = {};
    int32_t genericSize = PREFS_OT_RECORD_SIZE;
    if (NX_LoadEData(kTagOtSD, &fallbackKey, generic, &genericSize, NOTAVO_FRAMEWORK_VERSION) == 0) return 0;
    if (buffer != nullptr) {
        memset(buffer, 0, ClearLength(kSystemRecordSize, size));
    } else if (size != nullptr) {
        *size = kSystemRecordSize;
    }
    return 1;
}

void AdaptVersionByTable(NXTAG tag, int32_t size, uint32_t& version) {
    for (const VersionAdaptation& row : kVersionAdaptations) {
        if (row.tag != tag || row.size != size) continue;
        if (version < row.lowest || version > row.highest) return;
        if (row.alert != nullptr) NX_AlertMessage(0, 0, 0, row.alert, NOTAVO_FRAMEWORK_VERSION);
        version = row.adapted;
        return;
    }
}

}  // namespace

// The quick test here, the table apart: inlined into the wrappers below, a
// tag without adaptation costs no call.
void HandleVarnelVersion(NXTAG& tag, int32_t size, uint32_t& version) {
    if (size != 0 && kAdaptedTags.MayHold(tag)) AdaptVersionByTable(tag, size, version);
}

int32_t NX_LoadEData(uint32_t tag, void* key, void* buffer, int32_t* size, uint32_t version) {
    NX_RESOLVE_ONCE(NX_LoadEData);
    uint32_t adapted = version;
    HandleVarnelVersion(tag, size == nullptr ? 0 : *size, adapted);

    if (buffer != nullptr && kClearedBufferTags.MayHold(tag)) {
        for (const ClearedBufferLoad& cleared : kClearedBufferLoads) {
            if (cleared.tag != tag) continue;
            const size_t length = ClearLength(cleared.bytes, size);
            ClearBytes(buffer, length);
            if (CallHost(fpProc, tag, key, buffer, size, adapted) == 0) return AnyNonZero(buffer, length) ? 1 : 0;
            return LoadEmulatedOrPlain(fpProc, tag, key, buffer, size, adapted);
        }
    }
    if (tag == kTagSOSD) {
        if (CallHost(fpProc, tag, key, buffer, size, adapted) == 0) return LoadSystemFallback(key, buffer, size);
    }
    return LoadEmulatedOrPlain(fpProc, tag, key, buffer, size, adapted);
}

int32_t NX_SaveEData(uint32_t tag, void* key, void* buffer, int32_t size, uint32_t version) {
    NX_RESOLVE_ONCE(NX_SaveEData);
    uint32_t adapted = version;
    HandleVarnelVersion(tag, size, adapted);
    if (version >= kFirstEmulatedSaveVersion && pdk::kEmulatedPrefTags.MayHold(tag)) {
        const int16_t cmper = KeyCmper(key);
        const PREFERENCE_LOCATION_MAPRECORD* rows = nullptr;
        int16_t count = 0;
        if (mapPrefStruct(tag, cmper, &rows, &count)) return pdk::SavePrefStruct(rows, count, buffer, size);
        uint32_t otTag = 0;
        int16_t firstInci = 0;
        mapPrefTag(tag, cmper, &otTag, &count, &firstInci);
        if (otTag != 0) return pdk::SavePrefArray(otTag, count, firstInci, buffer, size);
    }
    return CallHost(fpProc, tag, key, buffer, size, adapted);
}

int32_t NX_CreateEData(uint32_t tag, void* key, void* buffer, int32_t size, uint32_t version) {
    NX_RESOLVE_ONCE(NX_CreateEData);
    HandleVarnelVersion(tag, size, version);
    return CallHost(fpProc, tag, key, buffer, size, version);
}

int32_t NX_DeleteEData(uint32_t tag, void* key, uint32_t version) {
    NX_RESOLVE_ONCE(NX_DeleteEData);
    return CallHost(fpProc, tag, key, version);
}

int32_t NX_PreviousEData(uint32_t tag, void* key, void* buffer, uint32_t size, uint32_t version) {
    NX_RESOLVE_ONCE(NX_PreviousEData);
    HandleVarnelVersion(tag, static_cast<int32_t>(size), version);
    return CallHost(fpProc, tag, key, buffer, size, version);
}

int32_t NX_NextEData(uint32_t tag, void* key, void* buffer, uint32_t size, uint32_t version) {
    NX_RESOLVE_ONCE(NX_NextEData);
    HandleVarnelVersion(tag, static_cast<int32_t>(size), version);
    return CallHost(fpProc, tag, key, buffer, size, version);
}
