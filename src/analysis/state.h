// The state of the current analysis: what the driver found in the analysed
// file, what the report, the menus and the DRF window read of it, and the
// mode of an audio extraction that runs the analysis to write one track.
//
// The result of a container walk, fileinfo, has one shape per file type. Its
// alternatives own their stream objects, so replacing the result (the next
// analysis, or reset_result()) releases them. A walker that plugs into the
// driver adds its result type to Fileinfo; each type names its FileType.
#pragma once

#include "analysis/file_identity.h"
#include "analysis/file_type.h"
#include "analysis/fileinfo_avi.h"
#include "analysis/fileinfo_flv.h"
#include "analysis/fileinfo_mkv.h"
#include "analysis/fileinfo_mp4.h"
#include "analysis/probes.h"
#include "analysis/x264_log.h"
#include "image/image_file.h"
#include "settings/date.h"
#include "streams/audio.h"
#include "streams/vid.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quarvelin {

// A raw audio stream: the file is one MPEG audio, AC3 or DTS stream.
struct FileinfoAud {
    static constexpr FileType type = FileType::Aud;
    std::unique_ptr<Aud> aud;  // never null in a committed result
};

// A still image: FileinfoPix (image/image_file.h), whose type is named here.
template <class T>
constexpr FileType fileinfo_type = T::type;
template <>
inline constexpr FileType fileinfo_type<FileinfoPix> = FileType::Pix;

// std::monostate: no result (nothing recognised the file, or no analysis).
using Fileinfo =
    std::variant<std::monostate, FileinfoAud, FileinfoPix, FileinfoAvi, FileinfoMkv, FileinfoMp4, FileinfoFlv>;

// Frames to leave out of the quantiser statistics of one video stream
// (opening and closing credits), proposed after a complete analysis and
// changed by the user.
struct CorrectionRow {
    Vid* vid = nullptr;  // owned by the fileinfo; null when the stream could not be fetched
    int64_t skip_first = 0;
    int64_t skip_last = 0;
};

// A number no earlier result got. One thread analyses; the numbers only need
// to differ.
inline uint64_t next_result_id() {
    static uint64_t last = 0;
    return ++last;
}

struct AnalysisState {
    // The file to analyse; afterwards the analysed file.
    std::optional<std::string> path;
    std::optional<std::string> short_path;  // the name after the last "/"
    std::optional<Date> filetime;           // modification time
    std::optional<int64_t> filesize;        // set once a file has been analysed
    std::optional<FileIdentity> file_id;    // the file that was read
    std::optional<Date> time;               // when the analysis ended

    Fileinfo fileinfo;
    int64_t video = 0;  // streams of each kind that the walker found
    int64_t audio = 0;
    bool complete = false;  // every frame was parsed (false after an abort)
    bool aborted = false;   // the user stopped the analysis

    std::optional<std::string> magic;
    // Empty when the file has no ID3 tag; nullopt when it could not be read.
    std::optional<std::vector<Id3Frame>> id3tag;
    std::vector<CorrectionRow> correction;  // one row per video stream
    std::optional<X264Log> log_x264;

    // Audio extraction: a complete analysis that writes audio track
    // audio_demux (1-based, numbered as stream_audio_list numbers them) to
    // the file audio_fpout. The walker opens a stream object only for that
    // track and leaves it in audio_aud (owned by the fileinfo) for the
    // extraction to flush.
    std::optional<int64_t> audio_demux;
    std::optional<std::string> audio_fpout;
    Aud* audio_aud = nullptr;

    std::optional<FileType> filetype() const {
        return std::visit(
            []<class T>(const T&) -> std::optional<FileType> {
                if constexpr (std::is_same_v<T, std::monostate>)
                    return std::nullopt;
                else
                    return fileinfo_type<T>;
            },
            fileinfo);
    }

    // Which result the state holds: a new number whenever the result is
    // released, so a window that works on one result can tell that it has
    // been replaced (its stream objects are gone by then).
    uint64_t result_id = next_result_id();

    // Releases the result and everything that points into it.
    void reset_result() {
        result_id = next_result_id();
        correction.clear();
        audio_aud = nullptr;
        fileinfo = std::monostate{};
        log_x264.reset();
    }
};

}  // namespace quarvelin
