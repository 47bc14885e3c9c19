#include "analysis/mp4_walker.h"

#include "analysis/bounded_read.h"
#include "analysis/mp4_box.h"
#include "analysis/progress.h"
#include "analysis/sample_feed.h"
#include "settings/text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <set>
#include <span>
#include <string_view>
#include <tuple>
#include <vector>

namespace quarvelin {

namespace {

// An ordinary analysis feeds this many samples of each track.
constexpr int64_t kPreloadSamples = 20;
// Handler names are read up to this many bytes; real ones are a few dozen.
constexpr int64_t kMaxNameBytes = 1 << 16;
// A decoder configuration (avcC, an MPEG-4 VOL) is read whole into memory
// before the samples. Real ones are a few dozen bytes; a larger one is taken
// for a broken entry, so a hostile box cannot make the walk allocate the
// file's size.
constexpr int64_t kMaxConfigBytes = int64_t{1} << 20;
// Seconds from 1904-01-01 to 1970-01-01.
constexpr int64_t kEpoch1904 = 2082844800;
// 0000-01-01 and 9999-12-31 23:59:59 in seconds since 1970.
constexpr int64_t kFirstDate = -62167219200;
constexpr int64_t kLastDate = 253402300799;

// Levels of the box tree: the boxes of the file are 0, the children of moov
// 1, of trak 2, of edts and mdia 3, of minf 4, of dinf and stbl 5.
constexpr int kTopLevel = 0;

bool is(const Mp4BoxType& type, std::string_view name) { return type == name; }

// A time of 0 is what writers leave when they do not know it (ffmpeg does
// in every file it makes unless told one): it means "not set", not the
// first second of 1904.
std::optional<Date> mp4_time(uint64_t seconds_since_1904) {
    if (seconds_since_1904 == 0)
        return std::nullopt;
    return mp4_date(seconds_since_1904);
}

// Whether a handler name field is a QuickTime counted string: its first
// byte counts exactly the bytes after it, give or take a closing NUL. Not
// every file without an ISO brand is QuickTime: 3GPP files from phones and
// DASH or CMAF segments name none, and write NUL-terminated names.
bool is_counted_name(std::string_view field) {
    if (field.empty())
        return false;
    const size_t count = static_cast<uint8_t>(field.front());
    const size_t after = field.size() - 1;
    return count == after || (count + 1 == after && field.back() == '\0');
}

std::optional<Rational> per_second(const Rational& value, const std::optional<Rational>& seconds) {
    if (!seconds || seconds->is_zero())
        return std::nullopt;
    return value / *seconds;
}

class Mp4Walker {
public:
    Mp4Walker(FileReader& file, const Mp4WalkOptions& options, FileinfoMp4& info)
        : file_(file), options_(options), info_(info) {}

    // The child boxes from the file's position up to end, of a parent box of
    // type parent (none for the file) at parent_level.
    [[nodiscard]] bool parse_mp4_box(int64_t end, const std::optional<Mp4BoxType>& parent, int parent_level);
    void feed_tracks();

private:
    [[nodiscard]] bool handle(int level, const Mp4BoxType& type, const std::optional<Mp4BoxType>& parent,
                              int64_t& left, int64_t box_end);
    void record_unknown(const Mp4BoxType& type, const std::optional<Mp4BoxType>& parent, int level);

    [[nodiscard]] bool parse_ftyp(int64_t& left);
    [[nodiscard]] bool parse_mvhd(int64_t& left);
    [[nodiscard]] bool parse_trak(int64_t box_end);
    [[nodiscard]] bool parse_tkhd(int64_t& left);
    [[nodiscard]] bool parse_mdhd(int64_t& left);
    [[nodiscard]] bool parse_hdlr(int64_t& left);
    [[nodiscard]] bool parse_stsc(int64_t& left);
    [[nodiscard]] bool parse_stco(int64_t& left, int bits);
    [[nodiscard]] bool parse_stsz(int64_t& left, bool compact);
    void parse_stsd(int64_t& left);

    [[nodiscard]] bool read_visual_entry(int64_t& entry_left, int64_t entry_end);
    [[nodiscard]] bool read_audio_entry(int64_t& entry_left, int64_t entry_end);
    // The sub-boxes of a sample entry, up to entry_end; each is handed to
    // step with its payload counter and end. A "wave" box (QuickTime sound)
    // is walked like the entry itself.
    template <class Step>
    void read_sub_boxes(int64_t& entry_left, Step step, int depth);

