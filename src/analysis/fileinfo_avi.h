// The result of analysing an AVI file: what the AVI walker read from the
// chunk tree (file and stream headers, INFO and JUNK texts, OpenDML and DivX
// Media Format marks, chunks cut at their parent's end), the stream objects
// it fed, the key-frame statistics of the video index, and the Avi handle
// opened on the same file with its index.
#pragma once

#include "analysis/avi.h"
#include "analysis/file_type.h"
#include "analysis/info_set.h"
#include "settings/rational.h"
#include "streams/audio.h"
#include "streams/vid.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarvelin {

// The header fields of one stream. Which of them a stream has depends on
// its type and on the chunks its header list holds.
struct AviStreamFields {
    std::optional<std::string> handler;  // strh fccHandler, trimmed ("vids" only)
    uint32_t scale = 0;                  // strh dwScale
    uint32_t rate = 0;                   // strh dwRate
    uint32_t start = 0;                  // strh dwStart
    std::optional<Rational> delay;       // start x scale / rate, seconds
    std::optional<bool> vbr;             // "auds": strh dwSampleSize is 0

    // Video strf.
    std::optional<int64_t> width;         // biWidth, read unsigned
    std::optional<int64_t> height;        // biHeight, read unsigned
    std::optional<std::string> fourcc;    // biCompression, trimmed

    // Audio strf.
    std::optional<int64_t> tag;          // wFormatTag
    std::optional<int64_t> channels;     // nChannels
    std::optional<int64_t> frequency;    // nSamplesPerSec
    std::optional<Rational> bitrate;     // nAvgBytesPerSec x 8 / 1000, kbit/s

    std::optional<std::string> name;     // strn, trimmed, never empty

    // vprp dwFrameAspectRatio: x is its high half, y its low half.
    std::optional<int64_t> vprp_aspect_x;
    std::optional<int64_t> vprp_aspect_y;

    // Audio fed before the first chunk of a video stream, in seconds.
    std::optional<Rational> preload;
    // Chunks of the first video stream fed before this audio's first frame
    // was recognised.
    std::optional<int64_t> preload_frames;
};

// One stream of the file, in the order of the stream headers.
struct AviStreamEntry {
    // The strh fccType as read: "vids", "auds", "txts", ...; every video
    // stream after the first of a DivX Media Format file becomes "sdmf".
    std::string type;
    AviStreamFields fields;
    // The stream object: a Vid for a video stream (dropped again when its
    // bitstream was not recognised), an Aud for an audio stream of a format
    // the program parses (during an extraction only for the chosen track).
    std::unique_ptr<Vid> vid;
    std::unique_ptr<Aud> aud;
    // Video: chunks fed. Audio during an extraction: chunks fed.
    int64_t chunks_fed = 0;
    // Audio outside an extraction: the largest distance in seconds between
    // the audio duration fed and the time of the video fed ("Max A/V diff").
    Rational max_av_diff;
    // The first video stream: "fps1", the rate of its stream header.
    std::optional<Rational> fps;
    // An audio stream: the index in streams of the first video stream.
    std::optional<size_t> first_video;
};

// The key-frame statistics of the reader's video index.
struct AviKeyframeInfo {
    int64_t keyframes = 0;      // "avi-video-keyframes"
    int64_t min_keyint = 1;     // "avi-video-min-keyint", in frames
    int64_t max_keyint = 1;     // "avi-video-max-keyint"
    std::string keyframes_text;  // "avi-keyframes": "4 (0; 26; 51; 76)"
    std::string nulframes_text;  // "avi-nulframes"
};

// A LIST goog.
struct AviGoogleList {
    int64_t offset = 0;  // of the chunk header
    int64_t size = 0;    // padded payload size + 8
    int64_t depth = 0;   // nesting depth
};

struct FileinfoAvi {
    static constexpr FileType type = FileType::Avi;

    int64_t video = 0;  // video stream formats (strf of a "vids" stream) met
    int64_t audio = 0;  // audio stream formats met
    bool odml = false;        // an indx, a vprp, a LIST odml or a RIFF AVIX
    bool odml_multi = false;  // a RIFF AVIX
    bool odml_index = false;  // an indx
    bool dmf_menu = false;    // a RIFF MENU
    bool rec_lists = false;   // a LIST rec

    // Present once the main header was read. It holds the streams whose
    // header was read, at most as many as the main header announces.
    std::optional<std::vector<AviStreamEntry>> streams;
    uint32_t announced_streams = 0;  // avih dwStreams
    int64_t curstream = -1;          // index of the last stream header read

    std::optional<Rational> fps1;  // rate / scale of the first video stream header
    std::optional<Rational> fps2;  // 1000000 / avih dwMicroSecPerFrame

    // The n-th stream (from 0) of the type ("vids", "auds"); nullptr when
    // there is none.
    const AviStreamEntry* stream_of_type(std::string_view type, int64_t n) const {
        if (!streams)
            return nullptr;
        for (const AviStreamEntry& e : *streams)
            if (e.type == type && n-- == 0)
                return &e;
        return nullptr;
    }

    // The frame rate of the n-th video stream (from 0), whose header fields
    // are f. "fps1" and the main header describe the first video stream
    // only: a later one has its own header's rate / scale, none where either
    // is 0.
    std::optional<Rational> video_rate(int64_t n, const AviStreamFields& f) const {
        if (n == 0)
            return fps1;
        if (f.rate == 0 || f.scale == 0)
            return std::nullopt;
        return Rational(int64_t{f.rate}, int64_t{f.scale});
    }
    std::optional<int64_t> width;            // avih dwWidth
    std::optional<int64_t> height;           // avih dwHeight
    std::optional<int64_t> riff_avi_frames;  // avih dwTotalFrames
    std::optional<int64_t> strl_pos;   // last LIST strl: file offset of its list type
    std::optional<int64_t> strl_size;  // its padded payload size + 8
    std::optional<AviGoogleList> google;

    InfoSet<std::pair<std::string, std::string>> info;  // (chunk id, text) of LIST INFO
    InfoSet<std::string> junk;                          // texts repeated in JUNK chunks
    // The trimmed id of every chunk that ran past its parent, in file order.
    std::optional<std::vector<std::string>> corrupt;

    std::optional<AviKeyframeInfo> keyframes;  // only with a video index

    // During an extraction: the index in streams of the chosen track.
    std::optional<size_t> extraction_stream;

    std::optional<Avi> avi;

    // The Aud writing the extracted track, nullptr when there is none.
    Aud* extraction_aud() const {
        if (!extraction_stream || !streams || *extraction_stream >= streams->size())
            return nullptr;
        return (*streams)[*extraction_stream].aud.get();
    }
};

}  // namespace quarvelin
