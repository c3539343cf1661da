/*
 * Wraps the host's measure, measure number region and page records, and lets the host redo page or
 * full layout. NCMeasure and NCPage keep their record embedded, with dataBlock pointing at it. The
 * measure's flag setters write single bits of the aux, me and new flag words through word
 * addresses. Signature display, barline and note positioning are stored as bit codes, and unknown
 * codes read back as a fixed value. NCMeasureNumberRegion keeps raw bytes whose size and field
 * places depend on the running host version, looked up again on each access. NCMeasures loads a
 * run of measures through one scratch object and keeps a clone of each record that loads.
 */
#include "framework/measures.h"

#include <cstddef>
#include <cstring>
#include <memory>

#include "framework/version.h"
#include "pdk/host_binding.h"
#include "pdk/measure_fields.h"

namespace {

// The two flag bits that hold one signature's display state.
struct DisplayBits {
    // The aux flag bit of the signature's display state.
    uint16_t aux;
    // The me flag bit of the signature's display state.
    uint16_t me;
};
constexpr DisplayBits kKeySignatureBits = {NX_MEASURE_AUX_KEY_DISPLAY_2, NX_MEASURE_ME_KEY_DISPLAY_1};
constexpr DisplayBits kTimeSignatureBits = {NX_MEASURE_AUX_TIME_DISPLAY_2, NX_MEASURE_ME_TIME_DISPLAY_1};

// Which of the two bits each display state sets, by state.
struct DisplayStateBits {
    bool aux;
    bool me;
};
// Indexed by display state; both bits are written on every set, so state 0 clears both, state 1
// sets only the me bit and state 2 sets only the aux bit.
constexpr DisplayStateBits kDisplayStates[] = {
    {false, false},  // 0
    {false, true},   // 1
    {true, false},   // 2
};
constexpr int32_t kDisplayStateCount = sizeof kDisplayStates / sizeof kDisplayStates[0];

// Note positioning code in bits 0-2 of the aux flags, by mode.
constexpr uint16_t kPositioningCodes[] = {4, 0, 6};
constexpr int32_t kPositioningModeCount = sizeof kPositioningCodes / sizeof kPositioningCodes[0];
// Unknown stored codes read as this mode.
constexpr NCMeasure::POSITIONING_MODES kUnknownPositioningMode = NCMeasure::POSITIONINGMODE_2;

// Hosts above this version know the show-full-names flag.
constexpr uint32_t kLastVersionWithoutFullNames = 0x0FFFFFFFu;

// The address of a word inside a packed record, for the byte-wise flag
// helpers.
uint16_t* WordAddress(void* record, size_t offset) {
    // Byte arithmetic on a packed record: the offset comes from offsetof, so no field alignment is
    // assumed.
    return reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(record) + offset);
}

// The aux bit is tested first, so a record with both bits set reads as DISPLAYSTATE_AUXFLAG.
NCMeasure::DISPLAY_STATES ReadDisplay(uint16_t auxFlags, uint16_t meFlags, DisplayBits bits) {
    if ((auxFlags & bits.aux) != 0) return NCMeasure::DISPLAYSTATE_AUXFLAG;
    if ((meFlags & bits.me) != 0) return NCMeasure::DISPLAYSTATE_MEFLAG;
    return NCMeasure::DISPLAYSTATE_NONE;
}

// A stored style above BARLINESTYLE_LAST reads as BARLINESTYLE_FIRST instead of an undefined
// enumerator.
NCMeasure::BARLINE_STYLES ReadBarline(uint16_t word) {
    const int32_t style = pdk::BarlineStyleOf(word);
    return style <= NCMeasure::BARLINESTYLE_LAST ? static_cast<NCMeasure::BARLINE_STYLES>(style)
                                                 : NCMeasure::BARLINESTYLE_FIRST;
}

// Looked up on every call from the running host version, so size and field places always match the
// current host.
const pdk::MeasNumberRegionLayout& CurrentRegionLayout() {
    return pdk::MeasNumberRegionLayoutFor(RunningNotavoVersion);
}

}  // namespace

