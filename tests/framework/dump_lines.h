// The lines an object's diagnostic dump writes, without the data block's
// address, which differs from run to run.
#ifndef TESTS_FRAMEWORK_DUMP_LINES_H
#define TESTS_FRAMEWORK_DUMP_LINES_H

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "capture_stdout.h"
#include "framework/base.h"

inline std::vector<std::string> DumpLinesWithoutAddress(__NCBase& object) {
    std::istringstream text(CapturedStdout([&] { object.DebugDump(); }));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) {
        if (line.rfind("Data block: ", 0) != 0) lines.push_back(line);
    }
    return lines;
}

#endif
