/*
 * Implements the staff-related records declared in the header: each record class points dataBlock
 * at its embedded record in the constructor, and answers size, allocation and cloning through that
 * record. Transposition values are read from one 16-bit word whose chromatic bit picks between two
 * bit layouts. The full name is resolved in two steps: first a text block, then the raw text that
 * block names. The current staff setting refuses every number-based operation and builds its key
 * from a note entry instead. Staff-list tags come from a table indexed by mode.
 */
#include "framework/staves.h"

#include <cstring>

#include "framework/noteentries.h"

#include "pdk/packed_value.h"

namespace {

// One field of the transposition word: `bits` wide from bit `shift`, signed.
struct TransposeField {
    int shift;
    int bits;
};

int16_t ReadSigned(uint16_t word, TransposeField field) {
    const int32_t mask = (1 << field.bits) - 1;
    const int32_t raw = (word >> field.shift) & mask;
    const int32_t signBit = 1 << (field.bits - 1);
    // Two's-complement sign extension: a raw value with its top bit set is lowered by 2 to the
    // power of bits, so 4 bits holding 0xE (14) give 14 - 16 = -2, while 0x7 stays 7.
    return static_cast<int16_t>((raw & signBit) != 0 ? raw - (mask + 1) : raw);
}

// Alteration and interval of the two forms of the word.
struct TransposeForm {
    TransposeField alteration;
    TransposeField interval;
};
// Layouts as {shift, bits}. The chromatic form gives an alteration of -8..7 and an interval of
// -128..127. The diatonic form gives -32..31 for both fields, with the interval above the
// alteration.
constexpr TransposeForm kChromatic = {{8, 4}, {0, 8}};
constexpr TransposeForm kDiatonic = {{0, 6}, {6, 6}};

// Only the chromatic bit decides; every word without it, including one with only other flag bits
// set, is read in the diatonic layout.
const TransposeForm& FormOf(uint16_t word) { return (word & NX_TRANSPOSE_CHROMATIC) != 0 ? kChromatic : kDiatonic; }

// Element tag of each staff-list mode, indexed by the mode.
constexpr NXTAG kStaffListTags[] = {NX_TAG_STAFFLIST_DC, NX_TAG_STAFFLIST_DC_LOWER, NX_TAG_STAFFLIST_IO,
                                    NX_TAG_STAFFLIST_IO_LOWER};

// Key values from this one up are not keys the counts understand.
constexpr uint16_t kFirstUnknownKey = 0x0200;

// The signed accidental count of a key value the counts understand, else 0.
int16_t AccidentalCount(uint16_t keyValue) {
    if (keyValue >= kFirstUnknownKey) return 0;
    // The low byte read as signed: 0x00FD gives -3 and 0x0102 gives 2, since the high byte is
    // dropped once the value is below 0x0200.
    return static_cast<signed char>(keyValue & 0xFF);
}

// A fresh heap string owned by the caller, so a failed name lookup hands out the same ownership as
// a successful one.
NCString* EmptyString() {
    auto* text = new NCString;
    text->SetCString("");
    return text;
}

}  // namespace

// ---- NCStaff ----

NCStaff::NCStaff(uint32_t version) : __NCNoInciOther(version) { dataBlock = &record; }

const char* NCStaff::ClassName() const { return "NCStaff"; }

void NCStaff::DebugDump() {
    __NCNoInciOther::DebugDump();
    const uint16_t word = record.transposition;
    DebugOutBool("Transposition: ", word != 0);
    DebugOutBool("Chromatic Transposition:", (word & NX_TRANSPOSE_CHROMATIC) != 0);
    DebugOutBool("Transposition - Set to clef: ", (word & NX_TRANSPOSE_SET_TO_CLEF) != 0);
    // Prints true when the no-simplify bit is clear, so this line shows the inverse of the stored
    // bit.
    DebugOutBool("Transposition - Simplify key: ", (word & NX_TRANSPOSE_NO_SIMPLIFY) == 0);
    DebugOutDigit("Transposition - Alteration: ", GetTransposeAlteration());
    DebugOutDigit("Transposition - Interval: ", GetTransposeInterval());
}

NXTAG NCStaff::Tag() const { return NX_TAG_STAFF; }

int32_t NCStaff::DataSize() const { return sizeof record; }

void* NCStaff::Allocate() { return &record; }

__NCBaseData* NCStaff::CreateObject(uint32_t newVersion) const { return new NCStaff(newVersion); }

void NCStaff::CloneMemoryFrom(const __NCBaseData& source) { _CloneEmbeddedRecord(source, &NCStaff::record); }

int16_t NCStaff::GetTransposeAlteration() const {
    const uint16_t word = record.transposition;
    // A zero word answers 0 directly. Otherwise, a chromatic word with 0xE in bits 8-11 gives -2.
    return word == 0 ? 0 : ReadSigned(word, FormOf(word).alteration);
}

int16_t NCStaff::GetTransposeInterval() const {
    const uint16_t word = record.transposition;
    // Same path with the form's interval field: a diatonic word whose bits 6-11 hold 0x3F gives
    // -1.
    return word == 0 ? 0 : ReadSigned(word, FormOf(word).interval);
}

NCString* NCStaff::CreateFullNameString() const {
    NCTextBlock textBlock(NOTAVO_FRAMEWORK_VERSION);
    // A text block that does not load names no raw text: its zeroed record
    // would lead to raw text 0, someone else's text.
    if (!textBlock.Load(record.fullNameTextBlock)) return EmptyString();
    // The text block falls back to an empty string when its raw text does not load, so neither
    // path here returns null.
    return textBlock.CreateRawTextString();
}

