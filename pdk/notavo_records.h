// The host interface's room (pdk/, library pdk): everything that crosses the
// boundary to the host (its records, in this header; its callbacks, the
// wrappers that call them, record access and frames), and nothing above it.
//
// Records exchanged with the Notavo host. Every record here crosses the host
// boundary, so it is packed to single bytes and little-endian; the offsets the
// host relies on are checked at compile time.
#ifndef PDK_NOTAVO_RECORDS_H
#define PDK_NOTAVO_RECORDS_H

#include <cstddef>
#include <cstdint>

// A record tag: four characters, high byte first (0x534F4D53 reads "SOMS").
using NXTAG = uint32_t;

// The tag of the four characters, a first: MakeTag('S', 'O', 'M', 'S') is
// 0x534F4D53.
constexpr NXTAG MakeTag(char a, char b, char c, char d) {
    return (static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) | static_cast<uint32_t>(static_cast<uint8_t>(d));
}

// The data-layout version code the framework passes on every host call.
constexpr uint32_t NOTAVO_FRAMEWORK_VERSION = 0x0F000200u;

#pragma pack(push, 1)

// Record key: eight bytes in one of three layouts.
// The `other` layout: the owner's number and the incidence.
struct NX_KEY_OTHER {
    uint16_t cmper;  // number of the owner (a definition, a staff, ...)
    int16_t inci;    // incidence: 0, 1, 2 ... for records of the same cmper
    uint8_t unused[4];
};
// The `detail` layout: two owner numbers (for example staff and measure)
// and the incidence.
struct NX_KEY_DETAIL {
    uint16_t cmper1;  // first owner number
    uint16_t cmper2;  // second owner number
    int16_t inci;     // incidence among the records of the two
    uint8_t unused[2];
};
// The `entryDetail` layout: a note entry's number and the incidence.
struct NX_KEY_ENTRYDETAIL {
    int32_t entryNumber;  // number of the note entry the record belongs to
    int16_t inci;         // incidence among that entry's records of the tag
    uint8_t unused[2];
};
// A record key as the host takes it: eight bytes, read in the layout of the
// record's tag.
union _dataid {
    NX_KEY_OTHER other;              // keys of most tags
    NX_KEY_DETAIL detail;            // keys of details (MIDI expressions)
    NX_KEY_ENTRYDETAIL entryDetail;  // keys of entry details (articulations)
    uint8_t bytes[8];                // the key as bytes
};

// EREGION's endMeasPos for a selection that runs to the end of its last
// measure.
constexpr int32_t NX_END_OF_MEASURE = 0x7FFFFFFF;

// The host's description of a selection.
struct EREGION {
    uint16_t startInstList;  // staff list the start slot counts in
    int16_t startSlot;       // first selected slot, 1 at the top
    int16_t startMeas;       // first selected measure
    int32_t startMeasPos;    // first included position in the first measure
    uint16_t endInstList;    // staff list the end slot counts in
    int16_t endSlot;         // last selected slot
    int16_t endMeas;         // last selected measure
    int32_t endMeasPos;      // last included position in the last measure; NX_END_OF_MEASURE: its end
};

// One note inside an entry record.
struct NX_NOTE_RECORD {
    int16_t displacement;  // the note's pitch position
    int16_t raiseLower;    // chromatic alteration
    int16_t noteID;        // the note's ID within its entry, which note details refer to
    uint32_t flags;        // the note's flag bits
};

// The most notes one entry holds (a chord of twelve).
constexpr int NX_MAX_NOTES = 12;

// One note entry (a note, chord or rest) inside a frame.
struct EXENTRY {
    int32_t entryNumber;  // the entry's own number, which its details' keys use
    int16_t duration;     // duration in the host's units
    uint8_t reserved06[2];
    uint32_t flags;                      // entry flag bits (pdk/entry_flags.h): which details it has, ...
    uint16_t flags2;                     // a second word of flag bits, carried
    int16_t noteCount;                   // notes used of `notes` (0: a rest)
    NX_NOTE_RECORD notes[NX_MAX_NOTES];  // the notes; the first noteCount are used
    int32_t durationPos;                 // position in the measure, in duration units
    uint8_t reserved8C[4];
    int16_t clef;  // the entry's clef field, carried
};

