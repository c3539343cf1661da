// The composite table checked against its published form, row by row.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "symbols/artic_table.h"

namespace {

// The table as published: row, font name, first, second, composite.
const char kPublishedTable[] = R"(
| 0 | "Solvane" | 46 | 94 | 172 |
| 1 | "Solvane" | 46 | 45 | 248 |
| 2 | "Solvane" | 46 | 62 | 249 |
| 3 | "Solvane" | 45 | 62 | 138 |
| 4 | "Solvane" | 125 | 35 | 97 |
| 5 | "Solvane" | 125 | 98 | 65 |
| 6 | "Solvane" | 125 | 110 | 78 |
| 7 | "Solvane" | 125 | 220 | 129 |
| 8 | "Solvane" | 125 | 186 | 140 |
| 9 | "Solvane Wide" | 46 | 94 | 172 |
| 10 | "Solvane Wide" | 46 | 45 | 248 |
| 11 | "Solvane Wide" | 46 | 62 | 249 |
| 12 | "Solvane Wide" | 45 | 62 | 138 |
| 13 | "Solvane Wide" | 125 | 35 | 97 |
| 14 | "Solvane Wide" | 125 | 98 | 65 |
| 15 | "Solvane Wide" | 125 | 110 | 78 |
| 16 | "Solvane Wide" | 125 | 220 | 129 |
| 17 | "Solvane Wide" | 125 | 186 | 140 |
| 18 | "Bopline" | 46 | 94 | 172 |
| 19 | "Bopline" | 46 | 45 | 248 |
| 20 | "Bopline" | 46 | 62 | 249 |
| 21 | "Bopline" | 45 | 62 | 146 |
| 22 | "Bopline" | 125 | 35 | 97 |
| 23 | "Bopline" | 125 | 98 | 123 |
| 24 | "Bopline" | 125 | 110 | 78 |
| 25 | "Bopline" | 125 | 220 | 129 |
| 26 | "Bopline" | 125 | 186 | 140 |
| 27 | "Inkwell Hand" | 46 | 94 | 172 |
| 28 | "Inkwell Hand" | 46 | 45 | 248 |
| 29 | "Inkwell Hand" | 46 | 62 | 249 |
| 30 | "Inkwell Hand" | 45 | 62 | 138 |
| 31 | "Inkwell Hand" | 125 | 35 | 97 |
| 32 | "Inkwell Hand" | 125 | 98 | 65 |
| 33 | "Inkwell Hand" | 125 | 110 | 78 |
| 34 | "Inkwell Hand" | 125 | 220 | 129 |
| 35 | "Inkwell Hand" | 125 | 186 | 140 |
| 36 | "OstinelFontSet" | 46 | 94 | 172 |
| 37 | "OstinelFontSet" | 46 | 45 | 248 |
| 38 | "OstinelFontSet" | 46 | 62 | 249 |
| 39 | "OstinelFontSet" | 45 | 62 | 251 |
)";

// One line of kPublishedTable after parsing; row is the index as written there, and the test
// checks it against the line's position so that a skipped or repeated line shows up.
struct PublishedRow {
    int row;
    std::string font;
    int first, second, composite;
};

// Reads kPublishedTable one line at a time and skips empty lines, such as the one the raw string
// starts with. Each other line gives one row. The font is the text between its first two double
// quotes, so names with spaces work. The numbers are scanned separately, and each failed scan is
// reported together with its line.
std::vector<PublishedRow> ParsePublished() {
    std::vector<PublishedRow> rows;
    std::istringstream lines(kPublishedTable);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        PublishedRow row;
        size_t open = line.find('"');
        size_t close = line.find('"', open + 1);
        row.font = line.substr(open + 1, close - open - 1);
        // Spaces in the format match any run of whitespace, so "| 9 |" and "|  9 |" both read 9
        // into row.row.
        EXPECT_EQ(sscanf(line.c_str(), "| %d |", &row.row), 1) << line;
        // Scanning starts just past the closing quote, so a space in the font name cannot disturb
        // the three numbers. For example, "| 9 | \"Solvane Wide\" | 46 | 94 | 172 |" gives first
        // 46, second 94 and composite 172.
        EXPECT_EQ(sscanf(line.c_str() + close + 1, " | %d | %d | %d |", &row.first, &row.second, &row.composite), 3)
            << line;
        rows.push_back(row);
    }
    return rows;
}

TEST(ArticTable, EqualsThePublishedTableRowByRow) {
    std::vector<PublishedRow> published = ParsePublished();
    // A fatal check: if the counts differ, published[i] below could read past the parsed rows.
    ASSERT_EQ(published.size(), static_cast<size_t>(kArticTableRowCount));
    for (int32_t i = 0; i < kArticTableRowCount; ++i) {
        // Tags every failure inside this iteration with its row index.
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(published[i].row, i);
        EXPECT_STREQ(ArticTable[i].fontName, published[i].font.c_str());
        EXPECT_EQ(ArticTable[i].firstChar, published[i].first);
        EXPECT_EQ(ArticTable[i].secondChar, published[i].second);
        EXPECT_EQ(ArticTable[i].compositeChar, published[i].composite);
    }
}

// The merge relies on these: a row's two symbols can never be one
// articulation, and no row looks for character 0 or an empty font name (the
// reading of a definition that could not be loaded or has no character).
TEST(ArticTable, RowsNeverMatchAnUnloadedOrCharacterlessDefinition) {
    // Iterates ArticTable directly, so every row of the array is checked, whatever
    // kArticTableRowCount says.
    for (const ArticTableRow& row : ArticTable) {
        EXPECT_NE(row.firstChar, row.secondChar);
        EXPECT_NE(row.firstChar, 0);
        EXPECT_NE(row.secondChar, 0);
        EXPECT_NE(row.compositeChar, 0);
        // A fatal check, because a null name would make the string comparison after it
        // meaningless.
        ASSERT_NE(row.fontName, nullptr);
        EXPECT_STRNE(row.fontName, "");
    }
}

}  // namespace
