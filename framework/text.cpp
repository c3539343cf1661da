#include "framework/text.h"

#include <cstring>
#include <memory>

#include "pdk/packed_value.h"
#include "pdk/record_access.h"

namespace {

constexpr uint16_t kTagStart = 0x5E;  // '^'
constexpr uint16_t kTagEnd = 0x29;    // ')'

}  // namespace

// ---- NCString ----

NCString::~NCString() {
    _ReleaseCharacters();
    delete[] cString;
}

void NCString::_ReleaseCharacters() {
    delete[] characters;
    characters = nullptr;
    length = 0;
}

void NCString::SetCString(const char* text) {
    _ReleaseCharacters();
    if (text == nullptr) return;
    const size_t bytes = strlen(text);
    if (bytes == 0) return;
    characters = new uint16_t[bytes];
    for (size_t i = 0; i < bytes; ++i) {
        // Widened with the sign of the byte: 0xE9 becomes 0xFFE9.
        characters[i] = static_cast<uint16_t>(static_cast<int16_t>(static_cast<signed char>(text[i])));
    }
    length = static_cast<int32_t>(bytes);
}

const char* NCString::GetCString() {
    // The new copy is made before the old one goes, so that the two are
    // always different arrays and an old pointer never sees the new text.
    auto* copy = new char[static_cast<size_t>(length) + 1];
    for (int32_t i = 0; i < length; ++i) copy[i] = static_cast<char>(characters[i] & 0xFF);
    copy[length] = '\0';
    delete[] cString;
    cString = copy;
    return cString;
}

bool NCString::CharacterEquals(int index, unsigned short character) const {
    if (index < 0 || index >= length) return false;
    return characters[index] == static_cast<uint16_t>(character);
}

void NCString::TrimVarnelTags() {
    if (length == 0) return;
    auto* trimmed = new uint16_t[static_cast<size_t>(length)];
    int32_t kept = 0;
    bool inTag = false;
    for (int32_t i = 0; i < length; ++i) {
        const uint16_t c = characters[i];
        if (inTag) {
            if (c == kTagEnd) inTag = false;
        } else if (c == kTagStart && i + 1 < length && characters[i + 1] == kTagStart) {
            trimmed[kept++] = kTagStart;
            ++i;
        } else if (c == kTagStart) {
            inTag = true;
        } else {
            trimmed[kept++] = c;
        }
    }
    delete[] characters;
    characters = trimmed;
    length = kept;
}

// ---- NCRawText ----

NCRawText::NCRawText(uint32_t version) : __NCBaseData(version) {}

NCRawText::~NCRawText() { NCRawText::Deallocate(); }

const char* NCRawText::ClassName() const { return "NCRawText"; }

NXTAG NCRawText::Tag() const { return customTag != 0 ? customTag : NX_TAG_RAW_TEXT; }

int32_t NCRawText::DataSize() const {
    // A load without buffer: the host writes the record's size. The key is a
    // copy, as a size query must not change the object.
    _dataid key = dataid;
    int32_t size = 0;
    if (NX_LoadEData(Tag(), &key, nullptr, &size, NOTAVO_FRAMEWORK_VERSION) == 0) return 0;
    return size > 0 ? size : 0;
}

void NCRawText::_MakeBlock(int32_t size) {
    Deallocate();
    blockSize = size > 0 ? size : 0;
    // One byte more than the record: the guard zero that ends the text even
    // when the host's bytes do not.
    dataBlock = _AllocateHeapBlock(blockSize + 1);
    dynamicBlockCapacity = blockSize;
}

void* NCRawText::Allocate() {
    _MakeBlock(DataSize());
    return dataBlock;
}

void NCRawText::Deallocate() {
    if (dataBlock != nullptr) _ReleaseHeapBlock(dataBlock);
    dataBlock = nullptr;
    blockSize = 0;
    dynamicBlockCapacity = -1;
}

bool NCRawText::IsDynamicSize() const { return true; }

__NCBaseData* NCRawText::CreateObject(uint32_t) const { return nullptr; }

void NCRawText::CloneMemoryFrom(const __NCBaseData& source) {
    const auto* raw = dynamic_cast<const NCRawText*>(&source);
    if (raw == nullptr || source.GetLoadedSize() < 1 || source.GetDataBlock() == nullptr) return;
    _MakeBlock(raw->blockSize);
    memcpy(dataBlock, source.GetDataBlock(), static_cast<size_t>(blockSize));
    loadedSize = source.GetLoadedSize();
}

bool NCRawText::Save() {
    if (loadedSize < 1 || dataBlock == nullptr) return false;
    // The block's own size, not the host's: after SetText the two differ, and
    // writing the host's size would cut the new text or read past its block.
    return NX_SaveEData(Tag(), &dataid, dataBlock, blockSize, version) != 0;
}

bool NCRawText::LoadFirst() { return false; }

bool NCRawText::Load(int16_t number) {
    pdk::WritePacked(dataid.bytes, 0, number);
    return LoadDataBlock();
}

bool NCRawText::SaveAs(int16_t number) {
    pdk::WritePacked(dataid.bytes, 0, number);
    return Save();
}

void NCRawText::SetText(NCString* text) {
    const char* bytes = text != nullptr ? text->GetCString() : "";
    const size_t size = strlen(bytes) + 1;
    _MakeBlock(static_cast<int32_t>(size));
    memcpy(dataBlock, bytes, size);
}

NCString* NCRawText::CreateString() const {
    auto text = std::make_unique<NCString>();
    text->SetCString("");
    // The guard zero past the record's bytes ends the text inside the block.
    if (dataBlock != nullptr) text->SetCString(static_cast<const char*>(dataBlock));
    return text.release();
}

// ---- NCTextBlock ----

NCTextBlock::NCTextBlock(uint32_t version) : __NCNoInciOther(version) { dataBlock = &record; }

const char* NCTextBlock::ClassName() const { return "NCTextBlock"; }

void NCTextBlock::DebugDump() {
    __NCNoInciOther::DebugDump();
    DebugOutDigit("Raw text ID: ", record.rawTextNumber);
}

NXTAG NCTextBlock::Tag() const { return NX_TAG_TEXT_BLOCK; }

int32_t NCTextBlock::DataSize() const { return sizeof record; }

void* NCTextBlock::Allocate() { return &record; }

__NCBaseData* NCTextBlock::CreateObject(uint32_t newVersion) const { return new NCTextBlock(newVersion); }

void NCTextBlock::CloneMemoryFrom(const __NCBaseData& source) { _CloneEmbeddedRecord(source, &NCTextBlock::record); }

NCString* NCTextBlock::CreateRawTextString() const {
    NCRawText rawText(NOTAVO_FRAMEWORK_VERSION);
    // A raw text that does not load gives the empty text, not whatever its
    // block holds.
    if (!rawText.Load(record.rawTextNumber)) {
        auto* empty = new NCString;
        empty->SetCString("");
        return empty;
    }
    return rawText.CreateString();
}
