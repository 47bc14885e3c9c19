// The "Relevant data" block: the chosen video stream's resolution with its
// class and alignment grades and, after a complete analysis, the quantiser
// ("DRF") mean and deviations with their quality grades.
#pragma once

#include "report/context.h"
#include "settings/rational.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace quarvelin {

// The codecs whose quantisers the DRF statistics understand.
enum class DrfCodec { Mpeg4Part2, MsMpeg4, H264 };

// The quantiser totals of one frame type, first and last frames to ignore
// already left out.
struct FrameTypeQuant {
    int64_t count = 0;
    int64_t quant_sum = 0;
    int64_t quant_sumsq = 0;
};

// The counted frame types of one stream: 0 up to 3 (I, P, B, S-VOPs) for
// MPEG-4, 0 up to 4 (P, B, I, SP, SI slices) for H.264.
struct DrfTotals {
    DrfCodec codec = DrfCodec::Mpeg4Part2;
    std::vector<FrameTypeQuant> types;
};

struct DrfStatistics {
    int64_t frames = 0;
    Rational mean;
    // Undefined only for totals that no real stream gives (a negative
    // variance).
    std::optional<Rational> deviation;
    std::optional<Rational> weighted_deviation;
};

// What the block reads of the chosen video stream: the first one that has a
// video object, else the last one whose size was known.
struct RelevantVideo {
    std::optional<int64_t> width;
    std::optional<int64_t> height;
    // Present when the stream's video object knows its codec.
    std::optional<DrfTotals> drf;
};

// The square root, exact when x is the square of a rational, else a rational
// within 10^-60 below it; undefined for a negative x.
std::optional<Rational> rational_sqrt(const Rational& x);
// The standard deviation of count values with the given sum and sum of
// squares; undefined for count 0.
std::optional<Rational> quant_deviation(int64_t count, const Rational& sum, const Rational& sumsq);
// Mean and deviations over all counted types; undefined when no frame counts.
std::optional<DrfStatistics> drf_statistics(const DrfTotals& totals);

// The grades, as message slots.
int resolution_class(int64_t width, int64_t height);
int alignment_grade(int64_t multiple);
int mean_grade(DrfCodec codec, const Rational& mean);
int deviation_grade(DrfCodec codec, const Rational& deviation);

// The whole block; nothing when the width and height are not both known.
void report_relevant_data(ReportContext& ctx, const RelevantVideo& video, bool complete);

}  // namespace quarvelin
