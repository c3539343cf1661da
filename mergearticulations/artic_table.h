// The merge run's table of known pairs is the symbols room's table, shared
// with the split, the documents and the tools.
#ifndef MERGEARTICULATIONS_ARTIC_TABLE_H
#define MERGEARTICULATIONS_ARTIC_TABLE_H

#include "symbols/artic_table.h"

#endif
