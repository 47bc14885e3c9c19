/*
 * Checks the decoder buffer simulation, the frame rate match and the profile compliancy section.
 * simulate_decoder_buffer gets FrameStat records directly, against a small profile whose numbers
 * keep the arithmetic easy to trace. The section gets streams built from real MPEG-4 chunks
 * through a ChunkFeeder, so their frame sizes include the VOP headers. The profile helper renders
 * the section in file mode with a chosen table, row and switch, and can also return the section's
 * own result. That result is false after a quick analysis, with the check off, or without a video
 * stream, and true after a complete one.
 */
#include "report/profile_section.h"

#include "report/fed_fixture.h"
#include "streams/mpeg4_bits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarvelin {
namespace {

using test::cat;
using test::ChunkFeeder;
using test::vol;
using test::VolSpec;
using test::vop;
using test::VopSpec;

// Buffer 800 bits (100 bytes), starting 400 bits (50 bytes) full, filled
// with 250 bits (at 1 fps: 31.25, rounded 31 bytes) per frame.
ProfileEntry small_buffer() { return {"small", 720, 576, 1, 800, 400, 250}; }

// Every record gets the same frame type, type 1 by default, and a third field of 4. Passing type 6
// gives records without a picture, which the simulation refuses.
std::vector<FrameStat> frames_of(std::initializer_list<uint32_t> sizes, uint8_t type = 1) {
    std::vector<FrameStat> records;
    for (uint32_t s : sizes)
        records.push_back({s, type, 4});
    return records;
}

TEST(DecoderBuffer, Simulation) {
    struct Case {
        const char* what;
        std::vector<FrameStat> records;
        std::vector<int64_t> underflows;
        std::optional<int64_t> min_fill;
    } cases[] = {
        // 50 + 31 = 81 in, 81 out.
        {"spent exactly to 0", frames_of({81}), {}, 0},
        {"one byte more underflows", frames_of({82}), {0}, std::nullopt},
        // 81 - 60 = 21; 21 + 31 = 52 - 10 = 42: the lowest is 21.
        {"the lowest fill after a frame", frames_of({60, 10}), {}, 21},
        // The fill never passes the buffer size: 81 - 0 = 81, 112 -> 100.
        {"capped at the buffer size", frames_of({0, 0, 100}), {}, 31},
        // An underflow restarts from the initial fill: 50 + 31 covers 81.
        {"restart from the initial fill", frames_of({200, 81}), {0}, std::nullopt},
    };
    for (const auto& c : cases) {
        // At a rate of 1, each frame adds the whole 31-byte budget. The buffer holds 100 bytes, so
        // a fill in bytes equals its percentage.
        const auto check = simulate_decoder_buffer(c.records, small_buffer(), Rational(1));
        ASSERT_TRUE(check) << c.what;
        EXPECT_EQ(check->underflows, c.underflows) << c.what;
        // Every case with an underflow expects no minimum fill, so a single underflow leaves
        // min_fill_percent empty.
        EXPECT_EQ(check->min_fill_percent, c.min_fill) << c.what;
    }
}

TEST(DecoderBuffer, WalksEveryFrameRecordButChunksWithoutAPicture) {
    // The chunk without a start code (type 6) neither takes the budget nor
    // its size; a dropped frame (type 5, size 0) takes the budget.
    std::vector<FrameStat> records = {{81, 0, 2}, {500, 6, 0}, {0, 5, 0}, {62, 1, 3}};
    const auto check = simulate_decoder_buffer(records, small_buffer(), Rational(1));
    ASSERT_TRUE(check);
    EXPECT_TRUE(check->underflows.empty());
    EXPECT_EQ(check->min_fill_percent, 0);  // 0, 31, 62 - 62

    // No records, only records without a picture, or a zero frame rate give no result at all.
    EXPECT_FALSE(simulate_decoder_buffer({}, small_buffer(), Rational(1)));
    EXPECT_FALSE(simulate_decoder_buffer(frames_of({1}, 6), small_buffer(), Rational(1)));
    EXPECT_FALSE(simulate_decoder_buffer(frames_of({1}), small_buffer(), Rational(0)));
    // A buffer of no size has no percentage.
    ProfileEntry empty = small_buffer();
    empty.buffer_size = 0;
    const auto no_size = simulate_decoder_buffer(frames_of({1}), empty, Rational(1));
    ASSERT_TRUE(no_size);
    EXPECT_EQ(no_size->min_fill_percent, std::nullopt);
}

TEST(DecoderBuffer, StopsAtTwentyViolations) {
    // Each 1000-byte frame underflows the 100-byte buffer, which restarts from 50 bytes each time.
    // Recording stops at twenty, with frame 19 the last one recorded.
    const auto check = simulate_decoder_buffer(std::vector<FrameStat>(30, FrameStat{1000, 1, 4}), small_buffer(),
                                               Rational(1));
    ASSERT_TRUE(check);
    ASSERT_EQ(check->underflows.size(), 20u);
    EXPECT_EQ(check->underflows.back(), 19);
    // Twenty recorded underflows count as too many violations, and nineteen do not. With any
    // underflow there is still no minimum fill.
    EXPECT_TRUE(check->too_many_violations());
    const auto nineteen = simulate_decoder_buffer(std::vector<FrameStat>(19, FrameStat{1000, 1, 4}),
                                                  small_buffer(), Rational(1));
    EXPECT_FALSE(nineteen->too_many_violations());
    EXPECT_EQ(nineteen->min_fill_percent, std::nullopt);
}

TEST(DecoderBuffer, Framerate) {
    EXPECT_TRUE(framerate_fits(Rational(25), 25));
    EXPECT_FALSE(framerate_fits(Rational(2501, 100), 25));  // exactly, for 25 fps profiles
    EXPECT_FALSE(framerate_fits(Rational(30000, 1001), 25));
    EXPECT_TRUE(framerate_fits(Rational(30000, 1001), 30));  // 0.02997 from 30
    // Against 30 fps the allowance takes 751/25 = 30.04 but not 752/25 = 30.08, and it takes
    // 30000/1001, which is 0.02997 below.
    EXPECT_TRUE(framerate_fits(Rational(30 * 25 + 1, 25), 30));
    EXPECT_FALSE(framerate_fits(Rational(30 * 25 + 2, 25), 30));
    EXPECT_FALSE(framerate_fits(Rational(24), 30));  // the profile's rate, not a lower one
    // A profile rate of 0 accepts any rate.
    EXPECT_TRUE(framerate_fits(Rational(12), 0));
}

// A stream of MPEG-4 chunks of known sizes.
struct Stream {
    // Feeds every chunk at construction. feed_all must return 0, and the Vid then holds one frame
    // record per chunk.
    explicit Stream(const std::vector<size_t>& payloads) : feeder(chunks(payloads)) {
        EXPECT_EQ(feeder.feed_all(), 0);
    }
    static std::vector<test::Bytes> chunks(const std::vector<size_t>& payloads) {
        std::vector<test::Bytes> out;
        for (size_t i = 0; i < payloads.size(); ++i) {
            // Only the first chunk has a VOL header in front of its VOP, which is of type 0; the
            // chunks after it are bare type 1 VOPs. Each payload sets the size of one frame
            // record.
            test::Bytes v = vop(VopSpec{.type = i == 0 ? 0u : 1u, .payload = payloads[i]});
            out.push_back(i == 0 ? cat({vol(VolSpec{}), v}) : v);
        }
        return out;
    }
    ChunkFeeder feeder;
};

// Only the profile compliancy section is rendered. The default table and row apply unless a test
// passes its own, and the section's return value goes out through result when result is given.
std::string profile(const std::vector<VideoStreamEntry>& streams, bool complete, int64_t row = kDefaultProfileRow,
                    bool enabled = true, bool* result = nullptr, const ProfileTable& table = default_profiles()) {
    ReportSettings s;
    s.profiles = table;
    s.profile = row;
    s.enabled_profile_compliancy = enabled;
    ReportContext ctx(s, DisplayMode::File);
    const bool ok = report_profile_compliancy(ctx, streams, complete);
    if (result)
        *result = ok;
    return ctx.text();
}

// Looks a profile up by name in the default table, giving -1 if none is found, so the cases do not
// depend on row numbers.
int64_t row_of(const std::string& name) {
    const ProfileTable& table = default_profiles();
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].name == name)
            return static_cast<int64_t>(i);
    return -1;
}