// ---- NCMeasure ----

NCMeasure::NCMeasure(uint32_t version) : __NCNoInciOther(version) { dataBlock = &record; }

// The measure owns its companion object and deletes it along with itself.
NCMeasure::~NCMeasure() { delete companion; }

const char* NCMeasure::ClassName() const { return "NCMeasure"; }

NXTAG NCMeasure::Tag() const { return NX_TAG_MEASURE; }

int32_t NCMeasure::DataSize() const { return sizeof record; }

void* NCMeasure::Allocate() { return &record; }

__NCBaseData* NCMeasure::CreateObject(uint32_t newVersion) const { return new NCMeasure(newVersion); }

void NCMeasure::CloneMemoryFrom(const __NCBaseData& source) { _CloneEmbeddedRecord(source, &NCMeasure::record); }

// Takes ownership of the new companion. Passing the current pointer does nothing, so the object is
// not deleted while still in use; passing null deletes the current companion.
void NCMeasure::SetCompanion(__NCBaseData* newCompanion) {
    if (newCompanion == companion) return;
    delete companion;
    companion = newCompanion;
}

void NCMeasure::_SetAuxFlag(uint16_t mask, bool set) {
    Set16BitFlag(WordAddress(&record, offsetof(EDTMeasure, auxFlags)), mask, set);
}

void NCMeasure::_SetMeFlag(uint16_t mask, bool set) {
    Set16BitFlag(WordAddress(&record, offsetof(EDTMeasure, meFlags)), mask, set);
}

void NCMeasure::_SetNewFlag(uint16_t mask, bool set) {
    Set16BitFlag(WordAddress(&record, offsetof(EDTMeasure, newFlags)), mask, set);
}

namespace {

// An out-of-range state leaves both bits alone. Otherwise both bits are rewritten: for example,
// state 1 on a record with the aux bit set clears that bit and sets the me bit.
void SetDisplay(NCMeasure& measure, NCMeasure::DISPLAY_STATES state, DisplayBits bits) {
    if (state < 0 || state >= kDisplayStateCount) return;
    measure._SetAuxFlag(bits.aux, kDisplayStates[state].aux);
    measure._SetMeFlag(bits.me, kDisplayStates[state].me);
}

}  // namespace

void NCMeasure::SetKeySignatureDisplay(DISPLAY_STATES state) { SetDisplay(*this, state, kKeySignatureBits); }

NCMeasure::DISPLAY_STATES NCMeasure::GetKeySignatureDisplay() const {
    return ReadDisplay(record.auxFlags, record.meFlags, kKeySignatureBits);
}

void NCMeasure::SetTimeSignatureDisplay(DISPLAY_STATES state) { SetDisplay(*this, state, kTimeSignatureBits); }

NCMeasure::DISPLAY_STATES NCMeasure::GetTimeSignatureDisplay() const {
    return ReadDisplay(record.auxFlags, record.meFlags, kTimeSignatureBits);
}

// The mask is the style number itself. An unknown style yields mask 0 and false; a null mask only
// tests the style.
bool NCMeasure::_GetBarlineMask(BARLINE_STYLES style, uint16_t* mask) const {
    const bool known = style >= BARLINESTYLE_FIRST && style <= BARLINESTYLE_LAST;
    if (mask != nullptr) *mask = known ? static_cast<uint16_t>(style) : 0;
    return known;
}

// The whole barline field is cleared before the new bits go in, so the old style's bits cannot mix
// with the new one; an unknown style leaves the record unchanged.
void NCMeasure::SetBarline(BARLINE_STYLES style) {
    uint16_t value = 0;
    if (!_GetBarlineMask(style, &value)) return;
    _SetMeFlag(NX_MEASURE_BARLINE_MASK, false);
    _SetMeFlag(pdk::BarlineStyleBits(value), true);
}

