// Articulations and articulation definitions: the record of one articulation
// placed on a note entry (which definition it uses and where it sits), the
// record of one kind of articulation in the document (its main symbol, a
// character of a music font), and the collections of both.
//
// The no-character rule: while a definition's no-character flag is set, its
// main symbol character reads as 0, its font name as the empty text and its
// size as 0, whatever the record's bytes hold. Every reader below applies it.
#ifndef FRAMEWORK_ARTICULATIONS_H
#define FRAMEWORK_ARTICULATIONS_H

#include <cstdint>

#include "framework/data.h"
#include "framework/entrydetails.h"
#include "framework/recordcollections.h"
#include "pdk/notavo_records.h"

class NCArticulationDef;

// One articulation on a note entry, keyed by the entry's number and inci.
class NCArticulation : public __NCEntryDetail {
public:
    // An articulation of no entry yet, all record bytes zero.
    explicit NCArticulation(uint32_t version = NOTAVO_FRAMEWORK_VERSION);

    const char* ClassName() const override;  // "NCArticulation"
    // The entry-detail lines, then "Articulation ID: ", "Horizontal
    // position: ", "Vertical position: ".
    void DebugDump() override;
    NXTAG Tag() const override;    // NX_TAG_ARTICULATION
    int32_t DataSize() const override;  // 10
    void* Allocate() override;     // the embedded record
    // A new articulation without an entry, all record bytes zero.
    __NCBaseData* CreateObject(uint32_t version) const override;
    // Copies the source's record; the copy counts as loaded.
    void CloneMemoryFrom(const __NCBaseData& source) override;
    // The articulation flag of the entry.
    void _SetEntryFlag(NCNoteEntry* entry, bool state) override;

    // A new definition (owned by the caller, never null) loaded with this
    // articulation's ID; when the load fails it reads as all zeros and
    // cannot be saved.
    NCArticulationDef* CreateArticulationDef() const;
    // Loads this articulation's definition into a definition object of the
    // caller's, with the same host calls as CreateArticulationDef: for a
    // caller that reads one definition after another and needs no heap
    // object for each.
    bool LoadArticulationDef(NCArticulationDef& definition) const;

    // The number of the articulation definition used.
    int16_t GetArticID() const { return record.articID; }
    // Sets the number of the articulation definition used.
    void SetArticID(int16_t id) { record.articID = id; }
    // The horizontal offset from the note.
    int16_t GetHorzPos() const { return record.horzPos; }
    // Sets the horizontal offset from the note.
    void SetHorzPos(int16_t position) { record.horzPos = position; }
    // The vertical offset.
    int16_t GetVertPos() const { return record.vertPos; }
    // Sets the vertical offset.
    void SetVertPos(int16_t position) { record.vertPos = position; }
    // The articulation record as held.
    const EDTArticulation& GetRecord() const { return record; }

private:
    EDTArticulation record{};
};
static_assert(EntryDetailRecordFits<EDTArticulation>(), "articulation records fit the entry-detail scan buffer");

// One articulation definition, keyed by its number (item numbers from 1).
class NCArticulationDef : public __NCNoInciOther {
public:
    // Size of the buffer that receives a font name, terminator included.
    static constexpr int32_t kFontNameSize = 256;

    // A definition of no number yet, all record bytes zero.
    explicit NCArticulationDef(uint32_t version = NOTAVO_FRAMEWORK_VERSION);

    const char* ClassName() const override;  // "NCArticulationDef"
    // Base lines and "dataid.other.cmper: ", then "Main symbol char: ",
    // "Main symbol font name: ", "Main symbol size: ".
    void DebugDump() override;
    NXTAG Tag() const override;    // NX_TAG_ARTICULATION_DEF
    int32_t DataSize() const override;  // 48
    void* Allocate() override;     // the embedded record
    __NCBaseData* CreateObject(uint32_t version) const override;
    void CloneMemoryFrom(const __NCBaseData& source) override;

    // True while the no-character flag is set: the main symbol is no font character.
    bool HasNoCharacter() const { return (record.symbolFlags & NX_ARTICDEF_NO_CHARACTER) != 0; }
    // 0 under the no-character flag.
    uint8_t GetMainSymbolChar() const;
    // The main symbol's point size; 0 under the no-character flag.
    uint8_t GetMainSymbolSize() const;
    // The font name into a buffer of kFontNameSize characters: the empty text
    // under the no-character flag (only its first byte written), otherwise
    // the name the host gives for the font number. The buffer always ends in
    // a terminator.
    void GetMainSymbolFont(char* name) const;
    // True when the font name equals `name` byte for byte (case distinct, no
    // trimming). Under the no-character flag only "" matches; a null name
    // never does.
    bool IsMainSymbolFont(const char* name) const;
    // True when the main symbol is `character` in the font `name`. The
    // character is compared first, since the font name costs a host call.
    bool IsMainSymbol(const char* name, int32_t character) const {
        return GetMainSymbolChar() == character && IsMainSymbolFont(name);
    }
    // Side code of automatic positioning: 0 while it is off (bit 3 clear);
    // otherwise by bits 0-2: 0->2, 1->3, 2->5, 3->4, 4->1, 5..7->0.
    int32_t GetAutoPosSide() const;
    // The vertical position a new articulation of this kind takes.
    int16_t GetDefaultVertPos() const { return record.defaultVertPos; }

    // The definition record as held.
    const EDTArticulationDef& GetRecord() const { return record; }
    // The definition record, for changing before a save.
    EDTArticulationDef& GetRecord() { return record; }

private:
    EDTArticulationDef record{};
};

// The articulations of one note entry, in inci order.
class NCArticulations : public __NCCollectionEntryDetail {
public:
    const char* ClassName() const override;  // "NCArticulations"
    __NCBaseData* CreateElement(uint32_t version) override;

    // Whether any articulation of the collection uses that definition ID.
    bool ContainsID(int16_t id) const;
    // The articulation at index; null out of range.
    NCArticulation* GetArticulationAt(int32_t index) const;
};

// All articulation definitions of the document, in host order.
class NCArticulationDefs : public __NCCollectionData {
public:
    const char* ClassName() const override;  // "NCArticulationDefs"
    __NCBaseData* CreateElement(uint32_t version) override;

    // The definition at index; null out of range.
    NCArticulationDef* GetArticulationDefAt(int32_t index) const;
};

#endif