// One tuplet attached to an entry of a frame.
struct EXTUPLET {
    int16_t entryIndex;  // index in the frame's entries of the tuplet's first entry
    uint8_t reserved02[2];
    int16_t tupletNumber;  // the tuplet's number, carried
    uint8_t reserved06[4];
    uint8_t definition[30];  // an EDTTuplet2005 record, copied whole
};

// Header of the entries of one measure, staff and layer. The host allocates it
// and owns every byte past the fields below. The array addresses are
// pointer-sized, so the offsets after them hold exactly on 32-bit targets.
struct EXTGF2005a {
    uint16_t firstLoadArg;  // the first argument of the NX_LoadTGF call that made the frame
    int16_t staffSlot;      // slot of the frame's staff
    int16_t inst;           // staff number
    int16_t meas;           // measure
    int16_t layer;          // layer, 0 first
    uint8_t reserved0A[2];
    int16_t frame;        // the host's frame field, carried
    EXENTRY* entries;     // the entries of the cell's layer; owned by the host
    int16_t entryCount;   // entries in `entries`
    EXTUPLET* tuplets;    // the tuplets; owned by the host
    int16_t tupletCount;  // tuplets in `tuplets`
};

// The menu item record the host passes to NotavoExtensionEnumerate; the plug-in
// writes only these 196 bytes.
struct NX_MENUITEM {
    char menuText[64];     // the menu entry's text; no terminating zero at 64 characters
    char description[64];  // the item's description, likewise
    char shortTitle[64];   // a short title, likewise
    uint16_t value1;       // bytes 192-193: 1 for an item that works on the selection
    uint16_t value2;       // bytes 194-195: 0
};

// Articulation record ('edIM'), keyed by entry number and incidence: one per
// articulation on a note entry.
struct EDTArticulation {
    int16_t articID;       // number of the articulation definition used
    int16_t horzPos;       // horizontal offset from the note
    uint8_t reserved4[2];  // carried as loaded
    int16_t vertPos;       // vertical offset
    uint8_t reserved8[2];  // carried as loaded
};

// Articulation definition record (O, 0x04, I, X), keyed by its number alone.
// Bytes not named here are carried unchanged.
struct EDTArticulationDef {
    uint8_t mainChar;  // character of the main symbol in its font
    uint8_t reserved1;
    uint8_t mainFont;  // font number of the main symbol (the host names it)
    uint8_t mainSize;  // point size of the main symbol
    uint8_t reserved4[6];
    uint16_t autoPosWord;  // bit 3: automatic positioning; bits 0-2: side code
    uint8_t reserved12[8];
    int16_t defaultVertPos;  // vertical position a new articulation of this kind takes
    uint8_t symbolFlags;     // bit 1: the main symbol is not a font character
    uint8_t reserved23[25];
};

// Measure record (SOMS), keyed by the measure number. Bytes not named here are
// carried unchanged. The flag bits are the NX_MEASURE_ constants below; the
// barline styles are read and written by pdk/measure_fields.h.
struct EDTMeasure {
    uint8_t reserved0[8];
    uint16_t auxFlags;  // bits 0-2: note positioning code; 0x0010, 0x0020: time and key
                        // signature display 2; 0x0800: show full names
    uint16_t meFlags;   // bits 4-7: right barline style; 0x0400, 0x0800: time and key display 1
    uint8_t reserved12[4];
    uint16_t newFlags;         // bits 4-7: left barline style
    int16_t keySignature;      // key in effect: low byte signed accidentals (sharps above 0,
                               // flats below), high byte the mode (0 major, 1 minor)
    int16_t timeBeats;         // time signature in effect: beats, 0 when none is known
    int16_t timeBeatDuration;  // the beat's duration, 1024 to the quarter
    uint8_t reserved24[2];
};

