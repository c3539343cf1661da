/*
 * Holds the host version, defaulted and replaceable by the handshake.
 */
#include "version.h"

#include "pdk/notavo_records.h"

uint32_t RunningNotavoVersion = NOTAVO_FRAMEWORK_VERSION;

void SetNotavoFrameworkVersion(uint32_t version) { RunningNotavoVersion = version; }
