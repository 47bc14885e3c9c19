// The libraries and object types the program sets up before anything else
// and releases at every orderly exit.
#pragma once

namespace quarvelin {

// In this order: images, HTTP (libcurl), audio streams, video streams, AVI
// objects, libmagic, EXIF, the settings database type. Stops at the first
// that fails (its message, if any, already written to standard error).
[[nodiscard]] bool init_modules();

// Releases, in this order: the settings database type, images, HTTP (the
// libcurl global clean-up) and the libmagic handle.
void cleanup_modules();

// Whether the libmagic database could be loaded at start-up.
bool libmagic_available();

}  // namespace quarvelin
