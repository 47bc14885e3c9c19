#include "analysis/avi_walker.h"

#include "analysis/bounded_read.h"

#include "analysis/keyframes.h"
#include "settings/text.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string_view>

namespace quarvelin {

namespace {

// Lists nested deeper than this are skipped, as the AVI reader skips them
// in the header list: the walker recurses, and the limit keeps a file made
// of nothing but list headers from recursing without end.
constexpr int kMaxDepth = avi_max_list_depth;
// Texts (INFO, strn, the JUNK filler) are read up to this many bytes. Real
// ones are a few dozen; a huge chunk must not cost its size in memory.
constexpr int64_t kMaxTextBytes = 1 << 20;
// How often the movi walk reports progress: every 300 chunks of a video
// stream (or of the audio of a file without video) and every 1000 chunks of
// an extracted track.
constexpr int64_t kProgressChunks = 300;
constexpr int64_t kProgressExtractedChunks = 1000;
// An ordinary analysis stops feeding movi once a video stream has this many.
constexpr int64_t kPreloadVideoChunks = 20;
// The read-ahead once no video stream is read any more (every one is an
// unknown bitstream): the walk then reads chunk headers and audio chunks
// between video chunks it skips, and a full read-ahead would bring in a
// good part of every skipped raw-video frame.
constexpr size_t kSkimReadAhead = 4096;

using Fourcc = std::array<char, 4>;

bool is(const Fourcc& id, std::string_view name) { return std::string_view(id.data(), 4) == name; }
bool is(const std::optional<Fourcc>& id, std::string_view name) { return id && is(*id, name); }

std::string trimmed(const uint8_t* p, size_t n) { return str_trim(std::string_view(reinterpret_cast<const char*>(p), n)); }

// The stream number of a movi chunk id ("00dc", "01wb", "12wb"): its first
// two characters as decimal digits.
std::optional<size_t> chunk_stream_number(const Fourcc& id) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (!digit(id[0]) || !digit(id[1]))
        return std::nullopt;
    return static_cast<size_t>((id[0] - '0') * 10 + (id[1] - '0'));
}

class AviWalker {
public:
    AviWalker(FileReader& file, const AviWalkOptions& options, FileinfoAvi& info)
        : file_(file), options_(options), info_(info) {}

    // The chunks from the file's position up to end, inside a list of type
    // parent (none for the file itself), depth levels down.
    [[nodiscard]] bool parse_avi_riff(int64_t end, const std::optional<Fourcc>& parent, int depth);

private:
    [[nodiscard]] bool parse_list(const Fourcc& id, uint32_t size, int64_t payload, int64_t chunk_end, int depth,
                                  bool first);
    [[nodiscard]] bool parse_chunk(const Fourcc& id, uint32_t size, int64_t payload, int64_t chunk_end,
                                   const std::optional<Fourcc>& parent);
    [[nodiscard]] bool parse_avih(uint32_t size, int64_t payload, int64_t available);
    [[nodiscard]] bool parse_strh(uint32_t size, int64_t payload, int64_t available);
    [[nodiscard]] bool parse_strf(uint32_t size, int64_t payload, int64_t available);
    [[nodiscard]] bool parse_vprp(uint32_t size, int64_t payload, int64_t available);
    void parse_avi_movi(AviStreamEntry* entry, int64_t size);
    void complete_streams();

    // The first n bytes of the payload at payload, when the chunk (as far as
    // its parent lets it run) holds them.
    [[nodiscard]] bool read_header(int64_t payload, int64_t available, size_t n);
    std::optional<std::string> read_text(int64_t payload, int64_t length);
    AviStreamEntry* current_stream();
    // The media chunk of size bytes at the file's position, read into the
    // reused payload buffer; nullopt when it cannot be read.
    std::optional<std::span<const uint8_t>> read_payload(int64_t size);
    bool report_progress() { return !options_.progress || options_.progress(file_); }
    // Whether some video stream still has its chunks read.
    bool reads_video() const;

