// A DLL built the ordinary way, with the C++ run time as DLLs: the import
// check must refuse it.
#include <string>

extern "C" __declspec(dllexport) int ImportProbeLength(const char* text) {
    return static_cast<int>(std::string(text).size());
}
