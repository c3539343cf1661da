// Measures: how a measure shows its key and time signatures, its barlines,
// staff names and note positioning; measure-number regions (which measures a
// numbering runs over and the number it starts with); the measures of a
// region; a browser over all measures; and the two layout requests (one page,
// the whole score).
//
// Only the measure-number region depends on the running host: its record
// changed layout between host versions, and every operation picks the layout
// from RunningNotavoVersion at the moment of the call, so one object follows
// the host it runs in.
#ifndef FRAMEWORK_MEASURES_H
#define FRAMEWORK_MEASURES_H

#include <cstdint>

#include "framework/browsers.h"
#include "framework/data.h"
#include "framework/recordcollections.h"
#include "framework/region.h"
#include "pdk/notavo_records.h"

// One measure record, keyed by the measure number. Setters change only the
// object's record; Save writes it.
class NCMeasure : public __NCNoInciOther {
public:
    // How a key or time signature is displayed: which of two flag bits holds
    // the state (0: neither, 1: the me-flags bit, 2: the aux-flags bit).
    enum DISPLAY_STATES : int32_t { DISPLAYSTATE_NONE = 0, DISPLAYSTATE_MEFLAG = 1, DISPLAYSTATE_AUXFLAG = 2 };
    // Barline styles are the numbers 0 to 6 kept in bits 4-7 of a flag word.
    enum BARLINE_STYLES : int32_t { BARLINESTYLE_FIRST = 0, BARLINESTYLE_LAST = 6 };
    // Note positioning modes 0, 1, 2, stored as the codes 4, 0, 6.
    enum POSITIONING_MODES : int32_t { POSITIONINGMODE_0 = 0, POSITIONINGMODE_1 = 1, POSITIONINGMODE_2 = 2 };

    // A measure of no number yet, all record bytes zero, no companion.
    explicit NCMeasure(uint32_t version = NOTAVO_FRAMEWORK_VERSION);
    ~NCMeasure() override;

    // Virtual operations, in slot order.
    const char* ClassName() const override;  // "NCMeasure"
    NXTAG Tag() const override;              // NX_TAG_MEASURE
    int32_t DataSize() const override;       // 26
    void* Allocate() override;               // the embedded record
    // A new measure with that version and no companion.
    __NCBaseData* CreateObject(uint32_t version) const override;
    // Copies the source's 26 bytes; the companion is not copied.
    void CloneMemoryFrom(const __NCBaseData& source) override;

    // Set (OR) or clear (AND NOT) bits of one of the three flag words.
    void _SetAuxFlag(uint16_t mask, bool set);
    // The same for the me flag word.
    void _SetMeFlag(uint16_t mask, bool set);
    // The same for the new flag word.
    void _SetNewFlag(uint16_t mask, bool set);

    // A state outside 0..2 changes nothing. Reads: the aux bit wins over the
    // me bit.
    void SetKeySignatureDisplay(DISPLAY_STATES state);
    // How the key signature shows.
    DISPLAY_STATES GetKeySignatureDisplay() const;
    // Sets how the time signature shows; a state outside 0..2 changes nothing.
    void SetTimeSignatureDisplay(DISPLAY_STATES state);
    // How the time signature shows.
    DISPLAY_STATES GetTimeSignatureDisplay() const;

    // For a style 0..6 writes its bit value and answers true; otherwise
    // writes 0 (when mask is not null) and answers false.
    bool _GetBarlineMask(BARLINE_STYLES style, uint16_t* mask) const;
    // A style outside 0..6 changes nothing; a stored 7..15 reads as 0.
    void SetBarline(BARLINE_STYLES style);
    // The measure's barline style.
    BARLINE_STYLES GetBarline() const;
    // Sets the left barline style; a style outside 0..6 changes nothing.
    void SetLeftBarline(BARLINE_STYLES style);
    // The left barline style; a stored 7..15 reads as 0.
    BARLINE_STYLES GetLeftBarline() const;

    // Only hosts above 0x0FFFFFFF know the flag: on older ones the setter
    // changes nothing and the getter answers false.
    void SetShowFullNames(bool show);
    // Whether the measure shows full staff names; false on older hosts.
    bool GetShowFullNames() const;

    // A mode outside 0..2 changes nothing; an unknown stored code reads as 2.
    void SetPositioningNotesMode(POSITIONING_MODES mode);
    // The note positioning mode.
    POSITIONING_MODES GetPositioningNotesMode() const;

