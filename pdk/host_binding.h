// Binding to the host: the host module, the lazily resolved callbacks and one
// wrapper per host callback with the callback's own name and arguments.
#ifndef PDK_HOST_BINDING_H
#define PDK_HOST_BINDING_H

#include <type_traits>

#include "notavo_callbacks.h"

// Handle of the host module ("NOTAVO.EXE", else "NOTAVOX.EXE"), or null. Asked
// of the operating system once; the answer, null included, is kept.
void* GetNotavoHandle();

// Count of open edit brackets (NX_StartNotavoEdit without its close).
extern int32_t NotavoEditDepth;

// The wrappers. C++ linkage keeps them apart from the host's C exports.
#define NX_DECLARE_WRAPPER(group, body, wret, cbret, name, params, args) wret name params;
NX_CALLBACK_LIST(NX_DECLARE_WRAPPER)
#undef NX_DECLARE_WRAPPER

namespace pdk {

// Looks a callback up by its exported name in the host module.
void* LookUpHostCallback(const char* name);
// How many callback look-ups this process has made (each wrapper makes one).
uint32_t HostLookupCount();

// The host's callback of that exported name as a function pointer of type
// Fn; null when the host does not export it.
template <typename Fn>
Fn ResolveCallback(const char* name) {
    return reinterpret_cast<Fn>(LookUpHostCallback(name));
}

// The answer of a wrapper whose callback the host does not export.
template <typename R>
R MissingAnswer(NXGroup group) {
    if constexpr (std::is_void_v<R>) {
        (void)group;
    } else if constexpr (std::is_pointer_v<R>) {
        if constexpr (std::is_same_v<R, const char*>) {
            static const char oneBlank[] = " ";
            if (group == NXG_BLANK) return oneBlank;
        }
        return nullptr;
    } else {
        switch (group) {
            case NXG_MINUS1: return static_cast<R>(-1);
            case NXG_MINUS2: return static_cast<R>(-2);
            case NXG_FOUR: return static_cast<R>(4);
            default: return static_cast<R>(0);
        }
    }
}

}  // namespace pdk

// Inside a wrapper: fpProc, this wrapper's callback, looked up on first use and
// kept for the life of the library, also when the host does not export it.
#define NX_RESOLVE_ONCE(name) static const name##_fn fpProc = pdk::ResolveCallback<name##_fn>(#name)

#endif
