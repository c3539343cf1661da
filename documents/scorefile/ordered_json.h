// The JSON library's value as score files and reports hold it: an object keeps
// its members in the order they were given, so what is written reads in the
// order the file's sections and a report's lines have.
#ifndef DOCUMENTS_SCOREFILE_ORDERED_JSON_H
#define DOCUMENTS_SCOREFILE_ORDERED_JSON_H

#include <nlohmann/json.hpp>

namespace scorefile {

using ordered_json = nlohmann::ordered_json;

}  // namespace scorefile

#endif
