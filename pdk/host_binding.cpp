#include "host_binding.h"

#include "platform.h"

int32_t NotavoEditDepth = 0;

void* GetNotavoHandle() {
    static void* const hNotavo = [] {
        void* module = pdk::platform::FindLoadedModule("NOTAVO.EXE");
        return module != nullptr ? module : pdk::platform::FindLoadedModule("NOTAVOX.EXE");
    }();
    return hNotavo;
}

namespace pdk {

namespace {
uint32_t lookupCount = 0;
}

void* LookUpHostCallback(const char* name) {
    ++lookupCount;
    return platform::FindExport(GetNotavoHandle(), name);
}

uint32_t HostLookupCount() { return lookupCount; }

}  // namespace pdk

// Every wrapper that only forwards, generated from its row.
#define NX_WRAPPER_NXB_OWN(group, wret, cbret, name, params, args)
#define NX_WRAPPER_NXB_GEN(group, wret, cbret, name, params, args)            \
    wret name params {                                                        \
        NX_RESOLVE_ONCE(name);                                                \
        if (fpProc == nullptr) return pdk::MissingAnswer<wret>(group);        \
        return static_cast<wret>(fpProc args);                                \
    }
#define NX_DEFINE_WRAPPER(group, body, wret, cbret, name, params, args) \
    NX_WRAPPER_##body(group, wret, cbret, name, params, args)
NX_CALLBACK_LIST(NX_DEFINE_WRAPPER)
#undef NX_DEFINE_WRAPPER

// The wrappers that do more than forward.

int32_t NX_ShowHideDlgItem(void* dialog, uint32_t item, int16_t show, uint32_t version) {
    NX_RESOLVE_ONCE(NX_ShowHideDlgItem);
    // Hosts up to 0x0B01FFFF lack a working callback: use the window system.
    if (version > 0x0B01FFFFu && fpProc != nullptr) return fpProc(dialog, item, show, version);
    return pdk::platform::ShowDialogItem(dialog, item, show != 0);
}

int32_t NX_AnalyzeChord(uint32_t a1, uint32_t a2, uint32_t a3, uint32_t version) {
    NX_RESOLVE_ONCE(NX_AnalyzeChord);
    if (fpProc == nullptr) return 0;
    if (version <= 0x0AFFFFFFu) version = 0x0B000000u;  // oldest layout the callback understands
    return fpProc(a1, a2, a3, version);
}

// Edit brackets: only as many closes reach the host as opens were made.
int32_t NX_StartNotavoEdit(uint32_t a1, uint32_t version) {
    NX_RESOLVE_ONCE(NX_StartNotavoEdit);
    ++NotavoEditDepth;
    if (fpProc == nullptr) return 0;
    return fpProc(a1, version);
}

int32_t NX_EndNotavoEdit(uint32_t version) {
    NX_RESOLVE_ONCE(NX_EndNotavoEdit);
    if (NotavoEditDepth <= 0) return 1;
    --NotavoEditDepth;
    if (fpProc == nullptr) return 0;
    return fpProc(version);
}

void NX_CancelNotavoEdit(uint32_t version) {
    NX_RESOLVE_ONCE(NX_CancelNotavoEdit);
    if (NotavoEditDepth <= 0) return;
    --NotavoEditDepth;
    if (fpProc != nullptr) fpProc(version);
}
