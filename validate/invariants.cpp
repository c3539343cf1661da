/*
 * Checks that a plug-in's run kept the result rules it declared, by comparing each note entry's
 * articulation symbols before and after the run. ReadDeclaredInvariants finds the declared kind
 * names in the library file and maps them through kKinds, a table built from the same
 * VALIDATE_INVARIANT_LIST that defines InvariantKind. JudgeInvariants builds a SymbolTable for
 * each document, mapping each articulation definition to its font and character, and takes the
 * symbol multiset of every entry in the earlier document. Holds judges one kind on a pair of
 * multisets, and HoldsOneWriteShort gives one entry a single write of slack.
 */
#include "validate/invariants.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <utility>

#include "cli/text_format.h"
#include "loader/native_path.h"
#include "shell/plugin_declaration.h"
#include "symbols/artic_table.h"

namespace validate {

namespace {

// One row of the table: the enumerator, its name as declarations and reports write it, and the
// sentence that a failure quotes.
struct KindInfo {
    InvariantKind kind;
    const char* name;
    const char* what;
};

const KindInfo kKinds[] = {
#define VALIDATE_INVARIANT_INFO(id, name, what) {InvariantKind::id, name, what},
    VALIDATE_INVARIANT_LIST(VALIDATE_INVARIANT_INFO)
#undef VALIDATE_INVARIANT_INFO
};

// Searches the table linearly; an enumerator that is not in it gets the first row.
const KindInfo& InfoOf(InvariantKind kind) {
    for (const KindInfo& info : kKinds) {
        if (info.kind == kind) return info;
    }
    return kKinds[0];
}

// Strips spaces and tabs at both ends, so " articulation-pairs-split\t" becomes
// "articulation-pairs-split"; text that is all blanks gives "".
std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// ---- Symbols ----------------------------------------------------------------

// A symbol: the font's name and the character; ("", -1) when it cannot be read.
using Symbol = std::pair<std::string, int>;
// How often each symbol is held.
using Symbols = std::map<Symbol, int>;

std::string SymbolText(const Symbol& symbol) {
    return symbol.second < 0 ? std::string("no symbol") : cli::Format("%s %d", symbol.first.c_str(), symbol.second);
}

// Lists each symbol as often as it is held, in map order: {("F", 46): 2} gives "[F 46, F 46]".
std::string SymbolsText(const Symbols& symbols) {
    std::string text;
    for (const auto& held : symbols) {
        for (int i = 0; i < held.second; ++i) text += (text.empty() ? "" : ", ") + SymbolText(held.first);
    }
    return "[" + text + "]";
}

// The symbol of each articulation definition of a document.
class SymbolTable {
public:
    // Copies at most the struct's size into a zeroed struct, so a shorter record leaves its
    // trailing fields zero. A definition flagged as having no character, or whose main font the
    // document does not name, gets no entry and later reads as no symbol.
    explicit SymbolTable(const simhost::Document& document) : document_(document) {
        for (const _dataid& key : document.records.Keys(NX_TAG_ARTICULATION_DEF)) {
            EDTArticulationDef definition{};
            const std::vector<uint8_t>* bytes = document.records.Find(NX_TAG_ARTICULATION_DEF, key);
            memcpy(&definition, bytes->data(), std::min(bytes->size(), sizeof definition));
            if ((definition.symbolFlags & NX_ARTICDEF_NO_CHARACTER) != 0) continue;
            auto font = document.fonts.find(definition.mainFont);
            if (font == document.fonts.end()) continue;
            byDefinition_.emplace(key.other.cmper, Symbol{font->second, definition.mainChar});
        }
    }

