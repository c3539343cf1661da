// Expressions: the markings a measure carries (NCExpression places one on a
// staff or on the staves of a staff list and names its definition), the
// expressions of one cell, text expression definitions with their text (the
// chain definition -> text block -> raw text 'txxp'), and MIDI expressions,
// details of a cell walked over a region.
//
// Reading a text expression definition never goes past the record the host
// delivered: fields outside it read as 0, and a description that does not end
// inside the record reads as empty. A text whose definition, text block or
// raw text does not load is the empty string.
#ifndef FRAMEWORK_EXPRESSIONS_H
#define FRAMEWORK_EXPRESSIONS_H

#include <cstdint>
#include <string>

#include "framework/browsers.h"
#include "framework/data.h"
#include "framework/recordcollections.h"
#include "framework/region.h"
#include "framework/staves.h"
#include "framework/text.h"
#include "pdk/notavo_records.h"

class NCTextExpressionDef;

// One expression of a measure: cmper = the measure, inci = its place among
// the measure's expressions.
class NCExpression : public __NCInciOther {
public:
    // An expression of no measure yet, all record bytes zero.
    explicit NCExpression(uint32_t version = NOTAVO_FRAMEWORK_VERSION);

    // Virtual operations, in slot order.
    const char* ClassName() const override;  // "NCExpression"
    NXTAG Tag() const override;              // NX_TAG_EXPRESSION
    int32_t DataSize() const override;       // 24
    void* Allocate() override;               // the embedded record
    __NCBaseData* CreateObject(uint32_t version) const override;
    void CloneMemoryFrom(const __NCBaseData& source) override;

    // Null under flag 0x2000 (the definition is of another kind). Otherwise
    // a new definition loaded with the expression's definition number, owned
    // by the caller; when that load fails the object reads as empty (no
    // text, description or category) and cannot be saved.
    NCTextExpressionDef* CreateTextExpressionDef() const;
    // True for the assigned staff; otherwise, when the expression names a
    // staff list, whether an element of that list (read in the record kind
    // of `mode`; a value outside the four reads otDC) names the staff. The
    // mode is taken as a number so that any value is well defined.
    bool IsVisibleOnStaff(int16_t staff, int mode) const;

    // The number of the expression's definition.
    uint16_t GetDefinitionID() const { return record.definition; }
    // The staff the expression is assigned to.
    int16_t GetStaff() const { return record.staff; }
    // The expression's flag word.
    uint16_t GetFlags() const { return record.flags; }
    // The staff list on whose staves it also shows; 0 for none.
    uint16_t GetStaffList() const { return record.staffList; }
    // The expression record as held.
    const EDTExpression& GetRecord() const { return record; }
    // The expression record, for changing before a save.
    EDTExpression& GetRecord() { return record; }

private:
    EDTExpression record{};
};

// The expressions of one measure (LoadAllForItem) or of one cell.
class NCExpressions : public __NCCollectionInciOther {
public:
    const char* ClassName() const override;  // "NCExpressions"
    __NCBaseData* CreateElement(uint32_t version) override;

    // Further virtual operation: replaces the contents with clones of the
    // cell's measure's expressions, from inci 0 to the first that does not
    // load, that show on the cell's staff. Without a cell the collection is
    // only emptied.
    virtual void LoadAllInCell(NCCell* cell, int mode, uint32_t version);

    // The expression at index; null out of range.
    NCExpression* GetExpressionAt(int32_t index) const;
};

// One text expression definition, keyed by its number. The record's size is
// the host's: a heap block made for each load.
class NCTextExpressionDef : public __NCNoInciOther {
public:
    // The description starts after the record's fixed head.
    static constexpr int32_t kDescriptionOffset = sizeof(EDTTextExpressionDefHead);

    // A text expression definition of no number yet, nothing loaded.
    explicit NCTextExpressionDef(uint32_t version = NOTAVO_FRAMEWORK_VERSION);
    ~NCTextExpressionDef() override;

    // Virtual operations, in slot order.
    const char* ClassName() const override;  // "NCTextExpressionDef"
    // Base lines and "dataid.other.cmper: ", then "Description: ",
    // "Category ID: " and "Rawstring: " (the text, tags kept).
    void DebugDump() override;
    NXTAG Tag() const override;         // NX_TAG_TEXTEXPR_DEF
    // The host's size of the record under the key (a load without buffer);
    // 0 when the host does not answer.
    int32_t DataSize() const override;
    void* Allocate() override;          // a zeroed heap block of DataSize() bytes
    void Deallocate() override;         // releases the block
    bool IsDynamicSize() const override;  // true
    __NCBaseData* CreateObject(uint32_t version) const override;
    // A heap copy of the source definition's record.
    void CloneMemoryFrom(const __NCBaseData& source) override;
    // Writes the record as loaded (never more than the block holds); refused
    // while nothing is loaded.
    bool Save() override;

    // The text of the definition's text block, through the raw text 'txxp',
    // owned by the caller; never null.
    NCString* CreateTextString() const;

    // Fields of the loaded record; 0 or empty outside it.
    uint16_t GetTextBlockID() const;
    uint16_t GetCategoryID() const;  // the low 14 bits of the category word
    // The description that follows the record's head.
    std::string GetDescription() const;

private:
    // The record's bytes that can be read: loaded and inside the block.
    int32_t ReadableSize() const;
    uint16_t WordAt(int32_t offset) const;

    int32_t blockSize = 0;
};

// A MIDI event placed in a cell: cmper1 = staff, cmper2 = measure, inci = its
// place among the cell's MIDI expressions.
class NCMidiExpression : public __NCCellDetail {
public:
    // A MIDI expression of no cell yet, all record bytes zero.
    explicit NCMidiExpression(uint32_t version = NOTAVO_FRAMEWORK_VERSION);

    // Virtual operations, in slot order.
    const char* ClassName() const override;  // "NCMidiExpression"
    // The cell-detail lines, "Position: ", and for a controller event
    // "Is Controller: ", "Controller number: ", "Controller value: ".
    void DebugDump() override;
    NXTAG Tag() const override;         // NX_TAG_MIDI_EXPRESSION
    int32_t DataSize() const override;  // 10
    void* Allocate() override;          // the embedded record
    // Record zeroed, no cell.
    __NCBaseData* CreateObject(uint32_t version) const override;
    // Copies the 10 bytes; the cell is not copied.
    void CloneMemoryFrom(const __NCBaseData& source) override;

    // True for a controller event (status 0xB0).
    bool IsController() const { return record.status == NX_MIDI_STATUS_CONTROLLER; }
    // The event's position in the measure.
    int32_t GetPosition() const { return record.position; }
    // The MIDI status byte.
    uint8_t GetStatus() const { return record.status; }
    // The controller number (for a controller event).
    int16_t GetControllerNumber() const { return record.controller; }
    // The controller value (for a controller event).
    int16_t GetControllerValue() const { return record.value; }
    // The MIDI expression record as held.
    const EDTMidiExpression& GetRecord() const { return record; }

private:
    EDTMidiExpression record{};
};

// Hands every MIDI expression of a region's cells whose position lies inside
// the region to the handler's Iterate: one temporary object, reloaded for
// each record (copy what must be kept). Reports the name "__NCBrowserBase".
class NCBrowserMidiExpressions : public __NCBrowserRegionBase {
public:
    // Always null, without a handler call.
    __NCBase* FindFirst(NCIteratorHandler& handler) override;
    // False as soon as the handler answers false; otherwise true.
    bool RegionIterateCellHandler(NCCell& cell, NCIteratorHandler& handler, const NCMusicRegion& region) override;
};

#endif
