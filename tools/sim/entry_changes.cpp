#include "tools/sim/entry_changes.h"

#include <algorithm>
#include <cstdint>

#include "tools/sim/report_words.h"

namespace sim {

namespace {

using Pairs = std::vector<std::pair<size_t, size_t>>;

// The longest common subsequence of equal articulations, as index pairs.
Pairs LongestKept(const std::vector<ComparedArticulation>& before, const std::vector<ComparedArticulation>& after) {
    const size_t n = before.size(), m = after.size();
    // length[i][j]: the longest kept run of before[i..] and after[j..].
    std::vector<size_t> length((n + 1) * (m + 1), 0);
    auto at = [&](size_t i, size_t j) -> size_t& { return length[i * (m + 1) + j]; };
    for (size_t i = n; i-- > 0;) {
        for (size_t j = m; j-- > 0;) {
            at(i, j) = before[i] == after[j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
        }
    }
    Pairs kept;
    for (size_t i = 0, j = 0; i < n && j < m;) {
        if (before[i] == after[j]) {
            kept.emplace_back(i++, j++);
        } else if (at(i + 1, j) >= at(i, j + 1)) {
            ++i;
        } else {
            ++j;
        }
    }
    return kept;
}

// Only the equal start and end: for entries too long to compare in full.
Pairs EqualEnds(const std::vector<ComparedArticulation>& before, const std::vector<ComparedArticulation>& after) {
    Pairs kept;
    size_t start = 0;
    while (start < before.size() && start < after.size() && before[start] == after[start]) {
        kept.emplace_back(start, start);
        ++start;
    }
    Pairs end;
    for (size_t i = before.size(), j = after.size(); i > start && j > start && before[i - 1] == after[j - 1];) {
        end.emplace_back(--i, --j);
    }
    kept.insert(kept.end(), end.rbegin(), end.rend());
    return kept;
}

// The characters a symbol is, or stands for when it is a composite.
std::vector<int> PartsOf(const ComparedArticulation& view) {
    int first = 0, second = 0;
    if (CompositeParts(view.font, view.character, first, second)) return {view.character, first, second};
    return {view.character};
}

// One is the composite whose first symbol the other is: the symbol that the
// merge rewrites into the composite, and the split back.
bool FirstPartOf(const ComparedArticulation& a, const ComparedArticulation& b) {
    if (!a.hasSymbol || !b.hasSymbol || a.font != b.font) return false;
    const std::vector<int> ofA = PartsOf(a), ofB = PartsOf(b);
    return (ofA.size() == 3 && ofA[1] == b.character) || (ofB.size() == 3 && ofB[1] == a.character);
}

bool SharePart(const ComparedArticulation& a, const ComparedArticulation& b) {
    if (!a.hasSymbol || !b.hasSymbol || a.font != b.font) return false;
    const std::vector<int> ofA = PartsOf(a), ofB = PartsOf(b);
    return std::any_of(ofA.begin(), ofA.end(),
                       [&](int part) { return std::find(ofB.begin(), ofB.end(), part) != ofB.end(); });
}

}  // namespace

ArticulationChanges CompareArticulations(const std::vector<ComparedArticulation>& before,
                                         const std::vector<ComparedArticulation>& after) {
    ArticulationChanges changes;
    // In 64 bits: on a 32-bit build the product of two huge counts would wrap.
    const bool small = static_cast<uint64_t>(before.size()) * after.size() <= kMaxComparedProduct;
    changes.kept = small ? LongestKept(before, after) : EqualEnds(before, after);

    std::vector<bool> beforeTaken(before.size()), afterTaken(after.size());
    for (const auto& kept : changes.kept) {
        beforeTaken[kept.first] = true;
        afterTaken[kept.second] = true;
    }
    // Each pass pairs every after articulation still free with the first free
    // before articulation that the pass finds alike.
    auto pair = [&](auto alike) {
        for (size_t j = 0; j < after.size(); ++j) {
            if (afterTaken[j]) continue;
            for (size_t i = 0; i < before.size(); ++i) {
                if (beforeTaken[i] || !alike(before[i], after[j])) continue;
                changes.rewritten.emplace_back(i, j);
                beforeTaken[i] = afterTaken[j] = true;
                break;
            }
        }
    };
    if (small) {
        pair([](const ComparedArticulation& a, const ComparedArticulation& b) { return a.definition == b.definition; });
        pair(FirstPartOf);
        pair(SharePart);
    }
    // The rest in order: linear, whatever the entry's size.
    for (size_t i = 0, j = 0;; ++i, ++j) {
        while (i < before.size() && beforeTaken[i]) ++i;
        while (j < after.size() && afterTaken[j]) ++j;
        if (i >= before.size() || j >= after.size()) break;
        changes.rewritten.emplace_back(i, j);
        beforeTaken[i] = afterTaken[j] = true;
    }
    std::sort(changes.rewritten.begin(), changes.rewritten.end(),
              [](const auto& a, const auto& b) { return a.second < b.second; });
    for (size_t i = 0; i < before.size(); ++i) {
        if (!beforeTaken[i]) changes.removed.push_back(i);
    }
    for (size_t j = 0; j < after.size(); ++j) {
        if (!afterTaken[j]) changes.added.push_back(j);
    }
    return changes;
}

}  // namespace sim
