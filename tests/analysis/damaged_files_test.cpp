// The promise to users: no crash and no hang on a damaged file. A complete
// analysis runs over damaged variants of the committed fixtures, made from a
// fixed seed so every run tests the same files: bytes flipped, the file cut
// short, a chunk size replaced by a huge one, a span repeated, a span zeroed.
// Each analysis has to finish, and its work is bounded by the file: no stream
// object is fed more bytes than the file holds. The report of every variant
// the analysis recognised has to render whole, since a damaged file must not
// stop the report either. (The sanitizers of the test build catch what an
// out-of-bounds read or an overflow would do.)
#include "analysis/driver.h"
#include "analysis/stream_queries.h"
#include "analysis/test_files.h"
#include "report/analysis_input.h"
#include "settings/db.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace quarvelin {
namespace {

struct QuietMessages final : MessageOut {
    void warning(std::string_view) override {}
    void error(std::string_view) override {}
};

// Where a RIFF chunk's size field may be: after four printable bytes (an id
// such as "strh" or "00dc").
std::vector<size_t> size_fields(const std::string& bytes) {
    std::vector<size_t> at;
    auto printable = [](char c) { return c >= 0x20 && c < 0x7F; };
    for (size_t i = 0; i + 8 <= bytes.size(); ++i)
        if (printable(bytes[i]) && printable(bytes[i + 1]) && printable(bytes[i + 2]) && printable(bytes[i + 3]) &&
            (bytes[i + 2] == 'd' || bytes[i + 2] == 'w' || bytes[i] == 's' || bytes[i] == 'L' || bytes[i] == 'i' ||
             bytes[i] == 'R' || bytes[i] == 'J'))
            at.push_back(i + 4);
    return at;
}

// Where an MP4 box's size field may be: before four lowercase letters (a box
// type such as "stsz" or "trak").
std::vector<size_t> box_size_fields(const std::string& bytes) {
    std::vector<size_t> at;
    auto lower = [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
    for (size_t i = 0; i + 8 <= bytes.size(); ++i)
        if (lower(bytes[i + 4]) && lower(bytes[i + 5]) && lower(bytes[i + 6]) && lower(bytes[i + 7]))
            at.push_back(i);
    return at;
}

// mt19937_64's output is fixed by the standard (the distributions are not),
// so the variants are the same on every machine.
class Damage {
public:
    explicit Damage(uint64_t seed) : random_(seed) {}

    // Size fields are written in the file's byte order (big-endian for MP4).
    std::string apply(const std::string& original, const std::vector<size_t>& fields, bool big_endian = false) {
        std::string b = original;
        const int kind = static_cast<int>(below(5));
        switch (kind) {
            case 0:  // bytes flipped
                for (uint64_t n = 1 + below(16); n > 0; --n)
                    b[below(b.size())] ^= static_cast<char>(1 + below(255));
                break;
            case 1:  // cut short
                b.resize(below(b.size()));
                break;
            case 2: {  // a huge size at a size field
                static constexpr uint32_t kSizes[] = {0xFFFFFFFFu, 0xFFFFFFF8u, 0x7FFFFFFFu, 0x80000000u,
                                                      0x10000000u, 0x00FFFFFFu};
                for (uint64_t n = 1 + below(3); n > 0; --n) {
                    size_t at = fields.empty() ? below(b.size() - 3) : fields[below(fields.size())];
                    uint32_t v = below(4) == 0 ? static_cast<uint32_t>(b.size() + below(64))
                                               : kSizes[below(std::size(kSizes))];
                    for (int k = 0; k < 4; ++k)
                        b[at + k] = static_cast<char>(v >> (8 * (big_endian ? 3 - k : k)));
                }
                break;
            }
            case 3: {  // a span repeated (a chunk written several times over)
                size_t from = below(b.size());
                size_t length = 1 + below(std::min<size_t>(4096, b.size() - from));
                std::string span = b.substr(from, length);
                for (uint64_t n = 1 + below(8); n > 0; --n)
                    b.insert(from + length, span);
                break;
            }
            default: {  // a span zeroed
                size_t from = below(b.size());
                size_t length = 1 + below(std::min<size_t>(2048, b.size() - from));
                std::fill_n(b.begin() + static_cast<std::ptrdiff_t>(from), length, '\0');
                break;
            }
        }
        return b;
    }

private:
    uint64_t below(uint64_t n) { return n == 0 ? 0 : random_() % n; }
    std::mt19937_64 random_;
};

class DamagedFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() { probe_magic_init(); }
    static void TearDownTestSuite() { probe_magic_exit(); }

    std::unique_ptr<Db> db = Db::open(":memory:");
    Settings settings{*db};
    HeadlessProgress progress;
    QuietMessages messages;
    AnalysisServices services{settings, progress, messages};
    test::TempDir dir;

    void SetUp() override { ASSERT_TRUE(settings.create_table()); }
};

TEST_F(DamagedFiles, CompleteAnalysisFinishesWithinTheFile) {
    const std::string root = QUARVELIN_FIXTURES;
    struct Source {
        const char* path;
        int variants;
        bool boxes = false;  // an MP4 file: big-endian sizes before the box types
    };
    // The AVI files carry every video codec and both audio codecs of the
    // walker; the raw streams and the images every other reader; the MP4
    // files the box tree, both sound description forms and fragments; the
    // FLV files H.264, AAC and MP3 in tags and a script-data tag.
    const Source sources[] = {
        {"avi_msmpeg4_mp3_ac3.avi", 40}, {"avi_x264_mp3.avi", 40},  {"avi_xvid_ac3.avi", 40},
        {"mpeg4_xvid_packed.avi", 30},   {"h264_cabac.avi", 30},    {"h264_10bit.avi", 20},
        {"h264_x264_annexb.264", 20},    {"analysis/tagged.mp3", 30}, {"analysis/tone.ac3", 20},
        {"analysis/tone.dts", 20},       {"audio/aac_lc.adts", 15}, {"image/baseline.jpg", 15},
        {"image/palette_trns.png", 15},
        {"mp4/x264_aac.mp4", 40, true},  {"mp4/mpeg4_mp3.mp4", 30, true}, {"mp4/x264_aac.mov", 20, true},
        {"mp4/fragmented.mp4", 15, true}, {"mp4/two_audio.mp4", 20, true},
        // The Matroska walker: both video codecs, laced and unlaced audio,
        // chapters and attachments, unknown-sized clusters, codecs it skips.
        {"mkv/mkv_x264_aac.mkv", 30},    {"mkv/mkv_mpeg4_ac3.mkv", 30}, {"mkv/mkv_merged.mkv", 30},
        {"mkv/mkv_live.mkv", 20},        {"mkv/webm_vp8_vorbis.webm", 15},
        {"flv/flv_x264_aac.flv", 30},    {"flv/flv_flv1_mp3.flv", 20},
        {"flv/flv_aac_only.flv", 15},    {"flv/flv_mp3_only.flv", 15},
        // A second AVC sequence header in the middle of the video.
        {"flv/flv_x264_joined.flv", 15},
        // MP3 and laced AC3 in Matroska; AC3 named by its esds in MP4.
        {"demux/mkv_mp3_ac3.mkv", 15},   {"demux/mp4_ac3_mp3.mp4", 15, true},
        // MP4 files that name no ISO brand (their handler names may or may
        // not be counted), fragmented ones from CMAF and DASH writers.
        {"mp4/3gpp_brands.3gp", 20, true}, {"mp4/cmaf.mp4", 20, true}, {"mp4/dash_init.mp4", 15, true},
        // An MP3 track compressed with zlib, whose stream object finds no frame.
        {"mkv/mkv_mp3_zlib.mkv", 15},
        // An AVC FLV without onMetaData: the frame rate from the timestamps.
        {"flv/flv_x264_no_metadata.flv", 15},
        // AVI files of two video streams and of audio alone (no index reader);
        // an MPEG-2 mono MP3 whose Info header sits at byte 13.
        {"report/two_video.avi", 15},    {"report/mp3_only.avi", 15}, {"audio/mp3_cbr32_22mono.mp3", 10},
        // Nine audio tracks, one more than the AVI reader keeps.
        {"report/nine_mp3.avi", 15},
    };
    Damage damage(20261215);
    int of_known = 0, recognised = 0;
    for (const Source& source : sources) {
        const std::string original = test::read_file(root + "/" + source.path);
        ASSERT_GT(original.size(), 64u) << source.path;
        const std::vector<size_t> fields = source.boxes ? box_size_fields(original) : size_fields(original);
        AnalysisState intact;
        intact.path = root + "/" + source.path;
        ASSERT_TRUE(parse_file(intact, true, services)) << source.path;
        const bool known = intact.filetype().has_value();
        for (int v = 0; v < source.variants; ++v) {
            const std::string bytes = damage.apply(original, fields, source.boxes);
            const std::string name = "damaged-" + std::to_string(v) + "-" +
                                     std::string(source.path).substr(std::string(source.path).rfind('/') + 1);
            const std::string what = std::string(source.path) + " variant " + std::to_string(v);
            AnalysisState state;
            state.path = dir.write(name, bytes);
            ASSERT_TRUE(parse_file(state, true, services)) << what;
            if (known) {
                ++of_known;
                recognised += state.filetype().has_value();
            }

            const auto file_bytes = static_cast<int64_t>(bytes.size());
            for (int64_t n = 0; n < state.video; ++n) {
                auto stream = stream_video(state, n);
                if (!stream)
                    continue;
                const auto& records = stream->vid->frame_records();
                const int64_t fed = std::accumulate(records.begin(), records.end(), int64_t{0},
                                                    [](int64_t sum, const FrameStat& r) { return sum + r.size; });
                EXPECT_LE(fed, file_bytes) << what << ": video stream " << n;
            }
            for (const AudioTrack& track : stream_audio_list(state))
                EXPECT_LE(track.aud->bytes_read(), file_bytes) << what << ": audio track " << track.number;
            if (state.filetype()) {
                ReportContext ctx(ReportSettings{}, DisplayMode::File);
                AnalysisSections sections(state);
                EXPECT_TRUE(report_build(ctx, report_input(state), sections)) << what << ": the report stops";
            }
            std::remove(state.path->c_str());
        }
    }
    // Most damage leaves a file that is still recognised, so the walkers
    // and stream parsers really run on the damaged bytes.
    EXPECT_GT(recognised, of_known / 2);
}

}  // namespace
}  // namespace quarvelin