    // The symbols of the entry's articulations, incidences from 0 on.
    Symbols OfEntry(int32_t entryNumber) const {
        Symbols symbols;
        // Incidences are read from 0 up to the first missing record, so a gap hides every later
        // incidence.
        for (int16_t inci = 0; inci < INT16_MAX; ++inci) {
            const std::vector<uint8_t>* bytes =
                document_.records.Find(NX_TAG_ARTICULATION, simhost::EntryDetailKey(entryNumber, inci));
            if (bytes == nullptr) break;
            uint16_t definition = 0;
            // The definition number is the record's first two bytes, little-endian; a record
            // shorter than that counts as definition 0.
            if (bytes->size() >= 2) definition = static_cast<uint16_t>((*bytes)[0] | ((*bytes)[1] << 8));
            auto symbol = byDefinition_.find(definition);
            ++symbols[symbol == byDefinition_.end() ? Symbol{"", -1} : symbol->second];
        }
        return symbols;
    }

private:
    const simhost::Document& document_;
    std::map<uint16_t, Symbol> byDefinition_;
};

// ---- The kinds ----------------------------------------------------------------

// Whether `after` is `before` with pairs merged (`direction` 1) or split
// (-1). The composites of one font are all different and none is a symbol of
// a pair, so each composite's change counts the merges (splits) of its pair.
bool PairsChanged(const Symbols& before, const Symbols& after, int direction) {
    // change holds "after minus before" for each symbol. For each pair row whose composite moved
    // in the asked direction, the composite's change is moved onto both pair symbols. A merge from
    // {a:1, b:1} to {c:1} gives {a:-1, b:-1, c:+1}; row a+b→c zeroes c and adds 1 to a and b, so
    // all reach 0 and the kind holds. A split gives c:-1 and steps -1, with the same result.
    std::map<Symbol, int> change;
    for (const auto& held : after) change[held.first] += held.second;
    for (const auto& held : before) change[held.first] -= held.second;
    for (const ArticTableRow& row : ArticTable) {
        const Symbol composite{row.fontName, row.compositeChar};
        auto made = change.find(composite);
        if (made == change.end() || made->second * direction <= 0) continue;
        const int steps = made->second;
        made->second = 0;
        change[{row.fontName, row.firstChar}] += steps;
        change[{row.fontName, row.secondChar}] += steps;
    }
    for (const auto& left : change) {
        if (left.second != 0) return false;
    }
    return true;
}

// Fails when a symbol is new, is held more often than before, or was held before and is now gone:
// from {a:2, b:1}, the result {a:1, b:1} holds and the result {a:1} fails.
bool DoublesRemoved(const Symbols& before, const Symbols& after) {
    for (const auto& held : after) {
        auto was = before.find(held.first);
        if (held.second > 0 && (was == before.end() || held.second > was->second)) return false;
    }
    for (const auto& was : before) {
        auto now = after.find(was.first);
        if (was.second > 0 && (now == after.end() || now->second < 1)) return false;
    }
    return true;
}

bool Holds(InvariantKind kind, const Symbols& before, const Symbols& after) {
    switch (kind) {
        case InvariantKind::PairsMerged: return PairsChanged(before, after, 1);
        case InvariantKind::PairsSplit: return PairsChanged(before, after, -1);
        case InvariantKind::DoublesRemoved: return DoublesRemoved(before, after);
    }
    return false;
}

// Erases a symbol whose count reaches 0, so the multiset compares equal to one that never held it;
// callers only take symbols that the multiset holds.
void Take(Symbols& symbols, const Symbol& symbol) {
    if (--symbols[symbol] == 0) symbols.erase(symbol);
}

// Whether one write less, undone on `after`, makes the kind hold: an added
// symbol taken away, a removed one put back, or a replaced one put back.
bool HoldsOneWriteShort(InvariantKind kind, const Symbols& before, const Symbols& after) {
    // Tries taking away each symbol of `after`, then each of those removals with each symbol of
    // `before` put in its place, then each symbol of `before` added back. It returns at the first
    // try that holds, and the cost grows with the product of the two multisets' sizes.
    for (const auto& now : after) {
        Symbols undone = after;
        Take(undone, now.first);
        if (Holds(kind, before, undone)) return true;
        for (const auto& was : before) {
            Symbols replaced = undone;
            ++replaced[was.first];
            if (Holds(kind, before, replaced)) return true;
        }
    }
    for (const auto& was : before) {
        Symbols restored = after;
        ++restored[was.first];
        if (Holds(kind, before, restored)) return true;
    }
    return false;
}

}  // namespace

// Reads the whole file as bytes and searches it for the marker text; with no marker nothing is
// stated, and the read still succeeds.
bool ReadDeclaredInvariants(const std::string& pluginPath, DeclaredInvariants& declared, std::string& error) {
    declared = DeclaredInvariants{};
    std::ifstream file(loader::NativePath(pluginPath), std::ios::binary);
    if (!file) {
        error = "cannot be read";
        return false;
    }
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::string marker = NOTAVO_INVARIANTS_MARKER;
    const size_t at = bytes.find(marker);
    if (at == std::string::npos) return true;
    declared.stated = true;
    const size_t from = at + marker.size();
    // The list runs to the next NUL, or to the end of the file when no NUL follows.
    const size_t end = bytes.find('\0', from);
    const std::string list = bytes.substr(from, end == std::string::npos ? std::string::npos : end - from);
    size_t start = 0;
    // Splits on commas and skips empty pieces, so "x, ,y," gives x and y and an empty list gives
    // no kinds. The loop runs once more after the last comma to take the final piece.
    while (start <= list.size()) {
        const size_t comma = std::min(list.find(',', start), list.size());
        const std::string name = Trimmed(list.substr(start, comma - start));
        start = comma + 1;
        if (name.empty()) continue;
        const KindInfo* found = nullptr;
        for (const KindInfo& info : kKinds) {
            if (name == info.name) found = &info;
        }
        // One unknown name fails the whole read, and the kinds pushed before it stay in
        // `declared`.
        if (found == nullptr) {
            error = "declares an invariant the validator does not know: \"" + name + "\"";
            return false;
        }
        // A name given twice is pushed twice and so is judged twice.
        declared.kinds.push_back(found->kind);
    }
    return true;
}

std::string InvariantsText(const DeclaredInvariants& declared) {
    std::string text;
    for (InvariantKind kind : declared.kinds) text += (text.empty() ? "" : ", ") + std::string(InfoOf(kind).name);
    // An empty list gives "none" whether or not a declaration was found.
    return text.empty() ? "none" : text;
}

std::string JudgeInvariants(const std::vector<InvariantKind>& kinds, const simhost::Document& before,
                            const simhost::Document& after, bool oneWriteShort) {
    if (kinds.empty()) return "";
    const SymbolTable was(before), now(after);
    bool shortSeen = false;
    // Only entries of the earlier document are judged, so an entry that exists only after the run
    // is never looked at. An entry whose records are all gone after the run is compared against an
    // empty multiset.
    for (const auto& cell : before.entries.cells) {
        for (const EXENTRY& entry : cell.second.entries) {
            const int32_t number = entry.entryNumber;
            const Symbols from = was.OfEntry(number), to = now.OfEntry(number);
            // An unchanged entry satisfies every kind.
            if (from == to) continue;
            for (InvariantKind kind : kinds) {
                if (Holds(kind, from, to)) continue;
                // shortSeen covers the whole document: only the first near miss is forgiven, and a
                // second entry that is one write short fails.
                if (oneWriteShort && !shortSeen && HoldsOneWriteShort(kind, from, to)) {
                    shortSeen = true;
                    continue;
                }
                // The cell key is read as measure, staff and layer, in that order.
                return cli::Format("entry %d (measure %d, staff %d, layer %d) held ", static_cast<int>(number),
                                   std::get<0>(cell.first), std::get<1>(cell.first), std::get<2>(cell.first)) +
                       SymbolsText(from) + " and holds " + SymbolsText(to) + ", against " + InfoOf(kind).name + ": " +
                       InfoOf(kind).what;
            }
        }
    }
    return "";
}

}  // namespace validate
