/*
 * Tests the queries that turn an analysis state into per-stream results. checked_video_stream is
 * given an MPEG-4 video object that parsed a frame, one fed only configuration, a closed one, and
 * none. stream_video is checked against a two-stream AVI fixture whose rates come from the report
 * expectations. The list and lookup queries are also given a state whose raw audio object never
 * locked on a format, and a state with stream counts but no stream objects.
 */
#include "analysis/stream_queries.h"

#include "report/analysed_file.h"
#include "report/report_expected.h"
#include "streams/mpeg4_bits.h"

#include <gtest/gtest.h>

namespace quarvelin {
namespace {

using test::cat;
using test::ChunkFeeder;

TEST(StreamQueries, VideoObjectMustHaveParsedAFrame) {
    ChunkFeeder fed({cat({test::vol(test::VolSpec{}), test::vop(test::VopSpec{})})});
    ASSERT_TRUE(fed.feed(0));
    ChunkFeeder config_only({test::vol(test::VolSpec{})});
    ASSERT_TRUE(config_only.feed(0, false));  // codec data only, no counted frame
    ChunkFeeder closed({cat({test::vol(test::VolSpec{}), test::vop(test::VopSpec{})})});
    ASSERT_TRUE(closed.feed(0));
    closed.vid->close();

    struct Case {
        const char* what;
        VideoStreamPlace place;
        bool found;
        Rational fps;
    };
    // A stream is found only for an open object that parsed a counted frame. A container rate is
    // used as given; without one the rate here is 25 fps.
    std::vector<Case> cases = {
        {"frame rate from the container", {fed.vid.get(), Rational(30000, 1001), 640, 480}, true, Rational(30000, 1001)},
        {"no frame rate in the container", {fed.vid.get(), std::nullopt, 640, 480}, true, Rational(25)},
        {"only codec configuration fed", {config_only.vid.get(), Rational(25), 640, 480}, false, 0},
        {"closed object", {closed.vid.get(), Rational(25), 640, 480}, false, 0},
        {"no object", {nullptr, Rational(25), 640, 480}, false, 0},
    };
    for (const Case& c : cases) {
        auto stream = checked_video_stream(c.place);
        ASSERT_EQ(stream.has_value(), c.found) << c.what;
        if (stream) {
            EXPECT_EQ(stream->fps, c.fps) << c.what;
            EXPECT_EQ(stream->width, 640) << c.what;
        }
    }
}

// Each AVI video stream has its own frame rate: a 25 fps and a 29.97 fps
// stream in one file, as ffprobe gives them.
TEST(StreamQueries, AviVideoStreamsHaveTheirOwnRates) {
    const auto expected = test::read_report_expected();
    const auto& e = expected.at("report/two_video.avi");
    // Parses "num/den" text such as "30000/1001" into a Rational.
    auto rate = [](const std::string& r) {
        const size_t slash = r.find('/');
        return Rational(std::stoll(r.substr(0, slash)), std::stoll(r.substr(slash + 1)));
    };
    const AnalysisState state =
        test::analysed_file(std::string(QUARVELIN_FIXTURES) + "/report/two_video.avi", false);
    ASSERT_EQ(state.video, 2);
    // Each index must give the stream with its own rate, not one rate shared by the file.
    for (int64_t n : {0, 1}) {
        auto stream = stream_video(state, n);
        ASSERT_TRUE(stream) << n;
        EXPECT_EQ(stream->fps, rate(e.at("v" + std::to_string(n) + ".fps"))) << n;
    }
}

TEST(StreamQueries, RawAudioResult) {
    AnalysisState state;
    std::FILE* input = std::tmpfile();
    ASSERT_NE(input, nullptr);
    state.fileinfo = FileinfoAud{std::make_unique<Aud>(input)};
    state.audio = 1;
    // The stream object never locked on a format: left out of the list.
    EXPECT_TRUE(stream_audio_list(state).empty());
    EXPECT_FALSE(stream_video(state, 0));
    // A negative index gives no stream.
    EXPECT_FALSE(stream_video(state, -1));
    // The state is reset before the FILE the Aud was made on is closed.
    state.reset_result();
    std::fclose(input);
}

TEST(StreamQueries, NoResult) {
    AnalysisState state;
    state.video = 2;  // counts alone find nothing
    state.audio = 2;
    // Even when marked complete, a state with no stream objects gives no answers.
    state.complete = true;
    EXPECT_FALSE(stream_video(state, 0));
    EXPECT_FALSE(stream_video_complete(state, 0));
    EXPECT_FALSE(stream_has_avc(state));
    EXPECT_TRUE(stream_audio_list(state).empty());
}

}  // namespace
}  // namespace quarvelin
