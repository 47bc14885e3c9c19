/*
 * Writes one "Video track" section per video stream of the analysis. report_video numbers and
 * titles each section, then uses std::visit on the analysis's file info to pick the writer for
 * AVI, Matroska, MP4 or FLV; any other alternative gets only the title. The writers share small
 * helpers. ratio gives no value when an operand or the divisor is missing or zero, and every line
 * built from it is then left out. qf and the aspect helpers are built on ratio. Lines from a
 * complete analysis come after the container's own lines.
 */
#include "report/video_track_section.h"

#include "report/aspect.h"
#include "report/container_section.h"
#include "report/emitters.h"
#include "report/labels.h"
#include "report/raw_text.h"
#include "settings/messages.h"
#include "settings/text.h"

#include <type_traits>

namespace quarvelin {
namespace {

// Example: 640 and 480 give 4/3, while 640 and 0 give no value.
std::optional<Rational> ratio(const std::optional<Rational>& a, const std::optional<Rational>& b) {
    if (!a || !b || b->is_zero())
        return std::nullopt;
    return *a / *b;
}

// Turns an optional integer into an optional Rational so that container sizes can be passed
// straight to ratio.
std::optional<Rational> number(std::optional<int64_t> x) {
    return x ? std::optional<Rational>(*x) : std::nullopt;
}

void report_aspect(ReportContext& ctx, std::string_view name, const std::optional<Rational>& r) {
    if (r)
        report_field(ctx, name, report_aspect_text(ctx, *r));
}

// The three aspect ratios of a picture: frame (width / height), pixel and
// display (their product, or as the container gives it).
void report_aspects(ReportContext& ctx, const std::optional<Rational>& frame, const std::optional<Rational>& pixel,
                    const std::optional<Rational>& display) {
    report_aspect(ctx, "Frame aspect ratio", frame);
    report_aspect(ctx, "Pixel aspect ratio", pixel);
    report_aspect(ctx, "Display aspect ratio", display);
}

// kbit/s x 1000 / (width x height x frame rate): bits per pixel and frame.
std::optional<Rational> qf(const std::optional<Rational>& kbps, std::optional<int64_t> width,
                           std::optional<int64_t> height, const std::optional<Rational>& fps) {
    if (!kbps || !width || !height || !fps)
        return std::nullopt;
    // Example: 1000 kbit/s at 640 x 480 and 25 fps gives 1,000,000 / 7,680,000 = 25/192, about
    // 0.13. A zero size or frame rate makes ratio drop the line.
    return ratio(*kbps * Rational(1000), Rational(*width) * Rational(*height) * *fps);
}

void report_qf(ReportContext& ctx, const std::optional<Rational>& value) {
    if (value)
        report_field(ctx, "Qf", ctx.round(*value));
}

// The resolution the bitstream gives, when it differs from the container's.
void report_bitstream_resolution(ReportContext& ctx, const Vid* vid, std::optional<int64_t> width,
                                 std::optional<int64_t> height) {
    if (!vid)
        return;
    const auto w = vid->width();
    const auto h = vid->height();
    // The optionals themselves are compared, so a size present on one side and missing on the
    // other also counts as different and is shown.
    if (w != width || h != height)
        report_resolution(ctx, msg(label::resolution_bs), w, h);
}

// ---- AVI ----

// The lines of the reader's video index: the frame counts, the stream size,
// the bit rate and Qf computed from the shown rate r1, and the key-frame
// statistics.
void report_avi_video_index(ReportContext& ctx, const FileinfoAvi& info, const Avi& avi, const AviStreamFields& f,
                            const std::optional<Rational>& r1) {
    // Without a frame count this is 0, so kbps and the average key interval below get a zero
    // divisor and their lines are left out.
    const int64_t frames = avi.video_frames().value_or(0);
    report_field(ctx, msg(label::total_frames), num_thousands(frames));
    if (info.riff_avi_frames && *info.riff_avi_frames > 0 && *info.riff_avi_frames != frames)
        report_field(ctx, "Frames RIFF AVI", num_thousands(*info.riff_avi_frames));
    const int64_t bytes = avi.video_bytes().value_or(0);
    if (bytes > 0 && avi.has_index()) {
        std::optional<Rational> kbps;
        if (r1)
            kbps = ratio(Rational(bytes) * *r1, Rational(125) * Rational(frames));
        report_size(ctx, msg(label::stream_size), bytes);
        report_kbps(ctx, "Bitrate", kbps);
        report_qf(ctx, qf(kbps, f.width, f.height, r1));
        if (info.keyframes) {
            const AviKeyframeInfo& k = *info.keyframes;
            report_field(ctx, "Key frames", k.keyframes_text);
            report_field(ctx, "Null frames", k.nulframes_text);
            report_field(ctx, "Min key int", k.min_keyint);
            report_field(ctx, "Max key int", k.max_keyint);
            // Frames per key frame. Example: 1000 frames with 40 key frames gives 25; a key-frame
            // count of 0 leaves the line out.
            if (auto average = ratio(Rational(frames), Rational(k.keyframes)))
                report_field(ctx, "Avg key int", ctx.round(*average));
        }
    }
}

// The AVI lines come from the headers and the index, whatever the analysis.
void report_avi_video(ReportContext& ctx, const FileinfoAvi& info, int64_t i, bool) {
    // i counts from 1, and the lookup takes the zero-based position among the "vids" streams.
    const AviStreamEntry* entry = info.stream_of_type("vids", i - 1);
    if (!entry)
        return;
    const AviStreamFields& f = entry->fields;
    const Vid* vid = entry->vid.get();
    // Without an index reader the first stream shows no index lines.
    const Avi* avi = info.avi ? &*info.avi : nullptr;

    // Handler and FourCC are joined by a slash; a missing one shows as an empty side.
    report_field(ctx, "FourCC", report_raw_text(f.handler.value_or("")) + "/" + report_raw_text(f.fourcc.value_or("")));
    if (f.width && f.height) {
        std::string resolution = std::to_string(*f.width) + " x " + std::to_string(*f.height);
        // The file info's own size is added in parentheses when it differs from this stream
        // header's size; a missing side is left blank.
        if (info.width != f.width || info.height != f.height)
            resolution += " (" + (info.width ? std::to_string(*info.width) : std::string()) + " x " +
                          (info.height ? std::to_string(*info.height) : std::string()) + ")";
        report_field(ctx, msg(label::resolution), resolution);
    }
    report_bitstream_resolution(ctx, vid, f.width, f.height);
    const auto frame = ratio(number(f.width), number(f.height));
    const Rational pixel = report_pixel_aspect(vid);
    // Display aspect is frame x pixel. Example: 720/576 x 16/15 = 4/3. It has no value when the
    // frame aspect has none.
    report_aspects(ctx, frame, pixel, frame ? std::optional<Rational>(*frame * pixel) : std::nullopt);
    // The line needs a nonzero x, and ratio also drops it when y is 0.
    if (f.vprp_aspect_x != 0)
        report_aspect(ctx, "Vprp aspect ratio", ratio(number(f.vprp_aspect_x), number(f.vprp_aspect_y)));

    // "fps1" (the first video stream header's rate), "fps2" (the main
    // header's) and the reader's video index describe the first video
    // stream only: a later one shows its own header's rate and no index.
    const bool first = i == 1;
    const std::optional<Rational> rate = info.video_rate(i - 1, f);
    // The rates as shown, rounded: the bit rate and Qf are computed from
    // the shown rate.
    std::optional<Rational> r1;
    // Zero or negative rates are not shown. Rounding to the report's decimals first makes the bit
    // rate and Qf agree with the shown rate.
    if (rate && rate->sign() > 0)
        r1 = num_round_decimals(*rate, ctx.decimals());
    if (r1) {
        std::string text = r1->to_string() + " fps";
        if (first && info.fps2) {
            const Rational r2 = num_round_decimals(*info.fps2, ctx.decimals());
            // This is the absolute difference, so the second rate is added only when the two shown
            // values differ by more than 1/1000. Example: 25 against 23.976 gives "25 fps
            // (23.976)".
            const Rational distance = *r1 > r2 ? *r1 - r2 : r2 - *r1;
            if (distance > Rational(1, 1000))
                text += " (" + r2.to_string() + ")";
        }
        report_field(ctx, "Framerate", text);
    }
    if (first) {
        // This return also skips the delay line for the first stream.
        if (!avi)
            return;
        report_avi_video_index(ctx, info, *avi, f, r1);
    }
    // Without a stream rate the delay is undefined and left out.
    if (f.delay)
        report_field(ctx, msg(label::delay), num_round_to(*f.delay * Rational(1000), 1).to_string() + " ms");
}

// ---- Matroska ----

void report_mkv_video(ReportContext& ctx, const FileinfoMkv& f, int64_t i, bool complete) {
    const MkvTrack* t = nullptr;
    // Counts down through the video tracks only. For i = 2, the first video track takes n from 1
    // to 0, and the second matches with n == 0.
    int64_t n = i - 1;
    for (const MkvTrack& track : f.tracks)
        if (track.track_type == "video" && n-- == 0) {
            t = &track;
            break;
        }
    if (!t)
        return;
    if (t->codec_id)
        report_field(ctx, "Codec ID", *t->codec_id);
    const auto pw = t->pixel_width;
    const auto ph = t->pixel_height;
    if (pw && ph) {
        report_resolution(ctx, msg(label::resolution), pw, ph);
        const std::pair<const char*, int64_t> crops[] = {{"Crop bottom", t->pixel_crop_bottom},
                                                         {"Crop top", t->pixel_crop_top},
                                                         {"Crop left", t->pixel_crop_left},
                                                         {"Crop right", t->pixel_crop_right}};
        for (const auto& [name, crop] : crops)
            if (crop > 0)
                report_field(ctx, name, crop);
        // Without display sizes the display equals the pixel size, and no display line is written.
        const int64_t dw = t->display_width.value_or(*pw);
        const int64_t dh = t->display_height.value_or(*ph);
        if (dw != *pw || dh != *ph) {
            static constexpr const char* kUnits[] = {"pixels", "centimeters", "inches"};
            // Units 0 to 2 are named; any other value is shown as its number.
            const std::string unit = t->display_unit >= 0 && t->display_unit < 3
                                         ? kUnits[t->display_unit]
                                         : std::to_string(t->display_unit);
            report_field(ctx, "Display resolution",
                         std::to_string(dw) + " x " + std::to_string(dh) + " (" + unit + ")");
        }
        // Pixel aspect is (dw x ph) / (dh x pw). Example: 720 x 576 pixels shown as 1024 x 576
        // gives 1024/720 = 64/45.
        report_aspects(ctx, ratio(number(pw), number(ph)),
                       ratio(Rational(dw) * Rational(*ph), Rational(dh) * Rational(*pw)),
                       ratio(number(dw), number(dh)));
    }
    report_fps(ctx, "Framerate", t->framerate);
    if (ctx.settings().enabled_debug && t->codec_private)
        report_size(ctx, "[debug] codec private", t->codec_private->size);
    report_content_encodings(ctx, *t);
    if (complete && t->low) {
        const MkvTrackLow& low = *t->low;
        report_size(ctx, msg(label::stream_size), low.bytes);
        // Duration is blocks / frame rate. A missing or zero frame rate gives no duration, and
        // then no bit rate or Qf either.
        if (auto duration = ratio(Rational(low.blocks), t->framerate)) {
            report_duration(ctx, msg(label::duration_bs), *duration);
            // Bytes over duration x 125 is kbit/s.
            const auto kbps = ratio(Rational(low.bytes), *duration * Rational(125));
            report_kbps(ctx, "Bitrate (bs)", kbps);
            report_qf(ctx, qf(kbps, pw, ph, t->framerate));
        }
        report_bitstream_resolution(ctx, low.vid.get(), pw, ph);
    }
}

// ---- MP4 ----

void report_mp4_video(ReportContext& ctx, const FileinfoMp4& f, int64_t i, bool complete) {
    const Mp4Track* t = nullptr;
    int64_t n = i - 1;
    for (const Mp4Track& track : f.tracks)
        if (track.type == "vide" && n-- == 0) {
            t = &track;
            break;
        }
    if (!t)
        return;
    if (t->codingname)
        report_field(ctx, "Codec", report_raw_text(*t->codingname));
    const auto w = t->width;
    const auto h = t->height;
    if (w && h) {
        report_resolution(ctx, msg(label::resolution), w, h);
        // tkhd keeps 16.16 fixed point; only ratios of it are shown.
        const int64_t dw = t->display_width.value_or(0) != 0 ? *t->display_width : *w;
        const int64_t dh = t->display_height.value_or(0) != 0 ? *t->display_height : *h;
        report_aspects(ctx, ratio(number(w), number(h)),
                       ratio(Rational(dw) * Rational(*h), Rational(dh) * Rational(*w)),
                       ratio(number(dw), number(dh)));
    }
    report_fps(ctx, "Framerate", t->framerate);
    report_kbps(ctx, "Bitrate", t->bitrate);
    if (complete && t->vid) {
        // The frames counted in the bitstream, divided by the track's frame rate.
        if (auto duration = ratio(number(t->vid->length()), t->framerate)) {
            report_duration(ctx, msg(label::duration_bs), *duration);
            std::optional<Rational> kbps;
            if (t->tracksize)
                kbps = ratio(Rational(*t->tracksize), *duration * Rational(125));
            // The optionals are compared, so the line appears when the value differs from the
            // container's bit rate or when only one of them exists.
            if (kbps != t->bitrate)
                report_kbps(ctx, "Bitrate (bs)", kbps);
            // Qf is written even when the bitstream bit rate equals the container's and its own
            // line was left out.
            report_qf(ctx, qf(kbps, w, h, t->framerate));
        }
    }
}

// ---- FLV ----

void report_flv_video(ReportContext& ctx, const FileinfoFlv& f, bool complete) {
    if (f.vcodec)
        report_field(ctx, "Codec", *f.vcodec);
    // FLV sizes are Rationals from the metadata: they are truncated to integers for the resolution
    // line but kept exact for the frame aspect.
    if (f.width && f.height) {
        report_resolution(ctx, msg(label::resolution), f.width->to_int64(), f.height->to_int64());
        const auto frame = ratio(f.width, f.height);
        const Rational pixel = report_pixel_aspect(f.vid.get());
        report_aspects(ctx, frame, pixel, frame ? std::optional<Rational>(*frame * pixel) : std::nullopt);
    }
    report_fps(ctx, "Framerate", f.framerate);
    report_kbps(ctx, "Bitrate", f.videodatarate);
    if (complete && f.vid) {
        if (auto duration = ratio(number(f.vid->length()), f.framerate)) {
            report_duration(ctx, msg(label::duration_bs), *duration);
            // vid_size holds the video bytes, turned into kbit/s over the counted duration.
            report_kbps(ctx, "Bitrate (bs)", ratio(Rational(f.vid_size), *duration * Rational(125)));
        }
    }
}

}  // namespace

// The flag is ignored by the AVI writer, so passing true changes nothing.
void report_avi_video_track(ReportContext& ctx, const FileinfoAvi& f, int64_t i) { report_avi_video(ctx, f, i, true); }

bool report_video(ReportContext& ctx, const AnalysisState& state) {
    // Streams are numbered from 1, and the number is added to the title only when there are
    // several.
    for (int64_t i = 1; i <= state.video; ++i) {
        std::string title = msg(label::video_track);
        if (state.video > 1)
            title += msg(label::nr) + std::to_string(i);
        report_section(ctx, title);
        const bool ok = std::visit(
            [&]<class T>(const T& f) -> bool {
                if constexpr (std::is_same_v<T, FileinfoAvi>)
                    report_avi_video(ctx, f, i, state.complete);
                else if constexpr (std::is_same_v<T, FileinfoMkv>)
                    report_mkv_video(ctx, f, i, state.complete);
                else if constexpr (std::is_same_v<T, FileinfoMp4>)
                    report_mp4_video(ctx, f, i, state.complete);
                else if constexpr (std::is_same_v<T, FileinfoFlv>)
                    report_flv_video(ctx, f, state.complete);
                return true;
            },
            state.fileinfo);
        if (!ok)
            return false;
    }
    return true;
}

}  // namespace quarvelin