    FileReader& file_;
    const AviWalkOptions& options_;
    FileinfoAvi& info_;
    bool stop_ = false;
    bool video_header_seen_ = false;
    int64_t audio_only_chunks_ = 0;
    std::array<uint8_t, 64> header_{};
    std::vector<uint8_t> payload_;  // only grows, so no chunk allocates or clears it
};

std::optional<std::span<const uint8_t>> AviWalker::read_payload(int64_t size) {
    // size is bounded by the chunk's parent, and so by the file.
    const auto n = static_cast<size_t>(size);
    if (payload_.size() < n)
        payload_.resize(n);
    if (!file_.read_exact(payload_.data(), n))
        return std::nullopt;
    return std::span<const uint8_t>(payload_.data(), n);
}

bool AviWalker::read_header(int64_t payload, int64_t available, size_t n) {
    return static_cast<int64_t>(n) <= available && file_.seek(payload) && file_.read_exact(header_.data(), n);
}

std::optional<std::string> AviWalker::read_text(int64_t payload, int64_t length) {
    const auto n = static_cast<size_t>(std::min(length, kMaxTextBytes));
    std::string bytes(n, '\0');
    if (!file_.seek(payload) || !file_.read_exact(bytes.data(), n))
        return std::nullopt;
    return str_trim(bytes);
}

AviStreamEntry* AviWalker::current_stream() {
    if (!info_.streams || info_.curstream < 0 || info_.curstream >= static_cast<int64_t>(info_.streams->size()))
        return nullptr;
    return &(*info_.streams)[static_cast<size_t>(info_.curstream)];
}

bool AviWalker::parse_avi_riff(int64_t end, const std::optional<Fourcc>& parent, int depth) {
    while (file_.position() + 8 < end && !(stop_ && (is(parent, "movi") || is(parent, "rec ")))) {
        Fourcc id{};
        if (!file_.read_exact(id.data(), 4))
            return false;
        const auto size = file_.read_u32le();
        if (!size)
            return false;
        const int64_t payload = file_.position();
        const bool first = payload <= 8;
        if (first && !is(id, "RIFF"))
            return false;
        int64_t chunk_end = payload + static_cast<int64_t>(*size) + static_cast<int64_t>(*size & 1);
        if (chunk_end > end) {
            if (!info_.corrupt)
                info_.corrupt.emplace();
            info_.corrupt->push_back(str_trim(std::string_view(id.data(), 4)));
            chunk_end = end;
        }
        if (is(id, "RIFF") || is(id, "LIST")) {
            if (!parse_list(id, *size, payload, chunk_end, depth, first))
                return false;
        } else if (!parse_chunk(id, *size, payload, chunk_end, parent)) {
            return false;
        }
        if (!file_.seek(chunk_end))
            return false;
    }
    return true;
}

bool AviWalker::parse_list(const Fourcc& id, uint32_t size, int64_t payload, int64_t chunk_end, int depth,
                           bool first) {
    Fourcc type{};
    // A list too short for its type is skipped like any unknown chunk.
    const bool has_type = chunk_end - payload >= 4 && file_.read_exact(type.data(), 4);
    if (first && !(has_type && is(type, "AVI ")))
        return false;
    if (!has_type)
        return true;
    const bool riff = is(id, "RIFF");
    const int64_t padded_size = static_cast<int64_t>(size) + static_cast<int64_t>(size & 1);
    if (!riff && is(type, "strl")) {
        info_.strl_pos = payload;
        info_.strl_size = padded_size + 8;
    } else if (!riff && is(type, "goog")) {
        info_.google = AviGoogleList{payload - 8, padded_size + 8, depth};
    } else if (!riff && is(type, "odml")) {
        info_.odml = true;
    } else if (riff && is(type, "AVIX")) {
        info_.odml = true;
        info_.odml_multi = true;
    } else if (riff && is(type, "MENU")) {
        info_.dmf_menu = true;
    } else if (!riff && is(type, "rec ")) {
        info_.rec_lists = true;
    }
    if (depth + 1 > kMaxDepth)
        return true;
    if (!parse_avi_riff(chunk_end, type, depth + 1))
        return false;
    if (is(type, "hdrl") && info_.streams)
        complete_streams();
    return true;
}

bool AviWalker::parse_chunk(const Fourcc& id, uint32_t size, int64_t payload, int64_t chunk_end,
                            const std::optional<Fourcc>& parent) {
    // The payload as far as the parent lets it run.
    const int64_t available = chunk_end - payload;
    const int64_t length = std::min<int64_t>(size, available);

    if (is(parent, "INFO")) {
        auto text = read_text(payload, length);
        if (text && !(is(id, "JUNK") && text->empty()))
            info_set_add(info_.info, std::pair(std::string(id.data(), 4), *text));
    }
    if (is(id, "JUNK") && length > 0 && file_.seek(payload)) {
        auto text = avi_read_text(file_, static_cast<uint64_t>(std::min(length, kMaxTextBytes)));
        if (text) {
            std::string t = str_trim(*text);
            if (!t.empty())
                info_set_add(info_.junk, t);
        }
    }
    if (is(id, "indx")) {
        info_.odml = true;
        info_.odml_index = true;
    }
    if (is(parent, "hdrl") && is(id, "avih"))
        return parse_avih(size, payload, available);
    if (is(parent, "strl")) {
        if (is(id, "strh"))
            return parse_strh(size, payload, available);
        if (is(id, "strf"))
            return parse_strf(size, payload, available);
        if (is(id, "strn")) {
            auto text = read_text(payload, length);
            if (text && !text->empty()) {
                AviStreamEntry* entry = current_stream();
                if (!entry)
                    return false;
                entry->fields.name = *text;
            }
            return true;
        }
        if (is(id, "vprp"))
            return parse_vprp(size, payload, available);
    }
    if (is(parent, "movi") || is(parent, "rec ")) {
        AviStreamEntry* entry = nullptr;
        if (auto n = chunk_stream_number(id); n && info_.streams && *n < info_.streams->size())
            entry = &(*info_.streams)[*n];
        if (entry && file_.seek(payload))
            parse_avi_movi(entry, length);
    }
    return true;
}

bool AviWalker::parse_avih(uint32_t size, int64_t payload, int64_t available) {
    if (size < 40 || info_.streams || !read_header(payload, available, 40))
        return false;
    const uint8_t* h = header_.data();
    if (uint32_t us = le32(h); us != 0)
        info_.fps2 = Rational(1000000) / Rational(us);
    info_.riff_avi_frames = le32(h + 16);
    info_.announced_streams = le32(h + 24);
    info_.width = le32(h + 32);
    info_.height = le32(h + 36);
    // Grown one entry per stream header; the announced count only limits it.
    info_.streams.emplace();
    info_.curstream = -1;
    return true;
}

bool AviWalker::parse_strh(uint32_t size, int64_t payload, int64_t available) {
    if (size < 48 || !info_.streams || info_.curstream + 1 >= static_cast<int64_t>(info_.announced_streams) ||
        !read_header(payload, available, 48))
        return false;
    const uint8_t* h = header_.data();
    info_.curstream += 1;
    AviStreamEntry& entry = info_.streams->emplace_back();
    entry.type.assign(reinterpret_cast<const char*>(h), 4);
    AviStreamFields& f = entry.fields;
    const bool video = entry.type == "vids";
    if (video)
        f.handler = trimmed(h + 4, 4);
    f.scale = le32(h + 20);
    f.rate = le32(h + 24);
    f.start = le32(h + 28);
    const uint32_t sample_size = le32(h + 44);
    if (f.rate != 0)
        f.delay = Rational(f.start) * Rational(f.scale) / Rational(f.rate);
    if (video && !video_header_seen_) {
        video_header_seen_ = true;
        if (f.scale != 0)
            info_.fps1 = Rational(f.rate) / Rational(f.scale);
    }
    if (entry.type == "auds")
        f.vbr = sample_size == 0;
    return true;
}

bool AviWalker::parse_strf(uint32_t size, int64_t payload, int64_t available) {
    AviStreamEntry* entry = current_stream();
    if (!entry)
        return false;
    AviStreamFields& f = entry->fields;
    if (entry->type == "vids") {
        if (size < 40 || !read_header(payload, available, 40))
            return false;
        const uint8_t* h = header_.data();
        info_.video += 1;
        entry->chunks_fed = 0;
        f.width = le32(h + 4);
        f.height = le32(h + 8);
        f.fourcc = trimmed(h + 16, 4);
        entry->vid = Vid::open_unbound(f.fourcc.value_or(""));
        return true;
    }
    if (entry->type == "auds") {
        if (size < 16 || !read_header(payload, available, 16))
            return false;
        const uint8_t* h = header_.data();
        info_.audio += 1;
        const int64_t n = info_.audio;
        const uint16_t tag = le16(h);
        entry->aud.reset();
        if (!options_.audio_demux || *options_.audio_demux == n) {
            // The walker hands every chunk over in memory: no input file.
            if (tag == 0x50 || tag == 0x55)
                entry->aud = std::make_unique<Aud>(nullptr, AudFormat::mpeg, true);
            else if (tag == 0x2000)
                entry->aud = std::make_unique<Aud>(nullptr, AudFormat::ac3, true);
            else if (tag == 0x2001)
                entry->aud = std::make_unique<Aud>(nullptr, AudFormat::dts, true);
        }
        if (options_.audio_demux && *options_.audio_demux == n) {
            if (!entry->aud || !entry->aud->set_output(options_.audio_output, options_.skip_garbage))
                return false;
            info_.extraction_stream = static_cast<size_t>(info_.curstream);
        }
        entry->chunks_fed = 0;
        f.tag = tag;
        f.channels = le16(h + 2);
        f.frequency = le32(h + 4);
        f.bitrate = Rational(le32(h + 8)) * Rational(8) / Rational(1000);
        return true;
    }
    return true;
}

bool AviWalker::parse_vprp(uint32_t size, int64_t payload, int64_t available) {
    info_.odml = true;
    AviStreamEntry* entry = current_stream();
    if (!entry)
        return false;
    if (entry->type != "vids")
        return true;
    if (size < 36 || !read_header(payload, available, 36))
        return false;
    entry->fields.vprp_aspect_y = le16(header_.data() + 20);
    entry->fields.vprp_aspect_x = le16(header_.data() + 22);
    return true;
}

void AviWalker::complete_streams() {
    std::optional<size_t> first_video;
    auto& streams = *info_.streams;
    for (size_t i = 0; i < streams.size(); ++i) {
        if (streams[i].type != "vids")
            continue;
        if (!first_video) {
            first_video = i;
            streams[i].fps = info_.fps1;
        } else if (info_.dmf_menu) {
            streams[i].type = "sdmf";
        }
    }
    for (auto& entry : streams)
        if (entry.type == "auds")
            entry.first_video = first_video;
}

bool AviWalker::reads_video() const {
    return std::any_of(info_.streams->begin(), info_.streams->end(), [](const AviStreamEntry& e) {
        return e.type == "vids" && e.vid && e.vid->codec() != VidCodec::unknown;
    });
}

void AviWalker::parse_avi_movi(AviStreamEntry* entry, int64_t size) {
    auto& streams = *info_.streams;
    if (entry->type == "vids") {
        if (options_.audio_demux || !entry->vid)
            return;
        if (entry->chunks_fed == 0)
            for (auto& other : streams)
                if (other.type == "auds" && other.aud)
                    other.fields.preload = other.aud->duration();
        // A chunk that does not parse leaves its error in the Vid; the walk
        // goes on, so one damaged frame does not cut a complete analysis short.
        // A stream whose bitstream was not recognised refuses every later
        // chunk, so those are counted without being read: a complete walk of
        // raw video costs what walking its chunk headers costs.
        if (entry->vid->codec() != VidCodec::unknown) {
            if (auto frame = read_payload(size))
                (void)entry->vid->feed_frame(*frame);
            if (entry->vid->codec() == VidCodec::unknown && !reads_video())
                file_.set_read_ahead(std::min(kSkimReadAhead, file_.read_ahead()));
        } else {
            // Progress is measured after the chunk, read or not.
            (void)file_.skip(size);
        }
        entry->chunks_fed += 1;
        if (entry->chunks_fed % kProgressChunks == 0 && !report_progress())
            stop_ = true;
        if (!options_.complete && entry->chunks_fed >= kPreloadVideoChunks)
            stop_ = true;
        return;
    }
    if (entry->type != "auds" || !entry->aud)
        return;
    Aud& aud = *entry->aud;
    if (options_.audio_demux) {
        if (auto chunk = read_payload(size))
            (void)aud.feed(0, *chunk);
        entry->chunks_fed += 1;
        if (entry->chunks_fed % kProgressExtractedChunks == 0 && !report_progress())
            stop_ = true;
        return;
    }
    AviStreamEntry* video = entry->first_video ? &streams[*entry->first_video] : nullptr;
    if (video && aud.frames() == 0)
        entry->fields.preload_frames = video->chunks_fed;
    if (auto chunk = read_payload(size))
        (void)aud.feed(0, *chunk);
    // The distance needs the video's frame rate; without one (a rate of 0 or
    // a scale of 0) there is no video time to compare with.
    if (video && video->fps && !video->fps->is_zero()) {
        Rational d = aud.duration() - Rational(video->chunks_fed) / *video->fps;
        if (d.sign() < 0)
            d = -d;
        if (d > entry->max_av_diff)
            entry->max_av_diff = d;
    }
    // A file without a video stream that is fed is walked by its audio, so
    // it reports progress (and can be aborted) by its audio chunks.
    if ((!video || !video->vid) && ++audio_only_chunks_ % kProgressChunks == 0 && !report_progress())
        stop_ = true;
}

}  // namespace

