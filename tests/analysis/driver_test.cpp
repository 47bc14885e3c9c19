/*
 * Tests parse_file, which analyses one file into an AnalysisState: the container or raw stream it
 * finds, stream counts, common result keys, progress reports, aborting, audio extraction and the
 * x264 log lookup. The Driver fixture gives each test an in-memory settings database, a headless
 * progress and a message recorder, bundled as AnalysisServices. Tests that need their own progress
 * build another AnalysisServices over the same settings and messages. probe_magic_init runs once
 * before the suite and probe_magic_exit once after it. Inputs are fixture files or files written
 * into a TempDir.
 */
#include "analysis/driver.h"

#include "analysis/file_reader.h"

#include "analysis/stream_queries.h"
#include "analysis/test_files.h"
#include "settings/db.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace quarvelin {
namespace {

using test::fixture;
using test::TempDir;

// Keeps every warning and error in arrival order, so tests can count them and compare their exact
// text.
struct RecordingMessages final : MessageOut {
    void warning(std::string_view text) override { warnings.emplace_back(text); }
    void error(std::string_view text) override { errors.emplace_back(text); }
    std::vector<std::string> warnings, errors;
};

// Confirms an abort at the given report, as the Abort button does while the
// progress window handles events: the report after it fails.
struct AbortingProgress final : AnalysisProgress {
    explicit AbortingProgress(int64_t at) : abort_at(at) {}
    // The position is recorded before anything else, so positions also counts the failing report.
    // With abort_at 1, the first report sets aborted and still returns true, and the second
    // returns false, which leaves two positions. With abort_at -1 the size never matches, so the
    // walk is never aborted.
    bool report(AnalysisState& state, int64_t position) override {
        positions.push_back(position);
        if (state.aborted)
            return false;
        if (static_cast<int64_t>(positions.size()) == abort_at)
            state.aborted = true;
        return true;
    }
    // Counts close calls; the abort test needs at least one.
    void close() override { ++closes; }
    int64_t abort_at;
    std::vector<int64_t> positions;
    int closes = 0;
};

class Driver : public ::testing::Test {
protected:
    static void SetUpTestSuite() { probe_magic_init(); }
    static void TearDownTestSuite() { probe_magic_exit(); }

    // Members are set up in declaration order: the database before settings, and settings before
    // services. A ":memory:" database means each test starts with empty settings.
    std::unique_ptr<Db> db = Db::open(":memory:");
    Settings settings{*db};
    HeadlessProgress headless;
    RecordingMessages messages;
    AnalysisServices services{settings, headless, messages};

    // The settings table must exist before any analysis, since parse_file stores the analysed path
    // there.
    void SetUp() override { ASSERT_TRUE(settings.create_table()); }

