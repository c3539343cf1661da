// The plug-in's six entry points, the only names the library exports.
#ifndef MERGEARTICULATIONS_EXPORTS_H
#define MERGEARTICULATIONS_EXPORTS_H

#include <cstdint>

#include "pdk/notavo_records.h"

#if defined(_WIN32)
#define NX_EXTENSION_API  // exported through the module definition file
#else
#define NX_EXTENSION_API __attribute__((visibility("default")))
#endif

extern "C" {
NX_EXTENSION_API uint32_t NotavoExtensionVersion(uint32_t hostVersion);
NX_EXTENSION_API uint32_t NotavoExtensionInit(uint32_t unused, uint32_t* hostFlags);
NX_EXTENSION_API uint32_t NotavoExtensionEnumerate(uint32_t unused, uint32_t index, void* menuItem);
NX_EXTENSION_API uint32_t NotavoExtensionInvoke(uint32_t unused1, uint32_t unused2, const EREGION* region,
                                                uint32_t unused4);
NX_EXTENSION_API void NotavoExtensionTerminate(uint32_t unused);
NX_EXTENSION_API uint32_t NotavoExtensionGetMenuStatus(uint32_t unused);
}

#endif
