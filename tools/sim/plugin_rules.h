// Which plug-in's reasoning notavo-sim applies to the entries a run left as
// they were. The report of what a run changed is the same for every plug-in;
// only a plug-in whose rule the project knows gets reasons for what it did
// not change, and no other plug-in ever gets a word of them.
//
// The plug-in is recognised by the text of the menu item that was invoked,
// the name the host's user sees in the menu: one row of kPluginRules per
// known plug-in. A plug-in with a menu text of its own (one made from
// plugins/template, say) matches no row and gets the report without reasons.
// A plug-in that learns to explain itself adds its row here and its judge in
// left_alone.h.
#ifndef TOOLS_SIM_PLUGIN_RULES_H
#define TOOLS_SIM_PLUGIN_RULES_H

#include <string>

namespace sim {

enum class PluginRule {
    None,   // no reasons
    Merge,  // KQ Merge Articulations: known pairs become their composite
    Split,  // KQ Split Articulations: composites become their pair again
};

struct PluginRuleRow {
    const char* menuText;  // the menu item's text, exactly
    PluginRule rule;
    const char* code;  // the rule's name in the JSON report
    // The heading of the entries left as they were that the rule explains.
    const char* leftAloneHeading;
};

extern const PluginRuleRow kPluginRules[2];

// The row of the menu item's text; null for a plug-in without a rule.
const PluginRuleRow* RuleOfMenuItem(const std::string& menuText);

}  // namespace sim

#endif
