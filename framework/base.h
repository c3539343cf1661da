// The class framework's room (framework/, library framework): the host's
// records as objects for plug-ins, one header per family, over pdk/ only.
//
// The root of every framework class: a class name, a diagnostic dump, helpers
// that set and clear bits in flag words, and the framework's diagnostic output
// (lines to a console opened on first use, and modal notices).
#ifndef FRAMEWORK_BASE_H
#define FRAMEWORK_BASE_H

#include <cstdint>
#include <typeinfo>

// The root of every framework class: its class name, its diagnostic dump and the flag helpers.
class __NCBase {
public:
    __NCBase() = default;

    // Virtual operations, in slot order.
    virtual const char* ClassName() const;  // "__NCBase"
    // Writes the header line; derived dumps call their base dump first and
    // then write their own lines.
    virtual void DebugDump();
    virtual ~__NCBase();

    // Flag helpers: state true ORs the mask into the word, false clears the
    // mask's bits; other bits are left alone. The word is read and written
    // byte-wise, so a word inside a packed record may be passed (take its
    // address through the record's bytes to keep the compiler content).
    static void Set16BitFlag(uint16_t* word, uint16_t mask, bool state);
    // The same for a 32-bit word.
    static void Set32BitFlag(uint32_t* word, uint32_t mask, bool state);

    // Diagnostic lines. Every line goes to the console, ends in exactly one
    // line feed, and formatted text is cut at 1000 characters. A null label or
    // text prints as empty.
    static void DebugOut(const char* text);
    static void DebugOutDigit(const char* label, int32_t value);      // "%s %d"
    static void DebugOutHex(const char* label, int32_t value);        // "%s 0x%x"
    static void DebugOutString(const char* label, const char* text);  // "%s %s"
    static void DebugOutBool(const char* label, bool value);          // "%s TRUE|FALSE"
    // Hex dump, 8 bytes a line: "%03d-%03d: " then "%02x " per byte.
    static void DebugOutBlock(const void* bytes, int32_t length);

    // Modal notices without owner, icon or anything but an OK button.
    static void DebugMsg(const char* text);                           // "Info Message"
    static void DebugMsgDigit(const char* label, int32_t value);      // "Digit Info"
    static void DebugMsgHex(const char* label, int32_t value);        // "Hex Digit Info"
    static void DebugMsgString(const char* label, const char* text);  // "String Info"

    // Opens the diagnostic console the first time any line is written; a
    // failed attempt is not repeated.
    static void _ConsoleInit();
};

// The object as a T, or null when it is none (or null). Collections and
// handlers ask this for every item they visit; when the object is exactly a T,
// the usual case since a collection makes its own elements, the answer comes
// from one compare of type ids instead of a walk of the class hierarchy.
template <typename T, typename From>
T* NCObjectAs(From* object) {
    if (object == nullptr) return nullptr;
    if (typeid(*object) == typeid(T)) return static_cast<T*>(object);
    return dynamic_cast<T*>(object);
}

#endif