NCMeasure::BARLINE_STYLES NCMeasure::GetBarline() const { return ReadBarline(record.meFlags); }

// The same two steps as SetBarline, but on the new flag word, which holds the left barline.
void NCMeasure::SetLeftBarline(BARLINE_STYLES style) {
    uint16_t value = 0;
    if (!_GetBarlineMask(style, &value)) return;
    _SetNewFlag(NX_MEASURE_BARLINE_MASK, false);
    _SetNewFlag(pdk::BarlineStyleBits(value), true);
}

NCMeasure::BARLINE_STYLES NCMeasure::GetLeftBarline() const { return ReadBarline(record.newFlags); }

void NCMeasure::SetShowFullNames(bool show) {
    if (RunningNotavoVersion <= kLastVersionWithoutFullNames) return;
    _SetAuxFlag(NX_MEASURE_AUX_SHOW_FULL_NAMES, show);
}

bool NCMeasure::GetShowFullNames() const {
    if (RunningNotavoVersion <= kLastVersionWithoutFullNames) return false;
    return (record.auxFlags & NX_MEASURE_AUX_SHOW_FULL_NAMES) != 0;
}

// The field is cleared first, so mode 1 (code 0) simply empties it; an out-of-range mode changes
// nothing.
void NCMeasure::SetPositioningNotesMode(POSITIONING_MODES mode) {
    if (mode < 0 || mode >= kPositioningModeCount) return;
    _SetAuxFlag(NX_MEASURE_AUX_POSITIONING_MASK, false);
    _SetAuxFlag(kPositioningCodes[mode], true);
}

// Only the bits under the positioning mask are compared, so other aux flags do not affect the
// answer.
NCMeasure::POSITIONING_MODES NCMeasure::GetPositioningNotesMode() const {
    const uint16_t code = record.auxFlags & NX_MEASURE_AUX_POSITIONING_MASK;
    for (int32_t mode = 0; mode < kPositioningModeCount; ++mode) {
        if (kPositioningCodes[mode] == code) return static_cast<POSITIONING_MODES>(mode);
    }
    return kUnknownPositioningMode;
}

// Always null; the argument is ignored.
__NCBaseData* NCMeasure::CreateBeatChart(bool) { return nullptr; }

// ---- NCMeasureNumberRegion ----

NCMeasureNumberRegion::NCMeasureNumberRegion(uint32_t version) : __NCNoInciOther(version) { dataBlock = storage; }

const char* NCMeasureNumberRegion::ClassName() const { return "NCMeasureNumberRegion"; }

NXTAG NCMeasureNumberRegion::Tag() const { return NX_TAG_MEASNUM_REGION; }

// Chosen from the running host version, like the layout used by every field access.
bool NCMeasureNumberRegion::UsesLongLayout() { return pdk::UsesLongMeasNumberRegion(RunningNotavoVersion); }

int32_t NCMeasureNumberRegion::DataSize() const { return static_cast<int32_t>(CurrentRegionLayout().size); }

void* NCMeasureNumberRegion::Allocate() { return storage; }

__NCBaseData* NCMeasureNumberRegion::CreateObject(uint32_t newVersion) const {
    return new NCMeasureNumberRegion(newVersion);
}

void NCMeasureNumberRegion::CloneMemoryFrom(const __NCBaseData& source) {
    // Copies exactly DataSize() bytes, the record size of the current layout.
    _CloneEmbeddedRecord(source, &NCMeasureNumberRegion::storage, DataSize());
}

int16_t NCMeasureNumberRegion::GetStartMeasure() const {
    return pdk::ReadRegionField(storage, CurrentRegionLayout().startMeasure);
}

void NCMeasureNumberRegion::SetStartMeasure(int16_t measure) {
    pdk::WriteRegionField(storage, CurrentRegionLayout().startMeasure, measure);
}

int16_t NCMeasureNumberRegion::GetEndMeasure() const {
    return pdk::ReadRegionField(storage, CurrentRegionLayout().endMeasure);
}

