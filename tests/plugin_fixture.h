// A test fixture that loads a built plug-in into the substitute host, the
// plug-in named at run time: tests of several plug-ins share one test program
// (the Windows build gathers every test into one), and each fixture loads its
// own. A fixture for one plug-in is a subclass that names it:
//
//     class SplitRun : public plugin_fixture::PluginFixture {
//     protected:
//         SplitRun() : PluginFixture(NOTAVO_PLUGIN_PATH_SplitArticulations) {}
//     };
//
// NOTAVO_PLUGIN_PATH_<NAME> comes from the generated plugin_paths.h, one
// macro per plug-in built by notavo_add_plugin; a test program that uses one
// depends on that plug-in (add_dependencies).
#ifndef TESTS_PLUGIN_FIXTURE_H
#define TESTS_PLUGIN_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "plugin_loader.h"
#include "plugin_paths.h"
#include "simhost/simhost.h"

namespace plugin_fixture {

class PluginFixture : public ::testing::Test {
protected:
    explicit PluginFixture(std::string path) : pluginPath(std::move(path)) {}

    // A fresh host and the plug-in's six entry points.
    void SetUp() override {
        simhost::Reset();
        plugin = loader::LoadPlugin(pluginPath.c_str());
        ASSERT_TRUE(plugin.complete()) << "could not load " << pluginPath;
    }

    // Invokes menu item `item` over a copy of the region.
    uint32_t Invoke(const EREGION& region, uint32_t item = 0) {
        EREGION copy = region;
        return plugin.Invoke(item, 0, &copy, 0);
    }

    std::string pluginPath;
    loader::PluginEntryPoints plugin;
};

}  // namespace plugin_fixture

#endif
