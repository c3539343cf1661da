/*
 * Reads the exported names of an ELF shared object or a PE dynamic-link library from the raw bytes
 * of its file. ReadExportTable loads the whole file into a vector and hands it to
 * ParseExportTable, which picks a parser by the leading magic bytes. Both parsers read every field
 * through one Bytes reader. Once any read leaves the file, its failure flag stays set, so a parser
 * can keep reading and check the flag once at the end. Each parser fills the ExportTable that
 * ParseExportTable has just reset.
 */
#include "validate/export_table.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace validate {

namespace {

// Little-endian reads that refuse to leave the file: every offset in these
// formats comes from the file itself.
class Bytes {
public:
    // Holds a reference, not a copy, so the vector must outlive the Bytes built on it.
    explicit Bytes(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

    // Written as a subtraction so that a huge offset taken from the file cannot wrap around: with
    // 100 bytes, offset 98 and size 4 give 4 <= 2, which is false.
    bool Has(uint64_t offset, uint64_t size) const { return offset <= bytes_.size() && size <= bytes_.size() - offset; }

    // Assembles `width` bytes lowest first, so the bytes 0x34 0x12 read as 0x1234. A read that
    // would leave the file yields 0 and clears ok_ for good; later reads still run and may
    // succeed.
    uint64_t Read(uint64_t offset, unsigned width) {
        if (!Has(offset, width)) {
            ok_ = false;
            return 0;
        }
        uint64_t value = 0;
        for (unsigned i = 0; i < width; ++i) value |= static_cast<uint64_t>(bytes_[offset + i]) << (8 * i);
        return value;
    }
    uint64_t U8(uint64_t offset) { return Read(offset, 1); }
    uint64_t U16(uint64_t offset) { return Read(offset, 2); }
    uint64_t U32(uint64_t offset) { return Read(offset, 4); }
    uint64_t U64(uint64_t offset) { return Read(offset, 8); }

    // A zero-terminated name that must end inside the file.
    std::string Text(uint64_t offset) {
        // An offset at or past the end fails here, including UINT64_MAX from a PE address that no
        // section maps.
        if (offset >= bytes_.size()) {
            ok_ = false;
            return "";
        }
        const auto* start = reinterpret_cast<const char*>(bytes_.data() + offset);
        const size_t room = bytes_.size() - offset;
        // strnlen is bounded by the bytes left, so a name with no terminator before the end of the
        // file fails instead of reading past it.
        const size_t length = strnlen(start, room);
        if (length == room) {
            ok_ = false;
            return "";
        }
        return std::string(start, length);
    }

    bool ok() const { return ok_; }

private:
    const std::vector<uint8_t>& bytes_;
    bool ok_ = true;
};

// Values from the ELF standard for the section type and for the binding and type fields of a
// symbol.
constexpr uint32_t kSectionDynamicSymbols = 11;  // SHT_DYNSYM
constexpr unsigned kSymbolBindGlobal = 1, kSymbolBindWeak = 2;
constexpr unsigned kSymbolTypeSection = 3, kSymbolTypeFile = 4;

// Finds the first section of type SHT_DYNSYM, walks its entries and keeps the names of defined
// global or weak symbols. The 32- and 64-bit layouts differ only in field offsets, which `wide`
// chooses. The loop breaks after the first dynamic symbol table.
bool ParseElf(Bytes& in, ExportTable& table, std::string& error) {
    table.format = "ELF";
    const bool wide = in.U8(4) == 2;  // ELFCLASS64
    // Byte 5 is the data encoding; only 1, little-endian, matches what Read assembles.
    if (in.U8(5) != 1) {
        error = "a big-endian ELF file";
        return false;
    }
    // The offset, entry size and entry count of the section header table, at their standard
    // positions in the 32- and 64-bit file headers.
    const uint64_t sectionTable = wide ? in.U64(0x28) : in.U32(0x20);
    const uint64_t sectionSize = wide ? in.U16(0x3A) : in.U16(0x2E);
    const uint64_t sectionCount = wide ? in.U16(0x3C) : in.U16(0x30);
    auto section = [&](uint64_t index) { return sectionTable + index * sectionSize; };
    for (uint64_t i = 0; i < sectionCount && in.ok(); ++i) {
        const uint64_t header = section(i);
        if (in.U32(header + 4) != kSectionDynamicSymbols) continue;
        const uint64_t offset = wide ? in.U64(header + 0x18) : in.U32(header + 0x10);
        const uint64_t size = wide ? in.U64(header + 0x20) : in.U32(header + 0x14);
        // sh_link names the string table's section; the string table's file offset is read from
        // that section's header.
        const uint64_t link = in.U32(wide ? header + 0x28 : header + 0x18);
        const uint64_t entrySize = wide ? 24 : 16;
        const uint64_t strings = wide ? in.U64(section(link) + 0x18) : in.U32(section(link) + 0x10);
        if (!in.Has(offset, size)) break;
        // Starts one entry in, because entry 0 of a symbol table is the null symbol.
        for (uint64_t symbol = offset + entrySize; symbol + entrySize <= offset + size && in.ok();
             symbol += entrySize) {
            const uint64_t name = in.U32(symbol);
            const uint64_t info = in.U8(wide ? symbol + 4 : symbol + 12);
            const uint64_t sectionIndex = in.U16(wide ? symbol + 6 : symbol + 14);
            // The binding is the high nibble of st_info and the type is the low one: info 0x12
            // gives global binding and type 2, which is kept when the symbol is defined.
            const unsigned bind = static_cast<unsigned>(info >> 4), type = static_cast<unsigned>(info & 0xF);
            // Section index 0 means undefined, an imported symbol rather than an export.
            if (sectionIndex == 0 || (bind != kSymbolBindGlobal && bind != kSymbolBindWeak)) continue;
            if (type == kSymbolTypeSection || type == kSymbolTypeFile) continue;
            table.names.push_back(in.Text(strings + name));
        }
        break;
    }
    if (!in.ok()) error = "the ELF file's tables point outside the file";
    return in.ok();
}

// Finds the export directory through the first data directory and maps its addresses to file
// offsets with the section table. It collects every name in the directory's name table. Functions
// beyond the named count are exports by ordinal only, and they are counted rather than named.
bool ParsePe(Bytes& in, ExportTable& table, std::string& error) {
    table.format = "PE";
    // The offset of the PE header is stored at 0x3C; the caller's 64-byte minimum keeps this read
    // inside the file.
    const uint64_t pe = in.U32(0x3C);
    if (in.U32(pe) != 0x00004550) {  // "PE\0\0"
        error = "an MZ file without a PE header";
        return false;
    }
    const uint64_t sections = in.U16(pe + 6);
    const uint64_t optionalSize = in.U16(pe + 20);
    const uint64_t optional = pe + 24;
    const bool wide = in.U16(optional) == 0x20B;  // PE32+
    const uint64_t directories = optional + (wide ? 112 : 96);
    const uint64_t directoryCount = in.U32(optional + (wide ? 108 : 92));
    // The export entry is the first data directory; a file that declares no directories is treated
    // as exporting nothing.
    const uint64_t exportRva = directoryCount > 0 ? in.U32(directories) : 0;
    if (!in.ok()) {
        error = "the PE header is cut short";
        return false;
    }
    if (exportRva == 0) return true;  // exports nothing
    const uint64_t sectionTable = optional + optionalSize;
    // Turns a relative virtual address into a file offset through the 40-byte section headers: rva
    // 0x3010 in a section that starts at 0x3000 with raw data at 0x1200 gives 0x1210. An address
    // in no section gives UINT64_MAX, so the next read through it fails and clears ok.
    auto offsetOf = [&](uint64_t rva) -> uint64_t {
        for (uint64_t i = 0; i < sections; ++i) {
            const uint64_t header = sectionTable + i * 40;
            const uint64_t start = in.U32(header + 12), size = in.U32(header + 8), raw = in.U32(header + 20);
            if (rva >= start && rva < start + size) return raw + (rva - start);
        }
        return UINT64_MAX;
    };
    const uint64_t directory = offsetOf(exportRva);
    // NumberOfFunctions, NumberOfNames and then AddressOfNames; the name table holds one 4-byte
    // address per name.
    const uint64_t functions = in.U32(directory + 20), names = in.U32(directory + 24);
    const uint64_t nameTable = offsetOf(in.U32(directory + 32));
    for (uint64_t i = 0; i < names && in.ok(); ++i) table.names.push_back(in.Text(offsetOf(in.U32(nameTable + 4 * i))));
    // With 10 functions and 7 names, 3 are counted as unnamed; the result is never negative.
    table.unnamed = functions > names ? static_cast<uint32_t>(functions - names) : 0;
    if (!in.ok()) error = "the PE export directory points outside the file";
    return in.ok();
}

}  // namespace

bool ParseExportTable(const std::vector<uint8_t>& bytes, ExportTable& table, std::string& error) {
    // Reset first so that no names from an earlier call remain, even when parsing fails.
    table = ExportTable{};
    Bytes in(bytes);
    // The literal is split because "\x7fELF" would pull the E into the hex escape. An ELF file
    // needs its 16-byte identification, and an MZ file needs the 64-byte header that holds the PE
    // offset.
    if (bytes.size() >= 16 && memcmp(bytes.data(),
                                     "\x7f"
                                     "ELF",
                                     4) == 0)
        return ParseElf(in, table, error);
    if (bytes.size() >= 64 && bytes[0] == 'M' && bytes[1] == 'Z') return ParsePe(in, table, error);
    error = "neither an ELF shared object nor a PE dynamic-link library";
    return false;
}

bool ReadExportTable(const std::string& path, ExportTable& table, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot be read";
        return false;
    }
    // One read of the whole file: a byte at a time through a stream iterator
    // took about 0.5 CPU-s for a 3 MB plug-in under the sanitizers, which
    // counted against the time limit of the check that runs after it.
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    file.seekg(0, std::ios::beg);
    // tellg returns -1 when the stream cannot report its position.
    if (size < 0) {
        error = "cannot be read";
        return false;
    }
    // An empty file skips the read and then fails in ParseExportTable as neither format.
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (size > 0 && !file.read(reinterpret_cast<char*>(bytes.data()), size)) {
        error = "cannot be read";
        return false;
    }
    return ParseExportTable(bytes, table, error);
}

}  // namespace validate
