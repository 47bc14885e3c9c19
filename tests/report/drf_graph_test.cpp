/*
 * Tests the three graph painters: quantiser bars, frame-size bars and a simulated buffer level,
 * each painted into a 12 x 180 RGBA image from a DrfGraphSource starting at a chosen frame. Graph
 * reads the result back per column: the colour of the bottom pixel, the top row of the unbroken
 * run of that colour, and the non-white pixels above it, which are the guide dots. Arguments that
 * don't fit must return false and leave the image untouched.
 */
#include "report/drf_graph.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

using namespace quarvelin;

namespace {

// There is one column per frame and 180 rows, the height every scale in these tests is measured
// against.
constexpr uint32_t kWidth = 12, kHeight = 180;

// What one column of a graph shows: the colour at the bottom row and the
// top row of the bar of that colour (kHeight when the column is white).
struct Column {
    std::string colour;
    uint32_t top;
    friend bool operator==(const Column&, const Column&) = default;
};

std::ostream& operator<<(std::ostream& out, const Column& c) { return out << c.colour << "@" << c.top; }

// Matches the first three bytes of a pixel exactly against the colours these tests expect; alpha
// is ignored and any other colour is "other".
std::string colour_name(const uint8_t* p) {
    struct Named {
        uint8_t r, g, b;
        const char* name;
    } names[] = {{255, 255, 255, "white"}, {0, 0, 0, "black"},     {0, 187, 0, "green"},
                 {204, 187, 0, "yellow"},  {204, 0, 0, "red"},     {0, 0, 204, "blue"},
                 {24, 194, 222, "cyan"}};
    for (const auto& n : names)
        if (p[0] == n.r && p[1] == n.g && p[2] == n.b)
            return n.name;
    return "other";
}

struct Graph {
    // pix_blank's result is dereferenced at once, so each Graph starts from a fresh blank image.
    Pix pix = *pix_blank(kWidth, kHeight);
    RgbaView view() { return rgba_view(pix); }
    // A pixel takes four bytes, so column c starts at byte 4c of row r.
    const uint8_t* at(uint32_t c, uint32_t r) const { return pix.row(r) + c * 4; }
    Column column(uint32_t c) const {
        const std::string bottom = colour_name(at(c, kHeight - 1));
        if (bottom == "white")
            return {"white", kHeight};
        // Climbs from the bottom row while the pixel above has the same colour. The row where it
        // stops is the bar's top, which is 0 for a bar of the full height.
        uint32_t top = kHeight - 1;
        while (top > 0 && colour_name(at(c, top - 1)) == bottom)
            --top;
        return {bottom, top};
    }
    std::vector<Column> columns(uint32_t n) const {
        std::vector<Column> out;
        for (uint32_t c = 0; c < n; ++c)
            out.push_back(column(c));
        return out;
    }
    // The non-white pixels of a column above its bar: "row:colour" each.
    std::string dots(uint32_t c) const {
        std::string out;
        const uint32_t top = column(c).top;
        // Only rows above the bar are scanned, so a dot the bar covers does not show.
        for (uint32_t r = 0; r < top; ++r) {
            const std::string name = colour_name(at(c, r));
            if (name != "white")
                out += (out.empty() ? "" : " ") + std::to_string(r) + ":" + name;
        }
        return out;
    }
};

std::vector<FrameStat> frames(std::vector<std::pair<int, int>> type_and_quant) {
    std::vector<FrameStat> out;
    for (auto [type, quant] : type_and_quant)
        out.push_back(FrameStat{1000, static_cast<uint8_t>(type), static_cast<int16_t>(quant)});
    return out;
}

std::vector<FrameStat> sized(std::vector<uint32_t> sizes, int key_at = -1) {
    std::vector<FrameStat> out;
    for (size_t i = 0; i < sizes.size(); ++i)
        out.push_back(FrameStat{sizes[i], static_cast<uint8_t>(int(i) == key_at ? 0 : 1), 3});
    return out;
}

const Column kWhite{"white", kHeight};

}  // namespace

