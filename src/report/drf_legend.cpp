/*
 * Builds the pictures and strings shown beside the DRF graphs. drf_draw_label places one
 * right-aligned text at a height given as a fraction of the image. The two legend builders use it
 * with the same scales the graphs use, then make white transparent. drf_time_text and
 * drf_info_text format the left-edge time and the line about one frame from a DrfGraphSource.
 */
#include "report/drf_legend.h"

#include <cstdio>

namespace quarvelin {

void drf_draw_label(Pix& image, const std::string& text, const Rational& fraction) {
    auto label = pix_text(text);
    // A text that cannot be rendered, a closed image or an empty image leaves the legend as it
    // was.
    if (!label || !image.is_open() || image.height() == 0)
        return;
    const Rational last_row(static_cast<int64_t>(image.height()) - 1);
    // Adding 1/2 before the floor rounds to the nearest row. For H = 180 and fraction 10/45, 179 -
    // 39.78 + 0.5 floors to row 139, and the label's top lands at 135.
    const Rational centre = last_row - fraction * last_row + Rational(1, 2);
    const auto row = Rational(centre.floor()).to_int64();
    if (!row)
        return;
    const double x = double(image.width()) - double(label->width());
    // A blit that fails leaves the legend as it was; nothing to report.
    (void)pix_blit(image, x, double(*row - 4), *label);
}

std::optional<Pix> drf_quant_legend(bool h264) {
    auto legend = pix_new(kDrfLegendWidth, kDrfGraphHeight);
    if (!legend)
        return std::nullopt;
    // These scales and levels match the full height and band limits of drf_paint_quant, so each
    // label sits beside its guide dots.
    const int64_t scale = h264 ? 45 : 18;
    static constexpr int64_t kMpeg4Levels[] = {4, 8, 16};
    static constexpr int64_t kH264Levels[] = {10, 20, 40};
    for (int64_t q : h264 ? kH264Levels : kMpeg4Levels)
        drf_draw_label(*legend, "q=" + std::to_string(q), Rational(q, scale));
    const Color white = Color::from8(255, 255, 255);
    // Making white transparent lets the legend lie over the window background; if that fails, no
    // legend is returned.
    if (!pix_color_key(*legend, &white))
        return std::nullopt;
    return legend;
}

std::optional<Pix> drf_draw_legend(const DrfGraphSource* source, const Rational& magnification) {
    auto legend = pix_new(kDrfLegendWidth, kDrfGraphHeight);
    if (!legend)
        return std::nullopt;
    if (source) {
        const int64_t largest = source->largest_frame_size();
        const int64_t average = source->average_frame_size();
        // This matches drf_paint_size, whose full height is 11/10 of the largest size divided by
        // the magnification. With a largest size of 20000, an average of 5000 and m = 1, the
        // labels go at 10/11 and 10/44.
        const Rational height = Rational(10, 11) * magnification;
        drf_draw_label(*legend, std::to_string(largest), height);
        // Without a largest size the average has no height of its own.
        if (largest != 0)
            drf_draw_label(*legend, std::to_string(average), Rational(average) * height / Rational(largest));
    }
    const Color white = Color::from8(255, 255, 255);
    if (!pix_color_key(*legend, &white))
        return std::nullopt;
    return legend;
}

std::string drf_time_text(int64_t frame, const Rational& fps) {
    if (fps.sign() <= 0 || frame < 0)
        return "";
    // For frame 1630 at 25 fps this is floor(65.2) = 65 seconds, printed as 00:01:05. A value that
    // does not fit in int64 gives an empty string.
    const auto seconds = Rational((Rational(frame) / fps).floor()).to_int64();
    if (!seconds)
        return "";
    char text[40];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(*seconds / 3600),
                  static_cast<long long>(*seconds / 60 % 60), static_cast<long long>(*seconds % 60));
    return text;
}

std::optional<std::string> drf_info_text(const DrfGraphSource& source, int64_t frame,
                                         const Rational& magnification) {
    if (frame < 0 || frame >= source.frame_count())
        return std::nullopt;
    const FrameStat& r = source.records()[static_cast<size_t>(frame)];
    static const char* const kH264Types[] = {"P", "B", "I", "SP", "SI"};
    static const char* const kMpeg4Types[] = {"I", "P", "B", "S", "N"};
    // The two codecs number their frame types differently, so the same index names a different
    // type in each table.
    const char* type = r.type > 4 ? "drop" : (source.h264() ? kH264Types : kMpeg4Types)[r.type];
    std::string text = std::string("Type: ") + type + " - q: " + std::to_string(r.quant) +
                       " - size: " + std::to_string(r.size);
    // The magnification is shown only while it is above 1, the unmagnified default.
    if (magnification > Rational(1))
        text += " - mag: " + magnification.to_string();
    return text;
}

}  // namespace quarvelin
