// The script-data reader of FLV files: decodes the AMF0 values of a
// script-data tag (normally the name "onMetaData" and an ECMA array of
// properties) and stores the properties into the FLV result as they are met.
//
// Thirteen well-known numeric properties ("duration", "width", "framerate",
// ...) go to their own fields when they are numbers; every other property,
// and a well-known one that is not a number, goes to the result's script
// table. Arrays and objects are flattened: their properties are stored under
// their own names at any depth, and the compound value itself leaves no
// entry. Values without a name (the elements of a strict array) are read and
// dropped.
//
// The reader works on the tag body in memory: every field is taken from the
// bytes the tag still holds, so a value never runs past its tag.
#pragma once

#include "analysis/bounded_read.h"
#include "analysis/fileinfo_flv.h"

#include <optional>
#include <string>

namespace quarvelin {

// Arrays and objects nest at most this deep; a deeper value fails like any
// malformed one. Real metadata nests two or three levels (onMetaData, the
// keyframes object, its arrays).
constexpr int kMaxAmfDepth = 64;

// The body of a script-data tag: a string marker, the name and its value.
// Anything after that first named value is not read. False when the body is
// malformed; properties stored before the fault stay in info.
[[nodiscard]] bool amf_read_named_value(SpanReader& in, FileinfoFlv& info);

// One value (marker and payload) at nesting depth depth. Properties inside
// arrays and objects are stored into info; result is the value itself, or
// nullopt for a value that keeps nothing (compound values, null, undefined,
// numbers that are not finite, dates out of range).
[[nodiscard]] bool amf_read_value(SpanReader& in, FileinfoFlv& info, std::optional<FlvScriptValue>& result,
                                  int depth = 0);

// The storing rule for one property: an empty text, and a 0 under one of the
// well-known names other than the codec ids, are dropped; a value stores or
// replaces the property; no value (nullopt) removes it.
void parse_flv_metadata(FileinfoFlv& info, const std::string& name, const std::optional<FlvScriptValue>& value);

}  // namespace quarvelin
