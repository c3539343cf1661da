#include "exports.h"

#include <cstddef>
#include <cstring>

#include "framework/region.h"
#include "framework/version.h"
#include "mergearticulations/merge_run.h"

namespace {

const char kMenuText[] = "KQ Merge Articulations";
const char kDescription[] = "Merges known, multiple articulations for the same entry into composite articulations.";
const char kShortTitle[] = "Merge Articulations";

// Bounded copy into a 64-byte text field: the text, then zeros up to the end of
// the field; a text of 64 characters or more leaves no terminating zero.
void FillTextField(char (&field)[64], const char* text) {
    size_t length = strnlen(text, sizeof field);
    memcpy(field, text, length);
    memset(field + length, 0, sizeof field - length);
}

}  // namespace

uint32_t NotavoExtensionVersion(uint32_t hostVersion) {
    SetNotavoFrameworkVersion(hostVersion);
    return hostVersion;
}

uint32_t NotavoExtensionInit(uint32_t, uint32_t* hostFlags) {
    // A host that passes no flag word gets the same answer, without a write
    // through a null address.
    if (hostFlags != nullptr) *hostFlags |= 1u;
    return 1;
}

uint32_t NotavoExtensionEnumerate(uint32_t, uint32_t index, void* menuItem) {
    // Only the low 16 bits name the item, read as a signed number.
    if (static_cast<int16_t>(index & 0xFFFFu) > 0) return 0;
    if (menuItem == nullptr) return 0;  // nothing to fill
    // The host's record may be longer than the fields written here; write
    // through the field layout only, never past byte 196.
    auto* item = static_cast<NX_MENUITEM*>(menuItem);
    FillTextField(item->menuText, kMenuText);
    FillTextField(item->description, kDescription);
    FillTextField(item->shortTitle, kShortTitle);
    item->value1 = 1;
    item->value2 = 0;
    return 1;
}

uint32_t NotavoExtensionInvoke(uint32_t, uint32_t, const EREGION* region, uint32_t) {
    NCMusicRegion musicRegion(region);
    return ProcessDocument(musicRegion) ? 1u : 0u;
}

void NotavoExtensionTerminate(uint32_t) {}

uint32_t NotavoExtensionGetMenuStatus(uint32_t) { return 1; }
