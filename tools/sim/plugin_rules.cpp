/*
 * Holds the known plug-in rules and finds one by the exact text of the invoked menu item.
 */
#include "tools/sim/plugin_rules.h"

namespace sim {

const PluginRuleRow kPluginRules[2] = {
    {"KQ Merge Articulations", PluginRule::Merge, "merge", "entries with several articulations left as they were"},
    {"KQ Split Articulations", PluginRule::Split, "split", "entries with composites left as they were"},
};

// The first row whose text equals menuText wins; no match gives null.
const PluginRuleRow* RuleOfMenuItem(const std::string& menuText) {
    for (const PluginRuleRow& row : kPluginRules) {
        if (menuText == row.menuText) return &row;
    }
    return nullptr;
}

}  // namespace sim
