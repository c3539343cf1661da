// The programs' shared command-line helper: option values refused unless the
// whole text is a number or version in range, base names, and output files
// that are either written whole or left as they were.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "cli/command_line.h"

namespace {

// One row of the number table: the text, the range allowed, whether ParseNumber must accept it and
// the value it must then give.
struct NumberCase {
    const char* text;
    int64_t min, max;
    bool accepted;
    int64_t value;
};

// Rows cover the range ends (63 accepted in 0..63, 64 refused), signs, leading zeros, surrounding
// spaces, a hexadecimal prefix and a number beyond 64 bits, which must be refused rather than
// wrap.
TEST(CommandLineNumber, TheWholeTextInRangeOrRefused) {
    // clang-format off
    const NumberCase cases[] = {
        {"0",           0, 63,          true,  0},
        {"63",          0, 63,          true,  63},
        {"64",          0, 63,          false, 0},
        {"-1",          -5, 5,          true,  -1},
        {"-1",          0, 5,           false, 0},
        {"007",         0, 10,          true,  7},
        {"",            0, 10,          false, 0},
        {"-",           -5, 5,          false, 0},
        {"+5",          0, 10,          false, 0},
        {" 5",          0, 10,          false, 0},
        {"5 ",          0, 10,          false, 0},
        {"5x",          0, 10,          false, 0},
        {"0x5",         0, 10,          false, 0},
        {"4294967295",  0, 0xFFFFFFFFll, true, 0xFFFFFFFFll},
        {"4294967296",  0, 0xFFFFFFFFll, false, 0},
        {"99999999999999999999999", 0, 10, false, 0},
    };
    // clang-format on
    for (const NumberCase& row : cases) {
        // Reset for every row; only accepted rows check the value, so whatever a refused parse
        // leaves in it is not tested.
        int64_t value = 0;
        EXPECT_EQ(cli::ParseNumber(row.text, row.min, row.max, value), row.accepted) << "\"" << row.text << "\"";
        if (row.accepted) {
            EXPECT_EQ(value, row.value) << row.text;
        }
    }
}

// Version text may be decimal or hexadecimal with 0x or 0X; anything needing more than 32 bits is
// refused, whether written as 4294967296 or as nine hex digits.
TEST(CommandLineVersion, DecimalOrHexadecimalWithin32Bits) {
    // clang-format off
    const struct { const char* text; bool accepted; uint32_t value; } cases[] = {
        {"0x0F000200", true,  0x0F000200u},
        {"0XABCDEF01", true,  0xABCDEF01u},
        {"251658752",  true,  251658752u},
        {"4294967295", true,  0xFFFFFFFFu},
        {"4294967296", false, 0},
        {"0x123456789", false, 0},
        {"0x",         false, 0},
        {"0xG",        false, 0},
        {"12a",        false, 0},
        {"",           false, 0},
    };
    // clang-format on
    for (const auto& row : cases) {
        uint32_t value = 0;
        EXPECT_EQ(cli::ParseVersion(row.text, value), row.accepted) << "\"" << row.text << "\"";
        if (row.accepted) {
            EXPECT_EQ(value, row.value) << row.text;
        }
    }
}

// Both slash kinds separate; a path ending in a separator gives an empty name.
TEST(CommandLineBaseName, AfterTheLastSlashOfEitherKind) {
    EXPECT_EQ(cli::BaseName("a/b/score.json"), "score.json");
    EXPECT_EQ(cli::BaseName("C:\\scores\\score.json"), "score.json");
    EXPECT_EQ(cli::BaseName("score.json"), "score.json");
    EXPECT_EQ(cli::BaseName("folder/"), "");
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string Contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Existence here means the file can be opened for reading.
bool Exists(const std::string& path) { return std::ifstream(path).good(); }

// In the test's working folder, which is its build's own.
std::string Target(const char* name) { return std::string("command_line_") + name; }

TEST(CommandLineWholeFile, ReplacesTheTargetWhole) {
    const std::string target = Target("whole_file_replaced.txt");
    // The old contents are longer than the new, so a write that kept the old length would leave a
    // tail after "new\n".
    ASSERT_TRUE(std::ofstream(target, std::ios::binary) << "old contents, longer than the new");
    std::string reason;
    ASSERT_TRUE(cli::WriteWholeFile(target, std::string("new\n"), reason)) << reason;
    EXPECT_EQ(Contents(target), "new\n");
    std::remove(target.c_str());
}

// The WholeFile is destroyed after Write alone; the test expects that to remove the temporary and
// leave the target as it was.
TEST(CommandLineWholeFile, AFileNotKeptLeavesTheTargetAndNoTemporary) {
    const std::string target = Target("whole_file_kept_as_it_was.txt");
    ASSERT_TRUE(std::ofstream(target, std::ios::binary) << "as it was");
    std::string temporary;
    {
        cli::WholeFile file(target);
        std::string reason;
        ASSERT_TRUE(file.Write([](std::ostream& out) { out << "half"; }, reason)) << reason;
        temporary = file.TemporaryName();
        // While the object lives, the written text sits only in the temporary and the target is
        // untouched.
        EXPECT_EQ(Contents(temporary), "half");
        EXPECT_EQ(Contents(target), "as it was");
    }
    EXPECT_FALSE(Exists(temporary));
    EXPECT_EQ(Contents(target), "as it was");
    std::remove(target.c_str());
}

TEST(CommandLineWholeFile, AnUnwritablePlaceIsRefusedWithAReason) {
    // The folder does not exist, so the write must fail, give a reason and create nothing.
    const std::string target = Target("no_such_folder/whole_file.txt");
    std::string reason;
    EXPECT_FALSE(cli::WriteWholeFile(target, std::string("text"), reason));
    EXPECT_FALSE(reason.empty());
    EXPECT_FALSE(Exists(target));
}

}  // namespace