TEST(ProfileSection, ResolutionAndFramerate) {
    Stream stream({100});
    Vid* vid = stream.feeder.vid.get();
    const int64_t thirty = row_of("MTK NTSC 6000");
    const int64_t xbox = row_of("Xbox");
    struct Case {
        const char* what;
        int64_t width, height;
        Rational fps;
        int64_t row;
        std::string text;
    } cases[] = {
        {"PAL against MTK PAL 6000", 720, 576, Rational(25), kDefaultProfileRow,
         "\n[ Profile compliancy ]\n\nSelected profile: MTK PAL 6000\nResolution: Ok\nFramerate: Ok\n"},
        {"NTSC rate against a 25 fps profile", 720, 576, Rational(30000, 1001), kDefaultProfileRow,
         "\n[ Profile compliancy ]\n\nSelected profile: MTK PAL 6000\nResolution: Ok\n"
         "Framerate: 29.97003 <> 25\n"},
        {"too wide and too high", 1280, 720, Rational(25), kDefaultProfileRow,
         "\n[ Profile compliancy ]\n\nSelected profile: MTK PAL 6000\nResolution: 1280 x 720 > 720 x 576\n"
         "Framerate: Ok\n"},
        {"NTSC rate against a 30 fps profile", 720, 480, Rational(30000, 1001), thirty,
         "\n[ Profile compliancy ]\n\nSelected profile: MTK NTSC 6000\nResolution: Ok\nFramerate: Ok\n"},
        {"the Xbox takes any height", 704, 4000, Rational(25), xbox,
         "\n[ Profile compliancy ]\n\nSelected profile: Xbox\nResolution: Ok\nFramerate: Ok\n"},
        {"a profile outside the table", 720, 576, Rational(25), 99,
         "\n[ Profile compliancy ]\n\nSelected profile: #undef#\nResolution: 720 x 576 > #undef# x #undef#\n"
         "Framerate: 25 <> #undef#\n"},
    };
    for (const auto& c : cases) {
        // Frames come from the fed Vid, while the rate and size come from the case, so one stream
        // serves every case.
        const std::vector<VideoStreamEntry> streams = {{VideoStream{vid, c.fps, c.width, c.height}, {}}};
        bool ok = true;
        EXPECT_EQ(profile(streams, false, c.row, true, &ok), c.text) << c.what;
        EXPECT_FALSE(ok) << c.what;  // a quick analysis stops after the frame rate
    }
}

