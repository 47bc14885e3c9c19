/*
 * Builds the resolution and quantiser statistics block from the chosen video stream.
 * drf_statistics sums the per-type counts, quantiser sums and sums of squares. quant_deviation and
 * rational_sqrt then turn these into a mean, an overall deviation and a count-weighted mean of the
 * per-type deviations, all as exact rationals. The grade functions map values to message slots,
 * and report_relevant_data prints each value with its grade when comments are enabled.
 */
#include "report/relevant_data.h"

#include "report/emitters.h"
#include "report/labels.h"
#include "settings/messages.h"
#include "settings/text.h"

namespace quarvelin {

namespace {

// Digits of the approximation of an irrational square root: far beyond the
// 40 decimals a report can show.
constexpr unsigned long kSqrtDigits = 64;

std::string grade_with(int grade, const std::string& value) { return msg(grade) + " (" + value + ")"; }

}  // namespace

std::optional<Rational> rational_sqrt(const Rational& x) {
    if (x.sign() < 0)
        return std::nullopt;
    const mpz_class num = x.numerator();
    const mpz_class den = x.denominator();
    // The root is exact when numerator and denominator are both perfect squares: 9/4 gives 3/2.
    if (mpz_perfect_square_p(num.get_mpz_t()) && mpz_perfect_square_p(den.get_mpz_t()))
        return Rational(mpq_class(sqrt(num), sqrt(den)));
    // sqrt(num / den) = sqrt(num * den) / den, scaled by 10^digits.
    mpz_class scale;
    mpz_ui_pow_ui(scale.get_mpz_t(), 10, kSqrtDigits);
    // The integer root is truncated, so the result lies below the true root by less than 1/(den *
    // 10^64); for x = 2 it is the root of 2 cut after 64 decimals.
    mpz_class root = sqrt(num * den * scale * scale);
    return Rational(mpq_class(root, den * scale));
}

std::optional<Rational> quant_deviation(int64_t count, const Rational& sum, const Rational& sumsq) {
    if (count <= 0)
        return std::nullopt;
    const Rational n(count);
    const Rational mean = sum / n;
    // The variance is the mean of the squares minus the squared mean: count 4, sum 12 and sum of
    // squares 40 give 10 - 9 = 1, so the deviation is 1.
    return rational_sqrt(sumsq / n - mean * mean);
}

std::optional<DrfStatistics> drf_statistics(const DrfTotals& totals) {
    Rational frames, sum, sumsq;
    for (const auto& t : totals.types) {
        frames += Rational(t.count);
        sum += Rational(t.quant_sum);
        sumsq += Rational(t.quant_sumsq);
    }
    // A frame total that does not fit in 64 bits is treated like no frames at all.
    if (frames.sign() <= 0 || !frames.to_int64())
        return std::nullopt;
    DrfStatistics stats;
    stats.frames = *frames.to_int64();
    stats.mean = sum / frames;
    stats.deviation = quant_deviation(stats.frames, sum, sumsq);
    Rational weighted;
    bool defined = true;
    // Each type with frames adds its count times its own deviation; a single undefined deviation
    // leaves the weighted value out rather than keeping a partial sum.
    for (const auto& t : totals.types) {
        if (t.count <= 0)
            continue;
        auto d = quant_deviation(t.count, Rational(t.quant_sum), Rational(t.quant_sumsq));
        if (!d) {
            defined = false;
            break;
        }
        weighted += Rational(t.count) * *d;
    }
    if (defined)
        stats.weighted_deviation = weighted / frames;
    return stats;
}

int resolution_class(int64_t width, int64_t height) {
    // The product is taken in big integers, so large dimensions cannot overflow. Example: 512 x
    // 384 is 196,608 pixels, which grades medium; 640 x 480 is 307,200, which grades very high.
    const mpz_class pixels = mpz_class(static_cast<long>(width)) * static_cast<long>(height);
    if (pixels >= 276480)
        return label::very_high;
    if (pixels >= 209664)
        return label::high;
    if (pixels >= 156672)
        return label::medium;
    if (pixels >= 122880)
        return label::low;
    return label::very_low;
}

int alignment_grade(int64_t multiple) {
    if (multiple >= 16)
        return label::good;
    if (multiple >= 2)
        return label::sixteen_better;
    return label::bad;
}

int mean_grade(DrfCodec codec, const Rational& mean) {
    if (codec == DrfCodec::H264) {
        if (mean < Rational(18))
            return label::very_high;
        if (mean < Rational(22))
            return label::high;
        if (mean < Rational(26))
            return label::medium;
        if (mean < Rational(32))
            return label::low;
        return label::very_low;
    }
    // The other codecs use narrower bands: a mean of exactly 16/5 already grades medium, and a
    // mean of 5 still does.
    if (mean < Rational(16, 5))
        return label::high;
    if (mean <= Rational(5))
        return label::medium;
    return label::low;
}

int deviation_grade(DrfCodec codec, const Rational& deviation) {
    const bool h264 = codec == DrfCodec::H264;
    if (deviation < (h264 ? Rational(3) : Rational(4, 5)))
        return label::high;
    if (deviation < (h264 ? Rational(8) : Rational(8, 5)))
        return label::medium;
    return label::low;
}

void report_relevant_data(ReportContext& ctx, const RelevantVideo& video, bool complete) {
    if (!video.width || !video.height)
        return;
    const int64_t width = *video.width;
    const int64_t height = *video.height;
    const bool comments = ctx.settings().enabled_comment;
    report_section(ctx, msg(label::relevant_data));

    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    report_field(ctx, msg(label::resolution),
                 comments ? msg(resolution_class(width, height)) + " (" + size + ")" : size);
    // Width and height go through the same alignment line; the message slot of each name picks its
    // label.
    for (auto [name, dimension] : {std::pair{label::width, width}, std::pair{label::height, height}}) {
        const int64_t multiple = num_alignment(dimension, 32);
        std::string value = msg(label::multiple_of) + std::to_string(multiple);
        if (comments)
            value += " (" + msg(alignment_grade(multiple)) + ")";
        report_field(ctx, msg(name), value);
    }

    // The quantiser lines need a complete analysis and a video object that knows its codec; the
    // section title and size lines are written either way.
    if (!complete || !video.drf)
        return;
    auto stats = drf_statistics(*video.drf);
    if (!stats)
        return;
    const DrfCodec codec = video.drf->codec;
    const std::string mean = ctx.round(stats->mean);
    if (comments)
        report_field(ctx, msg(label::average_drf_quality), grade_with(mean_grade(codec, stats->mean), mean));
    else
        report_field(ctx, msg(label::average_drf), mean);
    if (stats->deviation) {
        const std::string text = ctx.round(*stats->deviation);
        if (comments)
            report_field(ctx, msg(label::standard_deviation_quality),
                         grade_with(deviation_grade(codec, *stats->deviation), text));
        else
            report_field(ctx, msg(label::standard_deviation), text);
    }
    // Unlike the two lines above, the weighted line keeps one label whether or not grades are
    // shown.
    if (stats->weighted_deviation) {
        const std::string text = ctx.round(*stats->weighted_deviation);
        report_field(ctx, msg(label::std_dev_weighted_mean),
                     comments ? grade_with(deviation_grade(codec, *stats->weighted_deviation), text) : text);
    }
}

}  // namespace quarvelin
