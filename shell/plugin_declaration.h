// The plug-in shell's room (shell/): what every plug-in is built around, above
// the framework and below the plug-ins.
//
// How a plug-in states what it offers the host, and the six entry points that
// follow from it.
//
// A plug-in lists its menu items in one constant array and hands it to
// NOTAVO_DECLARE_PLUGIN, in exactly one of its source files:
//
//     const NotavoMenuItemDeclaration kItems[] = {
//         {"KQ Split Articulations", "Splits composite articulations ...", "Split Articulations",
//          1, 0, InvokeSplit, nullptr},
//     };
//     NOTAVO_DECLARE_PLUGIN(kItems)
//
// shell/plugin_exports.cpp (compiled into every plug-in by notavo_add_plugin)
// then answers the host's six calls from that array:
//
// - NotavoExtensionVersion(hostVersion): stores the host's version for the
//   framework (SetNotavoFrameworkVersion) and answers it unchanged.
// - NotavoExtensionInit(unused, hostFlags): sets bit 0 of the host's flag word
//   (the other 31 bits keep their values; a null address is not written
//   through); answers 1.
// - NotavoExtensionEnumerate(unused, index, menuItem): the low 16 bits of
//   `index`, read as a signed number, name the item; 0 or below is item 0.
//   Fills the host's menu record (NX_MENUITEM, 196 bytes, nothing past them)
//   from that item and answers 1; an index past the last item, or a null
//   record, touches nothing and answers 0.
// - NotavoExtensionInvoke(item, unused, region, unused): runs the item's
//   `invoke` over the host's selection and answers what it answers.
// - NotavoExtensionGetMenuStatus(item): the item's `status`, or 1 (enabled)
//   when it has none.
// - NotavoExtensionTerminate(unused): nothing; the plug-in holds nothing.
//
// Which item Invoke and GetMenuStatus mean: a plug-in with one item ignores
// their first argument, as the host may pass anything there. A plug-in with
// several reads it as Enumerate reads its index (low 16 bits, signed, 0 or
// below is item 0); past the last item Invoke runs nothing and answers 0, and
// the status is 0 (disabled).
//
// Invariants: a plug-in may state result checks that notavo-validate makes
// of every run (validate/invariants.h lists the kinds), by declaring itself
// with NOTAVO_DECLARE_PLUGIN_WITH_INVARIANTS(kItems, "kind, kind") instead;
// "" states that it has none. The text is kept in the library behind
// NOTAVO_INVARIANTS_MARKER, where the validator reads it from the file: the
// six entry points stay the only exports.
//
// Text fields: each of the three texts is copied into a 64-byte field of the
// menu record with a bound of 64 bytes: its characters, then zero bytes to
// the end of the field. A text of 64 characters or more fills all 64 bytes and
// has no terminating zero; the host reads each field as at most 64 bytes.
// Texts are single-byte characters.
#ifndef SHELL_PLUGIN_DECLARATION_H
#define SHELL_PLUGIN_DECLARATION_H

#include <cstdint>

#include "pdk/notavo_records.h"

/// One item a plug-in adds to the host's menu, and what choosing it does.
struct NotavoMenuItemDeclaration {
    /// The menu entry's text (menu record bytes 0 to 63).
    const char* menuText;
    /// The longer description the host shows for the item (bytes 64 to 127).
    const char* description;
    /// A short title for the item (bytes 128 to 191).
    const char* shortTitle;
    /// The first 16-bit value of the menu record (bytes 192 and 193); plug-ins
    /// that work on the selection give 1.
    uint16_t value1;
    /// The second 16-bit value of the menu record (bytes 194 and 195); 0.
    uint16_t value2;
    /// Runs the item over the host's selection (never null when the host
    /// calls); the answer goes back to the host as Invoke's answer.
    uint32_t (*invoke)(const EREGION* region);
    /// Whether the item is offered as enabled (1) or not (0); null: always 1.
    uint32_t (*status)();
};

/// The menu items of a plug-in, in the order the host enumerates them.
struct NotavoPluginDeclaration {
    /// The first item; item 0 is the one a one-item plug-in offers.
    const NotavoMenuItemDeclaration* items;
    /// How many items `items` holds (1 or more).
    int32_t itemCount;
    /// The invariants the plug-in states, behind NOTAVO_INVARIANTS_MARKER;
    /// null when it states none.
    const char* invariants;
};

/// The start of the text that names a plug-in's invariants in its library.
#define NOTAVO_INVARIANTS_MARKER "notavo-invariants:"

/// The plug-in's declaration; NOTAVO_DECLARE_PLUGIN defines it.
const NotavoPluginDeclaration& NotavoDeclaredPlugin();

/// Defines NotavoDeclaredPlugin() from a constant array of
/// NotavoMenuItemDeclaration; use it once per plug-in, at file scope.
#define NOTAVO_DECLARE_PLUGIN(itemArray) NOTAVO_DECLARE_PLUGIN_STATING(itemArray, nullptr)

/// The same, with the invariants the plug-in states: a string literal of
/// kind names separated by commas, "" for none.
#define NOTAVO_DECLARE_PLUGIN_WITH_INVARIANTS(itemArray, kinds) \
    NOTAVO_DECLARE_PLUGIN_STATING(itemArray, NOTAVO_INVARIANTS_MARKER kinds)

/// What both macros above expand to: NotavoDeclaredPlugin() over the items
/// of `itemArray` and `invariantText` (null, or the marker and the kinds).
/// Plug-ins use one of the two macros above, not this one.
#define NOTAVO_DECLARE_PLUGIN_STATING(itemArray, invariantText)                                          \
    const NotavoPluginDeclaration& NotavoDeclaredPlugin() {                                              \
        static const NotavoPluginDeclaration declaration{                                                \
            itemArray, static_cast<int32_t>(sizeof(itemArray) / sizeof((itemArray)[0])), invariantText}; \
        return declaration;                                                                              \
    }

#endif
