#include "report/video_track_section.h"

#include "analysed_file.h"
#include "analysis/driver.h"
#include "settings/db.h"

#include "report/aspect.h"
#include "report/section_render.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace quarvelin {
namespace {

using test::field;
using test::render_file;

std::string video(const AnalysisState& state, const ReportSettings& settings = {}) {
    return render_file([&](ReportContext& ctx) { return report_video(ctx, state); }, settings);
}

TEST(PixelAspect, CodesGiveTheTableRatios) {
    struct Case {
        std::optional<int64_t> code;
        bool h264;
        std::optional<int64_t> par_width, par_height;
        Rational expected;
    };
    // Missing, zero, negative and past-the-table codes all give 1. Code 255, and 15 for MPEG-4,
    // take the explicit width:height, and a zero or missing part of that shape gives 1.
    const Case cases[] = {
        {std::nullopt, false, {}, {}, 1},   // no bitstream aspect at all
        {0, true, {}, {}, 1},
        {1, false, {}, {}, 1},
        {2, false, {}, {}, Rational(12, 11)},
        {5, true, {}, {}, Rational(40, 33)},
        {13, true, {}, {}, Rational(160, 99)},
        {14, false, {}, {}, Rational(4, 3)},  // reserved in MPEG-4: the H.264 ratio
        {15, true, {}, {}, Rational(3, 2)},
        {15, false, 64, 45, Rational(64, 45)},  // MPEG-4 "extended PAR"
        {16, true, {}, {}, 2},
        {255, true, 64, 45, Rational(64, 45)},
        {255, true, 0, 45, 1},  // a zero from the file gives no ratio
        {255, true, 64, std::nullopt, 1},
        {17, true, {}, {}, 1},
        {-3, false, {}, {}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pixel_aspect_of_code(c.code, c.h264, c.par_width, c.par_height), c.expected)
            << c.code.value_or(-99) << " h264 " << c.h264;
    // A null input gives square pixels.
    EXPECT_EQ(report_pixel_aspect(nullptr), 1);
}

// A 720 x 576 frame shown at 1024 x 576, with 250 blocks totalling 1,250,000 bytes; the crop does
// not change the resolution used for the ratios.
MkvTrack mkv_video_track() {
    MkvTrack t;
    t.number = 1;
    t.track_type = "video";
    t.codec_id = "V_MPEG4/ISO/AVC";
    t.pixel_width = 720;
    t.pixel_height = 576;
    t.pixel_crop_top = 8;
    t.display_width = 1024;
    t.display_height = 576;
    t.framerate = 25;
    t.codec_private = MkvFileSpan{100, 41};
    t.low = MkvTrackLow{};
    t.low->blocks = 250;
    t.low->bytes = 1250000;
    return t;
}

AnalysisState mkv_state(MkvTrack track, bool complete) {
    FileinfoMkv f;
    f.tracks.push_back(std::move(track));
    AnalysisState state;
    state.fileinfo = std::move(f);
    state.video = 1;
    state.complete = complete;
    return state;
}

// The frame aspect is 720:576 = 5:4, the display aspect is 1024:576 = 16:9, and the pixel aspect
// is (16/9) / (5/4) = 64:45. 250 blocks at 25 fps last 10 s, so 1,250,000 bytes give 1000 kbps. Qf
// is 1,000,000 / (720 * 576 * 25) = 0.096451 bits per pixel and frame.
TEST(VideoTrackSection, MatroskaTrack) {
    EXPECT_EQ(video(mkv_state(mkv_video_track(), true)),
              "\n[ Video track ]\n\n"
              "Codec ID: V_MPEG4/ISO/AVC\n"
              "Resolution: 720 x 576\n"
              "Crop top: 8\n"
              "Display resolution: 1024 x 576 (pixels)\n"
              "Frame aspect ratio: 5:4 = 1.25\n"
              "Pixel aspect ratio: 64:45 = 1.422222\n"
              "Display aspect ratio: 16:9 = 1.777778\n"
              "Framerate: 25 fps\n"
              "Stream size: 1,250,000 bytes (1.192093 MiB)\n"
              "Duration (bs): 00:00:10 (10 s)\n"
              "Bitrate (bs): 1000 kbps\n"
              "Qf: 0.096451\n");
}

TEST(VideoTrackSection, MatroskaOrdinaryAnalysisAndZeroDivisors) {
    // Before a complete analysis only what the container stores.
    const std::string ordinary = video(mkv_state(mkv_video_track(), false));
    EXPECT_EQ(field(ordinary, "Framerate"), "25 fps");
    // The stream size comes from the block totals, which the section shows only after a complete
    // analysis.
    EXPECT_EQ(field(ordinary, "Stream size"), "<none>");

    // A height, a display height or a frame rate of 0 leave their lines out.
    MkvTrack t = mkv_video_track();
    t.pixel_height = 0;
    t.display_height = 0;
    t.framerate = Rational(0);
    const std::string text = video(mkv_state(std::move(t), true));
    EXPECT_EQ(field(text, "Resolution"), "<none>");
    EXPECT_EQ(field(text, "Frame aspect ratio"), "<none>");
    EXPECT_EQ(field(text, "Pixel aspect ratio"), "<none>");
    EXPECT_EQ(field(text, "Display aspect ratio"), "<none>");
    EXPECT_EQ(field(text, "Framerate"), "<none>");
    // With the frame rate at 0, the duration is also left out, but the stream size stays because
    // it rests only on the byte total.
    EXPECT_EQ(field(text, "Duration (bs)"), "<none>");
    EXPECT_EQ(field(text, "Stream size"), "1,250,000 bytes (1.192093 MiB)");
}

TEST(VideoTrackSection, MatroskaWithoutDisplaySizeHasNoDisplayResolution) {
    MkvTrack t = mkv_video_track();
    t.display_width.reset();
    t.display_height.reset();
    const std::string text = video(mkv_state(std::move(t), false));
    EXPECT_EQ(field(text, "Display resolution"), "<none>");
    // Without a display size, the pixel aspect falls back to 1:1.
    EXPECT_EQ(field(text, "Pixel aspect ratio"), "1:1 = 1");
}

// The sound track goes first, so the section must pass over a track that is not video to find the
// video track.
AnalysisState mp4_state(Mp4Track track) {
    FileinfoMp4 f;
    Mp4Track sound;
    sound.type = "soun";
    f.tracks.push_back(std::move(sound));
    f.tracks.push_back(std::move(track));
    AnalysisState state;
    state.fileinfo = std::move(f);
    state.video = 1;
    state.complete = true;
    return state;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

Mp4Track mp4_video_track(std::FILE* input, int64_t frames) {
    Mp4Track t;
    t.type = "vide";
    t.codingname = "avc1";
    t.width = 640;
    t.height = 480;
    // The display size is 16.16 fixed point, so these values give 853 x 480.
    t.display_width = 853 * 65536;
    t.display_height = 480 * 65536;
    t.framerate = 25;
    t.tracksize = 1250000;
    t.bitrate = 1000;
    // A video object that has counted frames: empty chunks count too.
    t.vid = Vid::open(input);
    for (int64_t i = 0; i < frames; ++i)
        (void)t.vid->feed(0);
    return t;
}

TEST(VideoTrackSection, Mp4TrackShowsTheComputedBitrateOnlyWhenItDiffers) {
    struct Case {
        int64_t frames;
        const char* bitrate_bs;
    };
    // One empty temporary file serves both cases, and FileCloser closes it when the test ends.
    std::unique_ptr<std::FILE, FileCloser> input(std::tmpfile());
    ASSERT_TRUE(input);
    // At 25 fps, 250 frames last 10 s, which gives the stored 1000 kbps, so no "(bs)" line
    // appears. 200 frames last 8 s, which gives 1250 kbps, and that line is shown.
    for (const Case& c : {Case{250, "<none>"}, Case{200, "1250 kbps"}}) {
        Mp4Track t = mp4_video_track(input.get(), c.frames);
        ASSERT_EQ(t.vid->length(), c.frames);
        const std::string text = video(mp4_state(std::move(t)));
        EXPECT_EQ(field(text, "Codec"), "avc1");
        EXPECT_EQ(field(text, "Resolution"), "640 x 480");
        EXPECT_EQ(field(text, "Frame aspect ratio"), "4:3 = 1.333333");
        // The pixel aspect is the display aspect 853:480 divided by the frame aspect 640:480,
        // which is 853:640 = 1.332813.
        EXPECT_EQ(field(text, "Pixel aspect ratio"), "853:640 = 1.332813 (~4:3)");
        EXPECT_EQ(field(text, "Display aspect ratio"), "853:480 = 1.777083 (~16:9)");
        EXPECT_EQ(field(text, "Bitrate"), "1000 kbps");
        EXPECT_EQ(field(text, "Bitrate (bs)"), c.bitrate_bs) << c.frames;
    }
}

TEST(VideoTrackSection, FlvTrack) {
    FileinfoFlv f;
    f.video = 1;
    f.vcodec = "On2 VP6";
    f.width = 320;
    f.height = 240;
    f.framerate = Rational(30000, 1001);
    f.videodatarate = 500;
    AnalysisState state;
    state.fileinfo = std::move(f);
    state.video = 1;
    EXPECT_EQ(video(state),
              "\n[ Video track ]\n\n"
              "Codec: On2 VP6\n"
              "Resolution: 320 x 240\n"
              "Frame aspect ratio: 4:3 = 1.333333\n"
              "Pixel aspect ratio: 1:1 = 1\n"
              "Display aspect ratio: 4:3 = 1.333333\n"
              "Framerate: 29.97003 fps\n"
              "Bitrate: 500 kbps\n");
}

// ffmpeg's AVC FLV without onMetaData (make_flv.sh): its frame rate comes
// from the frames' timestamps, as ffprobe's does, and with it the duration
// and bit rate of a complete analysis.
TEST(VideoTrackSection, FlvFrameRateFromTimestamps) {
    const std::string path = std::string(QUARVELIN_FIXTURES) + "/flv/flv_x264_no_metadata";
    std::string fps;
    std::ifstream expected(path + ".expected");
    for (std::string line; std::getline(expected, line);) {
        std::istringstream words(line);
        std::string key, skip;
        // Keeps the fps word of the last line that starts with "video".
        if (words >> key && key == "video")
            words >> skip >> skip >> skip >> fps;  // "video <width> <height> fps <rate>"
    }
    ASSERT_EQ(fps, "25/1");
    struct Case {
        bool complete;
        const char* duration;  // 25 frames at 25 fps
    };
    // A quick analysis has no duration line, while a complete one gives 25 frames / 25 fps = 1 s.
    for (const Case& c : {Case{false, "<none>"}, Case{true, "00:00:01 (1 s)"}}) {
        const AnalysisState state = test::analysed_file(path + ".flv", c.complete);
        const std::string text = video(state);
        EXPECT_EQ(field(text, "Framerate"), "25 fps") << c.complete;
        EXPECT_EQ(field(text, "Duration (bs)"), c.duration) << c.complete;
    }
}

TEST(VideoTrackSection, SeveralStreamsAreNumbered) {
    FileinfoMkv f;
    for (uint64_t n : {1, 2}) {
        MkvTrack t;
        t.number = n;
        t.track_type = "video";
        f.tracks.push_back(std::move(t));
    }
    AnalysisState state;
    state.fileinfo = std::move(f);
    // The count of video streams in the state decides whether the titles are numbered.
    state.video = 2;
    const auto lines = test::lines_of(video(state));
    EXPECT_EQ(lines.at(1), "[ Video track nr. 1 ]");
    EXPECT_EQ(lines.at(4), "[ Video track nr. 2 ]");
}

}  // namespace
}  // namespace quarvelin
