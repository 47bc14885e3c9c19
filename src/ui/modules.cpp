#include "ui/modules.h"

#include "analysis/probes.h"

namespace quarvelin {

// Each module that needs process-wide set-up adds its call here, in the
// order the header lists. The settings database, the images and the stream
// objects are plain RAII objects with nothing to set up; the HTTP binding
// (libcurl's global init and clean-up) hooks in here when it is added.
bool init_modules() {
    // Not a failure when no database loads: the program runs without
    // libmagic and says so once the settings are read.
    probe_magic_init();
    return true;
}

void cleanup_modules() { probe_magic_exit(); }

bool libmagic_available() { return probe_magic_available(); }

}  // namespace quarvelin
