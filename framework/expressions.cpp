/*
 * Brings expression records into memory: expressions keyed by measure and inci, their text
 * definitions of run-time size, and MIDI expressions attached to a cell. An expression points to
 * its definition by item number; the definition points to a text block, and that text block points
 * to the raw text. LoadAllInCell and RegionIterateCellHandler walk incis from 0 and stop at the
 * first one the host lacks. The text definition reads its fields only inside the bytes it holds,
 * so a short or missing record gives 0 or an empty string rather than reading past the block.
 */
#include "framework/expressions.h"

#include <cstddef>
#include <cstring>
#include <memory>

#include "pdk/host_binding.h"
#include "pdk/packed_value.h"

namespace {

// Byte offsets of two 16-bit words in the definition's head; WordAt reads them from the heap block
// only when both bytes lie inside the readable size.
constexpr int32_t kTextBlockOffset = offsetof(EDTTextExpressionDefHead, textBlock);
constexpr int32_t kCategoryOffset = offsetof(EDTTextExpressionDefHead, categoryWord);

// A new string that the caller owns, as CreateTextString's result always is.
NCString* EmptyString() {
    auto* text = new NCString;
    text->SetCString("");
    return text;
}

}  // namespace

// ---- NCExpression ----

NCExpression::NCExpression(uint32_t version) : __NCInciOther(version) { dataBlock = &record; }

const char* NCExpression::ClassName() const { return "NCExpression"; }

NXTAG NCExpression::Tag() const { return NX_TAG_EXPRESSION; }

int32_t NCExpression::DataSize() const { return sizeof record; }

void* NCExpression::Allocate() { return &record; }

__NCBaseData* NCExpression::CreateObject(uint32_t newVersion) const { return new NCExpression(newVersion); }

void NCExpression::CloneMemoryFrom(const __NCBaseData& source) { _CloneEmbeddedRecord(source, &NCExpression::record); }

// Null for an expression flagged as not text; otherwise a new definition that the caller owns,
// loaded as item record.definition, which may have failed to load.
NCTextExpressionDef* NCExpression::CreateTextExpressionDef() const {
    if ((record.flags & NX_EXPRESSION_NOT_TEXT) != 0) return nullptr;
    auto* definition = new NCTextExpressionDef(NOTAVO_FRAMEWORK_VERSION);
    definition->Load(record.definition);
    return definition;
}

// Example: an expression on staff 3 with staff list 0 is visible only for staff 3; with a nonzero
// list, a staff of the list as read in `mode` also counts.
bool NCExpression::IsVisibleOnStaff(int16_t staff, int mode) const {
    if (staff == record.staff) return true;
    if (record.staffList == 0) return false;
    NCStaffListElements list;
    list.SetMode(mode);
    list.LoadAllForItem(record.staffList, NOTAVO_FRAMEWORK_VERSION);
    return list.ContainsStaff(staff);
}

// ---- NCExpressions ----

const char* NCExpressions::ClassName() const { return "NCExpressions"; }

__NCBaseData* NCExpressions::CreateElement(uint32_t newVersion) { return new NCExpression(newVersion); }

NCExpression* NCExpressions::GetExpressionAt(int32_t index) const {
    return NCObjectAs<NCExpression>(GetItemAt(index));
}

// Empties the collection first, so a null cell or a failed scratch leaves it empty.
void NCExpressions::LoadAllInCell(NCCell* cell, int mode, uint32_t newVersion) {
    DeleteAll();
    if (cell == nullptr) return;
    // One scratch object is reloaded for each inci; only its clones, each with its own record,
    // enter the collection.
    std::unique_ptr<__NCBaseData> scratch(CreateScratch(newVersion));
    auto* expression = dynamic_cast<NCExpression*>(scratch.get());
    if (expression == nullptr) return;
    const auto measure = static_cast<uint16_t>(cell->GetMeasure());
    const auto staff = static_cast<int16_t>(cell->GetStaff());
    // A 32-bit counter, so the walk ends at the largest inci instead of
    // wrapping around to negatives.
    for (int32_t inci = 0; inci <= INT16_MAX; ++inci) {
        // The first missing inci ends the walk: if incis 0 and 1 load and 2 fails, exactly two
        // expressions are checked, and any record at inci 3 is never reached.
        if (!expression->Load(measure, static_cast<int16_t>(inci))) break;
        if (expression->IsVisibleOnStaff(staff, mode)) Add(expression->CreateClone());
    }
}

