// Packing the voices of one staff in one measure into the host's layers.
//
// A layer holds one line of entries, one after the other; two voices can
// share it when none of their entries sound at the same time (a rest takes
// its time like a note: the layer cannot hold two entries at once). The
// voices are taken lowest first, and each goes into the lowest layer whose
// voices it does not meet, so that a score whose voices always sound
// together keeps voice order as layer order.
//
// Time is any type with `<` (the importer's exact fractions); a voice's busy
// time is a list of half-open spans [start, end), which may touch and may
// come in any order. Linear in the spans of the measure for a fixed number
// of layers (after sorting each voice's spans).
#ifndef DOCUMENTS_MUSICXML_VOICE_PACKING_H
#define DOCUMENTS_MUSICXML_VOICE_PACKING_H

#include <algorithm>
#include <utility>
#include <vector>

namespace musicxml {

template <typename Time>
using TimeSpans = std::vector<std::pair<Time, Time>>;

// The spans sorted and joined where they overlap (touching spans stay apart).
template <typename Time>
TimeSpans<Time> JoinedSpans(TimeSpans<Time> spans) {
    std::sort(spans.begin(), spans.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    TimeSpans<Time> joined;
    for (const auto& span : spans) {
        if (!joined.empty() && span.first < joined.back().second) {
            if (joined.back().second < span.second) joined.back().second = span.second;
        } else {
            joined.push_back(span);
        }
    }
    return joined;
}

// Whether two joined span lists share a moment.
template <typename Time>
bool SpansMeet(const TimeSpans<Time>& a, const TimeSpans<Time>& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].first < b[j].second && b[j].first < a[i].second) return true;
        if (a[i].second < b[j].second) {
            ++i;
        } else {
            ++j;
        }
    }
    return false;
}

// The layer of each voice (given lowest voice first): the lowest of `layers`
// whose voices it does not meet; -1 for a voice that meets all of them.
template <typename Time>
std::vector<int> PackVoices(const std::vector<TimeSpans<Time>>& voices, int layers) {
    std::vector<TimeSpans<Time>> taken(static_cast<size_t>(layers));
    std::vector<int> layerOf;
    layerOf.reserve(voices.size());
    for (const TimeSpans<Time>& voice : voices) {
        TimeSpans<Time> spans = JoinedSpans(voice);
        int chosen = -1;
        for (int layer = 0; layer < layers && chosen < 0; ++layer) {
            if (!SpansMeet(spans, taken[static_cast<size_t>(layer)])) chosen = layer;
        }
        if (chosen >= 0) {
            TimeSpans<Time>& into = taken[static_cast<size_t>(chosen)];
            into.insert(into.end(), spans.begin(), spans.end());
            into = JoinedSpans(into);
        }
        layerOf.push_back(chosen);
    }
    return layerOf;
}

}  // namespace musicxml

#endif