// Measure-number region record (SOMN), keyed by the region's number. Hosts
// from version 0x0F000000 on keep the long layout, older ones the short one.
// Both store the end measure plus 1 and the start number minus 1; read and
// write them through pdk/measure_fields.h, which picks the layout and applies
// the offsets.
struct EDTMeasNumberRegion {
    uint8_t reserved0[132];
    int16_t startMeas;     // first measure of the region
    int16_t endMeasPlus1;  // last measure of the region, plus 1
    uint8_t reserved136[4];
    int16_t startNumberMinus1;  // the number shown for the first measure, minus 1
    uint8_t reserved142[54];
};
// The short layout of the measure-number region record, of hosts before
// version 0x0F000000.
struct EDTMeasNumberRegionOld {
    uint8_t reserved0[6];
    int16_t startMeas;     // first measure of the region
    int16_t endMeasPlus1;  // last measure of the region, plus 1
    uint8_t reserved10[6];
    int16_t startNumberMinus1;  // the number shown for the first measure, minus 1
    uint8_t reserved18[70];
};

// Page record (SOPG), keyed by the page number.
struct EDTPage {
    uint8_t reserved0[8];
    int16_t firstSystem;  // the page's first staff system
    uint8_t reserved10[14];
};

// Expression record (SODY), keyed by the measure (cmper) and the expression's
// place among that measure's expressions (inci).
struct EDTExpression {
    uint16_t definition;  // number of the expression's definition
    uint8_t reserved2[6];
    int16_t staff;   // the staff the expression is assigned to
    uint16_t flags;  // 0x2000: the definition is no text expression definition
    uint8_t reserved12[2];
    uint16_t staffList;  // staff list on whose staves it also shows; 0 for none
    uint8_t reserved16[8];
};

// The fixed head of a text expression definition record (SODT), keyed by the
// definition number. The description follows the head as a zero-terminated
// text; the record's size is the host's.
struct EDTTextExpressionDefHead {
    uint16_t textBlock;  // number of the text block that holds the text
    uint8_t reserved2[24];
    uint16_t categoryWord;  // low 14 bits: the category ID
    uint8_t reserved28[6];
};

// MIDI expression record (dtME), a detail of a cell: staff (cmper1), measure
// (cmper2) and the place among the cell's MIDI expressions (inci).
struct EDTMidiExpression {
    int32_t position;  // position of the event in the measure
    uint8_t status;    // MIDI status byte; 0xB0 marks a controller event
    uint8_t reserved5;
    int16_t controller;  // controller number (for status 0xB0)
    int16_t value;       // controller value (likewise)
};

// Text block record ('SOTX'): names the raw text that holds the block's text.
// Bytes not named here are carried unchanged.
struct EDTTextBlock {
    int16_t rawTextNumber;  // number of the raw text ('txbl') with the block's text
    uint8_t reserved2[24];
};

// Staff record ('SOIS'); the current staff setting ('SOSC') has the same
// layout. Bytes not named here are carried unchanged.
struct EDTStaff {
    uint8_t reserved0[20];
    uint16_t transposition;  // see the NX_TRANSPOSE_ bits below
    uint8_t reserved22[8];
    uint16_t fullNameTextBlock;  // number of the text block with the full name
    uint8_t reserved32[82];
};

// Staff list element record (otDC, otdc, otIO, otio): one staff of a list;
// the list is the incidences of one cmper.
struct EDTStaffListElement {
    int16_t staff;  // staff number
};

// Clef definition record ('gbcf', NX_TAG_CLEF_DEF), keyed by the clef number
// in the key's first 16-bit word. Bytes not named here are carried unchanged;
// a definition made from nothing has them 0.
struct EDTClefDef {
    int16_t displacementOffset;  // staff steps added to a note's displacement on this clef
                                 // (0 for the treble clef, -12 for the bass clef)
    uint8_t reserved2[16];
};

