/*
 * Turns a Place into readable text and throws a Refusal; the form that takes a place puts that
 * text, a colon and a space before the reason.
 */
#include "refusal.h"

namespace musicxml {

std::string Place::Text() const {
    std::string text = "part " + part;
    if (measure > 0) {
        text += ", measure " + std::to_string(measure);
        // At measure 3, the number "3" adds nothing, while "2a" adds ' (numbered "2a")'.
        if (!measureNumber.empty() && measureNumber != std::to_string(measure)) {
            text += " (numbered \"" + measureNumber + "\")";
        }
    }
    if (note > 0) text += ", note " + std::to_string(note);
    return text;
}

void Refuse(const std::string& message) { throw Refusal{message}; }

void Refuse(const Place& place, const std::string& reason) { Refuse(place.Text() + ": " + reason); }

}  // namespace musicxml