// Mode 0, MPEG-4: scale 18 over 180 rows, bands 1-4 green, 5-8 yellow,
// 9-16 red, above blue; a bar of q reaches row 179 - floor(180 q / 18).
TEST(DrfGraph, QuantiserBandsMpeg4) {
    // Worked values: q 4 gives 179 - 40 = 139 and q 17 gives 179 - 170 = 9. Types 1, 2 and 3 are
    // coloured by band, while type 0 is black.
    DrfGraphSource source(frames({{1, 1}, {1, 4}, {1, 5}, {1, 8}, {1, 9}, {1, 16}, {2, 17}, {3, 31},
                                  {0, 5}, {0, 31}, {1, 0}, {5, 0}}),
                          VidCodec::mpeg4);
    Graph g;
    ASSERT_TRUE(drf_paint_quant(source, g.view(), 0));
    EXPECT_EQ(g.columns(12), (std::vector<Column>{{"green", 169},
                                                  {"green", 139},
                                                  {"yellow", 129},
                                                  {"yellow", 99},
                                                  {"red", 89},
                                                  {"red", 19},
                                                  {"blue", 9},
                                                  {"blue", 0},  // clipped at 18
                                                  {"black", 129},  // an I-VOP whatever its quantiser
                                                  {"black", 0},
                                                  kWhite,  // quantiser 0
                                                  kWhite}));
    // Guide dots every third column at 16, 8 and 4, above the bars.
    EXPECT_EQ(g.dots(0), "19:red 99:yellow 139:green");
    EXPECT_EQ(g.dots(1), "");
    EXPECT_EQ(g.dots(3), "19:red");  // the bar of 8 covers the yellow and green dots
    EXPECT_EQ(g.dots(9), "");
    EXPECT_EQ(colour_name(g.at(0, 0)), "white");
    EXPECT_EQ(g.pix.row(0)[3], 255);  // opaque
}

TEST(DrfGraph, QuantiserBandsH264) {
    // For H.264 the rows fit a scale of 45, 4 rows a step: 11 gives 179 - 44 = 135, and 45 gives
    // -1, held at 0. Bands change after 10, 20 and 40, and only type 2 is drawn black.
    DrfGraphSource source(frames({{0, 10}, {0, 11}, {1, 20}, {0, 21}, {4, 40}, {0, 41}, {0, 45}, {2, 30},
                                  {0, -3}}),
                          VidCodec::h264);
    Graph g;
    ASSERT_TRUE(drf_paint_quant(source, g.view(), 0));
    EXPECT_EQ(g.columns(10), (std::vector<Column>{{"green", 139},
                                                  {"yellow", 135},
                                                  {"yellow", 99},
                                                  {"red", 95},
                                                  {"red", 19},
                                                  {"blue", 15},
                                                  {"blue", 0},
                                                  {"black", 59},  // type 2 is the I slice
                                                  kWhite,  // a negative quantiser of a high bit depth
                                                  kWhite}));
    // The guide rows 19, 99 and 139 are those of 40, 20 and 10 on this scale, the same rows that
    // 16, 8 and 4 take for MPEG-4.
    EXPECT_EQ(g.dots(0), "19:red 99:yellow");  // the bar of 10 covers row 139
}

TEST(DrfGraph, FromAFrameAndPastTheLast) {
    DrfGraphSource source(frames({{1, 2}, {1, 6}, {1, 12}, {1, 20}}), VidCodec::mpeg4);
    Graph g;
    // Starting at frame 2 puts frame 2 (q 12, 179 - 120 = 59) in column 0 and frame 3 in column 1;
    // columns past the last frame stay white.
    ASSERT_TRUE(drf_paint_quant(source, g.view(), 2));
    EXPECT_EQ(g.columns(4), (std::vector<Column>{{"red", 59}, {"blue", 0}, kWhite, kWhite}));
    // Past the last record: the white background and the guide dots only.
    ASSERT_TRUE(drf_paint_quant(source, g.view(), 4));
    EXPECT_EQ(g.columns(kWidth), std::vector<Column>(kWidth, kWhite));
    EXPECT_EQ(g.dots(0), "19:red 99:yellow 139:green");
    EXPECT_EQ(g.dots(2), "");
    EXPECT_EQ(g.dots(3), "19:red 99:yellow 139:green");
}

