/*
 * Writes the DRF analysis section of a video report: average, deviation and maximum quantiser, a
 * distribution as percent lines, and per-type figures. vid_drf_codec selects the codec from the
 * video object's codec kind, and vid_drf_totals gathers per-type count, sum and sum of squares.
 * drf_statistics turns those totals into the overall figures. Every figure honours the same
 * skip_first and skip_last frame counts, which leave out credits at either end.
 */
#include "report/drf_section.h"

#include "report/emitters.h"
#include "report/labels.h"
#include "report/video_bitstream_section.h"
#include "settings/messages.h"

#include <algorithm>
#include <array>
#include <string>

namespace quarvelin {

namespace {

// The bucket that collects every quantiser at or above it.
int highest_bucket(DrfCodec codec) { return codec == DrfCodec::H264 ? 40 : 10; }

std::string type_name(DrfCodec codec, int type) {
    // H.264 frames are named by slice type and the other codecs by VOP type; an unknown type gives
    // an empty name.
    auto name = codec == DrfCodec::H264 ? report_slice_name(type) : report_vop_name(type);
    return name ? std::string(*name) : std::string();
}

// "00:01:05 (65.2 s) - ignored frames: 1630".
void credits_line(ReportContext& ctx, std::string_view name, const Rational& fps, int64_t frame,
                  int64_t ignored) {
    // Without a positive frame rate, or a time report_hms cannot format, the credits line is left
    // out.
    if (fps.sign() <= 0)
        return;
    const Rational t = Rational(frame) / fps;
    const auto hms = report_hms(t);
    if (!hms)
        return;
    report_field(ctx, name,
                 *hms + " (" + ctx.round(t) + " s) - " + msg(label::ignored_frames) + std::to_string(ignored));
}

}  // namespace

std::optional<DrfCodec> vid_drf_codec(const Vid& vid) {
    // A missing codec kind counts as 0, so such a stream has no DRF section.
    switch (vid.codec_kind().value_or(0)) {
    case 1:
        return DrfCodec::Mpeg4Part2;
    case 2:
        return DrfCodec::MsMpeg4;
    case 3:
        return DrfCodec::H264;
    default:
        return std::nullopt;
    }
}

std::optional<DrfTotals> vid_drf_totals(const Vid& vid, int64_t skip_first, int64_t skip_last) {
    const auto codec = vid_drf_codec(vid);
    if (!codec)
        return std::nullopt;
    DrfTotals totals;
    totals.codec = *codec;
    // H.264 has five frame types (0 to 4) and the other codecs have four. Index t of totals.types
    // is frame type t.
    const int last = *codec == DrfCodec::H264 ? 4 : 3;
    for (int t = 0; t <= last; ++t) {
        const auto count = vid.type_count(t, skip_first, skip_last);
        const auto sum = vid.type_quant_sum(t, skip_first, skip_last);
        const auto sumsq = vid.type_quant_sumsq(t, skip_first, skip_last);
        // One missing figure drops the totals as a whole, so the section never shows partial
        // statistics.
        if (!count || !sum || !sumsq)
            return std::nullopt;
        totals.types.push_back({*count, *sum, *sumsq});
    }
    return totals;
}

void report_drf_analysis(ReportContext& ctx, const Vid& vid, const Rational& fps, int64_t skip_first,
                         int64_t skip_last) {
    const auto totals = vid_drf_totals(vid, skip_first, skip_last);
    if (!totals)
        return;
    const auto stats = drf_statistics(*totals);
    // When there are no totals or no counted frames, nothing is written, not even the title.
    if (!stats || stats->frames <= 0)
        return;
    const DrfCodec codec = totals->codec;
    const int cap = highest_bucket(codec);
    const int64_t n = stats->frames;

    // Only the types that have frames: an empty type's maximum is a
    // placeholder 0, which would hide the maximum of streams whose
    // quantisers are all negative (high-bit-depth H.264).
    int64_t max_quant = -1;
    bool any_max = false;
    for (size_t t = 0; t < totals->types.size(); ++t) {
        if (totals->types[t].count <= 0)
            continue;
        const auto m = vid.type_max_quant(static_cast<int>(t), skip_first, skip_last);
        // max_quant stays -1 if no type with frames reports a maximum.
        if (m && (!any_max || *m > max_quant)) {
            max_quant = *m;
            any_max = true;
        }
    }

    std::string title = msg(label::drf_analysis);
    // Any nonzero skip marks the section as corrected, but only positive skips get a credits line.
    if (skip_first != 0 || skip_last != 0)
        title += msg(label::corrected);
    report_section(ctx, title);

    if (skip_first > 0)
        credits_line(ctx, msg(label::start_credits_position), fps, skip_first, skip_first);
    if (skip_last > 0)
        credits_line(ctx, msg(label::end_credits_position), fps, vid.length().value_or(0) - skip_last, skip_last);
    if (skip_first > 0 || skip_last > 0)
        report_blank_line(ctx);

    report_field(ctx, msg(label::drf_average), ctx.round(stats->mean));
    if (stats->deviation)
        report_field(ctx, msg(label::drf_deviation), ctx.round(*stats->deviation));
    report_field(ctx, "max DRF", max_quant);
    report_blank_line(ctx);

    // The distribution: buckets 1 up to the cap, which holds every larger
    // quantiser too; bucket 0 is never shown.
    std::array<int64_t, kQuantBucketCount> h{};
    // h_max is the largest bucket, which scales the bars; n, the frame count, gives the
    // percentages. kQuantBucketCount must exceed the H.264 cap of 40.
    int64_t h_max = 0;
    for (int b = 1; b <= cap; ++b) {
        for (size_t t = 0; t < totals->types.size(); ++t)
            h[b] += vid.quant_histogram(b, static_cast<int>(t), skip_first, skip_last).value_or(0);
        h_max = std::max(h_max, h[b]);
    }
    auto bar = [&](std::string_view name, int64_t count) {
        if (auto line = report_percent_line(ctx, count, n, h_max))
            report_field(ctx, name, *line);
    };
    // Skips leading empty buckets, but never past the cap. When the first filled bucket is 3, a
    // single "DRF<3" line with count 0 stands for buckets 1 and 2.
    int q = 1;
    while (h[q] <= 0 && q != cap)
        ++q;
    if (q > 1)
        bar("DRF<" + std::to_string(q), 0);
    // Stops at the cap or just past the largest quantiser. For MPEG-4 with a maximum of 14, lines
    // run DRF=q up to 9, and then "DRF>9" shows h[10], which holds every quantiser of 10 and
    // above.
    for (; q != cap && q <= max_quant; ++q)
        bar("DRF=" + std::to_string(q), h[q]);
    // When max_quant is below the cap, q is max_quant + 1 here, and this line shows an empty
    // bucket.
    bar("DRF>" + std::to_string(q - 1), h[q]);

    for (size_t t = 0; t < totals->types.size(); ++t) {
        const FrameTypeQuant& type = totals->types[t];
        if (type.count <= 0)
            continue;
        const std::string name = type_name(codec, static_cast<int>(t));
        report_blank_line(ctx);
        // The mean is the exact ratio quant_sum / count, rounded only when printed.
        report_field(ctx, name + msg(label::type_average_drf),
                     ctx.round(Rational(type.quant_sum) / Rational(type.count)));
        // The deviation line is left out when quant_deviation returns no value.
        if (auto deviation = quant_deviation(type.count, Rational(type.quant_sum), Rational(type.quant_sumsq)))
            report_field(ctx, name + msg(label::type_std_deviation), ctx.round(*deviation));
        report_field(ctx, name + " max DRF",
                     vid.type_max_quant(static_cast<int>(t), skip_first, skip_last).value_or(0));
    }
}

}  // namespace quarvelin
