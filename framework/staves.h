// Staves and what belongs to them: the staff record (transposition, full
// name), the staff setting in effect at one note entry, staff lists
// (the incidences of one list number, each naming a staff, in one of four
// record kinds), clef definitions and key signature values.
#ifndef FRAMEWORK_STAVES_H
#define FRAMEWORK_STAVES_H

#include <cstdint>

#include "framework/base.h"
#include "framework/data.h"
#include "framework/recordcollections.h"
#include "framework/text.h"
#include "pdk/notavo_records.h"

class NCNoteEntry;

// One staff record ('SOIS', 114 bytes), keyed by the staff number.
//
// Transposition word: 0 means none. Bit 0x2000 chooses the form: chromatic
// (alteration in bits 8-11 as a signed 4-bit value, interval in bits 0-7 as a
// signed 8-bit value) or diatonic (alteration in bits 0-5, interval in bits
// 6-11, both signed 6-bit values).
class NCStaff : public __NCNoInciOther {
public:
    // A staff of no number yet, all record bytes zero.
    explicit NCStaff(uint32_t version = NOTAVO_FRAMEWORK_VERSION);

    const char* ClassName() const override;  // "NCStaff"
    // Base lines and "dataid.other.cmper: ", then the transposition: "Transposition: ",
    // "Chromatic Transposition:", "Transposition - Set to clef: ",
    // "Transposition - Simplify key: ", "Transposition - Alteration: ",
    // "Transposition - Interval: ".
    void DebugDump() override;
    NXTAG Tag() const override;         // NX_TAG_STAFF
    int32_t DataSize() const override;  // 114
    void* Allocate() override;          // the embedded record
    // A new staff with a zeroed record (also for a current staff
    // setting: its clone is a staff).
    __NCBaseData* CreateObject(uint32_t version) const override;
    // Copies the record of a source staff (or current staff setting).
    void CloneMemoryFrom(const __NCBaseData& source) override;

    // The transposition fields of the word's form, sign-extended; 0 while the
    // word is 0.
    int16_t GetTransposeAlteration() const;
    // The transposition interval, likewise.
    int16_t GetTransposeInterval() const;
    // The staff's full name through its text block and that block's raw
    // text, owned by the caller; empty (never null) when a load fails.
    NCString* CreateFullNameString() const;

    // The transposition word (see the NX_TRANSPOSE_ bits).
    uint16_t GetTransposition() const { return record.transposition; }
    // Sets the transposition word.
    void SetTransposition(uint16_t word) { record.transposition = word; }
    // The number of the text block with the staff's full name.
    uint16_t GetFullNameTextBlockID() const { return record.fullNameTextBlock; }
    // Sets the number of the text block with the staff's full name.
    void SetFullNameTextBlockID(uint16_t number) { record.fullNameTextBlock = number; }
    // The staff record as held.
    const EDTStaff& GetRecord() const { return record; }
    // The staff record, for changing before a save.
    EDTStaff& GetRecord() { return record; }

private:
    EDTStaff record{};
};

// The staff setting in effect at one place of the score ('SOSC', the
// staff record's layout). Key: the staff in the first word, the measure in
// the second and the entry's duration position in bytes 4-7. It is only ever
// loaded for a note entry; the number-based operations refuse.
class NCCurrentStaffSpec : public NCStaff {
public:
    // A current staff setting of no staff yet, all record bytes zero.
    explicit NCCurrentStaffSpec(uint32_t version = NOTAVO_FRAMEWORK_VERSION);

    const char* ClassName() const override;  // "NCCurrentStaffSpec"
    NXTAG Tag() const override;              // NX_TAG_STAFF_SPEC
    ~NCCurrentStaffSpec() override;
    // Each answers false without a host call and changes nothing (so does
    // the inherited LoadFirst, which ends in Load(1)).
    bool Load(uint16_t cmper) override;
    bool SaveAs(uint16_t cmper) override;
    bool SaveNew() override;
    uint16_t GetItemNo() const override;  // 0

    // Loads the staff setting at the entry's staff, measure and duration
    // position; false for a null entry.
    bool Load(NCNoteEntry* entry);
};

