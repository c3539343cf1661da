// What the TemplatePlugin plug-in does over the selection: every articulation
// of the selected note entries gets horizontal position 0, back over its note.
// Replace it with your plug-in's own run; docs/writing-a-plugin.md walks
// through a real one.
#ifndef PLUGINS_TEMPLATE_RUN_H
#define PLUGINS_TEMPLATE_RUN_H

#include <cstdint>

#include "framework/collections.h"
#include "framework/region.h"

// Handed each note entry of the region by a note-entry browser.
class TemplatePluginHandler : public NCIteratorHandler {
public:
    // Always true, so that the walk goes on to the next entry.
    bool Iterate(__NCBase& object) override;

    // How many articulations the host stored moved so far.
    int32_t Moved() const { return moved_; }

private:
    int32_t moved_ = 0;
};

// Runs over the region; answers how many articulations it moved.
int32_t TemplatePluginRun(const NCMusicRegion& region);

#endif
