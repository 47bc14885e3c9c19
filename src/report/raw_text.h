// Byte fields of a file shown as report text: four-character codes, box
// types, and other values that are bytes rather than text. A file can put
// any byte there; a control byte must never reach the report (it would move
// the text view's cursor or break a saved report's lines).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quarvelin {

// Codes 32 to 126 as themselves, any other byte as "\x" and two lower-case
// hex digits: "DX50" stays, "DX5" followed by byte 1 becomes DX5\x01.
std::string report_raw_text(std::string_view bytes);

// A box type or element id given as its bytes, most significant first, as
// "0x" and lower-case hex digits without leading zeros ("0x0" for none).
std::string report_hex_bytes(std::string_view bytes);

// The bytes with leading NULs removed and blanks, tabs and NULs trimmed at
// both ends, escaped as report_raw_text: the id read as text.
std::string report_id_text(std::string_view bytes);

}  // namespace quarvelin
