// The file-type probes run on every analysed file before the container
// walkers: libmagic's description, the ID3 tag frames and the EXIF probe.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace quarvelin {

// ---- libmagic ----
// One program-wide handle behind a mutex. Init opens it with MAGIC_CONTINUE
// (every match, joined by libmagic as "\012- ") and loads libmagic's default
// database, else "magic.mgc" in the current directory; when neither loads the
// program runs without libmagic. Exit closes it (also done at process exit).
// libmagic looks at no more than the first magic_bytes_max bytes of a file.
inline constexpr size_t magic_bytes_max = 1024 * 1024;
void probe_magic_init();
bool probe_magic_available();
void probe_magic_exit();

// The description of the file, trailing blanks and line ends removed ("data"
// when nothing is left); nullopt without libmagic or when the file cannot be
// opened. Names ending in ".klv", ".klh" or ".lyx" (case-sensitive) are
// answered without reading the file: libmagic has no entry for those sources.
std::optional<std::string> probe_magic(const std::string& path);

// ---- ID3 ----
// One frame of the tag: its four-character ID, libid3tag's name for it and
// its texts (see probe_id3).
struct Id3Frame {
    std::string id;
    std::string description;
    std::vector<std::string> values;
    friend bool operator==(const Id3Frame&, const Id3Frame&) = default;
};

// The frames of the file's ID3 tags in tag order, frames without a value
// left out; empty when the file has no tag; nullopt when the file cannot be
// opened or libid3tag cannot read it. Values: the strings of a text frame
// (genre numbers of "TCON" replaced by the genre's name); description and
// text of "COMM"; description and URL of "WXXX"; the owner of "UFID" and
// "PRIV"; the frame ID held by "ZOBS"; "value not displayed" for any other.
std::optional<std::vector<Id3Frame>> probe_id3(const std::string& path);

// ---- EXIF ----
// Loads and releases the file's EXIF data. The report has no EXIF fields, so
// nothing is kept: the analysis records no EXIF result.
void probe_exif(const std::string& path);

}  // namespace quarvelin