// ---- NCCurrentStaffSpec ----

NCCurrentStaffSpec::NCCurrentStaffSpec(uint32_t version) : NCStaff(version) {}

NCCurrentStaffSpec::~NCCurrentStaffSpec() = default;

const char* NCCurrentStaffSpec::ClassName() const { return "NCCurrentStaffSpec"; }

NXTAG NCCurrentStaffSpec::Tag() const { return NX_TAG_STAFF_SPEC; }

// Number-based loads are refused, so Load(NCNoteEntry*) is the only way to fill this object.
bool NCCurrentStaffSpec::Load(uint16_t) { return false; }

bool NCCurrentStaffSpec::SaveAs(uint16_t) { return false; }

bool NCCurrentStaffSpec::SaveNew() { return false; }

uint16_t NCCurrentStaffSpec::GetItemNo() const { return 0; }

bool NCCurrentStaffSpec::Load(NCNoteEntry* entry) {
    // An entry without a record is rejected before any field is read, and the key is left
    // untouched.
    if (entry == nullptr || entry->GetEntryRecord() == nullptr) return false;
    // Staff, measure (both signed 16-bit) and the position (signed 32-bit in
    // bytes 4-7) of the entry.
    const int32_t position = entry->GetDurationPos();
    const int16_t measure = entry->GetMeasure();
    const int16_t staff = entry->GetStaff();
    // All three key parts are written before LoadDataBlock runs. For example, staff 2, measure 3
    // and position 1024 put 1024 in bytes 4-7, 3 in bytes 2-3 and 2 in bytes 0-1.
    pdk::WritePacked(dataid.bytes, 4, position);
    pdk::WritePacked(dataid.bytes, 2, measure);
    pdk::WritePacked(dataid.bytes, 0, staff);
    return LoadDataBlock();
}

// ---- NCStaffListElement ----

NXTAG NCStaffListElement::TagOfMode(int mode) {
    const int count = static_cast<int>(sizeof kStaffListTags / sizeof kStaffListTags[0]);
    // The bound comes from the table's length, so modes 0-3 map in order, while -1 or 4 give tag
    // 0.
    return mode >= 0 && mode < count ? kStaffListTags[mode] : 0;
}

NCStaffListElement::NCStaffListElement(uint32_t version) : __NCInciOther(version) { dataBlock = &record; }

const char* NCStaffListElement::ClassName() const { return "NCStaffListElement"; }

// A zero custom tag falls back to the DC kind, so an out-of-range mode, which sets tag 0, reads as
// mode 0.
NXTAG NCStaffListElement::Tag() const { return customTag != 0 ? customTag : NX_TAG_STAFFLIST_DC; }

int32_t NCStaffListElement::DataSize() const { return sizeof record; }

void* NCStaffListElement::Allocate() { return &record; }

__NCBaseData* NCStaffListElement::CreateObject(uint32_t newVersion) const {
    return new NCStaffListElement(newVersion);
}

void NCStaffListElement::CloneMemoryFrom(const __NCBaseData& source) {
    _CloneEmbeddedRecord(source, &NCStaffListElement::record);
}

// ---- NCStaffListElements ----

const char* NCStaffListElements::ClassName() const { return "NCStaffListElements"; }

__NCBaseData* NCStaffListElements::CreateElement(uint32_t newVersion) { return new NCStaffListElement(newVersion); }

NCStaffListElement* NCStaffListElements::GetElementAt(int32_t index) const {
    return NCObjectAs<NCStaffListElement>(GetItemAt(index));
}

bool NCStaffListElements::ContainsStaff(int16_t staff) const {
    // Matches on the staff number alone, captured by value into the predicate applied to each
    // element.
    return AnyItemAs<NCStaffListElement>(*this,
                                         [staff](const NCStaffListElement& item) { return item.GetStaff() == staff; });
}

// ---- NCStaffListIncis ----

const char* NCStaffListIncis::ClassName() const { return "NCStaffListIncis"; }

void NCStaffListIncis::LoadAllSystems() { DebugMsg("Implement LoadAllSystems!"); }

// ---- NCClefDef ----

NCClefDef::NCClefDef(uint32_t version) : __NCGlobals(version) { dataBlock = &record; }

const char* NCClefDef::ClassName() const { return "NCClefDef"; }

NXTAG NCClefDef::Tag() const { return NX_TAG_CLEF_DEF; }

int32_t NCClefDef::DataSize() const { return sizeof record; }

void* NCClefDef::Allocate() { return &record; }

__NCBaseData* NCClefDef::CreateObject(uint32_t newVersion) const { return new NCClefDef(newVersion); }

void NCClefDef::CloneMemoryFrom(const __NCBaseData& source) { _CloneEmbeddedRecord(source, &NCClefDef::record); }

// ---- NCKeySignature ----

const char* NCKeySignature::ClassName() const { return "NCKeySignature"; }

int16_t NCKeySignature::CountFlats() const {
    const int16_t count = AccidentalCount(keyValue);
    // Negative counts are returned as positive numbers: 0x00FD gives 3 flats, while a sharp key or
    // an unknown value gives 0.
    return count < 0 ? static_cast<int16_t>(-count) : 0;
}

int16_t NCKeySignature::CountSharps() const {
    const int16_t count = AccidentalCount(keyValue);
    // Positive counts are returned as they stand: 0x0004 gives 4.
    return count > 0 ? count : 0;
}
