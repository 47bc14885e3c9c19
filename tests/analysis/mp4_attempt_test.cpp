// MP4, QuickTime and 3GP files made by ffmpeg (tests/fixtures/make_mp4.sh),
// analysed through parse_file as the program analyses them, against what
// ffprobe says about the same files.
#include "analysis/driver.h"

#include "analysis/mp4_box.h"
#include "analysis/stream_queries.h"
#include "analysis/test_files.h"
#include "settings/db.h"
#include "settings/text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace quarvelin {
namespace {

// Media files and their ffprobe ".expected" files both resolve through this directory.
std::string mp4_fixture(const std::string& name) { return std::string(QUARVELIN_FIXTURES) + "/mp4/" + name; }

// ffprobe's flat output: key="value" or key=value per line.
std::map<std::string, std::string> expected_values(const std::string& name) {
    // Each key is the text before the first '=', so a value may itself hold '='. A repeated key
    // keeps its last value, and a missing file yields an empty map, which fails the check below.
    std::map<std::string, std::string> values;
    std::ifstream in(mp4_fixture(name + ".expected"));
    for (std::string line; std::getline(in, line);) {
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string value = line.substr(eq + 1);
        // Quotes are stripped only when they enclose the whole value and it has at least two
        // characters.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        values[line.substr(0, eq)] = value;
    }
    EXPECT_FALSE(values.empty()) << name;
    return values;
}

// Swallows every warning and error so parse_file prints nothing during the tests.
struct NoMessages final : MessageOut {
    void warning(std::string_view) override {}
    void error(std::string_view) override {}
};

// "1.021678" as an exact number.
Rational decimal(const std::string& text) {
    // The dot is dropped and the denominator gets one factor of ten per fractional digit, e.g.
    // "1.021678" gives 1021678/1000000. Text without a dot is read as a whole number, and all
    // digits together must fit in an int64.
    size_t dot = text.find('.');
    if (dot == std::string::npos)
        return Rational(std::stoll(text));
    std::string digits = text.substr(0, dot) + text.substr(dot + 1);
    int64_t scale = 1;
    for (size_t i = dot + 1; i < text.size(); ++i)
        scale *= 10;
    return Rational(std::stoll(digits), scale);
}

// The track's duration as ffprobe prints it: six decimals, rounded.
std::string six_decimals(const Rational& r) {
    // Adding half a microsecond and then flooring rounds half up, e.g. 1.0216785 s gives 1021678.5
    // + 0.5 = 1021679, printed as "1.021679".
    const Rational scaled = r * Rational(1000000) + Rational(1, 2);
    const int64_t micro = *Rational(scaled.floor()).to_int64();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld.%06lld", static_cast<long long>(micro / 1000000),
                  static_cast<long long>(micro % 1000000));
    return buf;
}

// The major brand as the report names it: its name when the brand table
// knows it, else its own text.
std::string major_brand_name(const std::string& code) {
    // ffprobe prints four-byte codes with their padding spaces, so the code is trimmed before the
    // table lookup.
    const std::string text = str_trim(code);
    return mp4_brand_name(text).value_or(text);
}

// The names of the brands ffprobe lists as one string of four-byte codes.
std::vector<std::string> compatible_names(const std::string& major, const std::string& codes) {
    std::vector<std::string> names;
    const auto major_name = mp4_brand_name(str_trim(major));
    // Walks the string in four-byte steps and ignores a trailing partial code. Unknown brands, the
    // major brand and repeats are skipped, and the first-seen order is kept.
    for (size_t i = 0; i + 4 <= codes.size(); i += 4) {
        auto name = mp4_brand_name(str_trim(codes.substr(i, 4)));
        if (name && name != major_name && std::find(names.begin(), names.end(), *name) == names.end())
            names.push_back(*name);
    }
    return names;
}

class Mp4Attempt : public ::testing::Test {
protected:
    // gtest builds a new fixture for each test, so every test gets its own empty in-memory
    // database.
    std::unique_ptr<Db> db = Db::open(":memory:");
    Settings settings{*db};
    NoMessages messages;
    HeadlessProgress progress;

    // The settings table has to exist before parse_file reads any setting.
    void SetUp() override { ASSERT_TRUE(settings.create_table()); }

    // The complete flag goes straight to parse_file. A failed parse is only recorded with EXPECT,
    // so callers still get the state back.
    AnalysisState analyse(const std::string& name, bool complete) {
        AnalysisServices services{settings, progress, messages};
        AnalysisState state;
        state.path = mp4_fixture(name);
        EXPECT_TRUE(parse_file(state, complete, services));
        return state;
    }
};

// Every name here needs a matching "<name>.expected" file beside it.
const char* const kFixtures[] = {"x264_aac.mp4", "mpeg4_mp3.mp4",  "x264_aac.mov",  "x264_aac.3gp", "aac.m4a",
                                 "fragmented.mp4", "two_audio.mp4", "iso5.mp4", "ipod.m4v",
                                 "3gpp_brands.3gp", "no_times.mp4", "cmaf.mp4", "dash_init.mp4"};

