// Records exchanged with the Notavo host. Every record here crosses the host
// boundary, so it is packed to single bytes and little-endian; the offsets the
// host relies on are checked at compile time.
#ifndef PDK_NOTAVO_RECORDS_H
#define PDK_NOTAVO_RECORDS_H

#include <cstddef>
#include <cstdint>

// A record tag: four characters, high byte first (0x534F4D53 reads "SOMS").
using NXTAG = uint32_t;

constexpr NXTAG MakeTag(char a, char b, char c, char d) {
    return (static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) |
           static_cast<uint32_t>(static_cast<uint8_t>(d));
}

// The data-layout version code the framework passes on every host call.
constexpr uint32_t NOTAVO_FRAMEWORK_VERSION = 0x0F000200u;

#pragma pack(push, 1)

// Record key: eight bytes in one of three layouts.
struct NX_KEY_OTHER {
    uint16_t cmper;
    int16_t inci;
    uint8_t unused[4];
};
struct NX_KEY_DETAIL {
    uint16_t cmper1;
    uint16_t cmper2;
    int16_t inci;
    uint8_t unused[2];
};
struct NX_KEY_ENTRYDETAIL {
    int32_t entryNumber;
    int16_t inci;
    uint8_t unused[2];
};
union _dataid {
    NX_KEY_OTHER other;
    NX_KEY_DETAIL detail;
    NX_KEY_ENTRYDETAIL entryDetail;
    uint8_t bytes[8];
};

// The host's description of a selection.
struct EREGION {
    uint16_t startInstList;
    int16_t startSlot;
    int16_t startMeas;
    int32_t startMeasPos;
    uint16_t endInstList;
    int16_t endSlot;
    int16_t endMeas;
    int32_t endMeasPos;
};

// One note inside an entry record.
struct NX_NOTE_RECORD {
    int16_t displacement;
    int16_t raiseLower;
    int16_t noteID;
    uint32_t flags;
};

constexpr int NX_MAX_NOTES = 12;

// One note entry (a note, chord or rest) inside a frame.
struct EXENTRY {
    int32_t entryNumber;
    int16_t duration;
    uint8_t reserved06[2];
    uint32_t flags;
    uint16_t flags2;
    int16_t noteCount;
    NX_NOTE_RECORD notes[NX_MAX_NOTES];
    int32_t durationPos;
    uint8_t reserved8C[4];
    int16_t clef;
};

// One tuplet attached to an entry of a frame.
struct EXTUPLET {
    int16_t entryIndex;
    uint8_t reserved02[2];
    int16_t tupletNumber;
    uint8_t reserved06[4];
    uint8_t definition[30];  // an EDTTuplet2005 record, copied whole
};

// Header of the entries of one measure, staff and layer. The host allocates it
// and owns every byte past the fields below. The array addresses are
// pointer-sized, so the offsets after them hold exactly on 32-bit targets.
struct EXTGF2005a {
    uint16_t firstLoadArg;
    int16_t staffSlot;
    int16_t inst;
    int16_t meas;
    int16_t layer;
    uint8_t reserved0A[2];
    int16_t frame;
    EXENTRY* entries;
    int16_t entryCount;
    EXTUPLET* tuplets;
    int16_t tupletCount;
};

// The menu item record the host passes to NotavoExtensionEnumerate; the plug-in
// writes only these 196 bytes.
struct NX_MENUITEM {
    char menuText[64];
    char description[64];
    char shortTitle[64];
    uint16_t value1;
    uint16_t value2;
};

// Articulation record ('edIM'), keyed by entry number and incidence: one per
// articulation on a note entry.
struct EDTArticulation {
    int16_t articID;        // number of the articulation definition used
    int16_t horzPos;
    uint8_t reserved4[2];   // carried as loaded
    int16_t vertPos;
    uint8_t reserved8[2];   // carried as loaded
};

