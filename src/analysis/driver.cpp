#include "analysis/driver.h"

#include "analysis/audio_tags.h"
#include "analysis/avi_walker.h"
#include "analysis/mp4_walker.h"
#include "analysis/mkv_walker.h"
#include "analysis/flv_walker.h"
#include "analysis/stream_queries.h"
#include "image/image_file.h"
#include "settings/messages.h"
#include "settings/text.h"
#include "streams/credits.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <ctime>
#include <memory>

namespace quarvelin {
namespace {

constexpr int kMessageFileNotFound = 101;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The path opened for reading when it names a regular file, with its status
// in *st. It is opened without blocking and checked before anything reads
// it: opening a FIFO for reading blocks until a writer comes (for ever, in
// the Open dialog), and a FIFO, socket, device or folder is no file to
// analyse. Reads then block as usual.
File open_regular_file(const std::string& path, struct stat* st) {
    if (path.empty())
        return nullptr;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode) || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file)
        ::close(fd);
    return File(file);
}

bool rewind_file(std::FILE* file) { return ::fseeko(file, 0, SEEK_SET) == 0; }

// The AVI walker reads the chunk tree beside the AVI reader, which gives the
// index (frame sizes, key frames, audio chunk counts).
std::optional<Recognised> attempt_avi(AttemptInput& in) {
    FileReader file;
    if (!file.open(in.path))
        return std::nullopt;
    FileinfoAvi info;
    info.avi = Avi::open(in.path);
    AviWalkOptions options;
    options.complete = in.state.complete;
    options.audio_demux = in.state.audio_demux;
    options.audio_output = in.state.audio_fpout.value_or("");
    options.skip_garbage = in.settings.get_bool("audio-saving-skip-garbage").value_or(false);
    options.progress = [&in](FileReader& f) { return in.progress.report(in.state, f.position()); };
    if (!parse_avi(file, options, info)) {
        parse_avi_clean(info);
        return std::nullopt;
    }
    avi_finish(info);
    const int64_t video = info.video;
    const int64_t audio = info.audio;
    Aud* extraction = info.extraction_aud();
    return Recognised{std::move(info), video, audio, extraction};
}

// A Matroska or WebM file begins with the EBML header (or, in some damaged
// or raw files, with the Segment itself).
std::optional<Recognised> attempt_mkv(AttemptInput& in) {
    FileReader file;
    if (!file.open(in.path) || !mkv_probe(file))
        return std::nullopt;
    FileinfoMkv info;
    MkvWalkOptions options;
    options.complete = in.state.complete;
    options.audio_demux = in.state.audio_demux;
    options.audio_output = in.state.audio_fpout.value_or("");
    options.skip_garbage = in.settings.get_bool("audio-saving-skip-garbage").value_or(false);
    options.progress = [&in](FileReader& f) { return in.progress.report(in.state, f.position()); };
    if (!parse_mkv(file, options, info)) {
        parse_mkv_clean(info);
        return std::nullopt;
    }
    mkv_finish(info);
    const int64_t video = info.video;
    const int64_t audio = info.audio;
    Aud* extraction = info.extraction_aud();
    return Recognised{std::move(info), video, audio, extraction};
}

// The MP4 walker reads the box tree by itself and positions itself; after
// an abort during an earlier attempt it still refuses to start.
std::optional<Recognised> attempt_mp4(AttemptInput& in) {
    if (in.state.aborted)
        return std::nullopt;
    FileReader file;
    if (!file.open(in.path))
        return std::nullopt;
    FileinfoMp4 info;
    Mp4WalkOptions options;
    options.complete = in.state.complete;
    options.audio_demux = in.state.audio_demux;
    options.audio_output = in.state.audio_fpout.value_or("");
    options.skip_garbage = in.settings.get_bool("audio-saving-skip-garbage").value_or(false);
    options.progress = [&in](FileReader& f) { return in.progress.report(in.state, f.position()); };
    if (!parse_mp4(file, options, info)) {
        (void)parse_mp4_clean(info);
        return std::nullopt;
    }
    const int64_t video = info.video;
    const int64_t audio = info.audio;
    Aud* extraction = info.extraction;
    return Recognised{std::move(info), video, audio, extraction};
}

// Tried even after an abort, but an aborted analysis takes no FLV result.
std::optional<Recognised> attempt_flv(AttemptInput& in) {
    if (in.state.aborted)
        return std::nullopt;
    FileReader file;
    if (!file.open(in.path))
        return std::nullopt;
    FlvWalkOptions options;
    options.complete = in.state.complete;
    // An FLV has one audio track: only whether one is extracted matters.
    options.extraction = in.state.audio_demux.has_value();
    options.audio_output = in.state.audio_fpout.value_or("");
    options.skip_garbage = in.settings.get_bool("audio-saving-skip-garbage").value_or(false);
    options.progress = [&in](FileReader& f) { return in.progress.report(in.state, f.position()); };
    FileinfoFlv info;
    if (!parse_flv(file, options, info)) {
        (void)parse_flv_clean(info);
        return std::nullopt;
    }
    const int64_t video = info.video;
    const int64_t audio = info.audio;
    Aud* extraction = options.extraction && info.aud && info.aud->has_output() ? info.aud.get() : nullptr;
    return Recognised{std::move(info), video, audio, extraction};
}

std::optional<Recognised> attempt_image(AttemptInput& in) {
    auto pix = pix_file_info(in.path);
    if (!pix)
        return std::nullopt;
    return Recognised{std::move(*pix), 0, 0, nullptr};
}