// A file whose moov ffprobe saw holding an mvex: its samples are in movie
// fragments.
bool fragmented(const std::map<std::string, std::string>& e) { return e.count("boxes.moov.mvex") > 0; }

TEST_F(Mp4Attempt, ContainerAndTracksAgreeWithFfprobe) {
    for (const char* name : kFixtures) {
        SCOPED_TRACE(name);
        auto e = expected_values(name);
        AnalysisState state = analyse(name, false);
        ASSERT_EQ(state.filetype(), FileType::Mp4);
        const auto& f = std::get<FileinfoMp4>(state.fileinfo);
        EXPECT_EQ(f.major_brand, major_brand_name(e["format.tags.major_brand"]));
        EXPECT_EQ(f.minor_version, std::stoll(e["format.tags.minor_version"]));
        EXPECT_EQ(f.compatible_brands,
                  compatible_names(e["format.tags.major_brand"], e["format.tags.compatible_brands"]));
        // ffprobe: "2020-05-17T12:34:56.000000Z"; no tag for a time of 0,
        // which ffmpeg writes as both times unless told one.
        if (e.count("format.tags.creation_time")) {
            ASSERT_TRUE(f.creation_time);
            // The first 19 characters, e.g. "2020-05-17T12:34:56", drop the fraction and 'Z'. The
            // 'T' at index 10 becomes a space to match to_string.
            std::string when = e["format.tags.creation_time"].substr(0, 19);
            when[10] = ' ';
            EXPECT_EQ(f.creation_time->to_string(), when);
        } else {
            EXPECT_FALSE(f.creation_time);
            EXPECT_FALSE(f.modification_time);
        }
        // The movie duration has to be present even for a fragmented file, where it is then
        // expected to be 0.
        ASSERT_TRUE(f.duration);
        EXPECT_EQ(f.movie_extends, fragmented(e));
        // ffmpeg leaves a fragmented file's movie duration at 0.
        if (!fragmented(e))
            EXPECT_EQ(six_decimals(*f.duration), e["format.duration"]);
        else
            EXPECT_EQ(*f.duration, Rational(0));

        int64_t video = 0, audio = 0;
        // The track count must equal ffprobe's stream count: stream N-1 exists and stream N does
        // not.
        ASSERT_TRUE(e.count("streams.stream." + std::to_string(f.tracks.size() - 1) + ".index"));
        EXPECT_FALSE(e.count("streams.stream." + std::to_string(f.tracks.size()) + ".index"));
        for (size_t i = 0; i < f.tracks.size(); ++i) {
            SCOPED_TRACE(i);
            const Mp4Track& t = f.tracks[i];
            const std::string s = "streams.stream." + std::to_string(i) + ".";
            // Any stream that is not video is expected to have the sound handler type.
            EXPECT_EQ(t.type, e[s + "codec_type"] == "video" ? "vide" : "soun");
            EXPECT_EQ(t.codingname, e[s + "codec_tag_string"]);
            EXPECT_EQ(t.name, e[s + "tags.handler_name"]);
            ASSERT_TRUE(t.duration);
            // ffprobe leaves out what the edit list cuts: the encoder delay
            // of AAC, which the media header counts.
            if (!fragmented(e) && t.type == "vide")
                EXPECT_EQ(six_decimals(*t.duration), e[s + "duration"]);
            else if (!fragmented(e))
                EXPECT_GE(*t.duration, decimal(e[s + "duration"]));
            if (t.type == "vide") {
                ++video;
                EXPECT_EQ(t.width, std::stoll(e[s + "width"]));
                EXPECT_EQ(t.height, std::stoll(e[s + "height"]));
                if (!fragmented(e)) {
                    // Only the numerator of avg_frame_rate is compared, e.g. "25/1" gives 25.
                    EXPECT_EQ(t.framerate, decimal(e[s + "avg_frame_rate"].substr(0, e[s + "avg_frame_rate"].find('/'))));
                    EXPECT_EQ(t.total_frames, std::stoll(e[s + "nb_frames"]));
                }
                EXPECT_TRUE(t.vid);
            } else {
                ++audio;
                EXPECT_EQ(t.frequency, Rational(std::stoll(e[s + "sample_rate"])));
                EXPECT_TRUE(t.aud);
            }
        }
        EXPECT_EQ(state.video, video);
        EXPECT_EQ(state.audio, audio);
    }
}

// Type indices of the frame records: H.264 0 P, 1 B, 2 I; MPEG-4 0 I, 1 P, 2 B.
int type_index(VidCodec codec, char type) {
    // Any character that is not otherwise matched falls to index 2.
    if (codec == VidCodec::h264)
        return type == 'P' ? 0 : type == 'B' ? 1 : 2;
    return type == 'I' ? 0 : type == 'P' ? 1 : 2;
}

