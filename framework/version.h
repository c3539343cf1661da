// The version of the running host, as the host gave it in the handshake.
#ifndef FRAMEWORK_VERSION_H
#define FRAMEWORK_VERSION_H

#include <cstdint>

// 0x0F000200 until the host tells its own version.
extern uint32_t RunningNotavoVersion;

// Stores the host's version from the handshake in RunningNotavoVersion
// (NotavoExtensionVersion calls it; a plug-in need not).
void SetNotavoFrameworkVersion(uint32_t version);

#endif
