// Parsing score file text into a tree of JSON values. Unlike the JSON
// library's own builder it refuses a key given twice in one object (the
// library keeps the last value in silence), and it names the place of such a
// fault, and of a number too large for a double, as a JSON pointer.
#ifndef DOCUMENTS_SCOREFILE_JSON_TREE_H
#define DOCUMENTS_SCOREFILE_JSON_TREE_H

#include <iosfwd>
#include <string>

#include "json_reading.h"

namespace simhost {
namespace scorefile {

// The tree of the text in `root`; else false and what is wrong in `message`
// ("not a JSON document: ..." or the place and the fault).
bool ParseJsonTree(const std::string& text, json& root, std::string& message);
// The same for the text of a stream, read as it is parsed: the text is never
// held whole.
bool ParseJsonTree(std::istream& in, json& root, std::string& message);

}  // namespace scorefile
}  // namespace simhost

#endif
