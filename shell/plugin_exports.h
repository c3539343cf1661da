// The plug-in's six entry points, the only names a plug-in library exports.
// shell/plugin_exports.cpp defines them from the plug-in's declaration
// (shell/plugin_declaration.h, which says what each one does); the export list
// of the library (a version script, a module definition file) is generated
// by notavo_add_plugin (cmake/NotavoPlugin.cmake) from the list of the six
// names in shell/entry_points.h.
#ifndef SHELL_PLUGIN_EXPORTS_H
#define SHELL_PLUGIN_EXPORTS_H

#include <cstdint>

#include "pdk/notavo_records.h"

#if defined(_WIN32)
#define NX_EXTENSION_API  // exported through the module definition file
#else
// What makes an entry point visible to the host: default visibility (on
// Windows the module definition file exports the entry points).
#define NX_EXTENSION_API __attribute__((visibility("default")))
#endif

extern "C" {
/// The version handshake: stores the host's version, answers it unchanged.
NX_EXTENSION_API uint32_t NotavoExtensionVersion(uint32_t hostVersion);
/// Sets bit 0 of the host's flag word; answers 1.
NX_EXTENSION_API uint32_t NotavoExtensionInit(uint32_t unused, uint32_t* hostFlags);
/// Fills the host's menu record for the item at `index`; 1 when filled.
NX_EXTENSION_API uint32_t NotavoExtensionEnumerate(uint32_t unused, uint32_t index, void* menuItem);
/// Runs menu item `item` over the host's selection `region`.
NX_EXTENSION_API uint32_t NotavoExtensionInvoke(uint32_t item, uint32_t unused2, const EREGION* region,
                                                uint32_t unused4);
/// Releases nothing: a plug-in holds nothing between calls.
NX_EXTENSION_API void NotavoExtensionTerminate(uint32_t unused);
/// Whether menu item `item` is offered as enabled (1) or not (0).
NX_EXTENSION_API uint32_t NotavoExtensionGetMenuStatus(uint32_t item);
}

#endif
