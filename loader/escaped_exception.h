// Naming an exception that escaped one of a plug-in's entry points, in the
// catch block at the boundary: while the plug-in is still loaded, because
// the exception's type information, its what() and its destructor are the
// plug-in's own code. The validator and notavo-sim call it there.
#ifndef LOADER_ESCAPED_EXCEPTION_H
#define LOADER_ESCAPED_EXCEPTION_H

#include <string>

namespace loader {

// "ENTRY let an exception escape of type T: WHAT" for a standard exception,
// "... of type T" for any other (the type as the run time knows it, else
// "unknown"). For std::bad_alloc it says the entry point ran out of memory,
// followed by `memoryNote` when one is given. Call it only inside a catch
// block.
std::string EscapedExceptionText(const char* entryPoint, const std::string& memoryNote = "");

}  // namespace loader

#endif
