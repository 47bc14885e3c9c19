// The texts around the DRF graphs: the legends beside them (values written
// in the built-in 8x8 font at the height of the graph they name), the time
// of the frame at the left edge and the line about that frame.
#pragma once

#include "image/pix.h"
#include "report/drf_graph.h"
#include "settings/rational.h"

#include <optional>
#include <string>

namespace quarvelin {

inline constexpr uint32_t kDrfLegendWidth = 56;
inline constexpr uint32_t kDrfGraphWidth = 500;
inline constexpr uint32_t kDrfGraphHeight = 180;

// Writes the text right-aligned into the image, centred on the row the
// fraction names (0 the bottom row, 1 the top): its top at
// y = round((H - 1) - fraction (H - 1)) - 4, round = floor(v + 1/2),
// clipped at the edges. A text that cannot be drawn leaves the image as it
// was.
void drf_draw_label(Pix& image, const std::string& text, const Rational& fraction);

// The legend of the quantiser graph: q=4, q=8 and q=16 (H.264: q=10, q=20,
// q=40) at their heights, on a transparent background.
std::optional<Pix> drf_quant_legend(bool h264);

// The legend of the frame-size graph: the largest frame size at 10/11 x
// magnification of the height and the average at its own height below it;
// with no source (the buffer graph) an empty transparent legend. When the
// largest size is 0 only it is written (the average has no height then).
std::optional<Pix> drf_draw_legend(const DrfGraphSource* source, const Rational& magnification);

// floor(frame / fps) seconds as HH:MM:SS (the hours take more digits from
// 100 on); empty for a frame rate that is not above 0.
std::string drf_time_text(int64_t frame, const Rational& fps);

// "Type: P - q: 4 - size: 1234", with " - mag: 1.2" while the graph is
// magnified; the type is "drop" for type indexes above 4. nullopt for a
// frame the source does not hold.
std::optional<std::string> drf_info_text(const DrfGraphSource& source, int64_t frame,
                                         const Rational& magnification);

}  // namespace quarvelin
