#include "frame_access.h"

void CleanTGF(EXTGF2005a* frame) {
    (void)frame;  // filled in with the note-record clean-up
}

int32_t NX_SaveTGF(EXTGF2005a* frame, uint32_t version) {
    NX_RESOLVE_ONCE(NX_SaveTGF);
    CleanTGF(frame);
    if (fpProc == nullptr) return 0;
    return fpProc(frame, version);
}

int32_t NX_InsertEXENTRY(EXTGF2005a* frame, int16_t index, int16_t count, uint32_t version) {
    NX_RESOLVE_ONCE(NX_InsertEXENTRY);
    CleanTGF(frame);
    if (fpProc == nullptr) return 0;
    return fpProc(frame, index, count, version);
}

int32_t NX_DeleteEXENTRY(EXTGF2005a* frame, int16_t index, int16_t count, uint32_t version) {
    NX_RESOLVE_ONCE(NX_DeleteEXENTRY);
    CleanTGF(frame);
    if (fpProc == nullptr) return 0;
    return fpProc(frame, index, count, version);
}

int32_t NX_ReduceEntries(EXTGF2005a* frame, uint32_t a2, uint32_t version) {
    NX_RESOLVE_ONCE(NX_ReduceEntries);
    CleanTGF(frame);
    if (fpProc == nullptr) return 0;
    return fpProc(frame, a2, version);
}