    // The decoder configuration descriptor of an esds, from the full box to
    // the object type indication.
    std::optional<uint8_t> read_es_descriptor_head(int64_t& sub_left);
    // n bytes of the file into the reused table buffer.
    [[nodiscard]] bool read_table(int64_t n);
    // A 32- or 64-bit field (bytes 4 or 8) the caller has charged already.
    std::optional<uint64_t> read_uint(int bytes);
    [[nodiscard]] bool skip_bytes(int64_t n) { return file_.skip(n); }

    // Whether the current track gets stream objects: every track outside
    // an extraction, only the chosen audio track during one.
    bool wants_objects() const;
    void set_video_object(std::unique_ptr<Vid> vid);
    void set_audio_objects(std::unique_ptr<Aud> aud);

    void feed_video(Mp4Track& track);
    void feed_audio(Mp4Track& track, bool extracted);
    // Hands samples 0, 1, ... of the tables to feed_one (sample size ->
    // whether to go on) with the file at each sample, until one cannot be
    // read or fed, the ordinary analysis has what it needs or Abort.
    template <class FeedOne>
    void feed_samples(const Vid& tables, FeedOne feed_one);
    bool progress_after(int64_t fed) {
        return fed % kProgressInterval != 0 || !options_.progress || options_.progress(file_);
    }