// ---- NCTextExpressionDef ----

NCTextExpressionDef::NCTextExpressionDef(uint32_t version) : __NCNoInciOther(version) {}

// Frees the heap block; the base destructor sees no block of its own here.
NCTextExpressionDef::~NCTextExpressionDef() { NCTextExpressionDef::Deallocate(); }

const char* NCTextExpressionDef::ClassName() const { return "NCTextExpressionDef"; }

void NCTextExpressionDef::DebugDump() {
    __NCNoInciOther::DebugDump();
    DebugOutString("Description: ", GetDescription().c_str());
    DebugOutDigit("Category ID: ", GetCategoryID());
    std::unique_ptr<NCString> text(CreateTextString());
    DebugOutString("Rawstring: ", text->GetCString());
}

NXTAG NCTextExpressionDef::Tag() const { return NX_TAG_TEXTEXPR_DEF; }

// The host reports the size for a null buffer; a refusal or a negative answer counts as 0.
int32_t NCTextExpressionDef::DataSize() const {
    // A size query must not change the object: the host gets a copy of the key.
    _dataid key = dataid;
    int32_t size = 0;
    if (NX_LoadEData(Tag(), &key, nullptr, &size, NOTAVO_FRAMEWORK_VERSION) == 0) return 0;
    return size > 0 ? size : 0;
}

// The old block goes first, and the capacity is recorded so that LoadDataBlock never lets the host
// fill more than the block holds.
void* NCTextExpressionDef::Allocate() {
    Deallocate();
    blockSize = DataSize();
    dataBlock = _AllocateHeapBlock(blockSize);
    dynamicBlockCapacity = blockSize;
    return dataBlock;
}

void NCTextExpressionDef::Deallocate() {
    if (dataBlock != nullptr) _ReleaseHeapBlock(dataBlock);
    dataBlock = nullptr;
    blockSize = 0;
    dynamicBlockCapacity = -1;
}

bool NCTextExpressionDef::IsDynamicSize() const { return true; }

__NCBaseData* NCTextExpressionDef::CreateObject(uint32_t newVersion) const {
    return new NCTextExpressionDef(newVersion);
}

// Only a text definition with readable bytes is copied; any other source leaves this object
// unchanged, including its old block.
void NCTextExpressionDef::CloneMemoryFrom(const __NCBaseData& source) {
    const auto* same = dynamic_cast<const NCTextExpressionDef*>(&source);
    if (same == nullptr) return;
    const int32_t size = same->ReadableSize();
    if (size < 1) return;
    Deallocate();
    blockSize = size;
    dataBlock = _AllocateHeapBlock(size);
    dynamicBlockCapacity = size;
    memcpy(dataBlock, same->dataBlock, static_cast<size_t>(size));
    loadedSize = size;
}

// Writes the bytes actually held instead of DataSize(), which would ask the host again and could
// exceed the block.
bool NCTextExpressionDef::Save() {
    const int32_t size = ReadableSize();
    if (size < 1) return false;
    return NX_SaveEData(Tag(), &dataid, dataBlock, size, version) != 0;
}

// The smaller of loaded and allocated bytes: block 40 with 32 loaded gives 32; no block gives 0.
int32_t NCTextExpressionDef::ReadableSize() const {
    if (dataBlock == nullptr) return 0;
    return loadedSize < blockSize ? loadedSize : blockSize;
}