// Sizes 100 .. 600: largest 600, average 350, scale (6600 + 5) div 10 =
// 660 at magnification 1.
TEST(DrfGraph, FrameSizes) {
    // Key frames are black, sizes under the average are green and sizes over it are red. A bar of
    // size s reaches 179 - floor(180 s / scale), so 100 gives 179 - 27 = 152. The dots mark the
    // largest size and the average: 179 - 163 = 16 and 179 - 95 = 84.
    struct Case {
        const char* what;
        double magnification;
        int64_t window;
        std::vector<Column> expected;
        const char* dots;
    } cases[] = {
        {"single sizes", 1, 0,
         {{"black", 152}, {"green", 125}, {"green", 98}, {"red", 70}, {"red", 43}, {"red", 16}},
         "16:red 84:green"},
        // scale 330: 300 reaches row 16, 400 and more the top
        {"magnification 2", 2, 0,
         {{"black", 125}, {"green", 70}, {"green", 16}, {"red", 0}, {"red", 0}, {"red", 0}}, ""},
        // scale round(660 / 1.2) = 550
        {"magnification 1.2", 1.2, 0,
         {{"black", 147}, {"green", 114}, {"green", 81}, {"red", 49}, {"red", 16}, {"red", 0}},
         "65:green"},
        // means of 0-2, 0-3, 0-4, 1-5, 2-5, 3-5: 200, 250, 300, 400, 450, 500
        {"moving average over 2 each side", 1, 2,
         {{"black", 125}, {"green", 111}, {"green", 98}, {"red", 70}, {"red", 57}, {"red", 43}},
         "16:red 84:green"},
        {"a window longer than the stream", 1, 100,
         {{"black", 84}, {"green", 84}, {"green", 84}, {"green", 84}, {"green", 84}, {"green", 84}},
         "16:red"},
    };
    DrfGraphSource source(sized({100, 200, 300, 400, 500, 600}, 0), VidCodec::mpeg4);
    for (const auto& c : cases) {
        Graph g;
        ASSERT_TRUE(drf_paint_size(source, g.view(), 0, c.magnification, c.window)) << c.what;
        std::vector<Column> expected = c.expected;
        // Columns past the six frames are expected white.
        expected.resize(kWidth, kWhite);
        EXPECT_EQ(g.columns(kWidth), expected) << c.what;
        EXPECT_EQ(g.dots(0), c.dots) << c.what;
    }
}

TEST(DrfGraph, MovingAverageFromALaterFrame) {
    DrfGraphSource source(sized({100, 200, 300, 400, 500, 600}), VidCodec::mpeg4);
    Graph g;
    // From frame 3 with n = 1: means of 2-4, 3-5, 4-5 = 400, 500, 550.
    ASSERT_TRUE(drf_paint_size(source, g.view(), 3, 1, 1));
    // 550 is the mean of the last two sizes only, giving 179 - floor(180 x 550 / 660) = 29.
    EXPECT_EQ(g.columns(4), (std::vector<Column>{{"red", 70}, {"red", 43}, {"red", 29}, kWhite}));
}

TEST(DrfGraph, LargestSizeZeroDrawsNothing) {
    DrfGraphSource source(sized({0, 0, 0}), VidCodec::mpeg4);
    Graph g;
    // With a largest size of 0 the scale (0 + 5) div 10 is 0, so neither bars nor dots are drawn,
    // yet the call still succeeds.
    ASSERT_TRUE(drf_paint_size(source, g.view(), 0, 1, 0));
    EXPECT_EQ(g.columns(kWidth), std::vector<Column>(kWidth, kWhite));
    EXPECT_EQ(g.dots(0), "");
}