    // No beat charts are made: always null.
    __NCBaseData* CreateBeatChart(bool create);

    // The companion record, owned (deleted with the measure); null unless set.
    __NCBaseData* GetCompanion() const { return companion; }
    // Replaces (and deletes) the companion record; the measure owns the new one.
    void SetCompanion(__NCBaseData* newCompanion);

    // The measure record as held.
    const EDTMeasure& GetRecord() const { return record; }
    // The measure record, for changing before a save.
    EDTMeasure& GetRecord() { return record; }

private:
    __NCBaseData* companion = nullptr;
    EDTMeasure record{};
};

// One measure-number region, keyed by its number. Both record layouts share
// one block of the long layout's size, so that a block attached under one
// host version is never overrun when the version changes; the fields are read
// and written at the offsets of the running host's layout.
class NCMeasureNumberRegion : public __NCNoInciOther {
public:
    // A region of no number yet, all record bytes zero, in the running host's layout.
    explicit NCMeasureNumberRegion(uint32_t version = NOTAVO_FRAMEWORK_VERSION);

    // Virtual operations, in slot order.
    const char* ClassName() const override;  // "NCMeasureNumberRegion"
    NXTAG Tag() const override;              // NX_TAG_MEASNUM_REGION
    int32_t DataSize() const override;       // 196, or 88 below host 0x0F000000
    void* Allocate() override;               // the embedded storage
    __NCBaseData* CreateObject(uint32_t version) const override;
    // Copies DataSize() bytes of the source's storage.
    void CloneMemoryFrom(const __NCBaseData& source) override;

    // Whether the running host keeps the long layout.
    static bool UsesLongLayout();

    // The region's first measure.
    int16_t GetStartMeasure() const;
    // Sets the region's first measure.
    void SetStartMeasure(int16_t measure);
    // Stored as the measure plus 1.
    int16_t GetEndMeasure() const;
    // Sets the region's last measure.
    void SetEndMeasure(int16_t measure);
    // Stored as the number minus 1.
    int16_t GetStartNumber() const;
    // Sets the number shown for the region's first measure.
    void SetStartNumber(int16_t number);
    // Start measure <= measure <= end measure.
    bool ContainsMeasure(int16_t measure) const;

    // The record's bytes (DataSize() of them count).
    const uint8_t* GetBytes() const { return storage; }

private:
    uint8_t storage[sizeof(EDTMeasNumberRegion)] = {};
};

// One page record, keyed by the page number.
class NCPage : public __NCNoInciOther {
public:
    // A page of no number yet, all record bytes zero.
    explicit NCPage(uint32_t version = NOTAVO_FRAMEWORK_VERSION);

    const char* ClassName() const override;  // "NCPage"
    NXTAG Tag() const override;              // NX_TAG_PAGE
    int32_t DataSize() const override;       // 24
    void* Allocate() override;
    __NCBaseData* CreateObject(uint32_t version) const override;
    void CloneMemoryFrom(const __NCBaseData& source) override;

    // The page's first staff system.
    int16_t GetFirstSystem() const { return record.firstSystem; }
    // Asks the host to lay the page out again, then reloads the page; answers
    // the reload.
    bool UpdateLayout(bool flag);

    // The page record as held.
    const EDTPage& GetRecord() const { return record; }

private:
    EDTPage record{};
};

// The staff systems of the score: one request, no record.
class NCStaffSystems : public __NCBase {
public:
    const char* ClassName() const override;  // "NCStaffSystems"
    // Asks the host to lay out the whole score; answers the host's answer.
    bool UpdateFullLayout();
};

// The measures of a region, one clone per measure record that loads.
class NCMeasures : public __NCCollectionData {
public:
    const char* ClassName() const override;  // "NCMeasures"
    __NCBaseData* CreateElement(uint32_t version) override;

    // Replaces the contents with the measures from the region's start to its
    // end measure that load, in rising order; an empty region (start and end
    // measure 0) asks for measure 0 only.
    void LoadRegion(const NCMusicRegion& region, uint32_t version);

    // The measure at index; null out of range.
    NCMeasure* GetMeasureAt(int32_t index) const;
};

// Walks all measure records in host order with one NCMeasure.
class NCBrowserMeasures : public __NCBrowserNoInciOther {
public:
    const char* ClassName() const override;  // "NCBrowserMeasures"
    __NCBaseData* CreateAnObject() override;
};

#endif