// Example: offset 10 with 11 readable bytes needs bytes 10 and 11, so it answers 0.
uint16_t NCTextExpressionDef::WordAt(int32_t offset) const {
    if (offset + 2 > ReadableSize()) return 0;
    return pdk::ReadPacked<uint16_t>(dataBlock, static_cast<size_t>(offset));
}

uint16_t NCTextExpressionDef::GetTextBlockID() const { return WordAt(kTextBlockOffset); }

uint16_t NCTextExpressionDef::GetCategoryID() const { return WordAt(kCategoryOffset) & NX_TEXTEXPR_CATEGORY_MASK; }

// Example: with 20 readable bytes and the zero 4 bytes past the offset, the description is those 4
// characters.
std::string NCTextExpressionDef::GetDescription() const {
    const int32_t size = ReadableSize();
    if (size <= kDescriptionOffset) return std::string();
    const char* start = static_cast<const char*>(dataBlock) + kDescriptionOffset;
    const auto room = static_cast<size_t>(size - kDescriptionOffset);
    const void* end = memchr(start, 0, room);
    // A description without its zero inside the record is not taken.
    if (end == nullptr) return std::string();
    return std::string(start, static_cast<const char*>(end));
}

// The raw text is read under the expression-text tag instead of its class's own.
NCString* NCTextExpressionDef::CreateTextString() const {
    // Each step that does not load ends in the empty text: a text block or
    // raw text left at 0 would otherwise name another record.
    if (ReadableSize() < kTextBlockOffset + 2) return EmptyString();
    NCTextBlock block(NOTAVO_FRAMEWORK_VERSION);
    if (!block.Load(GetTextBlockID())) return EmptyString();
    NCRawText rawText(NOTAVO_FRAMEWORK_VERSION);
    rawText.SetCustomTag(NX_TAG_EXPRESSION_TEXT);
    if (!rawText.Load(block.GetRawTextID())) return EmptyString();
    return rawText.CreateString();
}

// ---- NCMidiExpression ----

NCMidiExpression::NCMidiExpression(uint32_t version) : __NCCellDetail(version) { dataBlock = &record; }

const char* NCMidiExpression::ClassName() const { return "NCMidiExpression"; }

void NCMidiExpression::DebugDump() {
    __NCCellDetail::DebugDump();
    DebugOutDigit("Position: ", record.position);
    if (!IsController()) return;
    DebugOutBool("Is Controller: ", true);
    DebugOutDigit("Controller number: ", record.controller);
    DebugOutDigit("Controller value: ", record.value);
}

NXTAG NCMidiExpression::Tag() const { return NX_TAG_MIDI_EXPRESSION; }

int32_t NCMidiExpression::DataSize() const { return sizeof record; }

void* NCMidiExpression::Allocate() { return &record; }

__NCBaseData* NCMidiExpression::CreateObject(uint32_t newVersion) const { return new NCMidiExpression(newVersion); }

void NCMidiExpression::CloneMemoryFrom(const __NCBaseData& source) {
    _CloneEmbeddedRecord(source, &NCMidiExpression::record);
}

// ---- NCBrowserMidiExpressions ----

__NCBase* NCBrowserMidiExpressions::FindFirst(NCIteratorHandler&) { return nullptr; }

// False only when the handler stops the walk; true when every detail was offered, or when the cell
// has none.
bool NCBrowserMidiExpressions::RegionIterateCellHandler(NCCell& cell, NCIteratorHandler& handler,
                                                        const NCMusicRegion& region) {
    NCMidiExpression expression(NOTAVO_FRAMEWORK_VERSION);
    expression.SetCell(&cell);
    if (!expression.LoadFirst()) return true;
    do {
        // Details outside the region are skipped but do not end the walk.
        if (region.IsCellPosWithin(cell, expression.GetPosition()) && !handler.Iterate(expression)) return false;
    } while (expression.LoadNext());
    return true;
}
