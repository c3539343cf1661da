// The export table reader of notavo-validate over the tree's plug-in as built
// (an ELF shared object or a PE DLL), and over cut and garbled copies of it,
// whose tables point outside the file: those are refused or read without a
// read outside the bytes (the sanitizer build catches any).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "loader/native_path.h"
#include "validate/export_table.h"

namespace {

std::vector<uint8_t> PluginBytes() {
    const std::string list = NOTAVO_VALIDATED_PLUGINS;
    std::ifstream file(loader::NativePath(list.substr(0, list.find('|'))), std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

TEST(ValidateExportTable, ThePluginExportsItsSixEntryPoints) {
    validate::ExportTable table;
    std::string error;
    ASSERT_TRUE(validate::ParseExportTable(PluginBytes(), table, error)) << error;
    std::vector<std::string> names = table.names;
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"NotavoExtensionEnumerate", "NotavoExtensionGetMenuStatus",
                                               "NotavoExtensionInit", "NotavoExtensionInvoke",
                                               "NotavoExtensionTerminate", "NotavoExtensionVersion"}));
    EXPECT_EQ(table.unnamed, 0u);
}

TEST(ValidateExportTable, CutAndGarbledFilesStayInsideTheirBytes) {
    const std::vector<uint8_t> whole = PluginBytes();
    ASSERT_GT(whole.size(), 4096u);
    validate::ExportTable table;
    std::string error;
    for (size_t size : {size_t{0}, size_t{3}, size_t{16}, size_t{63}, size_t{64}, size_t{200}, size_t{1024},
                        whole.size() / 2, whole.size() - 1}) {
        const std::vector<uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
        validate::ParseExportTable(cut, table, error);
    }
    // Every header byte set high, one at a time: offsets and counts far out.
    std::vector<uint8_t> garbled = whole;
    for (size_t at = 0; at < 512; ++at) {
        garbled[at] = 0xFF;
        validate::ParseExportTable(garbled, table, error);
        garbled[at] = whole[at];
    }
    EXPECT_FALSE(validate::ParseExportTable(std::vector<uint8_t>(100, 0), table, error));
    EXPECT_EQ(error, "neither an ELF shared object nor a PE dynamic-link library");
}

}  // namespace