#pragma pack(pop)

// An articulation placed on an entry (EDTArticulation).
constexpr NXTAG NX_TAG_ARTICULATION = MakeTag('e', 'd', 'I', 'M');
// An articulation definition (EDTArticulationDef).
constexpr NXTAG NX_TAG_ARTICULATION_DEF = MakeTag('O', '\x04', 'I', 'X');
constexpr uint8_t NX_ARTICDEF_NO_CHARACTER = 0x02;  // symbol flag: the definition draws no character
// A tuplet definition saved as a detail of the entry that starts it (E, 0x03,
// T, P): the 30-byte definition of a tuplet record, keyed by the entry number
// and the tuplet number as inci.
constexpr NXTAG NX_TAG_TUPLET_DEF = MakeTag('E', '\x03', 'T', 'P');
static_assert(NX_TAG_TUPLET_DEF == 0x45035450u, "tuplet definition tag");
constexpr NXTAG NX_TAG_MEASURE = MakeTag('S', 'O', 'M', 'S');          // a measure (EDTMeasure)
constexpr NXTAG NX_TAG_MEASNUM_REGION = MakeTag('S', 'O', 'M', 'N');   // a measure-number region
constexpr NXTAG NX_TAG_PAGE = MakeTag('S', 'O', 'P', 'G');             // a page
constexpr NXTAG NX_TAG_EXPRESSION = MakeTag('S', 'O', 'D', 'Y');       // an expression placed in a measure
constexpr NXTAG NX_TAG_TEXTEXPR_DEF = MakeTag('S', 'O', 'D', 'T');     // a text expression definition
constexpr NXTAG NX_TAG_MIDI_EXPRESSION = MakeTag('d', 't', 'M', 'E');  // a MIDI expression of a cell
constexpr uint16_t NX_EXPRESSION_NOT_TEXT = 0x2000;                    // expression flag: not a text expression
constexpr uint16_t NX_TEXTEXPR_CATEGORY_MASK = 0x3FFF;  // the category bits of a text expression definition's word
constexpr uint8_t NX_MIDI_STATUS_CONTROLLER = 0xB0;     // MIDI status of a controller change
// Hosts from this version on keep the long measure-number region layout.
constexpr uint32_t NX_MEASNUM_REGION_LONG_VERSION = 0x0F000000u;

// Bits of the measure record's flag words (EDTMeasure). A key or time
// signature's display state is one bit of the aux word (display 2) or of the
// me word (display 1).
constexpr uint16_t NX_MEASURE_AUX_POSITIONING_MASK = 0x0007;  // note positioning code
constexpr uint16_t NX_MEASURE_AUX_TIME_DISPLAY_2 = 0x0010;    // time signature display state 2
constexpr uint16_t NX_MEASURE_AUX_KEY_DISPLAY_2 = 0x0020;     // key signature display state 2
constexpr uint16_t NX_MEASURE_AUX_SHOW_FULL_NAMES = 0x0800;   // staves show their full names
constexpr uint16_t NX_MEASURE_ME_TIME_DISPLAY_1 = 0x0400;     // time signature display state 1
constexpr uint16_t NX_MEASURE_ME_KEY_DISPLAY_1 = 0x0800;      // key signature display state 1
// A barline style number, in meFlags (right barline) and newFlags (left
// barline); pdk/measure_fields.h packs and unpacks it.
constexpr uint16_t NX_MEASURE_BARLINE_MASK = 0x00F0;
constexpr int NX_MEASURE_BARLINE_SHIFT = 4;  // where the barline style number starts

