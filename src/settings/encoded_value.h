// The text-safe encoding that lets any setting live in a text column of the
// settings database. It is a stored format: the bytes are fixed.
//
//   9B 9B, kind (98 serialized value, 99 raw buffer), L, the 12-byte header
//   offset-encoded in L bytes, then the payload offset-encoded.
//
// Offset encoding picks a byte e so that few input bytes map to 0, 1 or 39
// (NUL, the escape and the apostrophe) and escapes those that still do.
#pragma once

#include "settings/value.h"

#include <optional>
#include <string>
#include <string_view>

namespace quarvelin {

// Serialized value bytes (type byte, then the type's bytes).
[[nodiscard]] bool serialize_value(const SettingValue& value, std::string& out);
// Reads one serialized value; the whole input must be used.
std::optional<SettingValue> deserialize_value(std::string_view bytes);

std::string offset_encode(std::string_view input);
// Decodes one section. Fails when it would yield more than max_output bytes
// or ends inside an escape.
std::optional<std::string> offset_decode(std::string_view section, size_t max_output);

// The encoded-value text of a value: kind 0x99 for a RawBuffer, else kind
// 0x98 (serialized, zlib level 9 when that is shorter). Fails when the value
// cannot be serialized.
std::optional<std::string> encode_value(const SettingValue& value);

// A column's text as SQLite gives it: plain text is a string; an
// encoded-value gives its value; a damaged one gives undefined.
SettingValue decode_column(std::optional<std::string_view> text);

}  // namespace quarvelin
