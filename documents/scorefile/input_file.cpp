/*
 * Opens a named input file in binary mode after refusing a directory; each failure leaves a
 * message naming the path.
 */
#include "input_file.h"

#include <sys/stat.h>

namespace scorefile {

bool OpenInputFile(const std::string& path, std::ifstream& file, std::string& error) {
    struct stat status;
    // A failed stat falls through to the open, which then reports the path.
    if (stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        error = path + ": a directory, not a file";
        return false;
    }
    file.open(path, std::ios::binary);
    if (!file) {
        error = path + ": cannot open the file";
        return false;
    }
    return true;
}

}  // namespace scorefile