// Buffer 8000 bits (B = 1000 bytes, scale 1100), initial fill 4000 bits
// (500 bytes), 20000 bit/s at 25 frames per second: 100 bytes a frame.
TEST(DrfGraph, BufferSimulation) {
    // The level starts at 500, and each frame adds 100 and takes away its size, capped at 1000. A
    // level l reaches 179 - floor(180 l / 1100), so 500 gives 98 and 1000 gives 16, the row of the
    // buffer-size dot. A level of 0 leaves the column white.
    struct Case {
        const char* what;
        std::vector<uint32_t> sizes;
        int key_at;
        int64_t first;
        std::vector<Column> expected;
    } cases[] = {
        {"frames as large as the budget keep the level", {100, 100, 100}, -1, 0,
         {{"cyan", 98}, {"cyan", 98}, {"cyan", 98}}},
        // 500 + 100 < 700: red over the full height, then from 500 again
        {"an underflow", {100, 700, 100, 50}, -1, 0, {{"cyan", 98}, {"red", 0}, {"cyan", 98}, {"cyan", 89}}},
        {"an underflow of a key frame", {100, 700}, 1, 0, {{"cyan", 98}, {"black", 0}}},
        {"a frame exactly level + budget leaves the level at 0", {600, 50}, -1, 0, {kWhite, {"cyan", 171}}},
        // levels 550, 600, ... reach 1000 and stay there
        {"the level is capped at the buffer size", {50, 50, 50, 50, 50, 50, 50, 50, 50, 50, 50}, -1, 0,
         {{"cyan", 89},
          {"cyan", 81},
          {"cyan", 73},
          {"cyan", 65},
          {"cyan", 57},
          {"cyan", 49},
          {"cyan", 40},
          {"cyan", 32},
          {"cyan", 24},
          {"cyan", 16},
          {"cyan", 16}}},
        // the level the stream reached at frame 2 is 650
        {"from a later frame", {50, 50, 50, 50}, -1, 2, {{"cyan", 73}, {"cyan", 65}, kWhite}},
        {"from beyond the last frame", {50, 50}, -1, 5, {kWhite, kWhite}},
    };
    for (const auto& c : cases) {
        DrfGraphSource source(sized(c.sizes, c.key_at), VidCodec::mpeg4);
        Graph g;
        ASSERT_TRUE(drf_paint_vbv(source, g.view(), c.first, 8000, 4000, 20000, 25)) << c.what;
        EXPECT_EQ(g.columns(static_cast<uint32_t>(c.expected.size())), c.expected) << c.what;
        // Column 3 shows the dot at 16 unless its bar reaches that row. With three or fewer
        // expected columns, column 3 is white and the dot shows.
        EXPECT_EQ(g.dots(3), c.expected.size() > 3 && c.expected[3].top <= 16 ? "" : "16:cyan") << c.what;
    }
}

TEST(DrfGraph, BufferBelowOneByteStaysWhite) {
    DrfGraphSource source(sized({100, 700, 100}), VidCodec::mpeg4);
    Graph g;
    // 7 bits is under one byte, so nothing is drawn, not even the dot.
    ASSERT_TRUE(drf_paint_vbv(source, g.view(), 0, 7, 4000, 20000, 25));
    EXPECT_EQ(g.columns(kWidth), std::vector<Column>(kWidth, kWhite));
    EXPECT_EQ(g.dots(0), "");
}