// Tags of the text and staff records, one row each: the constant, its four
// characters, and the value the host documents (checked below).
#define NX_TEXT_AND_STAFF_TAGS(X)                                 \
    X(NX_TAG_RAW_TEXT, 't', 'x', 'b', 'l', 0x7478626Cu)           \
    X(NX_TAG_EXPRESSION_TEXT, 't', 'x', 'x', 'p', 0x74787870u)    \
    X(NX_TAG_TEXT_BLOCK, 'S', 'O', 'T', 'X', 0x534F5458u)         \
    X(NX_TAG_STAFF, 'S', 'O', 'I', 'S', 0x534F4953u)              \
    X(NX_TAG_STAFF_SPEC, 'S', 'O', 'S', 'C', 0x534F5343u)         \
    X(NX_TAG_STAFFLIST_DC, 'o', 't', 'D', 'C', 0x6F744443u)       \
    X(NX_TAG_STAFFLIST_DC_LOWER, 'o', 't', 'd', 'c', 0x6F746463u) \
    X(NX_TAG_STAFFLIST_IO, 'o', 't', 'I', 'O', 0x6F74494Fu)       \
    X(NX_TAG_STAFFLIST_IO_LOWER, 'o', 't', 'i', 'o', 0x6F74696Fu) \
    X(NX_TAG_CLEF_DEF, 'g', 'b', 'c', 'f', 0x67626366u)
#define NX_DEFINE_TAG(name, a, b, c, d, value)  \
    constexpr NXTAG name = MakeTag(a, b, c, d); \
    static_assert(name == (value), #name " reads as its characters");
NX_TEXT_AND_STAFF_TAGS(NX_DEFINE_TAG)
#undef NX_DEFINE_TAG

// Bits of the staff record's transposition word (0: no transposition).
constexpr uint16_t NX_TRANSPOSE_SET_TO_CLEF = 0x8000;
constexpr uint16_t NX_TRANSPOSE_NO_SIMPLIFY = 0x4000;  // set: the key is not simplified
constexpr uint16_t NX_TRANSPOSE_CHROMATIC = 0x2000;    // set: a chromatic transposition

static_assert(sizeof(_dataid) == 8, "record key is 8 bytes");
static_assert(offsetof(NX_KEY_DETAIL, inci) == 4, "detail inci at 4");
static_assert(offsetof(NX_KEY_ENTRYDETAIL, inci) == 4, "entry detail inci at 4");
static_assert(sizeof(EREGION) == 20, "EREGION is 20 bytes");
static_assert(offsetof(EREGION, startMeasPos) == 6 && offsetof(EREGION, endInstList) == 10 &&
                  offsetof(EREGION, endMeasPos) == 16,
              "EREGION layout");
static_assert(sizeof(NX_NOTE_RECORD) == 10, "note record is 10 bytes");
static_assert(offsetof(NX_NOTE_RECORD, noteID) == 4 && offsetof(NX_NOTE_RECORD, flags) == 6, "note record layout");
static_assert(sizeof(EXENTRY) == 146, "EXENTRY is 146 bytes");
static_assert(offsetof(EXENTRY, flags) == 0x08 && offsetof(EXENTRY, flags2) == 0x0C &&
                  offsetof(EXENTRY, noteCount) == 0x0E && offsetof(EXENTRY, notes) == 0x10 &&
                  offsetof(EXENTRY, durationPos) == 0x88 && offsetof(EXENTRY, clef) == 0x90,
              "EXENTRY layout");
static_assert(sizeof(EXTUPLET) == 40, "tuplet record is 40 bytes");
static_assert(offsetof(EXTUPLET, tupletNumber) == 4 && offsetof(EXTUPLET, definition) == 0x0A, "tuplet record layout");
static_assert(offsetof(EXTGF2005a, frame) == 0x0C && offsetof(EXTGF2005a, entries) == 0x0E,
              "frame header layout up to the entry array");
#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(EXTGF2005a, entryCount) == 0x12 && offsetof(EXTGF2005a, tuplets) == 0x14 &&
                  offsetof(EXTGF2005a, tupletCount) == 0x18 && sizeof(EXTGF2005a) == 0x1A,
              "frame header layout on 32-bit hosts");
