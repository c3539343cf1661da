// Refusals of the MusicXML import: the first fault ends the import, with no
// document change and a message that names the file, the place and the
// reason (musicxml_import.h lists the faults).
//
// Code that finds a fault throws a Refusal carrying the whole message but the
// file name, which ImportMusicXml puts in front. A place reads "part P1,
// measure 3, note 2": measures count from 1 in the part, with the number
// attribute added where it differs ("measure 3 (numbered \"2a\")"); notes
// count the measure's <note> elements from 1, and a fault outside a note
// names the part and the measure only.
#ifndef DOCUMENTS_MUSICXML_REFUSAL_H
#define DOCUMENTS_MUSICXML_REFUSAL_H

#include <string>

namespace musicxml {

struct Refusal {
    std::string message;
};

// Where in the score a fault lies.
struct Place {
    std::string part;
    int measure = 0;            // in the part, from 1; 0: none
    std::string measureNumber;  // the number attribute
    int note = 0;               // the measure's <note> elements, from 1; 0: none

    std::string Text() const;
};

[[noreturn]] void Refuse(const std::string& message);
[[noreturn]] void Refuse(const Place& place, const std::string& reason);

}  // namespace musicxml

#endif