// Articulation definition record (O, 0x04, I, X), keyed by its number alone.
// Bytes not named here are carried unchanged.
struct EDTArticulationDef {
    uint8_t mainChar;
    uint8_t reserved1;
    uint8_t mainFont;
    uint8_t mainSize;
    uint8_t reserved4[6];
    uint16_t autoPosWord;   // bit 3: automatic positioning; bits 0-2: side code
    uint8_t reserved12[8];
    int16_t defaultVertPos;
    uint8_t symbolFlags;    // bit 1: the main symbol is not a font character
    uint8_t reserved23[25];
};

#pragma pack(pop)

constexpr NXTAG NX_TAG_ARTICULATION = MakeTag('e', 'd', 'I', 'M');
constexpr NXTAG NX_TAG_ARTICULATION_DEF = MakeTag('O', '\x04', 'I', 'X');
constexpr uint8_t NX_ARTICDEF_NO_CHARACTER = 0x02;
// A tuplet definition saved as a detail of the entry that starts it (E, 0x03,
// T, P): the 30-byte definition of a tuplet record, keyed by the entry number
// and the tuplet number as inci.
constexpr NXTAG NX_TAG_TUPLET_DEF = MakeTag('E', '\x03', 'T', 'P');
static_assert(NX_TAG_TUPLET_DEF == 0x45035450u, "tuplet definition tag");

static_assert(sizeof(_dataid) == 8, "record key is 8 bytes");
static_assert(offsetof(NX_KEY_DETAIL, inci) == 4, "detail inci at 4");
static_assert(offsetof(NX_KEY_ENTRYDETAIL, inci) == 4, "entry detail inci at 4");
static_assert(sizeof(EREGION) == 20, "EREGION is 20 bytes");
static_assert(offsetof(EREGION, startMeasPos) == 6 && offsetof(EREGION, endInstList) == 10 &&
                  offsetof(EREGION, endMeasPos) == 16,
              "EREGION layout");
static_assert(sizeof(NX_NOTE_RECORD) == 10, "note record is 10 bytes");
static_assert(offsetof(NX_NOTE_RECORD, noteID) == 4 && offsetof(NX_NOTE_RECORD, flags) == 6,
              "note record layout");
static_assert(sizeof(EXENTRY) == 146, "EXENTRY is 146 bytes");
static_assert(offsetof(EXENTRY, flags) == 0x08 && offsetof(EXENTRY, flags2) == 0x0C &&
                  offsetof(EXENTRY, noteCount) == 0x0E && offsetof(EXENTRY, notes) == 0x10 &&
                  offsetof(EXENTRY, durationPos) == 0x88 && offsetof(EXENTRY, clef) == 0x90,
              "EXENTRY layout");
static_assert(sizeof(EXTUPLET) == 40, "tuplet record is 40 bytes");
static_assert(offsetof(EXTUPLET, tupletNumber) == 4 && offsetof(EXTUPLET, definition) == 0x0A,
              "tuplet record layout");
static_assert(offsetof(EXTGF2005a, frame) == 0x0C && offsetof(EXTGF2005a, entries) == 0x0E,
              "frame header layout up to the entry array");
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(EXTGF2005a, entryCount) == 0x12 && offsetof(EXTGF2005a, tuplets) == 0x14 &&
                  offsetof(EXTGF2005a, tupletCount) == 0x18 && sizeof(EXTGF2005a) == 0x1A,
              "frame header layout on 32-bit hosts");
#endif
static_assert(sizeof(EDTArticulation) == 10 && offsetof(EDTArticulation, vertPos) == 6,
              "articulation record layout");
static_assert(sizeof(EDTArticulationDef) == 48 && offsetof(EDTArticulationDef, mainFont) == 2 &&
                  offsetof(EDTArticulationDef, autoPosWord) == 10 &&
                  offsetof(EDTArticulationDef, defaultVertPos) == 20 &&
                  offsetof(EDTArticulationDef, symbolFlags) == 22,
              "articulation definition record layout");
static_assert(NX_TAG_ARTICULATION == 0x6564494Du && NX_TAG_ARTICULATION_DEF == 0x4F044958u, "articulation tags");
static_assert(sizeof(NX_MENUITEM) == 196, "menu item fields span 196 bytes");
static_assert(offsetof(NX_MENUITEM, value1) == 192 && offsetof(NX_MENUITEM, value2) == 194,
              "menu item values at 192 and 194");

#endif
