// Result checks a plug-in states for notavo-validate: invariants that every
// run of the plug-in must leave true, whatever the score and whichever host
// call fails.
//
// How a plug-in states them. The plug-in's declaration carries a text that
// starts with NOTAVO_INVARIANTS_MARKER (shell/plugin_declaration.h) and names
// the kinds below, separated by commas; NOTAVO_DECLARE_PLUGIN_WITH_INVARIANTS
// puts it there. The validator reads it from the library file itself, so
// that the plug-in exports its six entry points and nothing else: a text
// "notavo-invariants:" with nothing after it declares that the plug-in
// states none, and a library without the text has stated nothing.
//
// The kinds are judged per note entry of the document as it was before the
// run, on the multiset of its articulations' symbols (font name and
// character, through the articulation definitions), before and after:
// - articulation-pairs-merged: the symbols stay, except that both symbols of
//   a known pair (symbols/artic_table.h) may become the pair's
//   composite in the pair's font;
// - articulation-pairs-split: the symbols stay, except that the composite of
//   a known pair may become both symbols of the pair;
// - articulation-doubles-removed: every symbol stays at least once, no
//   symbol is held more often than before, and none is added.
// A run in which every host call from some call on was refused may have
// been stopped between two writes of one change: one entry may then be one
// write (a symbol added, removed or replaced) away from what the kind allows.
#ifndef VALIDATE_INVARIANTS_H
#define VALIDATE_INVARIANTS_H

#include <string>
#include <vector>

#include "simhost/document.h"

// X(identifier, name, what it demands)
#define VALIDATE_INVARIANT_LIST(X)                                                                                  \
    X(PairsMerged, "articulation-pairs-merged",                                                                     \
      "every entry keeps its articulation symbols, except both symbols of a known pair becoming its composite")     \
    X(PairsSplit, "articulation-pairs-split",                                                                       \
      "every entry keeps its articulation symbols, except the composite of a known pair becoming both its symbols") \
    X(DoublesRemoved, "articulation-doubles-removed",                                                               \
      "every entry keeps each articulation symbol at least once, and holds none more often than before")

namespace validate {

enum class InvariantKind {
#define VALIDATE_INVARIANT_ID(id, name, what) id,
    VALIDATE_INVARIANT_LIST(VALIDATE_INVARIANT_ID)
#undef VALIDATE_INVARIANT_ID
};

struct DeclaredInvariants {
    bool stated = false;  // the library holds the declaration's text
    std::vector<InvariantKind> kinds;
};

// Reads the declaration from the library file. False, with the reason, when
// the file cannot be read or names a kind the validator does not know.
bool ReadDeclaredInvariants(const std::string& pluginPath, DeclaredInvariants& declared, std::string& error);

// The declaration as a report says it: "articulation-pairs-merged", "none".
std::string InvariantsText(const DeclaredInvariants& declared);

// The first entry on which `after` breaks one of the kinds, "" when none.
// `oneWriteShort`: one entry may be one write away from what a kind allows.
std::string JudgeInvariants(const std::vector<InvariantKind>& kinds, const simhost::Document& before,
                            const simhost::Document& after, bool oneWriteShort);

}  // namespace validate

#endif
