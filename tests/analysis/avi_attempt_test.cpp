// The AVI attempt of the analysis driver: an AVI file analysed through
// parse_file, as the program analyses it.
#include "analysis/driver.h"

#include "analysis/riff_test_util.h"
#include "analysis/stream_queries.h"
#include "settings/db.h"

#include <gtest/gtest.h>

namespace quarvelin {
namespace {

// Fixture paths are built from the QUARVELIN_FIXTURES directory.
std::string avi_fixture(const std::string& name) { return std::string(QUARVELIN_FIXTURES) + "/" + name; }

// Drops every warning and error so the analysis runs without any output.
struct NoMessages final : MessageOut {
    void warning(std::string_view) override {}
    void error(std::string_view) override {}
};

// Counts the reports and confirms an abort at report abort_at (0: never).
struct CountingProgress final : AnalysisProgress {
    explicit CountingProgress(int64_t at = 0) : abort_at(at) {}
    // Records each position first, so positions.size() is the number of the current report. The
    // abort_at-th report sets aborted; any later report just returns false. The return value tells
    // the walk whether to go on.
    bool report(AnalysisState& state, int64_t position) override {
        positions.push_back(position);
        if (state.aborted)
            return false;
        if (static_cast<int64_t>(positions.size()) == abort_at)
            state.aborted = true;
        return !state.aborted;
    }
    int64_t abort_at;
    std::vector<int64_t> positions;
};

// db is declared before settings, and members are built in declaration order, so Settings gets an
// open in-memory database. SetUp then creates its table before each test.
class AviAttempt : public ::testing::Test {
protected:
    std::unique_ptr<Db> db = Db::open(":memory:");
    Settings settings{*db};
    NoMessages messages;

    void SetUp() override { ASSERT_TRUE(settings.create_table()); }