bool parse_avi(FileReader& file, const AviWalkOptions& options, FileinfoAvi& info) {
    if (!file.seek(0))
        return false;
    // The walk may lower the read-ahead; the reader goes back as it came.
    struct ReadAheadRestore {
        FileReader& file;
        size_t bytes;
        ~ReadAheadRestore() { file.set_read_ahead(bytes); }
    } restore{file, file.read_ahead()};
    AviWalker walker(file, options, info);
    if (!walker.parse_avi_riff(file.size(), std::nullopt, 0) || !info.streams)
        return false;
    // The chosen track must exist and have a stream object to write it.
    return !options.audio_demux || info.extraction_aud() != nullptr;
}

bool parse_avi_clean(FileinfoAvi& info) {
    if (info.streams) {
        for (auto& entry : *info.streams) {
            if (entry.vid)
                entry.vid->close();
            if (entry.aud)
                entry.aud->close();
        }
    }
    if (info.avi)
        info.avi->close();
    return true;
}

void avi_finish(FileinfoAvi& info) {
    if (!info.streams)
        return;
    for (auto& entry : *info.streams) {
        if (!entry.vid)
            continue;
        auto kind = entry.vid->codec_kind();
        if (!kind || *kind < 1)
            entry.vid.reset();
    }
    if (!info.avi || !info.avi->has_index())
        return;
    const Avi& avi = *info.avi;
    const KeyframeStatistics stats = keyframe_statistics(avi.video_frames().value_or(0), [&avi](int64_t i) {
        // Only an explicit "not a key frame" from the reader counts against it.
        return IndexEntry{avi.is_keyframe(i) != std::optional<bool>(false), avi.video_chunk_size(i) == 0};
    });
    info.keyframes = AviKeyframeInfo{stats.keyframes.count, stats.min_keyint, stats.max_keyint,
                                     stats.keyframes.text(), stats.null_frames.text()};
}

}  // namespace quarvelin
