// The split plug-in loaded into the substitute host, over the documents of the
// merge's fixtures.
#ifndef TESTS_PLUGINS_SPLITARTICULATIONS_SPLIT_FIXTURES_H
#define TESTS_PLUGINS_SPLITARTICULATIONS_SPLIT_FIXTURES_H

#include "mergearticulations/merge_fixtures.h"
#include "plugin_fixture.h"

namespace split_fixtures {

class SplitRun : public plugin_fixture::PluginFixture {
protected:
    SplitRun() : PluginFixture(NOTAVO_PLUGIN_PATH_SplitArticulations) {}
};

}  // namespace split_fixtures

#endif