// One element of a staff list: a 2-byte record naming one staff, keyed by the
// list number (cmper) and the element's place (inci).
class NCStaffListElement : public __NCInciOther {
public:
    // The four staff-list record kinds; the mode sets the element tag.
    enum STAFFLIST_MODES {
        STAFFLIST_MODE_DC = 0,        // otDC
        STAFFLIST_MODE_DC_LOWER = 1,  // otdc
        STAFFLIST_MODE_IO = 2,        // otIO
        STAFFLIST_MODE_IO_LOWER = 3   // otio
    };
    // The element tag of a mode; 0 (no custom tag: otDC) for any other value.
    static NXTAG TagOfMode(int mode);

    // A staff list element of no list yet, all record bytes zero.
    explicit NCStaffListElement(uint32_t version = NOTAVO_FRAMEWORK_VERSION);

    const char* ClassName() const override;  // "NCStaffListElement"
    NXTAG Tag() const override;  // the custom tag, else NX_TAG_STAFFLIST_DC
    int32_t DataSize() const override;  // 2
    void* Allocate() override;          // the embedded record
    __NCBaseData* CreateObject(uint32_t version) const override;
    void CloneMemoryFrom(const __NCBaseData& source) override;

    // The staff number the element names.
    int16_t GetStaff() const { return record.staff; }
    // Sets the staff number the element names.
    void SetStaff(int16_t staff) { record.staff = staff; }
    // The staff list element record as held.
    const EDTStaffListElement& GetRecord() const { return record; }

private:
    EDTStaffListElement record{};
};

// The staff-list modes at file scope, as the framework's users name them.
using STAFFLIST_MODES = NCStaffListElement::STAFFLIST_MODES;

// The elements of one staff list, by inci from 0 (LoadAllForItem). The
// collection's custom tag chooses the record kind: SetMode.
class NCStaffListElements : public __NCCollectionInciOther {
public:
    const char* ClassName() const override;  // "NCStaffListElements"
    __NCBaseData* CreateElement(uint32_t version) override;

    // The custom tag of the mode (none for a value outside the four).
    void SetMode(int mode) { SetCustomTag(NCStaffListElement::TagOfMode(mode)); }
    // The element at index; null out of range.
    NCStaffListElement* GetElementAt(int32_t index) const;
    // Whether an element of the collection names the staff.
    bool ContainsStaff(int16_t staff) const;
};

// Staff lists by system. Not available: LoadAllSystems tells the developer so
// and loads nothing.
class NCStaffListIncis : public NCStaffListElements {
public:
    const char* ClassName() const override;  // "NCStaffListIncis"
    // Shows the notice "Implement LoadAllSystems!"; the collection is left as
    // it was.
    void LoadAllSystems();
};

// A clef definition ('gbcf', 18 bytes), keyed by the clef number (global
// key family: LoadFirst loads clef 0).
class NCClefDef : public __NCGlobals {
public:
    // A clef definition of no number yet, all record bytes zero.
    explicit NCClefDef(uint32_t version = NOTAVO_FRAMEWORK_VERSION);

    const char* ClassName() const override;  // "NCClefDef"
    NXTAG Tag() const override;              // NX_TAG_CLEF_DEF
    int32_t DataSize() const override;       // 18
    void* Allocate() override;               // the embedded record
    __NCBaseData* CreateObject(uint32_t version) const override;
    void CloneMemoryFrom(const __NCBaseData& source) override;

    // Added to a note's displacement to give its place on this clef.
    int16_t GetDisplacementOffset() const { return record.displacementOffset; }
    // Sets the offset added to a note's displacement on this clef.
    void SetDisplacementOffset(int16_t offset) { record.displacementOffset = offset; }
    // The clef definition record as held.
    const EDTClefDef& GetRecord() const { return record; }

private:
    EDTClefDef record{};
};

// A key signature value: the low byte is a signed count of accidentals
// (negative: flats, positive: sharps), the high byte the mode. Only a value
// below 512 (mode 0 or 1) is a key the counts understand; any other counts
// nothing.
class NCKeySignature : public __NCBase {
public:
    // A key signature of that value (0: no accidentals).
    explicit NCKeySignature(uint16_t keyValue = 0) : keyValue(keyValue) {}

    const char* ClassName() const override;  // "NCKeySignature"

    // The number of flats of the key; 0 for sharps or a value the counts do not understand.
    int16_t CountFlats() const;
    // The number of sharps of the key; 0 for flats or a value the counts do not understand.
    int16_t CountSharps() const;

    // The key signature value.
    uint16_t GetKeyValue() const { return keyValue; }
    // Sets the key signature value.
    void SetKeyValue(uint16_t value) { keyValue = value; }

private:
    uint16_t keyValue;
};

#endif
