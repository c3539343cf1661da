#include "musicxml_tuplets.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace musicxml {

namespace {

// A ratio of note counts, reduced: actual notes to normal notes.
struct Ratio {
    int64_t actual = 1, normal = 1;
    bool operator==(const Ratio& other) const { return actual == other.actual && normal == other.normal; }
    bool operator!=(const Ratio& other) const { return !(*this == other); }
    bool IsOne() const { return actual == normal; }
};

Ratio Reduced(int64_t actual, int64_t normal) {
    int64_t divisor = std::gcd(actual, normal);
    return divisor > 1 ? Ratio{actual / divisor, normal / divisor} : Ratio{actual, normal};
}

// What is left of `inner` inside `outer`.
Ratio Within(Ratio inner, Ratio outer) { return Reduced(inner.actual * outer.normal, inner.normal * outer.actual); }

struct OpenTuplet {
    Ratio whole;   // this tuplet's ratio times those around it: what its notes carry
    Ratio own;     // this tuplet's own ratio
    Ratio shown;   // the counts the definition keeps: own, or a multiple of it
    int64_t unit;  // written unit
    int64_t filled = 0;
    size_t found;  // its place in the list of found tuplets
    int bracket;   // the number of its start bracket, 0 when none
};

// Counts that say the same ratio in other numbers and fit a definition.
bool Shows(int64_t actual, int64_t normal, Ratio own) {
    return actual > 0 && normal > 0 && actual <= INT16_MAX && normal <= INT16_MAX && Reduced(actual, normal) == own;
}

class TupletSearch {
public:
    TupletSearch(const std::vector<TupletNote>& notes, std::vector<FoundTuplet>& tuplets)
        : notes_(notes), tuplets_(tuplets) {}

    bool Run(size_t& faultNote, std::string& reason) {
        for (size_t i = 0; i < notes_.size(); ++i) {
            const TupletNote& note = notes_[i];
            Ratio ratio = Reduced(note.actualNotes, note.normalNotes);
            if (ratio.IsOne()) {
                CloseAll();
                continue;
            }
            size_t level = LevelOf(ratio);
            if (level < open_.size()) {
                CloseAbove(level);
                if (!note.bracketStarts.empty() && open_.back().filled > 0) CloseTop();
            }
            if (open_.empty() || open_.back().whole != ratio) {
                size_t before = open_.size();
                if (!Open(i, ratio, faultNote, reason)) return false;
                NumberBrackets(note.bracketStarts, open_.size() - before);
            }
            Fill(i, note.written);
            for (int stop : note.bracketStops) CloseBracket(stop);
        }
        CloseAll();
        return true;
    }

private:
    // The open tuplet whose notes carry this ratio; open_.size() when none.
    size_t LevelOf(Ratio ratio) const {
        for (size_t level = open_.size(); level-- > 0;) {
            if (open_[level].whole == ratio) return level;
        }
        return open_.size();
    }

    Ratio Around() const { return open_.empty() ? Ratio{} : open_.back().whole; }

    // The ratio of a tuplet around the one note i starts: a later note of
    // the run that carries a ratio of its own that note i's holds (9:4 holds
    // 3:2), or any other when two brackets start at note i. One bracket says
    // that note i starts one tuplet.
    bool OuterRatio(size_t i, Ratio ratio, Ratio& outer, size_t& outerNote) const {
        if (notes_[i].bracketStarts.size() == 1) return false;
        size_t end = std::min(notes_.size(), i + 1 + kTupletLookahead);
        for (size_t j = i + 1; j < end; ++j) {
            Ratio later = Reduced(notes_[j].actualNotes, notes_[j].normalNotes);
            if (later.IsOne()) return false;
            if (later == ratio || LevelOf(later) < open_.size()) continue;
            Ratio around = Around();
            bool holds = ratio.actual % later.actual == 0 && ratio.normal % later.normal == 0 &&
                         later.actual % around.actual == 0 && later.normal % around.normal == 0;
            if (!holds && notes_[i].bracketStarts.size() < 2) return false;
            outer = later;
            outerNote = j;
            return true;
        }
        return false;
    }