#endif
static_assert(sizeof(EDTArticulation) == 10 && offsetof(EDTArticulation, vertPos) == 6, "articulation record layout");
static_assert(sizeof(EDTArticulationDef) == 48 && offsetof(EDTArticulationDef, mainFont) == 2 &&
                  offsetof(EDTArticulationDef, autoPosWord) == 10 &&
                  offsetof(EDTArticulationDef, defaultVertPos) == 20 && offsetof(EDTArticulationDef, symbolFlags) == 22,
              "articulation definition record layout");
static_assert(NX_TAG_ARTICULATION == 0x6564494Du && NX_TAG_ARTICULATION_DEF == 0x4F044958u, "articulation tags");
static_assert(NX_TAG_MEASURE == 0x534F4D53u && NX_TAG_MEASNUM_REGION == 0x534F4D4Eu, "measure tags");
static_assert(sizeof(EDTMeasure) == 26 && offsetof(EDTMeasure, auxFlags) == 8 && offsetof(EDTMeasure, meFlags) == 10 &&
                  offsetof(EDTMeasure, newFlags) == 16 && offsetof(EDTMeasure, keySignature) == 18 &&
                  offsetof(EDTMeasure, timeBeats) == 20 && offsetof(EDTMeasure, timeBeatDuration) == 22,
              "measure record layout");
static_assert(sizeof(EDTMeasNumberRegion) == 196 && offsetof(EDTMeasNumberRegion, startMeas) == 132 &&
                  offsetof(EDTMeasNumberRegion, endMeasPlus1) == 134 &&
                  offsetof(EDTMeasNumberRegion, startNumberMinus1) == 140,
              "measure-number region record layout");
static_assert(sizeof(EDTMeasNumberRegionOld) == 88 && offsetof(EDTMeasNumberRegionOld, startMeas) == 6 &&
                  offsetof(EDTMeasNumberRegionOld, endMeasPlus1) == 8 &&
                  offsetof(EDTMeasNumberRegionOld, startNumberMinus1) == 16,
              "old measure-number region record layout");
static_assert(sizeof(EDTPage) == 24 && offsetof(EDTPage, firstSystem) == 8, "page record layout");
static_assert(sizeof(EDTExpression) == 24 && offsetof(EDTExpression, staff) == 8 &&
                  offsetof(EDTExpression, flags) == 10 && offsetof(EDTExpression, staffList) == 14,
              "expression record layout");
static_assert(sizeof(EDTTextExpressionDefHead) == 34 && offsetof(EDTTextExpressionDefHead, categoryWord) == 26,
              "text expression definition head layout; the description starts at 34");
static_assert(sizeof(EDTMidiExpression) == 10 && offsetof(EDTMidiExpression, status) == 4 &&
                  offsetof(EDTMidiExpression, controller) == 6 && offsetof(EDTMidiExpression, value) == 8,
              "MIDI expression record layout");
static_assert(NX_TAG_EXPRESSION == 0x534F4459u && NX_TAG_TEXTEXPR_DEF == 0x534F4454u &&
                  NX_TAG_MIDI_EXPRESSION == 0x64744D45u,
              "expression tags");
static_assert(sizeof(EDTTextBlock) == 26, "text block record is 26 bytes");
static_assert(sizeof(EDTStaff) == 114 && offsetof(EDTStaff, transposition) == 20 &&
                  offsetof(EDTStaff, fullNameTextBlock) == 30,
              "staff record layout");
static_assert(sizeof(EDTStaffListElement) == 2, "staff list element record is 2 bytes");
static_assert(sizeof(EDTClefDef) == 18, "clef definition record is 18 bytes");
static_assert(sizeof(NX_MENUITEM) == 196, "menu item fields span 196 bytes");
static_assert(offsetof(NX_MENUITEM, value1) == 192 && offsetof(NX_MENUITEM, value2) == 194,
              "menu item values at 192 and 194");

#endif
