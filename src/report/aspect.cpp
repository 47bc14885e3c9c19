/*
 * Maps an aspect code to an exact Rational pixel aspect ratio. report_pixel_aspect reads the code
 * and the explicit width and height at index 0 of a Vid and passes them to pixel_aspect_of_code.
 */
#include "report/aspect.h"

namespace quarvelin {

Rational pixel_aspect_of_code(std::optional<int64_t> code, bool h264, std::optional<int64_t> par_width,
                              std::optional<int64_t> par_height) {
    // The table is indexed by code, 0 through 16. Codes 0 and 1 both give square pixels.
    static const Rational kRatios[] = {
        Rational(1),      Rational(1),      Rational(12, 11), Rational(10, 11), Rational(16, 11), Rational(40, 33),
        Rational(24, 11), Rational(20, 11), Rational(32, 11), Rational(80, 33), Rational(18, 11), Rational(15, 11),
        Rational(64, 33), Rational(160, 99), Rational(4, 3),  Rational(3, 2),   Rational(2),
    };
    if (!code)
        return 1;
    int64_t c = *code;
    // For example, code 15 from an MPEG-4 stream becomes 255 and takes par_width / par_height,
    // while in H.264 it stays 15 and gives 3:2.
    if (c == 15 && !h264)
        c = 255;
    if (c == 255) {
        if (!par_width || !par_height || *par_width <= 0 || *par_height <= 0)
            return 1;
        return Rational(*par_width, *par_height);
    }
    // This range check keeps the table index in bounds.
    if (c < 0 || c > 16)
        return 1;
    return kRatios[c];
}

Rational report_pixel_aspect(const Vid* vid) {
    if (!vid)
        return 1;
    const bool h264 = vid->codec_kind() == 3;
    return pixel_aspect_of_code(vid->aspect_info(0), h264, vid->par_width(0), vid->par_height(0));
}

}  // namespace quarvelin
