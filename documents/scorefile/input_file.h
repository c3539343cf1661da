// Opening a file that a user named on a tool's command line. A directory
// opens as a stream on some systems and then reads as an error or as a
// nonsense size; it is refused here, by name, before anything is read.
#ifndef DOCUMENTS_SCOREFILE_INPUT_FILE_H
#define DOCUMENTS_SCOREFILE_INPUT_FILE_H

#include <fstream>
#include <string>

namespace scorefile {

// Opens `path` for reading in binary mode; false with a message that names
// the path when it is a directory or cannot be opened.
bool OpenInputFile(const std::string& path, std::ifstream& file, std::string& error);

}  // namespace scorefile

#endif