    FileReader& file_;
    const Mp4WalkOptions& options_;
    FileinfoMp4& info_;
    std::optional<Mp4Track> track_;  // the trak box being walked
    int64_t audio_tracks_ = 0;       // "soun" tracks finished so far
    std::set<std::tuple<Mp4BoxType, std::optional<Mp4BoxType>, int>> unknown_seen_;
    std::vector<uint8_t> table_;  // reused for table entries and names
    SampleFeed feed_;
};

std::optional<uint64_t> Mp4Walker::read_uint(int bytes) {
    if (bytes == 4) {
        auto v = file_.read_u32be();
        return v ? std::optional<uint64_t>(*v) : std::nullopt;
    }
    return file_.read_u64be();
}

bool Mp4Walker::read_table(int64_t n) { return n >= 0 && n <= file_.remaining() && file_.read_into(table_, n); }

void Mp4Walker::record_unknown(const Mp4BoxType& type, const std::optional<Mp4BoxType>& parent, int level) {
    if (unknown_seen_.emplace(type, parent, level).second)
        info_.unknown_ids.push_back(Mp4UnknownId{type, parent, level});
}

bool Mp4Walker::parse_mp4_box(int64_t end, const std::optional<Mp4BoxType>& parent, int parent_level) {
    const int level = parent_level + 1;
    for (;;) {
        const int64_t at = file_.position();
        if (at >= end)
            return false;
        const Mp4BoxHeader header = read_mp4_box_header(file_);
        if (!header.size || *header.size < header.header_length)
            return false;
        int64_t left = *header.size - header.header_length;
        int64_t box_end = 0;
        if (*header.size > end - at) {
            // A box that runs past its parent is cut at the parent's end; a
            // header that itself crosses it is no box.
            if (!parse_consume(left, *header.size - (end - at)))
                return false;
            box_end = end;
        } else {
            box_end = at + *header.size;
        }
        if (!handle(level, header.type, parent, left, box_end))
            return false;
        if (box_end == end)
            return true;
        if (!file_.seek(box_end))
            return false;
    }
}

bool Mp4Walker::handle(int level, const Mp4BoxType& type, const std::optional<Mp4BoxType>& parent,
                       int64_t& left, int64_t box_end) {
    auto walk = [&]() { return parse_mp4_box(box_end, type, level); };
    switch (level) {
        case kTopLevel:
            if (is(type, "ftyp"))
                return parse_ftyp(left);
            if (is(type, "moov"))
                return walk();
            if (is(type, "free") || is(type, "wide") || is(type, "mdat"))
                return true;
            break;
        case 1:
            if (is(type, "mvhd"))
                return parse_mvhd(left);
            if (is(type, "trak"))
                return parse_trak(box_end);
            // Movie extends: the samples are in movie fragments, which the
            // walk does not read. Nothing inside is read either, so the box
            // is still listed among the unknown ones.
            if (is(type, "mvex"))
                info_.movie_extends = true;
            break;
        case 2:
            if (is(type, "tkhd"))
                return parse_tkhd(left);
            if (is(type, "tref"))
                return true;
            if (is(type, "edts") || is(type, "mdia"))
                return walk();
            break;
        case 3:
            if (is(*parent, "edts")) {
                if (is(type, "elst"))
                    return true;
            } else {
                if (is(type, "mdhd"))
                    return parse_mdhd(left);
                if (is(type, "hdlr"))
                    return parse_hdlr(left);
                if (is(type, "minf"))
                    return walk();
            }
            break;
        case 4:
            if (is(type, "vmhd"))
                return true;
            if (is(type, "dinf") || is(type, "stbl"))
                return walk();
            break;
        case 5:
            if (is(*parent, "dinf")) {
                if (is(type, "dref"))
                    return true;
            } else {
                if (is(type, "stsd")) {
                    parse_stsd(left);
                    return true;
                }
                if (is(type, "stts") || is(type, "ctts") || is(type, "stss") || is(type, "stdp") ||
                    is(type, "cslg"))
                    return true;
                if (is(type, "stsc"))
                    return parse_stsc(left);
                if (is(type, "stsz"))
                    return parse_stsz(left, false);
                if (is(type, "stz2"))
                    return parse_stsz(left, true);
                if (is(type, "stco"))
                    return parse_stco(left, 32);
                if (is(type, "co64"))
                    return parse_stco(left, 64);
            }
            break;
        default:
            return true;
    }
    record_unknown(type, parent, level);
    return true;
}

// ---- Movie, track and media headers ----

bool Mp4Walker::parse_ftyp(int64_t& left) {
    if (!parse_consume(left, 8))
        return false;
    auto major = file_.read_u32be();
    auto minor = file_.read_u32be();
    if (!major || !minor)
        return false;
    auto iso = [](uint32_t brand) { return brand == 0x69736F6Du /* isom */ || brand == 0x69736F32u /* iso2 */; };
    bool isomedia = iso(*major);
    const std::string major_text = num_to_chars(*major);
    const std::optional<std::string> major_name = mp4_brand_name(major_text);
    std::vector<std::string> compatible;
    while (parse_consume(left, 4)) {
        auto brand = file_.read_u32be();
        if (!brand)
            return false;
        isomedia = isomedia || iso(*brand);
        auto name = mp4_brand_name(num_to_chars(*brand));
        if (name && name != major_name && std::find(compatible.begin(), compatible.end(), *name) == compatible.end())
            compatible.push_back(*name);
    }
    info_.isomedia = isomedia;
    // A brand the table does not know (iso5, dash, "M4V ", f4v ...) is
    // named by its own text: the file has a file-type box all the same.
    info_.major_brand = major_name ? *major_name : major_text;
    info_.minor_version = *minor;
    info_.compatible_brands = std::move(compatible);
    return true;
}

bool Mp4Walker::parse_mvhd(int64_t& left) {
    auto full = parse_mp4_full_box(file_, left);
    if (!full)
        return false;
    const int g = full->version == 0 ? 4 : 8;
    if (!parse_consume(left, 3 * g + 4))
        return false;
    auto created = read_uint(g);
    auto modified = read_uint(g);
    auto timescale = file_.read_u32be();
    auto duration = read_uint(g);
    if (!created || !modified || !timescale || !duration)
        return false;
    info_.creation_time = mp4_time(*created);
    info_.modification_time = mp4_time(*modified);
    info_.timescale = *timescale;
    info_.duration = *timescale != 0 ? std::optional<Rational>(Rational(*duration) / Rational(*timescale))
                                     : std::nullopt;
    return true;
}

bool Mp4Walker::parse_trak(int64_t box_end) {
    // A trak inside a trak's children cannot happen (trak is a level-1 box),
    // so one track table is enough.
    track_.emplace();
    if (!parse_mp4_box(box_end, Mp4BoxType("trak"), 1)) {
        track_.reset();
        return false;
    }
    if (track_->type == "soun")
        ++audio_tracks_;
    info_.tracks.push_back(std::move(*track_));
    track_.reset();
    return true;
}

bool Mp4Walker::parse_tkhd(int64_t& left) {
    auto full = parse_mp4_full_box(file_, left);
    if (!full)
        return false;
    const int g = full->version == 0 ? 4 : 8;
    if (!parse_consume(left, 3 * g + 8) || !skip_bytes(2 * g))
        return false;
    auto id = file_.read_u32be();
    if (!id || !skip_bytes(4 + g) || !parse_consume(left, 60) || !skip_bytes(52))
        return false;
    auto width = file_.read_u32be();
    auto height = file_.read_u32be();
    if (!width || !height)
        return false;
    track_->track_id = *id;
    track_->display_width = *width;
    track_->display_height = *height;
    return true;
}

bool Mp4Walker::parse_mdhd(int64_t& left) {
    auto full = parse_mp4_full_box(file_, left);
    if (!full)
        return false;
    const int t = full->version == 0 ? 4 : 8;
    if (!parse_consume(left, 3 * t + 4) || !skip_bytes(2 * t))
        return false;
    auto timescale = file_.read_u32be();
    auto duration = read_uint(t);
    if (!timescale || !duration || !parse_consume(left, 2) || !skip_bytes(2))
        return false;
    track_->duration = *timescale != 0 ? std::optional<Rational>(Rational(*duration) / Rational(*timescale))
                                       : std::nullopt;
    return true;
}

bool Mp4Walker::parse_hdlr(int64_t& left) {
    auto full = parse_mp4_full_box(file_, left);
    if (!full || !parse_consume(left, 20) || !skip_bytes(4))
        return false;
    auto type = file_.read_u32be();
    if (!type || !skip_bytes(12))
        return false;
    // The name field is the rest of the box.
    if (!read_table(std::min(left, kMaxNameBytes)))
        return false;
    std::string_view name(reinterpret_cast<const char*>(table_.data()), table_.size());
    if (!info_.isomedia && is_counted_name(name))
        name.remove_prefix(1);
    track_->type = num_to_chars(*type);
    track_->name = str_trim(name);
    return true;
}

// ---- Sample tables ----
//
// A count of 0 is an empty table (fragmented files carry their samples in
// movie fragments instead): nothing is set, so the track is not fed.

bool Mp4Walker::parse_stsc(int64_t& left) {
    if (!parse_mp4_full_box(file_, left) || !parse_consume(left, 4))
        return false;
    auto count = file_.read_u32be();
    if (!count || !parse_consume(left, 12 * static_cast<int64_t>(*count)))
        return false;
    Vid* tables = track_->sample_tables();
    if (!tables || *count == 0)
        return true;
    return read_table(12 * static_cast<int64_t>(*count)) && tables->set_stsc(*count, table_);
}

bool Mp4Walker::parse_stco(int64_t& left, int bits) {
    if (!parse_mp4_full_box(file_, left) || !parse_consume(left, 4))
        return false;
    auto count = file_.read_u32be();
    const int64_t bytes = static_cast<int64_t>(bits / 8) * (count ? *count : 0);
    if (!count || !parse_consume(left, bytes))
        return false;
    Vid* tables = track_->sample_tables();
    if (!tables || *count == 0)
        return true;
    return read_table(bytes) && tables->set_stco(*count, bits, table_);
}

bool Mp4Walker::parse_stsz(int64_t& left, bool compact) {
    if (!parse_mp4_full_box(file_, left) || !parse_consume(left, 8))
        return false;
    uint32_t size = 0;
    if (compact) {
        auto reserved = file_.read_u24be();
        auto field = file_.read_u8();
        if (!reserved || !field || (*field != 4 && *field != 8 && *field != 16))
            return false;
        size = *field;
    } else {
        auto constant = file_.read_u32be();
        if (!constant)
            return false;
        size = *constant;
    }
    auto count = file_.read_u32be();
    if (!count)
        return false;
    int64_t bytes = 0;
    if (compact)
        bytes = (static_cast<int64_t>(size) * *count + 4) / 8;
    else if (size == 0)
        bytes = 4 * static_cast<int64_t>(*count);
    if (!parse_consume(left, bytes))
        return false;

    Mp4Track& t = *track_;
    if (!t.framerate)
        t.framerate = per_second(Rational(*count), t.duration);
    t.total_frames = *count;
    int64_t total = 0;
    if (*count > 0) {
        if (bytes > 0 && !read_table(bytes))
            return false;
        const std::span<const uint8_t> entries = bytes > 0 ? std::span<const uint8_t>(table_) : std::span<const uint8_t>();
        if (Vid* tables = t.sample_tables()) {
            if (!tables->set_stsz(size, *count, compact, entries))
                return false;
            total = tables->sample_total();
        } else {
            // Totalled on a scratch table that is dropped at once: a track
            // without a stream object keeps no tables.
            SampleTables scratch;
            if (!scratch.set_sizes(size, *count, compact, entries))
                return false;
            total = scratch.total();
        }
    }
    t.tracksize = total;
    t.bitrate = per_second(Rational(total) / Rational(125), t.duration);
    return true;
}

// ---- Sample descriptions ----

bool Mp4Walker::wants_objects() const {
    if (!options_.audio_demux)
        return true;
    return track_->type == "soun" && audio_tracks_ + 1 == *options_.audio_demux;
}

void Mp4Walker::set_video_object(std::unique_ptr<Vid> vid) {
    Mp4Track& t = *track_;
    // A later sample entry replaces the objects of an earlier one.
    if (t.vid)
        t.vid->close();
    if (t.aud)
        t.aud->close();
    if (t.tables)
        t.tables->close();
    t.aud.reset();
    t.tables.reset();
    t.vid = std::move(vid);
}

void Mp4Walker::set_audio_objects(std::unique_ptr<Aud> aud) {
    set_video_object(nullptr);
    track_->aud = std::move(aud);
    track_->tables = Vid::open_unbound();
}

void Mp4Walker::parse_stsd(int64_t& left) {
    if (!track_ || !track_->type)
        return;
    if (!parse_mp4_full_box(file_, left) || !parse_consume(left, 4))
        return;
    auto count = file_.read_u32be();
    if (!count)
        return;
    for (uint32_t e = 0; e < *count; ++e) {
        const Mp4BoxHeader header = read_mp4_box_header(file_);
        if (!header.size || !parse_consume(left, *header.size))
            return;
        int64_t entry_left = *header.size - header.header_length;
        if (entry_left < 0)
            return;
        const int64_t entry_end = file_.position() + entry_left;
        track_->codingname = mp4_type_text(header.type);
        // Reserved bytes and the data reference index.
        if (!parse_consume(entry_left, 8) || !skip_bytes(8))
            return;
        if (*track_->type == "vide") {
            info_.video += 1;
            if (!read_visual_entry(entry_left, entry_end))
                return;
        } else if (*track_->type == "soun") {
            info_.audio += 1;
            if (!read_audio_entry(entry_left, entry_end))
                return;
        }
        if (!file_.seek(entry_end))
            return;
    }
}

template <class Step>
void Mp4Walker::read_sub_boxes(int64_t& entry_left, Step step, int depth) {
    while (entry_left > 0) {
        const Mp4BoxHeader header = read_mp4_box_header(file_);
        if (!header.size || !parse_consume(entry_left, *header.size))
            return;
        int64_t sub_left = *header.size - header.header_length;
        if (sub_left < 0)
            return;
        const int64_t sub_end = file_.position() + sub_left;
        if (is(header.type, "wave") && depth == 0)
            read_sub_boxes(sub_left, step, depth + 1);
        else
            step(header.type, sub_left);
        if (!file_.seek(sub_end))
            return;
    }
}

std::optional<uint8_t> Mp4Walker::read_es_descriptor_head(int64_t& sub_left) {
    if (!parse_mp4_full_box(file_, sub_left) || !parse_consume(sub_left, 1))
        return std::nullopt;
    auto tag = file_.read_u8();
    if (!tag)
        return std::nullopt;
    if (*tag == 3) {
        if (!parse_mp4_descriptor_length(file_, sub_left) || !parse_consume(sub_left, 3) || !skip_bytes(3))
            return std::nullopt;
    } else if (!parse_consume(sub_left, 2) || !skip_bytes(2)) {
        return std::nullopt;
    }
    if (!parse_consume(sub_left, 1))
        return std::nullopt;
    auto config_tag = file_.read_u8();
    if (!config_tag || *config_tag != 4 || !parse_mp4_descriptor_length(file_, sub_left) ||
        !parse_consume(sub_left, 1))
        return std::nullopt;
    return file_.read_u8();
}

bool Mp4Walker::read_visual_entry(int64_t& entry_left, int64_t) {
    std::array<uint8_t, 70> fields{};
    if (!parse_consume(entry_left, 70) || !file_.read_exact(fields.data(), fields.size()))
        return false;
    // Offsets from the entry's payload less the 8 bytes already read.
    track_->width = be16(fields.data() + 16);
    track_->height = be16(fields.data() + 18);
    const size_t name_length = std::min<size_t>(fields[34], 31);
    track_->compressorname.emplace(reinterpret_cast<const char*>(fields.data() + 35), name_length);

    std::optional<int64_t> priv_pos;
    std::optional<int64_t> priv_len;
    read_sub_boxes(
        entry_left,
        [&](const Mp4BoxType& type, int64_t sub_left) {
            if (is(type, "esds") || is(type, "m4ds")) {
                auto object_type = read_es_descriptor_head(sub_left);
                // Stream type, buffer size, maximum and average bit rates.
                if (!object_type || *object_type != 32 || !parse_consume(sub_left, 13) || !skip_bytes(12))
                    return;
                auto tag = file_.read_u8();
                if (!tag || *tag != 5)
                    return;
                auto length = parse_mp4_descriptor_length(file_, sub_left);
                if (!length || *length > kMaxConfigBytes || !parse_consume(sub_left, *length))
                    return;
                priv_len = *length;
                priv_pos = file_.position();
            } else if (is(type, "avcC")) {
                if (sub_left > kMaxConfigBytes)
                    return;
                priv_len = sub_left;
                priv_pos = file_.position();
            }
        },
        1);
    if (priv_pos && priv_len) {
        track_->priv_pos = priv_pos;
        track_->priv_len = priv_len;
        if (!options_.audio_demux)
            set_video_object(Vid::open_unbound());
    }
    return true;
}

bool Mp4Walker::read_audio_entry(int64_t& entry_left, int64_t) {
    // The first word is a QuickTime sound description's version (reserved,
    // 0, in ISO files), which decides how long the description is.
    std::array<uint8_t, 20> fields{};
    if (!parse_consume(entry_left, 20) || !file_.read_exact(fields.data(), fields.size()))
        return false;
    const uint16_t version = be16(fields.data());
    track_->frequency = Rational(be32(fields.data() + 16)) / Rational(65536);
    if (!info_.isomedia && version == 1) {
        // Samples per packet, bytes per packet, per frame and per sample.
        if (!parse_consume(entry_left, 16) || !skip_bytes(16))
            return false;
    } else if (!info_.isomedia && version == 2) {
        std::array<uint8_t, 36> v2{};
        if (!parse_consume(entry_left, 36) || !file_.read_exact(v2.data(), v2.size()))
            return false;
        // The rate is a 64-bit float here; the 16.16 field holds 1.0.
        double rate = 0;
        const uint64_t bits = be64(v2.data() + 4);
        static_assert(sizeof rate == sizeof bits);
        std::memcpy(&rate, &bits, sizeof rate);
        if (std::isfinite(rate) && rate >= 0 && rate < 1e9 && rate == std::floor(rate))
            track_->frequency = Rational(static_cast<int64_t>(rate));
    }

    bool mp3 = false, ac3 = false, aac = false;
    std::unique_ptr<Aud> aud;
    read_sub_boxes(
        entry_left,
        [&](const Mp4BoxType& type, int64_t sub_left) {
            if (!is(type, "esds"))
                return;
            auto object_type = read_es_descriptor_head(sub_left);
            if (!object_type)
                return;
            const uint8_t o = *object_type;
            const bool is_mp3 = o == 105 || o == 107;
            const bool is_ac3 = o == 165;
            const bool is_aac = o == 64 || o == 102 || o == 103 || o == 104;
            if (!is_mp3 && !is_ac3 && !is_aac)
                return;
            if (!parse_consume(sub_left, 13) || !skip_bytes(12))
                return;
            (void)file_.read_u8();  // the decoder specific information's tag, whatever it is
            auto length = parse_mp4_descriptor_length(file_, sub_left);
            if (!length || !parse_consume(sub_left, *length))
                return;
            std::unique_ptr<Aud> made;
            if (is_aac) {
                std::array<uint8_t, 2> config{};
                if (*length < 2 || !file_.read_exact(config.data(), config.size()))
                    return;
                made = aud ? nullptr : std::make_unique<Aud>(AudFormat::aac, true);
                Aud& target = made ? *made : *aud;
                if (!target.aac_config(config))
                    return;
            }
            mp3 = mp3 || is_mp3;
            ac3 = ac3 || is_ac3;
            aac = aac || is_aac;
            if (made)
                aud = std::move(made);
        },
        0);
    if (!mp3 && !ac3 && !aac)
        return true;
    if (!aud)
        aud = std::make_unique<Aud>(aac ? AudFormat::aac : ac3 ? AudFormat::ac3 : AudFormat::mpeg, true);
    if (wants_objects())
        set_audio_objects(std::move(aud));
    return true;
}

// ---- Feeding ----

template <class FeedOne>
void Mp4Walker::feed_samples(const Vid& tables, FeedOne feed_one) {
    // The samples of one track never overlap, so together they are at most
    // the file: a table that says otherwise is cut there.
    int64_t bytes = 0;
    for (int64_t i = 0;;) {
        auto offset = tables.sample_offset(i);
        auto size = tables.sample_size(i);
        if (!offset || !size || !file_.seek(*offset))
            return;
        bytes += *size;
        if (bytes > file_.size() || !feed_one(*size))
            return;
        ++i;
        if (!progress_after(i))
            return;
        if (!options_.complete && i >= kPreloadSamples)
            return;
    }
}

void Mp4Walker::feed_video(Mp4Track& track) {
    Vid& vid = *track.vid;
    if (!track.priv_pos || !track.priv_len || !file_.seek(*track.priv_pos) || !read_table(*track.priv_len) ||
        !vid.feed_uncounted_frame(table_))
        return;
    // A stream the object could not recognise is not read further.
    if (!vid.codec_kind())
        return;
    feed_samples(vid, [&](int64_t size) { return feed_video_sample(file_, size, vid, feed_) && vid.codec_kind(); });
}

void Mp4Walker::feed_audio(Mp4Track& track, bool extracted) {
    Aud& aud = *track.aud;
    if (extracted) {
        if (!aud.set_output(options_.audio_output, options_.skip_garbage))
            return;
        info_.extraction = &aud;
    }
    feed_samples(*track.tables, [&](int64_t size) { return feed_audio_sample(file_, size, aud, feed_); });
}

void Mp4Walker::feed_tracks() {
    int64_t n = 0;
    for (Mp4Track& track : info_.tracks) {
        if (track.type == "soun")
            ++n;
        if (!options_.audio_demux && track.vid) {
            feed_video(track);
        } else if (track.aud && track.tables) {
            const bool extracted = options_.audio_demux == n;
            if (!options_.audio_demux || extracted)
                feed_audio(track, extracted);
            track.tables->close();
            track.tables.reset();
        }
    }
}

}  // namespace

Date mp4_date(uint64_t seconds_since_1904) {
    const int64_t unix_seconds =
        seconds_since_1904 > static_cast<uint64_t>(kLastDate + kEpoch1904)
            ? kLastDate
            : std::max(kFirstDate, static_cast<int64_t>(seconds_since_1904) - kEpoch1904);
    return Date::from_unix(Rational(unix_seconds), 0);
}

bool parse_mp4(FileReader& file, const Mp4WalkOptions& options, FileinfoMp4& info) {
    if (!file.seek(0))
        return false;
    const Mp4BoxHeader first = read_mp4_box_header(file);
    if (!first.size || *first.size < first.header_length || !(is(first.type, "ftyp") || is(first.type, "moov")))
        return false;
    if (!file.seek(0))
        return false;
    info.isomedia = is(first.type, "ftyp");
    Mp4Walker walker(file, options, info);
    if (!walker.parse_mp4_box(file.size(), std::nullopt, -1))
        return false;
    walker.feed_tracks();
    return true;
}

bool parse_mp4_clean(FileinfoMp4& info) {
    for (Mp4Track& t : info.tracks) {
        if (t.vid)
            t.vid->close();
        if (t.aud)
            t.aud->close();
        if (t.tables)
            t.tables->close();
    }
    return true;
}

}  // namespace quarvelin