    // Runs parse_file with the fixture's services and expects it to succeed. On failure the path
    // is reported and the state is still returned, so later checks run anyway.
    AnalysisState analyse(const std::string& path, bool complete = false) {
        AnalysisState state;
        state.path = path;
        EXPECT_TRUE(parse_file(state, complete, services)) << path;
        return state;
    }
};

TEST_F(Driver, RawAudioStreams) {
    struct Case {
        const char* file;
        const char* format;
    };
    // Each raw stream gives exactly one audio track, numbered 1, whose aud is the same object held
    // in the state's fileinfo.
    for (const Case& c : {Case{"plain.mp3", "MP3"}, Case{"tagged.mp3", "MP3"}, Case{"tone.ac3", "AC3"},
                          Case{"tone.dts", "DTS"}}) {
        AnalysisState state = analyse(fixture(c.file));
        EXPECT_EQ(state.filetype(), FileType::Aud) << c.file;
        EXPECT_EQ(state.audio, 1) << c.file;
        EXPECT_EQ(state.video, 0) << c.file;
        auto tracks = stream_audio_list(state);
        ASSERT_EQ(tracks.size(), 1u) << c.file;
        EXPECT_EQ(tracks[0].number, 1);
        EXPECT_EQ(tracks[0].format, c.format) << c.file;
        EXPECT_EQ(tracks[0].aud, std::get<FileinfoAud>(state.fileinfo).aud.get());
        EXPECT_FALSE(stream_video(state, 0)) << c.file;
        EXPECT_FALSE(stream_has_avc(state));
        // audio_aud stays null because audio_demux was never set.
        EXPECT_EQ(state.audio_aud, nullptr) << "no extraction asked for";
    }
}

TEST_F(Driver, FlvFiles) {
    struct Case {
        const char* file;
        int64_t video, audio;
        const char* audio_format;
        bool avc;
    };
    const Case cases[] = {
        {"flv_x264_aac.flv", 1, 1, "AAC", true},
        {"flv_flv1_mp3.flv", 1, 1, "MP3", false},
        {"flv_mp3_only.flv", 0, 1, "MP3", false},
        {"flv_aac_only.flv", 0, 1, "AAC", false},
    };
    for (const Case& c : cases) {
        // FLV files are analysed with complete set to true.
        AnalysisState state = analyse(std::string(QUARVELIN_FIXTURES) + "/flv/" + c.file, true);
        ASSERT_EQ(state.filetype(), FileType::Flv) << c.file;
        EXPECT_EQ(state.video, c.video) << c.file;
        EXPECT_EQ(state.audio, c.audio) << c.file;
        auto tracks = stream_audio_list(state);
        ASSERT_EQ(tracks.size(), 1u) << c.file;
        EXPECT_EQ(tracks[0].format, c.audio_format) << c.file;
        EXPECT_EQ(stream_has_avc(state), c.avc) << c.file;
        // stream_video yields a value only for AVC, so the FLV1 file counts one video stream yet
        // has no video entry here.
        EXPECT_EQ(stream_video(state, 0).has_value(), c.avc) << c.file;
        // The state holds one correction entry for each video stream, and none for audio-only
        // files.
        EXPECT_EQ(state.correction.size(), static_cast<size_t>(c.video)) << c.file;
        EXPECT_EQ(state.audio_aud, nullptr) << c.file;
    }
}

TEST_F(Driver, StillImages) {
    struct Case {
        const char* file;
        const char* format;
        uint32_t width, height;
    } cases[] = {
        {"ffmpeg_testsrc.png", "png", 32, 24},
        // CMYK (coded as YCCK), which libjpeg cannot turn into RGB itself.
        {"cmyk_gradient.jpg", "jpeg", 24, 16},
    };
    for (const Case& c : cases) {
        const std::string path = std::string(QUARVELIN_FIXTURES) + "/image/" + c.file;
        AnalysisState state = analyse(path);
        ASSERT_EQ(state.filetype(), FileType::Pix) << c.file;
        const auto& pix = std::get<FileinfoPix>(state.fileinfo);
        EXPECT_EQ(pix.format, c.format) << c.file;
        EXPECT_EQ(pix.width, c.width) << c.file;
        EXPECT_EQ(pix.height, c.height) << c.file;
        // The driver's mean luminance must equal the figure pix_file_info reads directly from the
        // same image.
        EXPECT_EQ(pix.mean_luminance, pix_file_info(path)->mean_luminance) << c.file;
        EXPECT_TRUE(pix.luminance_deviation) << c.file;
        EXPECT_EQ(state.video, 0) << c.file;
        EXPECT_EQ(state.audio, 0) << c.file;
    }
}

TEST_F(Driver, CommonResultKeys) {
    AnalysisState state = analyse(fixture("tagged.mp3"));
    EXPECT_EQ(state.path, fixture("tagged.mp3"));
    EXPECT_EQ(state.short_path, "tagged.mp3");
    EXPECT_EQ(state.filesize, static_cast<int64_t>(test::read_file(fixture("tagged.mp3")).size()));
    ASSERT_TRUE(state.filetime);
    EXPECT_TRUE(state.filetime->valid());
    ASSERT_TRUE(state.time);
    ASSERT_TRUE(state.magic);
    // rfind with position 0 returns 0 only when the magic text starts with this prefix.
    EXPECT_EQ(state.magic->rfind("Audio file with ID3 version 2.4.0", 0), 0u) << *state.magic;
    ASSERT_TRUE(state.id3tag);
    EXPECT_EQ(state.id3tag->front().id, "TIT2");
    // complete is false because analyse ran with its default complete argument.
    EXPECT_FALSE(state.complete);
    EXPECT_FALSE(state.aborted);
    EXPECT_TRUE(state.correction.empty()) << "no video";
    // parse_file records the analysed path under the "path" setting.
    EXPECT_EQ(settings.get_string("path"), fixture("tagged.mp3"));
}

TEST_F(Driver, NothingRecognised) {
    TempDir dir;
    // Text with stray MPEG sync words: the skipped bytes make up most of the
    // data, so every stream kind is rejected.
    std::string stray;
    for (int line = 0; line < 100; ++line) {
        stray += "Line " + std::to_string(line) + " of a text that is no audio at all.\n";
        if (line % 37 == 5)
            stray += "\xff\xfb\x90\x64";
    }
    // Both files count as a successful analysis (analyse expects true), even though nothing is
    // recognised in either.
    for (const std::string& path : {dir.write("empty.bin", ""), dir.write("text.txt", stray)}) {
        AnalysisState state = analyse(path);
        EXPECT_EQ(state.filetype(), std::nullopt) << path;
        EXPECT_TRUE(std::holds_alternative<std::monostate>(state.fileinfo));
        EXPECT_EQ(state.video, 0);
        EXPECT_EQ(state.audio, 0);
        EXPECT_TRUE(stream_audio_list(state).empty());
        EXPECT_EQ(state.path, path);
    }
}

TEST_F(Driver, MissingFile) {
    TempDir dir;
    const std::string missing = dir.path() + "/gone.mp3";

    AnalysisState fresh;
    fresh.path = missing;
    // A missing path fails with a single warning and leaves path empty when the state holds no
    // earlier analysis.
    EXPECT_FALSE(parse_file(fresh, false, services));
    ASSERT_EQ(messages.warnings.size(), 1u);
    EXPECT_EQ(messages.warnings[0], missing + ": file not found");
    EXPECT_EQ(fresh.path, std::nullopt) << "no earlier analysis: no path";

    // With an earlier analysis, its result stays and path returns to it.
    AnalysisState state = analyse(fixture("plain.mp3"));
    Aud* before = std::get<FileinfoAud>(state.fileinfo).aud.get();
    // Pointing an analysed state at a missing file keeps the previous result: the path reverts and
    // fileinfo still holds the same Aud object.
    state.path = missing;
    EXPECT_FALSE(parse_file(state, false, services));
    EXPECT_EQ(messages.warnings.size(), 2u);
    EXPECT_EQ(state.path, fixture("plain.mp3"));
    EXPECT_EQ(state.filetype(), FileType::Aud);
    EXPECT_EQ(std::get<FileinfoAud>(state.fileinfo).aud.get(), before);

    state.path = dir.path();
    // A directory is refused as well; the warning count is not checked here.
    EXPECT_FALSE(parse_file(state, false, services)) << "a folder is no file to analyse";
}

// A named pipe is no file to analyse: it gets the missing file's message at
// once. Opening it for reading would wait for a writer; should the analysis
// block there, the helper thread comes as that writer after a while, so the
// test ends and says that it had to.
TEST_F(Driver, FifoIsNoFile) {
    TempDir dir;
    const std::string fifo = dir.path() + "/pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // done tells the helper to stop waiting, and rescued records that it had to open the pipe to
    // end the test.
    std::atomic<bool> done{false}, rescued{false};
    std::thread writer([&] {
        // The helper waits at most 600 times 50 ms, that is 30 seconds, before acting as the
        // writer.
        for (int i = 0; i < 600 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (done)
            return;
        rescued = true;
        // Opening the write end releases a reader blocked in its own open of the pipe.
        const int fd = ::open(fifo.c_str(), O_WRONLY);
        if (fd >= 0)
            ::close(fd);
    });
    AnalysisState state;
    state.path = fifo;
    const bool analysed = parse_file(state, false, services);
    done = true;
    writer.join();
    EXPECT_FALSE(rescued) << "the analysis waited for a writer";
    EXPECT_FALSE(analysed);
    ASSERT_EQ(messages.warnings.size(), 1u);
    EXPECT_EQ(messages.warnings[0], fifo + ": file not found");
    EXPECT_EQ(state.path, std::nullopt);
    FileReader reader;
    // FileReader::open also refuses the pipe, on top of parse_file refusing it.
    EXPECT_FALSE(reader.open(fifo));
    unlink(fifo.c_str());
}

TEST_F(Driver, NewAnalysisReleasesThePreviousResult) {
    TempDir dir;
    AnalysisState state = analyse(fixture("tone.ac3"));
    ASSERT_EQ(state.filetype(), FileType::Aud);
    // An empty file replaces the AC3 result: the analysis still succeeds, and it clears both the
    // file type and the audio count.
    state.path = dir.write("empty.bin", "");
    ASSERT_TRUE(parse_file(state, false, services));
    EXPECT_EQ(state.filetype(), std::nullopt);
    EXPECT_EQ(state.audio, 0);
}

TEST_F(Driver, AbortedAnalysis) {
    AbortingProgress progress(1);
    AnalysisServices aborting{settings, progress, messages};
    // AC3 frames repeated into a stream of several blocks.
    TempDir dir;
    std::string frames = test::read_file(fixture("tone.ac3")), stream;
    // Whole copies of the frames are appended until the stream reaches at least four raw-audio
    // blocks, so the walk reports more than once.
    while (stream.size() < 4 * kRawAudioBlock)
        stream += frames;
    AnalysisState state;
    state.path = dir.write("long.ac3", stream);
    // An aborted analysis still returns true.
    ASSERT_TRUE(parse_file(state, true, aborting));
    EXPECT_TRUE(state.aborted);
    EXPECT_FALSE(state.complete) << "an aborted analysis is not complete";
    // The stream object that was running is dropped and no later format is
    // tried: nothing is recognised.
    EXPECT_EQ(state.filetype(), std::nullopt);
    EXPECT_EQ(state.audio, 0);
    EXPECT_EQ(progress.positions.size(), 2u) << "the report after the abort stops the walk";
    EXPECT_GE(progress.closes, 1);
    EXPECT_EQ(state.path, dir.path() + "/long.ac3");
    EXPECT_TRUE(state.time);

    // The next analysis starts afresh.
    ASSERT_TRUE(parse_file(state, false, services));
    EXPECT_FALSE(state.aborted);
    EXPECT_EQ(state.filetype(), FileType::Aud);
}

TEST_F(Driver, RawAudioProgressPositions) {
    // -1 never equals a positions count, so this progress only records positions and never aborts.
    AbortingProgress progress(-1);
    AnalysisServices watching{settings, progress, messages};
    AnalysisState state;
    state.path = fixture("tone.ac3");
    ASSERT_TRUE(parse_file(state, true, watching));
    EXPECT_TRUE(state.complete);
    ASSERT_FALSE(progress.positions.empty());
    // The last reported position never passes the file size.
    EXPECT_LE(progress.positions.back(), *state.filesize);
}

TEST_F(Driver, AudioExtractionOfARawStream) {
    TempDir dir;
    AnalysisState state;
    state.path = fixture("plain.mp3");
    // audio_demux 1 asks for track 1 to be extracted into the file named by audio_fpout.
    state.audio_demux = 1;
    state.audio_fpout = dir.path() + "/track.mp3";
    ASSERT_TRUE(parse_file(state, true, services));
    ASSERT_EQ(state.filetype(), FileType::Aud);
    ASSERT_NE(state.audio_aud, nullptr);
    EXPECT_EQ(state.audio_aud, std::get<FileinfoAud>(state.fileinfo).aud.get());
    // The output is written only after flush_output. Raw MP3 extraction copies the input byte for
    // byte.
    ASSERT_TRUE(state.audio_aud->flush_output());
    EXPECT_EQ(test::read_file(*state.audio_fpout), test::read_file(fixture("plain.mp3")));
}

TEST_F(Driver, FormatOrder) {
    std::vector<std::string_view> names;
    for (const FormatAttempt& a : format_attempts())
        names.push_back(a.name);
    // Formats are tried in this order, with raw audio and still images after every container.
    EXPECT_EQ(names, (std::vector<std::string_view>{"avi", "mkv", "mp4", "flv", "aud", "pix"}));
}

// find_x264_log takes a folder path ending in a slash and returns a per-frame-type table, or
// nothing when no log reads.
TEST(X264LogLookup, SecondPassWins) {
    TempDir dir;
    const std::string first = "x264 [info]: frame I:1 Avg QP:20 size: 100\nx264 [info]: frame P:2 Avg QP:22 size: 50\n";
    const std::string second = "x264 [info]: frame I:3 Avg QP:19 size: 90\nx264 [info]: frame P:4 Avg QP:21 size: 40\n";
    const std::string folder = dir.path() + "/";
    EXPECT_FALSE(find_x264_log(folder));
    dir.write("x264.log", first);
    EXPECT_EQ(find_x264_log(folder)->at("I").frames, 1);
    // A second-pass log that fails to parse leaves the first log in use.
    dir.write("x264 2nd pass.log", "not a log");
    EXPECT_EQ(find_x264_log(folder)->at("I").frames, 1) << "a second-pass log that does not read is passed over";
    dir.write("x264 2nd pass.log", second);
    EXPECT_EQ(find_x264_log(folder)->at("I").frames, 3);
}

}  // namespace
}  // namespace quarvelin

