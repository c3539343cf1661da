#include "voice_layers.h"

#include <algorithm>
#include <map>
#include <utility>

#include "voice_packing.h"

namespace musicxml {

namespace {

// Orders voice names numerically where both are numbers.
bool VoiceBefore(const std::string& a, const std::string& b) {
    auto isNumber = [](const std::string& text) {
        return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
    };
    if (isNumber(a) && isNumber(b)) {
        std::string x = a.substr(std::min(a.find_first_not_of('0'), a.size()));
        std::string y = b.substr(std::min(b.find_first_not_of('0'), b.size()));
        // "1" and "01" are the same number but two voices: the text orders them.
        if (x != y) return x.size() != y.size() ? x.size() < y.size() : x < y;
        return a < b;
    }
    if (isNumber(a) != isNumber(b)) return isNumber(a);
    return a < b;
}
struct VoiceLess {
    bool operator()(const std::string& a, const std::string& b) const { return VoiceBefore(a, b); }
};

// A voice's name for a message, cut where a hostile file gives a long one.
std::string VoiceName(const std::string& voice) {
    constexpr size_t kLongestShown = 16;
    return voice.size() <= kLongestShown ? voice : voice.substr(0, kLongestShown) + "...";
}

// Voices for a message: the first few and how many more, so that a file
// with thousands of voices gets a message of one short line.
std::string VoiceList(const std::vector<std::string>& voices) {
    constexpr size_t kShown = 8;
    std::string list;
    size_t shown = 0;
    for (const std::string& voice : voices) {
        if (shown == kShown) break;
        list += (shown++ == 0 ? "" : ", ") + VoiceName(voice);
    }
    if (voices.size() > shown) list += " and " + std::to_string(voices.size() - shown) + " more";
    return list;
}

[[noreturn]] void RefuseUnpackedVoice(const std::vector<ModelEntry>& entries,
                                      const std::map<std::string, std::vector<size_t>, VoiceLess>& voices,
                                      const std::string& voice, const std::vector<int>& layers) {
    std::vector<std::string> packed;
    size_t k = 0;
    for (const auto& other : voices) {
        if (layers[k++] >= 0) packed.push_back(other.first);
    }
    const ModelEntry& first = entries[voices.at(voice).front()];
    Refuse(first.place, "staff " + std::to_string(first.staff) + " of the part: voice " + VoiceName(voice) +
                            " sounds at the same time as a voice in each of the host's " + std::to_string(kHostLayers) +
                            " layers (voices " + VoiceList(packed) + " in this measure)");
}

// "voice 2 in layer 1", or with the measures of each layer when the
// voice moved: "voice 5 in layer 2 (3 measures), layer 0 (1 measure)".
std::string LayersText(const std::string& voice, const std::map<int, int>& measuresByLayer) {
    std::string text = "voice " + voice + " in ";
    if (measuresByLayer.size() == 1) return text + "layer " + std::to_string(measuresByLayer.begin()->first);
    bool first = true;
    for (const auto& layer : measuresByLayer) {
        text += std::string(first ? "" : ", ") + "layer " + std::to_string(layer.first) + " (" +
                std::to_string(layer.second) + (layer.second == 1 ? " measure)" : " measures)");
        first = false;
    }
    return text;
}

}  // namespace

// In each measure, the voices of each staff of the part go into layers:
// lowest voice first, each into the lowest layer whose voices it does not
// meet in that measure (voice_packing.h). A voice that meets a voice in
// every layer is refused at its first note there.
void AssignLayers(std::vector<ModelEntry>& entries, size_t firstEntry, const std::string& partId, int staves,
                  int firstStaff, ImportReport& report) {
    using VoiceEntries = std::map<std::string, std::vector<size_t>, VoiceLess>;
    std::map<std::pair<int, int>, VoiceEntries> cells;  // measure, staff of the part
    for (size_t i = firstEntry; i < entries.size(); ++i) {
        cells[{entries[i].measure, entries[i].staff}][entries[i].voice].push_back(i);
    }
    // Staff of the part, voice, layer: measures.
    std::vector<std::map<std::string, std::map<int, int>, VoiceLess>> usage(static_cast<size_t>(staves));
    for (const auto& cell : cells) {
        std::vector<TimeSpans<Rational>> voices;
        for (const auto& voice : cell.second) {
            TimeSpans<Rational> spans;
            for (size_t i : voice.second) spans.emplace_back(entries[i].start, entries[i].start + entries[i].actual);
            voices.push_back(std::move(spans));
        }
        std::vector<int> layers = PackVoices(voices, kHostLayers);
        std::vector<int> voicesInLayer(kHostLayers, 0);
        size_t k = 0;
        for (const auto& voice : cell.second) {
            int layer = layers[k++];
            if (layer < 0) RefuseUnpackedVoice(entries, cell.second, voice.first, layers);
            for (size_t i : voice.second) entries[i].layer = layer;
            ++usage[static_cast<size_t>(cell.first.second - 1)][voice.first][layer];
            ++voicesInLayer[static_cast<size_t>(layer)];
        }
        if (*std::max_element(voicesInLayer.begin(), voicesInLayer.end()) > 1) ++report.packedMeasures;
    }
    for (size_t staff = 0; staff < usage.size(); ++staff) {
        auto documentStaff = static_cast<int>(static_cast<size_t>(firstStaff) + staff + 1);
        report.partOfStaff[documentStaff] = partId;
        std::vector<std::string>& shown = report.layersByStaff[documentStaff];
        for (const auto& voice : usage[staff]) shown.push_back(LayersText(voice.first, voice.second));
    }
}

}  // namespace musicxml