    // Runs parse_file on the path, expects it to succeed, and returns the filled state for the
    // checks.
    AnalysisState analyse(const std::string& path, bool complete, AnalysisProgress& progress) {
        AnalysisServices services{settings, progress, messages};
        AnalysisState state;
        state.path = path;
        EXPECT_TRUE(parse_file(state, complete, services));
        return state;
    }
};

// The same two-track file is analysed once without and once with a complete analysis, and both
// passes check the same headers, index, key frames and tracks.
TEST_F(AviAttempt, OrdinaryAndCompleteAnalysis) {
    for (bool complete : {false, true}) {
        SCOPED_TRACE(complete ? "complete" : "ordinary");
        CountingProgress progress;
        AnalysisState state = analyse(avi_fixture("avi_walk_two_tracks.avi"), complete, progress);
        ASSERT_EQ(state.filetype(), FileType::Avi);
        EXPECT_EQ(state.video, 1);
        EXPECT_EQ(state.audio, 2);
        EXPECT_EQ(state.complete, complete);
        const auto& info = std::get<FileinfoAvi>(state.fileinfo);
        ASSERT_TRUE(info.avi && info.avi->has_index());
        ASSERT_TRUE(info.keyframes);
        // The key-frame and empty-frame texts come from the index, so they are the same in both
        // modes.
        EXPECT_EQ(info.keyframes->keyframes_text, "4 (0; 26; 51; 76)");
        EXPECT_EQ(info.keyframes->nulframes_text, "1 (1)");

        auto video = stream_video(state, 0);
        ASSERT_TRUE(video);
        EXPECT_EQ(video->fps, Rational(25));
        EXPECT_EQ(video->width, 64);
        EXPECT_EQ(video->height, 48);
        // A complete analysis feeds all 101 frames to the video parser, while an ordinary one
        // stops after 20.
        EXPECT_EQ(video->vid->frames(), complete ? 101 : 20);
        // The file has just one video stream, so index 1 gives nothing.
        EXPECT_FALSE(stream_video(state, 1));

        // The audio tracks are numbered from 1 in stream order: the MP3 track first, then the AC3
        // track.
        auto tracks = stream_audio_list(state);
        ASSERT_EQ(tracks.size(), 2u);
        EXPECT_EQ(tracks[0].number, 1);
        EXPECT_EQ(tracks[0].format, "MP3");
        EXPECT_EQ(tracks[1].number, 2);
        EXPECT_EQ(tracks[1].format, "AC3");

        // The credits are proposed after a complete analysis only.
        EXPECT_EQ(state.correction.size(), complete ? 1u : 0u);
        // 101 video chunks: no 300th, so no report.
        EXPECT_TRUE(progress.positions.empty());
    }
}

// audio_demux 2 chooses the second audio track, and audio_fpout is where its data is written
// during a complete analysis.
TEST_F(AviAttempt, ExtractsTheChosenTrack) {
    riff_test::TempDir dir;
    // Creates the output file empty and returns its path.
    const std::string out = dir.write("track.2.ac3", "");
    CountingProgress progress;
    AnalysisServices services{settings, progress, messages};
    AnalysisState state;
    state.path = avi_fixture("avi_walk_two_tracks.avi");
    state.audio_demux = 2;
    state.audio_fpout = out;
    ASSERT_TRUE(parse_file(state, true, services));
    ASSERT_EQ(state.filetype(), FileType::Avi);
    ASSERT_NE(state.audio_aud, nullptr);
    EXPECT_EQ(state.audio_aud->format(), "AC3");
    // Flushes any buffered output to the file before the file is read back.
    ASSERT_TRUE(state.audio_aud->flush_output());
    std::string expected;
    const std::string avi = riff_test::read_file(*state.path);
    // The expected bytes are the payloads of every 02wb chunk in file order; offset + 8 skips each
    // chunk's id and size.
    for (const auto& f : riff_test::walk(avi))
        if (f.id == "02wb")
            expected += avi.substr(f.offset + 8, f.size);
    EXPECT_EQ(riff_test::read_file(out), expected);
}

// A long walk reports every 300 video chunks with its file position; an
// abort ends the walk, and the analysis is then not complete.
TEST_F(AviAttempt, ProgressAndAbort) {
    using namespace riff_test;
    // 700 video chunks of 64 bytes each, or 72 bytes with their 8-byte headers, so the walk passes
    // the 300th and the 600th chunk.
    std::string movi;
    for (int i = 0; i < 700; ++i)
        movi += chunk("00dc", std::string(64, '\xFF'));
    // hdrl holds an avih and one video strl whose strh declares 700 frames at a rate of 25.
    const std::string hdrl = chunk("avih", le32(40000) + std::string(20, '\0') + le32(1) + std::string(28, '\0')) +
                             list("strl", strh("vids", "FMP4", 1, 25, 0, 700, 0) + strf_video(64, 48, "FMP4"));
    TempDir dir;
    const std::string path = dir.write("long.avi", list("AVI ", list("hdrl", hdrl) + list("movi", movi), "RIFF"));
    struct Case {
        int64_t abort_at;
        size_t reports;
        int64_t chunks;
        bool complete;
    };
    // Without an abort, the reports come at chunks 300 and 600, all 700 chunks are fed, and the
    // analysis is complete. An abort at the first report stops the walk after 300 chunks and
    // leaves the analysis incomplete.
    for (const Case c : {Case{0, 2, 700, true}, Case{1, 1, 300, false}}) {
        CountingProgress progress(c.abort_at);
        AnalysisState state = analyse(path, true, progress);
        ASSERT_EQ(state.filetype(), FileType::Avi);
        EXPECT_EQ(state.complete, c.complete);
        EXPECT_EQ(progress.positions.size(), c.reports);
        if (!progress.positions.empty()) {
            // After the 300th chunk: the headers, and 300 chunks of 72 bytes.
            const int64_t movi_start = static_cast<int64_t>(12 + 8 + 4 + hdrl.size() + 12);
            // So the first report is at movi_start + 21600.
            EXPECT_EQ(progress.positions[0], movi_start + 300 * 72);
        }
        const auto& streams = *std::get<FileinfoAvi>(state.fileinfo).streams;
        // chunks_fed counts the chunks that reached the video stream before the walk ended.
        EXPECT_EQ(streams[0].chunks_fed, c.chunks);
    }
}

}  // namespace
}  // namespace quarvelin