constexpr std::array<FormatAttempt, 6> kAttempts = {{
    {"avi", AttemptStart::rewound, attempt_avi},
    {"mkv", AttemptStart::rewound, attempt_mkv},
    {"mp4", AttemptStart::as_is, attempt_mp4},
    {"flv", AttemptStart::rewound_if_not_aborted, attempt_flv},
    {"aud", AttemptStart::rewound, attempt_raw_audio},
    {"pix", AttemptStart::not_aborted, attempt_image},
}};

bool may_start(const FormatAttempt& attempt, const AnalysisState& state, std::FILE* file) {
    switch (attempt.start) {
        case AttemptStart::rewound:
            return !state.aborted && rewind_file(file);
        case AttemptStart::as_is:
            return true;
        case AttemptStart::rewound_if_not_aborted:
            if (!state.aborted)
                (void)rewind_file(file);
            return true;
        case AttemptStart::not_aborted:
            return !state.aborted;
    }
    return false;
}

// The modification time in whole seconds, in the local zone of that time.
Date file_date(const struct stat& st) {
    std::tm local{};
    std::time_t t = st.st_mtime;
    ::localtime_r(&t, &local);
    return Date::from_unix(Rational(static_cast<int64_t>(st.st_mtime)), static_cast<int32_t>(local.tm_gmtoff));
}

std::string after_last_slash(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void propose_credits(AnalysisState& state) {
    state.correction.assign(static_cast<size_t>(state.video), CorrectionRow{});
    for (int64_t n = 0; n < state.video; ++n)
        if (auto stream = stream_video(state, n))
            state.correction[static_cast<size_t>(n)] = {stream->vid, vid_credits_start(*stream->vid),
                                                        vid_credits_end(*stream->vid)};
}

}  // namespace

std::span<const FormatAttempt> format_attempts() { return kAttempts; }

std::optional<Recognised> attempt_raw_audio(AttemptInput& in) {
    const bool skip_garbage = in.settings.get_bool("audio-saving-skip-garbage").value_or(false);
    const AudTags tags = raw_audio_tags(in.file, in.state.filesize.value_or(0));
    // A stream object whose format is not locked yet moves on to the later
    // formats by itself, so starting at AC3 and DTS only matters when the
    // earlier rounds locked on a false start.
    for (AudFormat kind : {AudFormat::mpeg, AudFormat::ac3, AudFormat::dts}) {
        if (in.state.aborted || !rewind_file(in.file))
            break;
        auto aud = std::make_unique<Aud>(in.file, kind);
        if (!aud->set_tags(tags))
            return std::nullopt;
        if (in.state.audio_fpout && !aud->set_output(*in.state.audio_fpout, skip_garbage))
            return std::nullopt;  // the track cannot be written: no extraction
        while (aud->feed(kRawAudioBlock)) {
            if (aud->format() && !in.progress.report(in.state, ::ftello(in.file)))
                break;
        }
        // Mostly skipped bytes are stray sync words in some other data. Tags
        // are not garbage, however large a cover picture makes them.
        const int64_t tag_bytes = aud->tag_bytes();
        const int64_t skipped = aud->initial_skip() + aud->internal_skip() + aud->final_skip() - tag_bytes;
        if (in.state.aborted || !aud->format() || 5 * skipped >= aud->bytes_read() - tag_bytes) {
            in.progress.close();
            continue;
        }
        Aud* extraction = in.state.audio_fpout ? aud.get() : nullptr;
        return Recognised{FileinfoAud{std::move(aud)}, 0, 1, extraction};
    }
    return std::nullopt;
}

std::optional<X264Log> find_x264_log(const std::string& folder) {
    for (const char* name : {"x264 2nd pass.log", "x264.log"})
        if (auto log = parse_x264_log(folder + name))
            return log;
    return std::nullopt;
}

bool parse_file(AnalysisState& state, bool complete, AnalysisServices& services) {
    services.progress.drain_events();

    const std::string path = state.path.value_or("");
    struct stat st {};
    File file = open_regular_file(path, &st);
    if (!file) {
        services.messages.warning(str_trim(path) + msg(kMessageFileNotFound));
        if (state.filesize)
            state.path = services.settings.get_string("path");
        else
            state.path.reset();
        return false;
    }

    parse_run_cleaner(state);
    state.filetime = file_date(st);
    state.filesize = static_cast<int64_t>(st.st_size);
    state.file_id = file_identity(st);

    if (auto magic = probe_magic(path))
        state.magic = str_trim(*magic);
    else
        state.magic.reset();
    state.id3tag = probe_id3(path);
    probe_exif(path);

    state.video = 0;
    state.audio = 0;
    state.complete = complete;
    state.aborted = false;

    AttemptInput input{state, file.get(), path, services.settings, services.progress};
    for (const FormatAttempt& attempt : kAttempts) {
        if (!may_start(attempt, state, file.get()))
            continue;
        if (auto recognised = attempt.run(input)) {
            state.fileinfo = std::move(recognised->fileinfo);
            state.video = recognised->video;
            state.audio = recognised->audio;
            state.audio_aud = recognised->extraction;
            break;
        }
    }

    file.reset();
    services.progress.close();
    if (state.aborted)
        state.complete = false;

    state.path = path;
    state.short_path = str_trim(after_last_slash(path));
    state.time = Date::now();

    if (state.video > 0 && state.complete)
        propose_credits(state);
    if (size_t slash = path.rfind('/'); slash != std::string::npos && stream_has_avc(state))
        state.log_x264 = find_x264_log(path.substr(0, slash + 1));

    return services.settings.cfg_set("path", path);
}

void parse_file_quiet(AnalysisState& state, AnalysisServices& services) {
    (void)parse_file(state, false, services);
}

}  // namespace quarvelin
