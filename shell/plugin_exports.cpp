// The six entry points of a plug-in, answered from its declaration
// (shell/plugin_declaration.h). Compiled into each plug-in library rather than
// into a static library: a static library's object would not be linked in by
// an export list alone. The handshake stores the version for the framework
// the plug-in links, which is why the shell sits above the framework.
#include "shell/plugin_exports.h"

#include <cstddef>
#include <cstring>

#include "framework/version.h"
#include "shell/plugin_declaration.h"

namespace {

// Bounded copy into a 64-byte text field: the text, then zeros up to the end of
// the field; a text of 64 characters or more leaves no terminating zero.
void FillTextField(char (&field)[64], const char* text) {
    size_t length = text == nullptr ? 0 : strnlen(text, sizeof field);
    if (length > 0) memcpy(field, text, length);
    memset(field + length, 0, sizeof field - length);
}

// The item that the host's index names, by the rule of Enumerate: the low 16
// bits, read as a signed number, 0 or below for item 0. Null past the last.
const NotavoMenuItemDeclaration* ItemAt(uint32_t index) {
    const NotavoPluginDeclaration& plugin = NotavoDeclaredPlugin();
    const int32_t item = static_cast<int16_t>(index & 0xFFFFu);
    if (item <= 0) return plugin.itemCount > 0 ? &plugin.items[0] : nullptr;
    return item < plugin.itemCount ? &plugin.items[item] : nullptr;
}

// The item that Invoke and GetMenuStatus mean: a plug-in of one item ignores
// the argument, since the host may pass anything there.
const NotavoMenuItemDeclaration* ChosenItem(uint32_t item) {
    const NotavoPluginDeclaration& plugin = NotavoDeclaredPlugin();
    if (plugin.itemCount == 1) return &plugin.items[0];
    return ItemAt(item);
}

}  // namespace

uint32_t NotavoExtensionVersion(uint32_t hostVersion) {
    SetNotavoFrameworkVersion(hostVersion);
    return hostVersion;
}

uint32_t NotavoExtensionInit(uint32_t, uint32_t* hostFlags) {
    // The stated invariants are read from the library file, never by the
    // plug-in: a volatile read of their address keeps the optimiser from
    // dropping the text.
    const char* volatile invariants = NotavoDeclaredPlugin().invariants;
    (void)invariants;
    // A host that passes no flag word gets the same answer, without a write
    // through a null address.
    if (hostFlags != nullptr) *hostFlags |= 1u;
    return 1;
}

uint32_t NotavoExtensionEnumerate(uint32_t, uint32_t index, void* menuItem) {
    const NotavoMenuItemDeclaration* declared = ItemAt(index);
    if (declared == nullptr || menuItem == nullptr) return 0;  // nothing to fill
    // The host's record may be longer than the fields written here; write
    // through the field layout only, never past byte 196.
    auto* item = static_cast<NX_MENUITEM*>(menuItem);
    FillTextField(item->menuText, declared->menuText);
    FillTextField(item->description, declared->description);
    FillTextField(item->shortTitle, declared->shortTitle);
    item->value1 = declared->value1;
    item->value2 = declared->value2;
    return 1;
}

uint32_t NotavoExtensionInvoke(uint32_t item, uint32_t, const EREGION* region, uint32_t) {
    const NotavoMenuItemDeclaration* chosen = ChosenItem(item);
    if (chosen == nullptr || chosen->invoke == nullptr) return 0;
    return chosen->invoke(region);
}

void NotavoExtensionTerminate(uint32_t) {}

uint32_t NotavoExtensionGetMenuStatus(uint32_t item) {
    const NotavoMenuItemDeclaration* chosen = ChosenItem(item);
    if (chosen == nullptr) return 0;
    return chosen->status == nullptr ? 1u : chosen->status();
}
