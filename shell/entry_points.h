// The six entry points that the host looks up in a plug-in library, by name,
// in one list: the export list of every plug-in (cmake/NotavoPlugin.cmake reads
// the names from this file), the loader that finds them and the validator that
// checks them all take it.
//
// NOTAVO_ENTRY_POINTS(X) calls X(exportedName, shortName) for each, in the
// order the host calls them first. The build reads each name from the
// "X(NotavoExtension...," that starts its entry.
#ifndef SHELL_ENTRY_POINTS_H
#define SHELL_ENTRY_POINTS_H

// clang-format off
#define NOTAVO_ENTRY_POINTS(X)                              \
    X(NotavoExtensionVersion, Version)                      \
    X(NotavoExtensionInit, Init)                            \
    X(NotavoExtensionEnumerate, Enumerate)                  \
    X(NotavoExtensionInvoke, Invoke)                        \
    X(NotavoExtensionTerminate, Terminate)                  \
    X(NotavoExtensionGetMenuStatus, GetMenuStatus)
// clang-format on

namespace shell {

/// Expands one entry of NOTAVO_ENTRY_POINTS to its exported name.
#define SHELL_ENTRY_POINT_NAME(exported, shortName) #exported,
/// The exported names, in the list's order.
constexpr const char* kEntryPointNames[] = {NOTAVO_ENTRY_POINTS(SHELL_ENTRY_POINT_NAME)};
#undef SHELL_ENTRY_POINT_NAME

}  // namespace shell

#endif