TEST_F(Mp4Attempt, CompleteAnalysisFeedsEverySample) {
    for (const char* name : kFixtures) {
        SCOPED_TRACE(name);
        auto e = expected_values(name);
        // Each file is analysed twice, once ordinary and once complete, so both sample-feeding
        // modes are checked.
        for (bool complete : {false, true}) {
            SCOPED_TRACE(complete ? "complete" : "ordinary");
            AnalysisState state = analyse(name, complete);
            ASSERT_EQ(state.filetype(), FileType::Mp4);
            const auto& f = std::get<FileinfoMp4>(state.fileinfo);
            const bool in_fragments = fragmented(e);
            for (size_t i = 0; i < f.tracks.size(); ++i) {
                SCOPED_TRACE(i);
                const Mp4Track& t = f.tracks[i];
                const std::string s = "streams.stream." + std::to_string(i) + ".";
                // The moov of a fragmented file holds no samples.
                const int64_t packets = in_fragments ? 0 : std::stoll(e[s + "nb_read_packets"]);
                // Ordinary analysis feeds at most 20 samples per track and complete analysis feeds
                // all of them, e.g. 250 packets give 20 and 250.
                const int64_t fed = complete ? packets : std::min<int64_t>(packets, 20);
                if (t.type == "vide") {
                    ASSERT_TRUE(t.vid);
                    EXPECT_EQ(t.vid->frames(), fed);
                    EXPECT_EQ(t.vid->error(), std::nullopt);
                    // Frame-type counts match ffprobe's totals only when every sample was fed.
                    if (!complete || in_fragments)
                        continue;
                    for (char type : {'I', 'P', 'B'}) {
                        const std::string key = "pict_type." + std::string(1, type);
                        // ffprobe prints no pict_type line for a type that never occurs, so a
                        // missing key counts as zero.
                        const int64_t count = e.count(key) ? std::stoll(e[key]) : 0;
                        EXPECT_EQ(t.vid->type_count(type_index(t.vid->codec(), type), 0, 0), count) << type;
                    }
                } else {
                    ASSERT_TRUE(t.aud);
                    EXPECT_EQ(t.aud->frames(), fed);
                }
            }
        }
    }
}

TEST_F(Mp4Attempt, FixedQuantiserGivesItsAverage) {
    // A complete analysis is needed so that every frame's quantiser is counted.
    AnalysisState state = analyse("mpeg4_mp3.mp4", true);
    auto stream = stream_video(state, 0);
    ASSERT_TRUE(stream && stream->vid);
    const Vid& vid = *stream->vid;
    EXPECT_EQ(vid.codec(), VidCodec::mpeg4);
    for (int type : {0, 1}) {
        const int64_t count = *vid.type_count(type, 0, 0);
        ASSERT_GT(count, 0);
        EXPECT_EQ(*vid.type_quant_sum(type, 0, 0), 5 * count) << type;
    }
    const auto& f = std::get<FileinfoMp4>(state.fileinfo);
    ASSERT_TRUE(f.tracks[1].aud);
    // Track 1 of this file is the MP3 audio next to the MPEG-4 video in track 0.
    EXPECT_EQ(f.tracks[1].aud->format(), "MP3");
}

TEST_F(Mp4Attempt, ExtractsTheSecondAudioTrackAsFfmpegDoes) {
    test::TempDir dir;
    AnalysisServices services{settings, progress, messages};
    AnalysisState state;
    state.path = mp4_fixture("two_audio.mp4");
    // Selects track index 2, the second audio track after the video in track 0, for extraction
    // into audio_fpout.
    state.audio_demux = 2;
    state.audio_fpout = dir.path() + "/track2.aac";
    ASSERT_TRUE(parse_file(state, true, services));
    ASSERT_EQ(state.filetype(), FileType::Mp4);
    ASSERT_TRUE(state.audio_aud);
    // Buffered output is flushed before the file is read back, otherwise the comparison could see
    // a short file.
    ASSERT_TRUE(state.audio_aud->flush_output());
    const auto& f = std::get<FileinfoMp4>(state.fileinfo);
    // Only the extracted track gets a decoder object, and it is the same Aud that state.audio_aud
    // points to.
    EXPECT_FALSE(f.tracks[0].vid);  // no video during an extraction
    EXPECT_FALSE(f.tracks[1].aud);
    EXPECT_EQ(f.tracks[2].aud.get(), state.audio_aud);
    const std::string written = test::read_file(*state.audio_fpout);
    EXPECT_FALSE(written.empty());
    // The written bytes must equal the ADTS reference file exactly.
    EXPECT_TRUE(written == test::read_file(mp4_fixture("two_audio.track2.adts")));
}

}  // namespace
}  // namespace quarvelin
