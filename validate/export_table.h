// The names a shared library exports, read from its file without loading it:
// the dynamic symbol table of an ELF shared object (32- or 64-bit) or the
// export directory of a PE dynamic-link library (32- or 64-bit). Either
// format is read on any platform, so a Linux build can look at a DLL too.
//
// ELF: every symbol of .dynsym that is defined in the object (section index
// not undefined), of global or weak binding, and not a section or file
// symbol. PE: every name of the export name table (exports by ordinal only
// have no name and are counted apart).
#ifndef VALIDATE_EXPORT_TABLE_H
#define VALIDATE_EXPORT_TABLE_H

#include <cstdint>
#include <string>
#include <vector>

namespace validate {

struct ExportTable {
    std::string format;  // "ELF" or "PE"
    std::vector<std::string> names;
    uint32_t unnamed = 0;  // PE exports by ordinal only
};

// False, with the reason in `error`, when the file cannot be read or is
// neither format, or its tables point outside the file.
bool ReadExportTable(const std::string& path, ExportTable& table, std::string& error);
// The same over the file's bytes.
bool ParseExportTable(const std::vector<uint8_t>& bytes, ExportTable& table, std::string& error);

}  // namespace validate

#endif
