// A complete analysis reads only what the stream objects parse, and its
// report is byte for byte the report of reading every sample whole.
#include "analysis/sample_feed.h"

#include "analysis/driver.h"
#include "analysis/probes.h"
#include "analysis/test_files.h"
#include "report/analysis_input.h"
#include "report/context.h"
#include "report/output.h"
#include "settings/db.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace quarvelin {
namespace {

using test::TempDir;

// Restores the process-wide switch however a test ends.
struct WholeSamples {
    // Saves the current value before setting the new one. Guards nested in scopes therefore
    // restore in reverse order.
    explicit WholeSamples(bool whole) : before(read_whole_samples()) { set_read_whole_samples(whole); }
    ~WholeSamples() { set_read_whole_samples(before); }
    bool before;
};

TEST(SampleFeed, TheSwitchSetsNewFeeds) {
    {
        WholeSamples whole(true);
        // A default SampleFeed takes its whole flag from the switch as it is when the feed is
        // made.
        EXPECT_TRUE(SampleFeed{}.whole);
    }
    WholeSamples reduced(false);
    EXPECT_FALSE(SampleFeed{}.whole);
}

// Raw AAC frames of a locked stream are stepped over and counted; during an
// extraction they are read.
TEST(SampleFeed, RawAacBothWays) {
    TempDir dir;
    std::string bytes(200000, '\0');
    // The fixed seed 7 gives the same bytes on every run.
    std::mt19937 random(7);
    for (char& c : bytes)
        c = static_cast<char>(random());
    const std::string path = dir.write("samples.bin", bytes);
    // (An ADTS header holds frames of up to 8191 bytes.)
    const int64_t sizes[] = {371, 0, 372, 1, 6000, 8000, 2};
    const std::vector<uint8_t> prefix = {0x21, 0x10};
    for (const bool extract : {false, true}) {
        SCOPED_TRACE(extract ? "extraction" : "analysis");
        Aud whole_aud(AudFormat::aac, true);
        Aud reduced_aud(AudFormat::aac, true);
        for (Aud* aud : {&whole_aud, &reduced_aud}) {
            // Both objects get the same two-byte codec configuration before any sample. For an
            // extraction, each also writes to its own file.
            ASSERT_TRUE(aud->aac_config(std::vector<uint8_t>{0x12, 0x10}));
            if (extract) {
                ASSERT_TRUE(aud->set_output(dir.path() + (aud == &whole_aud ? "/whole.aac" : "/reduced.aac")));
            }
        }
        FileReader file;
        ASSERT_TRUE(file.open(path));
        SampleFeed whole{.buffer = {}, .whole = true};
        SampleFeed reduced{.buffer = {}, .whole = false};
        int64_t at = 0;
        for (const int64_t size : sizes) {
            // Each sample is fed without the prefix and then with it, and both feeds start from
            // the same offset. Whichever way it is read, the reader must end just past the sample.
            for (const bool stripped : {false, true}) {
                const std::span<const uint8_t> p = stripped ? std::span<const uint8_t>(prefix) : std::span<const uint8_t>();
                ASSERT_TRUE(file.seek(at));
                EXPECT_TRUE(feed_audio_sample(file, size, whole_aud, whole, p));
                ASSERT_TRUE(file.seek(at));
                EXPECT_TRUE(feed_audio_sample(file, size, reduced_aud, reduced, p));
                EXPECT_EQ(file.position(), at + size);
            }
            at += size;
        }
        // A size one byte larger than what remains must be refused.
        EXPECT_FALSE(feed_audio_sample(file, file.remaining() + 1, reduced_aud, reduced));
        EXPECT_EQ(reduced_aud.frames(), whole_aud.frames());
        EXPECT_EQ(reduced_aud.bytes_read(), whole_aud.bytes_read());
        EXPECT_EQ(reduced_aud.duration(), whole_aud.duration());
        EXPECT_EQ(reduced_aud.bitrate(), whole_aud.bitrate());
        EXPECT_EQ(reduced_aud.final_skip(), whole_aud.final_skip());
        if (extract) {
            ASSERT_TRUE(whole_aud.flush_output());
            ASSERT_TRUE(reduced_aud.flush_output());
            const std::string written = test::read_file(dir.path() + "/reduced.aac");
            EXPECT_EQ(written, test::read_file(dir.path() + "/whole.aac"));
            // Each sample goes in twice, so more than 29000 bytes, about twice the 14746 fed,
            // shows that the samples really were written.
            EXPECT_GT(written.size(), 29000u);
        }
    }
}

// ---- Whole reports ----

struct QuietMessages final : MessageOut {
    // Discards warnings and errors, so damaged fixtures add no noise to the test output.
    void warning(std::string_view) override {}
    void error(std::string_view) override {}
};

// The report of a complete analysis of path, as quarvelin-dump writes it,
// with the analysis time (the report's signature) fixed.
std::string complete_report(const std::string& path, bool whole) {
    WholeSamples mode(whole);
    // An in-memory database gives fresh default settings on each call, so the two runs cannot
    // affect each other.
    std::unique_ptr<Db> db = Db::open(":memory:");
    Settings settings(*db);
    EXPECT_TRUE(settings.create_table());
    HeadlessProgress progress;
    QuietMessages messages;
    AnalysisServices services{settings, progress, messages};
    AnalysisState state;
    state.path = path;
    (void)parse_file(state, true, services);
    // Only a time that was set is replaced with a default Date, so two runs of one file render the
    // same text.
    if (state.time)
        state.time = Date{};
    AnalysisSections sections(state);
    const auto text = render_report(report_input(state), sections, load_report_settings(settings), DisplayMode::File);
    // A failed render becomes "(no report)", so failures on both sides still compare equal.
    return text.value_or("(no report)");
}

// Damaged copies of the container fixtures whose samples go through the
// sample feed: cut short, and bytes changed all over.
std::vector<std::pair<std::string, std::string>> damaged_copies(const std::string& path) {
    const std::string bytes = test::read_file(path);
    std::vector<std::pair<std::string, std::string>> copies;
    // Files under 256 bytes get no damaged copies.
    if (bytes.size() < 256)
        return copies;
    // Keeps the first three quarters of the file; 1000 bytes become 750.
    copies.emplace_back("cut", bytes.substr(0, bytes.size() * 3 / 4));
    std::string flipped = bytes;
    // Seeding with the path length makes the damage the same on every run for a given file.
    std::mt19937_64 random(path.size());
    for (int n = 0; n < 24; ++n)
        flipped[64 + random() % (bytes.size() - 64)] ^= static_cast<char>(1 + random() % 255);
    copies.emplace_back("flipped", flipped);
    return copies;
}

class SampleFeedReports : public ::testing::Test {
protected:
    static void SetUpTestSuite() { probe_magic_init(); }
    static void TearDownTestSuite() { probe_magic_exit(); }
};

TEST_F(SampleFeedReports, EveryFixtureBothWays) {
    std::vector<std::string> paths;
    // Every regular fixture is used except .expected and .sh files.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(QUARVELIN_FIXTURES))
        if (entry.is_regular_file() && entry.path().extension() != ".expected" && entry.path().extension() != ".sh")
            paths.push_back(entry.path().string());
    std::sort(paths.begin(), paths.end());
    // Stops early if the fixture folder is missing or nearly empty.
    ASSERT_GT(paths.size(), 20u);
    TempDir dir;
    int damaged = 0;
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const std::string whole = complete_report(path, true);
        // The report read on demand must equal the whole-sample report byte for byte.
        EXPECT_EQ(complete_report(path, false), whole);
        const std::string extension = std::filesystem::path(path).extension().string();
        if (extension != ".mp4" && extension != ".m4a" && extension != ".mov" && extension != ".mkv" &&
            extension != ".mka" && extension != ".webm" && extension != ".flv")
            continue;
        for (const auto& [what, bytes] : damaged_copies(path)) {
            SCOPED_TRACE(what);
            // The counter gives each copy a unique name while keeping the original extension.
            const std::string copy = dir.write(std::to_string(damaged++) + extension, bytes);
            EXPECT_EQ(complete_report(copy, false), complete_report(copy, true));
        }
    }
}

}  // namespace
}  // namespace quarvelin
