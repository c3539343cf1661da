// One identifier per host callback, made from the callback list
// (notavo_callbacks.h), so that code naming a callback, such as a test that
// counts its calls or makes it fail, has the name checked by the compiler:
// pdk::Callback::NX_LoadTGF compiles, a misspelt identifier does not.
#ifndef PDK_CALLBACK_IDS_H
#define PDK_CALLBACK_IDS_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "notavo_callbacks.h"

namespace pdk {

// The callbacks in the order of the list; the value is the row's place.
enum class Callback : uint16_t {
#define PDK_CALLBACK_ID(group, body, wret, cbret, name, params, args) name,
    NX_CALLBACK_LIST(PDK_CALLBACK_ID)
#undef PDK_CALLBACK_ID
};

// How many callbacks the list holds.
inline constexpr size_t kCallbackCount = 0
#define PDK_COUNT_CALLBACK(group, body, wret, cbret, name, params, args) +1
    NX_CALLBACK_LIST(PDK_COUNT_CALLBACK)
#undef PDK_COUNT_CALLBACK
    ;

// The names the host exports the callbacks under, by identifier.
inline constexpr const char* kCallbackNames[kCallbackCount] = {
#define PDK_CALLBACK_NAME(group, body, wret, cbret, name, params, args) #name,
    NX_CALLBACK_LIST(PDK_CALLBACK_NAME)
#undef PDK_CALLBACK_NAME
};

// The callback's place in the list, from 0.
constexpr size_t CallbackIndex(Callback callback) { return static_cast<size_t>(callback); }

// The name the host exports the callback under ("NX_LoadEData").
constexpr const char* CallbackName(Callback callback) { return kCallbackNames[CallbackIndex(callback)]; }

// The callback exported under `name`; false when no callback has that name.
constexpr bool FindCallback(std::string_view name, Callback& callback) {
    for (size_t i = 0; i < kCallbackCount; ++i) {
        if (name == kCallbackNames[i]) {
            callback = static_cast<Callback>(i);
            return true;
        }
    }
    return false;
}

}  // namespace pdk

#endif
