#include "record_access.h"

int32_t NX_LoadEData(uint32_t tag, void* key, void* buffer, int32_t* size, uint32_t version) {
    NX_RESOLVE_ONCE(NX_LoadEData);
    if (fpProc == nullptr) return 0;
    return fpProc(tag, key, buffer, size, version);
}

int32_t NX_SaveEData(uint32_t tag, void* key, void* buffer, int32_t size, uint32_t version) {
    NX_RESOLVE_ONCE(NX_SaveEData);
    if (fpProc == nullptr) return 0;
    return fpProc(tag, key, buffer, size, version);
}

int32_t NX_CreateEData(uint32_t tag, void* key, void* buffer, int32_t size, uint32_t version) {
    NX_RESOLVE_ONCE(NX_CreateEData);
    if (fpProc == nullptr) return 0;
    return fpProc(tag, key, buffer, size, version);
}

int32_t NX_DeleteEData(uint32_t tag, void* key, uint32_t version) {
    NX_RESOLVE_ONCE(NX_DeleteEData);
    if (fpProc == nullptr) return 0;
    return fpProc(tag, key, version);
}

int32_t NX_PreviousEData(uint32_t tag, void* key, void* buffer, uint32_t size, uint32_t version) {
    NX_RESOLVE_ONCE(NX_PreviousEData);
    if (fpProc == nullptr) return 0;
    return fpProc(tag, key, buffer, size, version);
}

int32_t NX_NextEData(uint32_t tag, void* key, void* buffer, uint32_t size, uint32_t version) {
    NX_RESOLVE_ONCE(NX_NextEData);
    if (fpProc == nullptr) return 0;
    return fpProc(tag, key, buffer, size, version);
}
