// Text: the framework's string value (16-bit characters with an 8-bit copy on
// request and the removal of the host's inline tags), the raw text record (a
// zero-terminated 8-bit string whose size varies per record) and the text
// block record that names the raw text holding a block of text.
//
// Every operation that hands out a string hands out a real one: when a load
// on the way fails, the string is empty, never null and never left over from
// an earlier record.
#ifndef FRAMEWORK_TEXT_H
#define FRAMEWORK_TEXT_H

#include <cstdint>

#include "framework/base.h"
#include "framework/data.h"
#include "pdk/notavo_records.h"

// A counted array of 16-bit characters. Owns its characters and its 8-bit
// copy; reports the class name "__NCBase".
class NCString : public __NCBase {
public:
    NCString() = default;
    NCString(const NCString&) = delete;
    NCString& operator=(const NCString&) = delete;
    ~NCString() override;

    // Replaces the characters with the bytes of `text` up to its zero, each
    // widened with its sign (0xE9 becomes 0xFFE9). Null or "" leaves the
    // string empty. The 8-bit copy is not touched.
    void SetCString(const char* text);
    // A fresh 8-bit copy (the low byte of every character, then a zero). It
    // stays valid until the next call or the string's end; each call
    // releases the previous copy.
    const char* GetCString();
    // False for an index outside 0 .. length-1; otherwise whether the
    // character there equals `character` as a 16-bit value.
    bool CharacterEquals(int index, unsigned short character) const;
    // Removes inline tags in one pass: a tag runs from a single "^" through
    // the first ")" after it (an unclosed tag removes the rest), "^^" stands
    // for a literal "^". The 8-bit copy is not touched.
    void TrimVarnelTags();

    // The number of characters, without a terminator.
    int32_t GetLength() const { return length; }
    // The characters, null while the string is empty.
    const uint16_t* GetCharacters() const { return characters; }

private:
    void _ReleaseCharacters();

    int32_t length = 0;
    uint16_t* characters = nullptr;
    char* cString = nullptr;
};

// A raw text record: a zero-terminated 8-bit string of dynamic size, keyed by
// its number in the key's cmper. The tag is the custom tag when set (txxp for
// the texts of text expression definitions), else 'txbl'.
//
// The block always ends in a zero byte of its own past the text's bytes, so a
// record the host delivers without its terminator still reads as a string.
class NCRawText : public __NCBaseData {
public:
    // An empty raw text, for the given data-layout version.
    explicit NCRawText(uint32_t version = NOTAVO_FRAMEWORK_VERSION);
    ~NCRawText() override;

    const char* ClassName() const override;  // "NCRawText"
    NXTAG Tag() const override;  // the custom tag, else NX_TAG_RAW_TEXT
    // Asks the host for the record's size (a load without buffer); 0 when
    // the host does not answer.
    int32_t DataSize() const override;
    void* Allocate() override;    // a zeroed heap block of DataSize() bytes
    void Deallocate() override;   // releases the block
    bool IsDynamicSize() const override;  // true
    // Null: no collection creates raw texts.
    __NCBaseData* CreateObject(uint32_t version) const override;
    // Copies the source raw text's block, at its own size.
    void CloneMemoryFrom(const __NCBaseData& source) override;
    // Writes the block the object holds at that block's own size: the host's
    // size after a load, the text's length + 1 after SetText. Refused (false,
    // no host call) while nothing is loaded.
    bool Save() override;
    bool LoadFirst() override;  // false

    // Loads raw text number `number`; false when the host has none.
    bool Load(int16_t number);
    // Writes the text as raw text number `number`; refused while nothing is loaded.
    bool SaveAs(int16_t number);
    // Replaces the block with the 8-bit form of `text` and its zero. The
    // loaded size is left as it is. A null text gives the empty text.
    void SetText(NCString* text);
    // A new string with the block's text (empty without a block), owned by
    // the caller; never null.
    NCString* CreateString() const;

    // Bytes of the block that belong to the record (the guard zero aside).
    int32_t GetBlockSize() const { return blockSize; }

private:
    // Makes a zeroed block for `size` record bytes and the guard zero.
    void _MakeBlock(int32_t size);

    int32_t blockSize = 0;
};

// A text block record ('SOTX', 26 bytes), keyed by its number; its first word
// is the number of the raw text that holds the block's text.
class NCTextBlock : public __NCNoInciOther {
public:
    // A text block of no number yet, all record bytes zero.
    explicit NCTextBlock(uint32_t version = NOTAVO_FRAMEWORK_VERSION);

    const char* ClassName() const override;  // "NCTextBlock"
    // Base lines and "dataid.other.cmper: ", then "Raw text ID: ".
    void DebugDump() override;
    NXTAG Tag() const override;         // NX_TAG_TEXT_BLOCK
    int32_t DataSize() const override;  // 26
    void* Allocate() override;          // the embedded record
    __NCBaseData* CreateObject(uint32_t version) const override;
    void CloneMemoryFrom(const __NCBaseData& source) override;

    // The text of the raw text ('txbl') this block names, owned by the
    // caller; empty when that raw text does not load.
    NCString* CreateRawTextString() const;

    // The number of the raw text that holds the block's text.
    int16_t GetRawTextID() const { return record.rawTextNumber; }
    // Sets the number of the raw text that holds the block's text.
    void SetRawTextID(int16_t number) { record.rawTextNumber = number; }
    // The text block record as loaded.
    const EDTTextBlock& GetRecord() const { return record; }

private:
    EDTTextBlock record{};
};

#endif