    bool Open(size_t i, Ratio ratio, size_t& faultNote, std::string& reason) {
        Ratio outer;
        size_t outerNote = 0;
        if (OuterRatio(i, ratio, outer, outerNote)) {
            if (!Push(i, outer, notes_[outerNote], faultNote, reason)) return false;
        }
        return Push(i, ratio, notes_[i], faultNote, reason);
    }

    static int64_t UnitOf(const TupletNote& note) { return note.normalType > 0 ? note.normalType : note.written; }

    // A tuplet inside no other shows the counts of <time-modification> as
    // written; `from` is the note whose ratio it has.
    bool Push(size_t i, Ratio whole, const TupletNote& from, size_t& faultNote, std::string& reason) {
        const int64_t unit = UnitOf(from);
        Ratio own = Within(whole, Around());
        Ratio shown = own;
        if (open_.empty() && Shows(from.actualNotes, from.normalNotes, own))
            shown = {from.actualNotes, from.normalNotes};
        if (own.actual > INT16_MAX || own.normal > INT16_MAX || unit > INT16_MAX || unit < 1) {
            faultNote = i;
            reason = "a tuplet of " + std::to_string(own.actual) + ":" + std::to_string(own.normal) + " in units of " +
                     std::to_string(unit) + " does not fit a tuplet definition (16 bits each)";
            return false;
        }
        FoundTuplet found{i, i, {}, static_cast<int>(open_.size())};
        std::memset(&found.definition, 0, sizeof found.definition);
        tuplets_.push_back(found);
        open_.push_back({whole, own, shown, unit, 0, tuplets_.size() - 1, 0});
        return true;
    }

    void Fill(size_t i, int64_t written) {
        lastFilled_ = i;
        open_.back().filled += written;
        while (!open_.empty() && open_.back().filled >= open_.back().shown.actual * open_.back().unit) CloseTop();
    }

    // A tuplet that ends full takes its unit from its notes; it fills its
    // normal count of units in the tuplet around it.
    void CloseTop() {
        OpenTuplet top = open_.back();
        open_.pop_back();
        if (top.filled > 0 && top.filled % top.shown.actual == 0 && top.filled / top.shown.actual <= INT16_MAX) {
            top.unit = top.filled / top.shown.actual;
        }
        tuplets_[top.found].last = lastFilled_;
        TupletDefinition& definition = tuplets_[top.found].definition;
        definition.actualCount = static_cast<int16_t>(top.shown.actual);
        definition.actualUnit = static_cast<int16_t>(top.unit);
        definition.normalCount = static_cast<int16_t>(top.shown.normal);
        definition.normalUnit = static_cast<int16_t>(top.unit);
        if (!open_.empty()) {
            open_.back().filled += top.filled * top.own.normal / top.own.actual;
        }
    }

    // The tuplets just opened take the note's start brackets, the innermost
    // the last one: their numbers, and the counts and unit they show where
    // these agree with the tuplet's ratio.
    void NumberBrackets(const std::vector<TupletBracket>& starts, size_t opened) {
        for (size_t j = 0; j < opened && j < starts.size(); ++j) {
            OpenTuplet& tuplet = open_[open_.size() - 1 - j];
            const TupletBracket& bracket = starts[starts.size() - 1 - j];
            tuplet.bracket = bracket.number;
            if (Shows(bracket.actual, bracket.normal, tuplet.own)) {
                tuplet.shown = {bracket.actual, bracket.normal};
                if (bracket.unit > 0 && bracket.unit <= INT16_MAX) tuplet.unit = bracket.unit;
            }
        }
    }

    void CloseBracket(int number) {
        for (size_t level = open_.size(); level-- > 0;) {
            if (open_[level].bracket == number) {
                CloseAbove(level);
                CloseTop();
                return;
            }
        }
    }

    void CloseAbove(size_t level) {
        while (open_.size() > level + 1) CloseTop();
    }

    void CloseAll() {
        while (!open_.empty()) CloseTop();
    }

    const std::vector<TupletNote>& notes_;
    std::vector<FoundTuplet>& tuplets_;
    std::vector<OpenTuplet> open_;
    size_t lastFilled_ = 0;
};

}  // namespace

bool FindTuplets(const std::vector<TupletNote>& notes, std::vector<FoundTuplet>& tuplets, size_t& faultNote,
                 std::string& reason) {
    tuplets.clear();
    return TupletSearch(notes, tuplets).Run(faultNote, reason);
}

}  // namespace musicxml
