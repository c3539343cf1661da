/*
 * Implements the articulation and articulation-definition records and their collections. Each
 * record object points its data block at an embedded record, and its tag, size and allocation
 * methods all answer for that record. An articulation finds its definition by loading the
 * definition's number from its own ID. A definition reads its main symbol under the no-character
 * rule and gets the font name from a host call. The collections create elements of their own kind
 * and hand back items cast to that kind.
 */
#include "framework/articulations.h"

#include <cstring>

#include "pdk/entry_flags.h"
#include "pdk/host_binding.h"

namespace {

// Side code by bits 0-2 of the automatic positioning word.
constexpr int32_t kAutoPosSides[8] = {2, 3, 5, 4, 1, 0, 0, 0};
// Bit 3 turns automatic positioning on. The mask keeps bits 0-2, so the index into the eight-entry
// table is always 0..7.
constexpr uint16_t kAutoPosOn = 0x0008;
constexpr uint16_t kAutoPosSideMask = 0x0007;

}  // namespace

// ---- NCArticulation ----

NCArticulation::NCArticulation(uint32_t version) : __NCEntryDetail(version) { dataBlock = &record; }

const char* NCArticulation::ClassName() const { return "NCArticulation"; }

// The base lines come first, then this record's three fields.
void NCArticulation::DebugDump() {
    __NCEntryDetail::DebugDump();
    DebugOutDigit("Articulation ID: ", record.articID);
    DebugOutDigit("Horizontal position: ", record.horzPos);
    DebugOutDigit("Vertical position: ", record.vertPos);
}

NXTAG NCArticulation::Tag() const { return NX_TAG_ARTICULATION; }

int32_t NCArticulation::DataSize() const { return sizeof record; }

void* NCArticulation::Allocate() { return &record; }

__NCBaseData* NCArticulation::CreateObject(uint32_t newVersion) const { return new NCArticulation(newVersion); }

void NCArticulation::CloneMemoryFrom(const __NCBaseData& source) {
    _CloneEmbeddedRecord(source, &NCArticulation::record);
}

void NCArticulation::_SetEntryFlag(NCNoteEntry* target, bool state) {
    SetEntryFlagBit(target, ENTRYFLAG_ARTICULATION, state);
}

// The result of the load is dropped, so the caller gets the object whether or not the load worked.
NCArticulationDef* NCArticulation::CreateArticulationDef() const {
    auto* definition = new NCArticulationDef(NOTAVO_FRAMEWORK_VERSION);
    LoadArticulationDef(*definition);
    return definition;
}

bool NCArticulation::LoadArticulationDef(NCArticulationDef& definition) const {
    // The signed ID is reinterpreted as unsigned, so an ID of -1 loads definition 65535.
    return definition.Load(static_cast<uint16_t>(record.articID));
}

// ---- NCArticulationDef ----

NCArticulationDef::NCArticulationDef(uint32_t version) : __NCNoInciOther(version) { dataBlock = &record; }

const char* NCArticulationDef::ClassName() const { return "NCArticulationDef"; }

void NCArticulationDef::DebugDump() {
    __NCNoInciOther::DebugDump();
    DebugOutDigit("Main symbol char: ", GetMainSymbolChar());
    // The buffer has the size GetMainSymbolFont expects, and that call always terminates it before
    // it is printed.
    char name[kFontNameSize];
    GetMainSymbolFont(name);
    DebugOutString("Main symbol font name: ", name);
    DebugOutDigit("Main symbol size: ", GetMainSymbolSize());
}

NXTAG NCArticulationDef::Tag() const { return NX_TAG_ARTICULATION_DEF; }

int32_t NCArticulationDef::DataSize() const { return sizeof record; }

void* NCArticulationDef::Allocate() { return &record; }

__NCBaseData* NCArticulationDef::CreateObject(uint32_t newVersion) const { return new NCArticulationDef(newVersion); }

void NCArticulationDef::CloneMemoryFrom(const __NCBaseData& source) {
    _CloneEmbeddedRecord(source, &NCArticulationDef::record);
}

uint8_t NCArticulationDef::GetMainSymbolChar() const { return HasNoCharacter() ? 0 : record.mainChar; }

uint8_t NCArticulationDef::GetMainSymbolSize() const { return HasNoCharacter() ? 0 : record.mainSize; }

void NCArticulationDef::GetMainSymbolFont(char* name) const {
    if (name == nullptr) return;
    if (HasNoCharacter()) {
        name[0] = '\0';
        return;
    }
    // A host call turns the record's font number into a name; the host decides how much of the
    // buffer it writes.
    NX_FontNumToName(record.mainFont, name, NOTAVO_FRAMEWORK_VERSION);
    // Whatever the host wrote, the text ends inside the buffer.
    name[kFontNameSize - 1] = '\0';
}

bool NCArticulationDef::IsMainSymbolFont(const char* name) const {
    if (name == nullptr) return false;
    // Cleared first: a host that writes nothing leaves the empty text.
    char own[kFontNameSize] = {};
    GetMainSymbolFont(own);
    return strcmp(own, name) == 0;
}

// Example: word 0x000A has bit 3 set and bits 0-2 equal to 2, so the result is kAutoPosSides[2] =
// 5. Word 0x0002 answers 0, because bit 3 is clear.
int32_t NCArticulationDef::GetAutoPosSide() const {
    const uint16_t word = record.autoPosWord;
    if ((word & kAutoPosOn) == 0) return 0;
    return kAutoPosSides[word & kAutoPosSideMask];
}

// ---- NCArticulations ----

const char* NCArticulations::ClassName() const { return "NCArticulations"; }

__NCBaseData* NCArticulations::CreateElement(uint32_t newVersion) { return new NCArticulation(newVersion); }

NCArticulation* NCArticulations::GetArticulationAt(int32_t index) const {
    return NCObjectAs<NCArticulation>(GetItemAt(index));
}

bool NCArticulations::ContainsID(int16_t id) const {
    // True when some articulation's definition ID equals `id`. An empty collection matches
    // nothing.
    return AnyItemAs<NCArticulation>(*this, [id](const NCArticulation& item) { return item.GetArticID() == id; });
}

// ---- NCArticulationDefs ----

const char* NCArticulationDefs::ClassName() const { return "NCArticulationDefs"; }

__NCBaseData* NCArticulationDefs::CreateElement(uint32_t newVersion) { return new NCArticulationDef(newVersion); }

NCArticulationDef* NCArticulationDefs::GetArticulationDefAt(int32_t index) const {
    return NCObjectAs<NCArticulationDef>(GetItemAt(index));
}
