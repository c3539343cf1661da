/*
 * Defines the pair table as forty rows: nine pairs for each of the first four fonts and four for
 * the last. Each row names its font through one shared string constant per font. The rows of one
 * font stay together, so a merge run that tries the rows in order meets every pair of one font
 * before any row of the next font.
 */
#include "symbols/artic_table.h"

namespace {

// One constant per font name, so every row of a font points at the same text.
const char kSolvane[] = "Solvane";
const char kSolvaneWide[] = "Solvane Wide";
const char kBopline[] = "Bopline";
const char kInkwellHand[] = "Inkwell Hand";
const char kOstinelFontSet[] = "OstinelFontSet";

}  // namespace

// The first four fonts carry the same nine pairs; their composites differ only
// in two places of "Bopline" (146 for 45+62, 123 for 125+98). The last font
// has only the four staccato/tenuto/accent pairs.
const ArticTableRow ArticTable[kArticTableRowCount] = {
    {kSolvane, 46, 94, 172},
    {kSolvane, 46, 45, 248},
    {kSolvane, 46, 62, 249},
    {kSolvane, 45, 62, 138},
    {kSolvane, 125, 35, 97},
    {kSolvane, 125, 98, 65},
    {kSolvane, 125, 110, 78},
    {kSolvane, 125, 220, 129},
    {kSolvane, 125, 186, 140},

    {kSolvaneWide, 46, 94, 172},
    {kSolvaneWide, 46, 45, 248},
    {kSolvaneWide, 46, 62, 249},
    {kSolvaneWide, 45, 62, 138},
    {kSolvaneWide, 125, 35, 97},
    {kSolvaneWide, 125, 98, 65},
    {kSolvaneWide, 125, 110, 78},
    {kSolvaneWide, 125, 220, 129},
    {kSolvaneWide, 125, 186, 140},

    {kBopline, 46, 94, 172},
    {kBopline, 46, 45, 248},
    {kBopline, 46, 62, 249},
    {kBopline, 45, 62, 146},
    {kBopline, 125, 35, 97},
    {kBopline, 125, 98, 123},
    {kBopline, 125, 110, 78},
    {kBopline, 125, 220, 129},
    {kBopline, 125, 186, 140},

    {kInkwellHand, 46, 94, 172},
    {kInkwellHand, 46, 45, 248},
    {kInkwellHand, 46, 62, 249},
    {kInkwellHand, 45, 62, 138},
    {kInkwellHand, 125, 35, 97},
    {kInkwellHand, 125, 98, 65},
    {kInkwellHand, 125, 110, 78},
    {kInkwellHand, 125, 220, 129},
    {kInkwellHand, 125, 186, 140},

    {kOstinelFontSet, 46, 94, 172},
    {kOstinelFontSet, 46, 45, 248},
    {kOstinelFontSet, 46, 62, 249},
    {kOstinelFontSet, 45, 62, 251},
};
