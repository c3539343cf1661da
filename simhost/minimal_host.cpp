// A host module that exports only two callbacks, under the fallback module
// name NOTAVOX.EXE: lets tests see the module-name fallback and what every
// wrapper answers when its callback is missing.
#include "pdk/notavo_records.h"

#if defined(_WIN32)
#define MINIMAL_HOST_API __declspec(dllexport)
#else
#define MINIMAL_HOST_API __attribute__((visibility("default")))
#endif

// Values a test can tell apart from any missing-callback answer.
constexpr int32_t kMinimalHostDocument = 77;
constexpr int16_t kMinimalHostPartCount = 5;

extern "C" MINIMAL_HOST_API int32_t NX_GetCurrentVarnelDocument(uint32_t) { return kMinimalHostDocument; }
extern "C" MINIMAL_HOST_API int16_t NX_CountParts(uint32_t) { return kMinimalHostPartCount; }