TEST(ProfileSection, WhichStream) {
    Stream stream({100});
    Vid* vid = stream.feeder.vid.get();
    const VideoStreamEntry pal{VideoStream{vid, Rational(25), 720, 576}, {}};
    bool ok = true;
    EXPECT_EQ(profile({pal}, true, kDefaultProfileRow, false, &ok), "");  // switched off
    EXPECT_FALSE(ok);
    EXPECT_EQ(profile({}, true, kDefaultProfileRow, true, &ok), "");  // no video stream
    EXPECT_FALSE(ok);
    // The first stream the queries found, even without a size.
    const VideoStreamEntry failed{};
    const VideoStreamEntry no_size{VideoStream{vid, Rational(25), std::nullopt, 576}, {}};
    // The first entry found no stream, so the second is the one checked. Its missing width leaves
    // the section empty, and the pal entry after it is not used.
    EXPECT_EQ(profile({failed, no_size, pal}, true), "");
    const VideoStreamEntry big{VideoStream{vid, Rational(25), 1920, 1080}, {}};
    // With a large stream second, the resolution line reports its size, which shows that the later
    // pal entry is ignored.
    EXPECT_NE(profile({failed, big, pal}, true).find("1920 x 1080 > 720 x 576"), std::string::npos);
}

TEST(ProfileSection, BufferLinesAfterACompleteAnalysis) {
    // "MTK PAL 6000": 589824 bytes, starting at 442368, 36407 (36406.5
    // rounded up) a frame at 25 fps.
    const ProfileEntry& mtk = default_profiles()[kDefaultProfileRow];
    // The budget and initial fill below hold only for this profile.
    ASSERT_EQ(mtk.name, "MTK PAL 6000");
    Stream probe({0});
    // A VOP with no payload gives the header bytes each frame record adds, so the payloads below
    // can be sized to reach exact record sizes.
    const int64_t overhead = probe.feeder.vid->frame_records()[0].size;  // VOP header bytes
    const int64_t budget = 36407;

    // A first frame that spends the initial fill and one budget exactly.
    {
        Stream stream({static_cast<size_t>(442368 + budget - overhead), 10});
        // The first frame takes the 442368 bytes of the initial fill plus one budget. The fill
        // drops to exactly 0, so the minimum is 0%, and the 10-byte frame after it fits.
        ASSERT_EQ(stream.feeder.vid->frame_records()[0].size, 442368 + budget);
        const std::vector<VideoStreamEntry> streams = {
            {VideoStream{stream.feeder.vid.get(), Rational(25), 720, 576}, {}}};
        bool ok = false;
        const auto lines = test::report_lines(profile(streams, true, kDefaultProfileRow, true, &ok));
        EXPECT_TRUE(ok);
        EXPECT_EQ(test::line_value(lines, "Min buffer fill"), "0%");
        EXPECT_EQ(test::line_value(lines, "Buffer underflow"), std::nullopt);
    }
    // One byte more underflows at the first frame; the next frames fit.
    {
        Stream stream({static_cast<size_t>(442368 + budget - overhead + 1), 10, 10});
        const std::vector<VideoStreamEntry> streams = {
            {VideoStream{stream.feeder.vid.get(), Rational(25), 720, 576}, {}}};
        const auto lines = test::report_lines(profile(streams, true));
        // An underflow line gives the time, rounded to seconds, and the frame number. A single
        // underflow prints no minimum fill and no error.
        EXPECT_EQ(test::line_value(lines, "Buffer underflow"), "00:00:00 (frame 0)");
        EXPECT_EQ(test::line_value(lines, "Min buffer fill"), std::nullopt);
        EXPECT_EQ(test::line_value(lines, "Error"), std::nullopt);
    }
    // Twenty frames beyond a small buffer: twenty lines, the error and
    // nothing after.
    {
        ProfileEntry small = small_buffer();
        small.fps = 25;
        // 6250 bits per second at 25 fps give 250 bits a frame, the same 31-byte budget as at 1
        // fps. Every frame of 200 bytes plus its header underflows the 100-byte buffer.
        small.max_rate = 250 * 25;
        std::vector<size_t> payloads(25, 200);
        Stream stream(payloads);
        const std::vector<VideoStreamEntry> streams = {
            {VideoStream{stream.feeder.vid.get(), Rational(25), 720, 576}, {}}};
        // Row 0 of a table that holds only this profile.
        const auto lines = test::report_lines(profile(streams, true, 0, true, nullptr, {small}));
        int64_t underflows = 0;
        std::string last;
        for (const auto& [name, value] : lines)
            if (name == "Buffer underflow") {
                ++underflows;
                last = value;
            }
        EXPECT_EQ(underflows, 20);
        EXPECT_EQ(last, "00:00:01 (frame 19)");  // 19 / 25 s, rounded
        // The error line comes last; nothing is written after the twentieth underflow.
        EXPECT_EQ(lines.back(), (std::pair<std::string, std::string>("Error", "Too many violations")));
    }
    // Without a frame rate or a profile row there is no simulation.
    {
        Stream stream({10});
        // A zero frame rate, or row 99, which lies outside the default table, skips the
        // simulation. The section still reports success but prints no minimum fill.
        for (const auto& [fps, row] : {std::pair{Rational(0), kDefaultProfileRow}, std::pair{Rational(25), int64_t{99}}}) {
            const std::vector<VideoStreamEntry> streams = {
                {VideoStream{stream.feeder.vid.get(), fps, 720, 576}, {}}};
            bool ok = false;
            const auto lines = test::report_lines(profile(streams, true, row, true, &ok));
            EXPECT_TRUE(ok);
            EXPECT_EQ(test::line_value(lines, "Min buffer fill"), std::nullopt);
        }
    }
}

}  // namespace
}  // namespace quarvelin