void NCMeasureNumberRegion::SetEndMeasure(int16_t measure) {
    pdk::WriteRegionField(storage, CurrentRegionLayout().endMeasure, measure);
}

int16_t NCMeasureNumberRegion::GetStartNumber() const {
    return pdk::ReadRegionField(storage, CurrentRegionLayout().startNumber);
}

void NCMeasureNumberRegion::SetStartNumber(int16_t number) {
    pdk::WriteRegionField(storage, CurrentRegionLayout().startNumber, number);
}

// Both ends are included: a region of measures 5 to 10 holds 5 and 10 but not 11, and a start
// after the end holds nothing.
bool NCMeasureNumberRegion::ContainsMeasure(int16_t measure) const {
    return GetStartMeasure() <= measure && measure <= GetEndMeasure();
}

// ---- NCPage ----

NCPage::NCPage(uint32_t version) : __NCNoInciOther(version) { dataBlock = &record; }

const char* NCPage::ClassName() const { return "NCPage"; }

NXTAG NCPage::Tag() const { return NX_TAG_PAGE; }

int32_t NCPage::DataSize() const { return sizeof record; }

void* NCPage::Allocate() { return &record; }

__NCBaseData* NCPage::CreateObject(uint32_t newVersion) const { return new NCPage(newVersion); }

void NCPage::CloneMemoryFrom(const __NCBaseData& source) { _CloneEmbeddedRecord(source, &NCPage::record); }

// The host updates the layout of this page, and the record is then reloaded so that it reflects
// the new layout. The answer is the reload's result; the host call's answer is not checked.
bool NCPage::UpdateLayout(bool flag) {
    const uint16_t page = GetItemNo();
    NX_UpdateLayout(static_cast<int16_t>(page), flag ? 1 : 0, NOTAVO_FRAMEWORK_VERSION);
    return Load(page);
}

// ---- NCStaffSystems ----

const char* NCStaffSystems::ClassName() const { return "NCStaffSystems"; }

// True when the host call answers nonzero.
bool NCStaffSystems::UpdateFullLayout() { return NX_UpdateLayout(1, 0, NOTAVO_FRAMEWORK_VERSION) != 0; }

// ---- NCMeasures ----

const char* NCMeasures::ClassName() const { return "NCMeasures"; }

__NCBaseData* NCMeasures::CreateElement(uint32_t newVersion) { return new NCMeasure(newVersion); }

NCMeasure* NCMeasures::GetMeasureAt(int32_t index) const { return NCObjectAs<NCMeasure>(GetItemAt(index)); }

// Each measure is loaded into one scratch object, and only clones go into the collection, so the
// collection owns its elements and unique_ptr frees the scratch object. A region of 0 to 0 loads
// only measure 0, and a start after the end loads nothing.
void NCMeasures::LoadRegion(const NCMusicRegion& region, uint32_t newVersion) {
    DeleteAll();
    std::unique_ptr<__NCBaseData> scratch(CreateScratch(newVersion));
    auto* measure = dynamic_cast<__NCNoInciOther*>(scratch.get());
    if (measure == nullptr) return;
    const bool empty = region.GetStartMeasure() == 0 && region.GetEndMeasure() == 0;
    const int32_t first = empty ? 0 : region.GetStartMeasure();
    const int32_t last = empty ? 0 : region.GetEndMeasure();
    // A 32-bit counter, so that an end measure of 32767 ends the walk.
    for (int32_t number = first; number <= last; ++number) {
        // A number that fails to load is skipped without leaving a gap, so indices do not follow
        // measure numbers.
        if (measure->Load(static_cast<uint16_t>(number))) Add(measure->CreateClone());
    }
}

// ---- NCBrowserMeasures ----

const char* NCBrowserMeasures::ClassName() const { return "NCBrowserMeasures"; }

// The browser's object for each walked record: a measure at the framework's version.
__NCBaseData* NCBrowserMeasures::CreateAnObject() { return new NCMeasure(NOTAVO_FRAMEWORK_VERSION); }
