// The result of analysing a Flash Video file, as the FLV walker leaves it for
// the report: the header, the onMetaData properties, the codecs of the
// first video and audio tags and the stream objects it fed.
//
// The FLV walker (analysis/flv_walker.h) builds it; the script-data reader
// (analysis/flv_script.h) stores the onMetaData properties into it.
#pragma once

#include "analysis/file_type.h"
#include "settings/date.h"
#include "settings/rational.h"
#include "streams/audio.h"
#include "streams/vid.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace quarvelin {

// A script-data value that is kept: a number (the exact value of the
// double), a boolean, a text, a date, or a reference (an integer).
using FlvScriptValue = std::variant<Rational, bool, std::string, Date, int64_t>;

struct FileinfoFlv {
    static constexpr FileType type = FileType::Flv;

    int64_t version = 0;  // header version
    int64_t video = 0;    // 1 when the header announces video
    int64_t audio = 0;    // 1 when the header announces audio

    // The well-known onMetaData numbers (a property of another type under
    // these names is not kept). duration is replaced by totalduration when
    // the file has it; framerate, when the file has none, is computed from
    // the timestamps of the video tags that carry a frame, when they are
    // regular; width and height, when the file has none, come from the
    // video object.
    std::optional<Rational> duration;
    std::optional<Rational> width;
    std::optional<Rational> height;
    std::optional<Rational> framerate;
    std::optional<Rational> totaldatarate;  // kbit/s
    std::optional<Rational> videodatarate;
    std::optional<Rational> audiodatarate;
    std::optional<Rational> audiosamplerate;
    std::optional<Rational> audiosamplesize;
    std::optional<Rational> bytelength;
    // Kept for what they are, but not shown: "duration" takes totalduration's
    // value, and the codecs are named from the tags themselves.
    std::optional<Rational> totalduration;
    std::optional<Rational> videocodecid;
    std::optional<Rational> audiocodecid;

    // Every other property, in key order, with "encryption" (some tag had
    // the filter bit set). A well-known name whose value is not a number
    // (a text "duration") is kept here, as what it is.
    std::map<std::string, FlvScriptValue> script;

    std::optional<std::string> vcodec;  // codec name of the first video tag
    // The first audio tag: codec name and, where the format gives them,
    // rate (Hz, 5512.5 exactly for the lowest), sample size and channels.
    std::optional<std::string> acodec;
    std::optional<Rational> afreq;
    std::optional<int64_t> abits;
    std::optional<int64_t> achan;

    std::unique_ptr<Vid> vid;  // AVC video only
    std::unique_ptr<Aud> aud;  // MP3 and AAC audio only
    // The video data bytes after the per-tag headers, of the tags counted.
    int64_t vid_size = 0;
};

}  // namespace quarvelin
