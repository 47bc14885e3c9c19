// The small readers the MP4 walker is built from: the ISO box header, the
// full-box version and flags, the expandable size of MPEG-4 descriptors,
// and the names of the file-type brands.
//
// Each reads from the FileReader's position and charges what it reads to
// the remaining-size counter of the structure it is in (parse_consume,
// analysis/bounded_read.h), so a structure shorter than its fields fails at
// the field that does not fit.
#pragma once

#include "analysis/file_reader.h"
#include "analysis/fileinfo_mp4.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarvelin {

struct Mp4BoxHeader {
    int64_t header_length = 8;  // 8, +8 with a largesize, +16 for "uuid"
    // The whole box, header included; nullopt when the header is cut off by
    // the end of the file, or a largesize does not fit a file position.
    std::optional<int64_t> size;
    // The four type bytes, or the sixteen of a "uuid" box's extended type.
    Mp4BoxType type;
};

// Reads a box header at the file's position. A size of 1 takes the 64-bit
// largesize; a size of 0 (also a largesize of 0) runs the box to the end of
// the file. The sizes are not checked against anything here.
Mp4BoxHeader read_mp4_box_header(FileReader& file);

struct Mp4FullBox {
    uint8_t version = 0;
    uint32_t flags = 0;
};

// Version and flags: 4 bytes taken from remaining.
std::optional<Mp4FullBox> parse_mp4_full_box(FileReader& file, int64_t& remaining);

// An MPEG-4 descriptor size: 1 to 4 bytes of 7 bits each, most significant
// first, ending at a byte below 128 or after the fourth. Each byte is taken
// from remaining before it is read.
std::optional<int64_t> parse_mp4_descriptor_length(FileReader& file, int64_t& remaining);

// The readable name of a brand given as text (trailing blanks already
// trimmed, as num_to_chars leaves them): "isom" is "ISO Base Media", every
// "3gp..." is "3G MP4"; nullopt for a brand the program does not know.
std::optional<std::string> mp4_brand_name(std::string_view brand);

// A four-byte box type as text ("moov", "qt" for "qt  "); a "uuid" type
// (16 bytes) as its last four bytes would not mean anything, so it gives "".
std::string mp4_type_text(const Mp4BoxType& type);

}  // namespace quarvelin