namespace quarvelin {
namespace {

// The log lookup after the walk: only an analysis with an H.264 stream looks
// beside the file, and "x264 2nd pass.log" wins over "x264.log" when it reads.
TEST_F(Driver, X264LogBesideAnH264FileIsAttached) {
    const std::string h264_avi = test::read_file(std::string(QUARVELIN_FIXTURES) + "/avi_x264_mp3.avi");
    const std::string mpeg4_avi = test::read_file(std::string(QUARVELIN_FIXTURES) + "/avi_mpeg4_mp3.avi");
    ASSERT_FALSE(h264_avi.empty());
    ASSERT_FALSE(mpeg4_avi.empty());
    const std::string first =
        "x264 [info]: frame I:1 Avg QP:20.00 size: 100\nx264 [info]: frame P:2 Avg QP:22.00 size: 50\n";
    const std::string second =
        "x264 [info]: frame I:3 Avg QP:19.00 size: 90\nx264 [info]: frame P:4 Avg QP:21.00 size: 40\n";

    TempDir dir;
    // The same movie is analysed three times as logs appear beside it.
    const std::string movie = dir.write("movie.avi", h264_avi);
    AnalysisState none = analyse(movie);
    EXPECT_TRUE(stream_has_avc(none));
    EXPECT_FALSE(none.log_x264) << "no log beside the file";

    dir.write("x264.log", first);
    AnalysisState one = analyse(movie);
    ASSERT_TRUE(one.log_x264);
    EXPECT_EQ(one.log_x264->at("I").frames, 1);

    dir.write("x264 2nd pass.log", second);
    AnalysisState both = analyse(movie);
    ASSERT_TRUE(both.log_x264);
    EXPECT_EQ(both.log_x264->at("I").frames, 3);

    // This MPEG-4 AVI sits in the same folder as both logs, yet gets no log attached.
    const std::string other = dir.write("other.avi", mpeg4_avi);
    AnalysisState mpeg4 = analyse(other);
    EXPECT_EQ(mpeg4.filetype(), FileType::Avi);
    EXPECT_FALSE(stream_has_avc(mpeg4));
    EXPECT_FALSE(mpeg4.log_x264) << "a log is attached only to an H.264 analysis";
}

}  // namespace
}  // namespace quarvelin
