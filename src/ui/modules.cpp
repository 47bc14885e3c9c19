#include "ui/modules.h"

namespace quarvelin {

// Each module that needs process-wide set-up adds its call here, in the
// order the header lists. None of those present so far keeps global state:
// the settings database, the images and the stream objects are plain RAII
// objects. The HTTP binding (libcurl's global init and clean-up) and the
// libmagic probe (its handle, opened with the default database or
// "magic.mgc") hook in here when they are added.
bool init_modules() { return true; }

void cleanup_modules() {}

// Until the libmagic probe is part of the program nothing asks libmagic for
// a file type, so there is nothing to warn about.
bool libmagic_available() { return true; }

}  // namespace quarvelin
