/*
 * Keeps one document for the whole process and answers the host's score-level callbacks from it.
 * CurrentDocument hands out a function-local static, so every handler here and every caller shares
 * the same instance. ResetDocument replaces that instance with a default-built one. Slot and staff
 * lookups read staffBySlot, with slots counted from 1. MeasureLength prefers an explicit length
 * over the time signature in the measure record. InstallScoreHandlers puts the file-local handlers
 * into a Handlers table; each ignores its trailing arguments and reads the current document when
 * it is called.
 */
#include "document.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "pdk/packed_value.h"

namespace simhost {

Document& CurrentDocument() {
    static Document document;
    return document;
}

void ResetDocument() { CurrentDocument() = Document{}; }

int16_t SlotOfStaff(const Document& document, int16_t staff) {
    for (size_t i = 0; i < document.staffBySlot.size(); ++i) {
        // The first match wins, so a staff listed at two slots gives the lower slot; the slot is
        // the index plus 1.
        if (document.staffBySlot[i] == staff) return static_cast<int16_t>(i + 1);
    }
    return 0;
}

int32_t MeasureLength(const Document& document, int16_t measure) {
    auto set = document.measureLengths.find(measure);
    if (set != document.measureLengths.end()) return set->second;
    const std::vector<uint8_t>* record =
        document.records.Find(NX_TAG_MEASURE, OtherKey(static_cast<uint16_t>(measure)));
    // A missing record, or one too short to hold timeBeatDuration, falls back to the default
    // rather than reading past its end.
    if (record == nullptr || record->size() < offsetof(EDTMeasure, timeBeatDuration) + sizeof(int16_t)) {
        return kDefaultMeasureLength;
    }
    const auto beats = pdk::ReadPacked<int16_t>(record->data(), offsetof(EDTMeasure, timeBeats));
    const auto beat = pdk::ReadPacked<int16_t>(record->data(), offsetof(EDTMeasure, timeBeatDuration));
    // The product is widened to int32_t first; for example, 3 beats of 1024 give 3072, while a
    // zero or negative count or duration gives kDefaultMeasureLength.
    return beats > 0 && beat > 0 ? int32_t{beats} * beat : kDefaultMeasureLength;
}

int16_t StaffAtSlot(const Document& document, int16_t slot) {
    if (slot < 1 || static_cast<size_t>(slot) > document.staffBySlot.size()) return 0;
    return document.staffBySlot[static_cast<size_t>(slot) - 1];
}

namespace {

int16_t SlotToInst(int16_t slot, uint16_t, uint32_t) { return StaffAtSlot(CurrentDocument(), slot); }

int16_t InstToSlot(int16_t staff, uint16_t, uint32_t) { return SlotOfStaff(CurrentDocument(), staff); }

int32_t GetCurrentVarnelDocument(uint32_t) { return CurrentDocument().id; }

int16_t GetCurERegions(void*, void*, EREGION* out, uint32_t) {
    const Document& document = CurrentDocument();
    EREGION whole{};
    whole.startSlot = 1;
    whole.startMeas = 1;
    whole.startMeasPos = 0;
    // The region spans every slot and runs from measure 1 to the end of the last measure.
    whole.endSlot = static_cast<int16_t>(document.staffBySlot.size());
    whole.endMeas = document.measureCount;
    whole.endMeasPos = NX_END_OF_MEASURE;
    // The answer is 1 even when out is null.
    if (out != nullptr) memcpy(out, &whole, sizeof whole);
    return 1;
}

int16_t GetMaxLayers(uint32_t) { return static_cast<int16_t>(CurrentDocument().shownLayers.size()); }

int16_t GetShowLayer(int16_t layer, uint32_t) {
    const std::vector<bool>& shown = CurrentDocument().shownLayers;
    return layer >= 0 && static_cast<size_t>(layer) < shown.size() && shown[static_cast<size_t>(layer)] ? 1 : 0;
}

int16_t FontNumToName(int16_t fontNumber, char* name256, uint32_t) {
    if (name256 == nullptr) return 0;
    const auto& fonts = CurrentDocument().fonts;
    auto found = fonts.find(fontNumber);
    std::string name = found == fonts.end() ? std::string() : found->second;
    // The name is cut to 255 bytes so that it fits the 256-byte buffer with its zero; an unknown
    // number writes an empty string and answers 0.
    name.resize(std::min<size_t>(name.size(), 255));
    memcpy(name256, name.c_str(), name.size() + 1);
    return found == fonts.end() ? 0 : 1;
}

int16_t FontNameToNum(const char* name, uint32_t) {
    if (name == nullptr) return -1;
    for (const auto& font : CurrentDocument().fonts) {
        // The map is ordered, so the lowest font number with that name is returned; -1 means no
        // font has that name.
        if (font.second == name) return font.first;
    }
    return -1;
}

int16_t AlertMessage(uint32_t, uint16_t, uint32_t, const char* text, uint32_t) {
    if (text == nullptr) return 0;
    // strnlen keeps at most kAlertTextLimit bytes, so a text without a zero is cut there.
    CurrentDocument().alerts.emplace_back(text, strnlen(text, kAlertTextLimit));
    return 1;
}

}  // namespace

void InstallScoreHandlers(Handlers& handlers) {
    handlers.NX_SlotToInst = SlotToInst;
    handlers.NX_InstToSlot = InstToSlot;
    handlers.NX_GetCurrentVarnelDocument = GetCurrentVarnelDocument;
    handlers.NX_GetCurERegions = GetCurERegions;
    handlers.NX_GetMaxLayers = GetMaxLayers;
    handlers.NX_GetShowLayer = GetShowLayer;
    handlers.NX_FontNumToName = FontNumToName;
    handlers.NX_FontNameToNum = FontNameToNum;
    handlers.NX_AlertMessage = AlertMessage;
}

}  // namespace simhost
