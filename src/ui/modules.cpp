#include "ui/modules.h"

#include "analysis/probes.h"
#include "image/pix_adjust.h"
#include "ui/http.h"

namespace quarvelin {

// Each module that needs process-wide set-up adds its call here, in the
// order the header lists. The settings database and the stream objects are
// plain RAII objects with nothing to set up; the image module clears its
// transfer-table cache and builds its colour tables.
bool init_modules() {
    pix_init();
    if (!http_init())
        return false;
    // Not a failure when no database loads: the program runs without
    // libmagic and says so once the settings are read.
    probe_magic_init();
    return true;
}

void cleanup_modules() {
    http_exit();
    probe_magic_exit();
}

bool libmagic_available() { return probe_magic_available(); }

}  // namespace quarvelin
