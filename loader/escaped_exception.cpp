/*
 * Builds a one-line message that names an exception escaping a plug-in entry point. It does this
 * by rethrowing the exception in flight and catching it by category, demangling type names where
 * the GNU ABI allows.
 */
#include "loader/escaped_exception.h"

#include <cstdlib>
#include <exception>
#include <new>
#include <typeinfo>

#if defined(__GNUG__)
#include <cxxabi.h>
#endif

namespace loader {

namespace {

std::string Demangled(const char* name) {
#if defined(__GNUG__)
    int status = 0;
    // The demangled text is allocated with malloc and must be freed; on any failure the raw
    // mangled name is returned instead.
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    if (status == 0 && readable != nullptr) {
        std::string text = readable;
        free(readable);
        return text;
    }
#endif
    return name;
}

// The type of the exception being handled, where the run time can tell it.
std::string CurrentExceptionType() {
#if defined(__GNUG__)
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (type != nullptr) return Demangled(type->name());
#endif
    return "unknown";
}

}  // namespace

std::string EscapedExceptionText(const char* entryPoint, const std::string& memoryNote) {
    const std::string escaped = std::string(entryPoint) + " let an exception escape";
    try {
        // This rethrows the current exception, so it only works inside a catch block; with none
        // active, std::terminate is called.
        throw;
    } catch (const std::bad_alloc& failure) {
        return escaped + " of type " + Demangled(typeid(failure).name()) + ": it ran out of memory" +
               (memoryNote.empty() ? std::string() : " (" + memoryNote + ")");
    } catch (const std::exception& failure) {
        return escaped + " of type " + Demangled(typeid(failure).name()) + ": " + failure.what();
    } catch (...) {
        // Here no object is visible, so the type can only come from the run time's ABI query.
        return escaped + " of type " + CurrentExceptionType();
    }
}

}  // namespace loader