TEST(DrfGraph, ArgumentsThatDoNotFitDrawNothing) {
    DrfGraphSource source(sized({100, 200}), VidCodec::mpeg4);
    DrfGraphSource empty(std::vector<FrameStat>{}, VidCodec::mpeg4);
    auto closed_vid = Vid::open_unbound();
    DrfGraphSource closed(*closed_vid);
    closed_vid->close();
    struct Case {
        const char* what;
        // Every lambda takes all the sources so that each converts to the same plain function
        // pointer, and each case uses only the source it needs.
        bool (*paint)(DrfGraphSource&, const RgbaView&, DrfGraphSource&, DrfGraphSource&, DrfGraphSource&);
    } cases[] = {
        {"a row stride other than 4 x width",
         [](DrfGraphSource& s, const RgbaView& v, DrfGraphSource&, DrfGraphSource&, DrfGraphSource&) {
             // Width 11 with stride 52 breaks stride = 4 x width.
             RgbaView wrong = v;
             wrong.stride += 4;
             wrong.width -= 1;
             return drf_paint_quant(s, wrong, 0);
         }},
        {"a negative first frame",
         [](DrfGraphSource& s, const RgbaView& v, DrfGraphSource&, DrfGraphSource&, DrfGraphSource&) {
             return drf_paint_quant(s, v, -1);
         }},
        {"a first frame beyond 32 bits",
         [](DrfGraphSource& s, const RgbaView& v, DrfGraphSource&, DrfGraphSource&, DrfGraphSource&) {
             return drf_paint_size(s, v, int64_t{1} << 32, 1, 0);
         }},
        {"a closed video object",
         [](DrfGraphSource&, const RgbaView& v, DrfGraphSource&, DrfGraphSource& closed_source, DrfGraphSource&) {
             return drf_paint_quant(closed_source, v, 0);
         }},
        {"sizes without frames",
         [](DrfGraphSource&, const RgbaView& v, DrfGraphSource& no_frames, DrfGraphSource&, DrfGraphSource&) {
             return drf_paint_size(no_frames, v, 0, 1, 0);
         }},
        {"a magnification below 1",
         [](DrfGraphSource& s, const RgbaView& v, DrfGraphSource&, DrfGraphSource&, DrfGraphSource&) {
             return drf_paint_size(s, v, 0, 0.9, 0);
         }},
        {"a negative window",
         [](DrfGraphSource& s, const RgbaView& v, DrfGraphSource&, DrfGraphSource&, DrfGraphSource&) {
             return drf_paint_size(s, v, 0, 1, -1);
         }},
        {"a frame rate of 0",
         [](DrfGraphSource& s, const RgbaView& v, DrfGraphSource&, DrfGraphSource&, DrfGraphSource&) {
             return drf_paint_vbv(s, v, 0, 8000, 4000, 20000, 0);
         }},
        {"a buffer beyond 32 bits",
         [](DrfGraphSource& s, const RgbaView& v, DrfGraphSource&, DrfGraphSource&, DrfGraphSource&) {
             return drf_paint_vbv(s, v, 0, int64_t{1} << 32, 4000, 20000, 25);
         }},
        {"a buffer without frames",
         [](DrfGraphSource&, const RgbaView& v, DrfGraphSource& no_frames, DrfGraphSource&, DrfGraphSource&) {
             return drf_paint_vbv(no_frames, v, 0, 8000, 4000, 20000, 25);
         }},
    };
    for (const auto& c : cases) {
        Graph g;
        // Filling every byte with 7 lets the first and last bytes show that nothing was written
        // before false came back.
        std::memset(g.pix.data(), 7, g.pix.rgba().size());
        EXPECT_FALSE(c.paint(source, g.view(), empty, closed, source)) << c.what;
        EXPECT_EQ(g.pix.data()[0], 7) << c.what;
        EXPECT_EQ(g.pix.data()[g.pix.rgba().size() - 1], 7) << c.what;
    }
    // Quantisers of a stream without frames: the background and the dots.
    Graph g;
    // Unlike the size and buffer graphs, the quantiser graph of an empty source succeeds and
    // paints only the background and the guide dots.
    ASSERT_TRUE(drf_paint_quant(empty, g.view(), 0));
    EXPECT_EQ(g.dots(0), "19:red 99:yellow 139:green");
}
