#include "report/audio_section.h"

#include "analysed_file.h"
#include "analysis/driver.h"
#include "report/report_expected.h"
#include "report/section_render.h"
#include "settings/db.h"
#include "settings/text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <vector>

namespace quarvelin {
namespace {

using test::bitstream_lines;
using test::field;
using test::render_file;

std::string audio(const AnalysisState& state, const ReportSettings& settings = {}) {
    return render_file([&](ReportContext& ctx) { return report_audio(ctx, state); }, settings);
}

// A file analysed by the driver, as the report sees it.
AnalysisState analyse(const std::string& path, bool complete = false) { return test::analysed_file(path, complete); }

// The channels a mode text stands for.
int channels_of(const std::string& mode) {
    static const std::map<std::string, int> kChannels = {
        {"mono", 1}, {"stereo", 2}, {"2/0 (L, R)", 2}, {"L + R (stereo)", 2}, {"3 front, 2 rear, 1 LFE", 6}};
    auto it = kChannels.find(mode);
    return it == kChannels.end() ? -1 : it->second;
}

// The seconds between the brackets of a duration line.
double seconds_of(const std::string& duration) {
    const size_t open = duration.find('(');
    return open == std::string::npos ? -1 : std::stod(duration.substr(open + 1));
}

TEST(AudioSection, RawAudioFilesAgreeWithFfprobeAndMediainfo) {
    const auto expected = test::read_report_expected();
    // The 32 kbit/s streams begin with an Info frame of a higher rate; they are
    // constant all the same. The cover pictures make the ID3v2 tags of
    // mp3_cover23 and mp3_cover24 three quarters of the file, and the latter
    // carries MPEG audio frames of another stream inside its picture.
    for (const char* file : {"audio/mp3_cbr44.mp3", "audio/mpeg25_l3.mp3", "audio/mp2_48.mp2", "audio/ac3_20.ac3",
                             "audio/ac3_51.ac3", "audio/dts_20.dts", "audio/mp3_cbr32_48mono.mp3",
                             "audio/mp3_cbr32_44stereo.mp3", "audio/mp3_cbr32_22mono.mp3", "audio/mp3_cover23.mp3",
                             "audio/mp3_cover24.mp3"}) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(expected.count(file));
        const auto& e = expected.at(file);
        const AnalysisState state = analyse(std::string(QUARVELIN_FIXTURES) + "/" + file);
        ASSERT_EQ(state.filetype(), FileType::Aud);
        const std::string text = audio(state);
        EXPECT_EQ(test::lines_of(text).at(1), "[ Audio track ]");
        EXPECT_EQ(field(text, "Sampling frequency (bs)"), e.at("a0.hz") + " Hz");
        EXPECT_EQ(field(text, "Bitrate (bs)"), e.at("a0.kbps") + " kbps " + e.at("a0.mode"));
        EXPECT_EQ(channels_of(field(text, "Mode (bs)")), std::stoi(e.at("a0.channels")));
        // The stream object counts the frame holding the Xing/Info header as
        // the audio frame it is; ffprobe and mediainfo leave it out.
        const int packets = std::stoi(e.at("a0.packets"));
        const int frames = packets + std::stoi(e.at("a0.info_frame"));
    EXPECT_EQ(field(text, "Frames (bs)"), std::to_string(frames));
        EXPECT_NEAR(seconds_of(field(text, "Duration (bs)")), std::stod(e.at("a0.duration")) * frames / packets, 2e-6);
        // A raw file is not cut into chunks.
        EXPECT_EQ(field(text, "Chunk-aligned (bs)"), "<none>");
        // Nothing but the ID3v2 tag comes before the first frame.
        const int64_t id3v2 = std::stoll(e.at("a0.id3v2_bytes"));
        EXPECT_EQ(field(text, "Initial skip (bs)"), id3v2 > 0 ? num_thousands(id3v2) + " bytes" : "<none>");
    }
}

TEST(AudioSection, BitstreamLines) {
    const AnalysisState state = analyse(std::string(QUARVELIN_FIXTURES) + "/audio/mp3_cbr44.mp3");
    EXPECT_EQ(audio(state),
              "\n[ Audio track ]\n\n"
              "Bitstream type (bs): MPEG-1 Layer III\n"
              "Encoder (bs): Lavc59.37\n"
              "Frames (bs): 22\n"
              "Duration (bs): 00:00:01 (0.574694 s)\n"
              "Bitrate (bs): 128 kbps CBR\n"
              "Sampling frequency (bs): 44100 Hz\n"
              "Mode (bs): stereo\n"
              "Padding (bs): Yes\n"
              "Emphasis (bs): none\n"
              "Initial skip (bs): 45 bytes\n");
}

// A stream object fed bytes in chunks, as a container walker feeds it.
std::unique_ptr<Aud> fed_aud(const std::string& path, std::vector<size_t> chunks) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto aud = std::make_unique<Aud>();
    size_t at = 0;
    for (size_t n : chunks) {
        n = std::min(n, bytes.size() - at);
        (void)aud->feed(0, std::span<const uint8_t>(bytes.data() + at, n));
        at += n;
    }
    return aud;
}

TEST(AudioSection, CompleteAndChunkedFlags) {
    const std::string path = std::string(QUARVELIN_FIXTURES) + "/audio/mp3_vbr44.mp3";
    struct Case {
        bool complete;
        const char* frames;
        const char* aligned;
        const char* bitrate;
    };
    // Chunks of 1000 bytes cut frames in two.
    for (const Case& c : {Case{false, "<none>", "No", "<none>"}, Case{true, "22", "No", "64.479545 kbps VBR"}}) {
        auto aud = fed_aud(path, std::vector<size_t>(10, 1000));
        const std::string text = render_file([&](ReportContext& ctx) {
            report_audio_bitstream(ctx, aud.get(), c.complete, true);
            return true;
        });
        EXPECT_EQ(field(text, "Frames (bs)"), c.frames) << c.complete;
        EXPECT_EQ(field(text, "Chunk-aligned (bs)"), c.aligned) << c.complete;
        EXPECT_EQ(field(text, "Bitrate (bs)"), c.bitrate) << c.complete;
        EXPECT_EQ(field(text, "Final skip (bs)") != "<none>", c.complete && aud->final_skip() > 0);
    }
    // Nothing for a stream whose format is not known.
    Aud unknown;
    EXPECT_EQ(render_file([&](ReportContext& ctx) {
                  report_audio_bitstream(ctx, &unknown, true, true);
                  report_audio_bitstream(ctx, nullptr, true, true);
                  return true;
              }),
              "");
}

// The raw AAC frames of an ADTS file fed to a stream object configured from
// the AudioSpecificConfig, as the MP4, Matroska and FLV walkers feed AAC.
TEST(AudioSection, AacFedAsAContainerFeedsIt) {
    std::ifstream in(std::string(QUARVELIN_FIXTURES) + "/audio/aac_lc.adts", std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    Aud aud;
    const uint8_t config[] = {0x12, 0x10};  // LC, 44100 Hz, 2 channels (ffprobe's extradata)
    ASSERT_TRUE(aud.aac_config(config));
    int64_t frames = 0;
    for (size_t at = 0; at + 7 <= bytes.size();) {
        const size_t length = (size_t{bytes[at + 3]} & 3) << 11 | size_t{bytes[at + 4]} << 3 | bytes[at + 5] >> 5;
        if (length < 7 || at + length > bytes.size())
            break;
        (void)aud.feed(0, std::span<const uint8_t>(bytes.data() + at + 7, length - 7));
        at += length;
        ++frames;
    }
    const std::string text = render_file([&](ReportContext& ctx) {
        report_audio_bitstream(ctx, &aud, true, true);
        return true;
    });
    EXPECT_EQ(field(text, "Bitstream type (bs)").substr(0, 7), "AAC LC ");
    EXPECT_EQ(frames, 14) << "ffprobe's packets of aac_lc.m4a (audio/expected.txt)";
    EXPECT_EQ(field(text, "Frames (bs)"), std::to_string(frames));
    EXPECT_EQ(field(text, "Sampling frequency (bs)"), "44100 Hz");
    EXPECT_EQ(field(text, "Padding (bs)"), "<none>");
    EXPECT_EQ(field(text, "Emphasis (bs)"), "<none>");
}

// A stream object opened with the format its container names states
// nothing of the bitstream until it has found a frame: its header fields
// are still zero ("MPEG-2 Layer I", "AAC Null", "0 Hz" before).
TEST(AudioSection, NoBitstreamLinesBeforeAFrameIsFound) {
    struct Case {
        const char* what;
        const char* file;
        bool complete;
        std::vector<std::string> bitstream;
    };
    const std::vector<std::string> none;
    const std::vector<std::string> no_frames = {"Frames (bs): 0"};
    const Case cases[] = {
        {"zlib-compressed MP3 track of a Matroska file, complete", "mkv/mkv_mp3_zlib.mkv", true, no_frames},
        {"zlib-compressed MP3 track of a Matroska file, ordinary", "mkv/mkv_mp3_zlib.mkv", false, none},
        {"AAC track of a fragmented MP4, complete", "mp4/fragmented.mp4", true, no_frames},
        {"AAC track of a fragmented MP4, ordinary", "mp4/fragmented.mp4", false, none},
        {"AAC track of a CMAF file, complete", "mp4/cmaf.mp4", true, no_frames},
        // An ordinary analysis of an audio-only FLV stops at its first audio
        // tag: the AAC configuration, or a single MP3 frame not counted yet.
        {"AAC-only FLV, ordinary", "flv/flv_aac_only.flv", false, none},
        {"MP3-only FLV, ordinary", "flv/flv_mp3_only.flv", false, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const AnalysisState state = analyse(std::string(QUARVELIN_FIXTURES) + "/" + c.file, c.complete);
        ASSERT_EQ(state.audio, 1);
        EXPECT_EQ(bitstream_lines(audio(state)), c.bitstream);
    }
}

// The same for stream objects fed as the walkers feed them.
TEST(AudioSection, LockedStreamObjectsWithoutFrames) {
    std::ifstream in(std::string(QUARVELIN_FIXTURES) + "/audio/mp3_cbr44.mp3", std::ios::binary);
    std::vector<uint8_t> mp3{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const uint8_t config[] = {0x12, 0x10};  // AAC LC, 44100 Hz, 2 channels
    struct Case {
        const char* what;
        std::function<std::unique_ptr<Aud>()> make;
    };
    const Case cases[] = {
        {"MP3, nothing fed", [] { return std::make_unique<Aud>(AudFormat::mpeg, true); }},
        {"MP3, bytes without a frame",
         [] {
             auto aud = std::make_unique<Aud>(AudFormat::mpeg, true);
             (void)aud->feed(0, std::vector<uint8_t>(3000, 0x11));
             return aud;
         }},
        {"MP3, one frame: not counted until a second agrees",
         [&mp3] {
             auto aud = std::make_unique<Aud>(AudFormat::mpeg, true);
             (void)aud->feed(0, std::span<const uint8_t>(mp3).first(600));
             return aud;
         }},
        {"AAC, configured only",
         [&config] {
             auto aud = std::make_unique<Aud>(AudFormat::aac, true);
             (void)aud->aac_config(config);
             return aud;
         }},
        {"AC3, nothing fed", [] { return std::make_unique<Aud>(AudFormat::ac3, true); }},
        {"DTS, nothing fed", [] { return std::make_unique<Aud>(AudFormat::dts, true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto aud = c.make();
        ASSERT_TRUE(aud->format());
        ASSERT_EQ(aud->frames(), 0);
        for (bool complete : {true, false})
            EXPECT_EQ(render_file([&](ReportContext& ctx) {
                          report_audio_bitstream(ctx, aud.get(), complete, true);
                          return true;
                      }),
                      complete ? "Frames (bs): 0\n" : "")
                << complete;
    }
}

// What the container declares still shows; for the compressed MP3 track it
// is what ffprobe decodes (make_mkv.sh), where the stream object's header,
// never filled, would say 22050 Hz, stereo.
TEST(AudioSection, DeclaredLinesOfATrackWithoutFrames) {
    std::ifstream in(std::string(QUARVELIN_FIXTURES) + "/mkv/mkv_mp3_zlib.expected");
    std::string line, rate, layout;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key, number, skip;
        if (words >> key >> number && key == "mp3")
            words >> skip >> skip >> skip >> skip >> skip >> rate >> skip >> layout;
    }
    ASSERT_EQ(layout, "mono");
    const std::string text = audio(analyse(std::string(QUARVELIN_FIXTURES) + "/mkv/mkv_mp3_zlib.mkv", true));
    EXPECT_EQ(field(text, "Codec ID"), "A_MPEG/L3");
    EXPECT_EQ(field(text, "Sampling frequency"), rate + " Hz");
    EXPECT_EQ(field(text, "Channels"), "1");
}

// An FLV's declared sampling frequency is left out only when the bitstream
// shows the same; before a frame is found it shows none (ffprobe's rate,
// make_flv.sh).
TEST(AudioSection, FlvDeclaredRateWhileNoFrameIsFound) {
    std::ifstream in(std::string(QUARVELIN_FIXTURES) + "/flv/flv_mp3_only.expected");
    std::string line, rate;
    while (std::getline(in, line))
        if (line.rfind("audio rate ", 0) == 0)
            rate = line.substr(11, line.find(' ', 11) - 11);
    ASSERT_FALSE(rate.empty());
    struct Case {
        const char* what;
        bool complete;
        bool declared;  // the declared line, else the bitstream's
    };
    for (const Case& c : {Case{"ordinary: no frame counted", false, true}, Case{"complete", true, false}}) {
        const std::string text = audio(analyse(std::string(QUARVELIN_FIXTURES) + "/flv/flv_mp3_only.flv", c.complete));
        EXPECT_EQ(field(text, "Sampling frequency"), c.declared ? rate + " Hz" : "<none>") << c.what;
        EXPECT_EQ(field(text, "Sampling frequency (bs)"), c.declared ? "<none>" : rate + " Hz") << c.what;
    }
}

TEST(AudioSection, WaveFormatNames) {
    struct Case {
        int64_t tag;
        const char* name;
    };
    for (const Case& c : {Case{0x0001, "PCM"}, Case{0x0055, "MP3"}, Case{0x2000, "AC3"}, Case{0x00ff, "AAC"},
                          Case{0x0215, "Ulead DV ACM"}, Case{0x1103, "L & H SBC codec"}, Case{0xffff, "development use"},
                          Case{0x1234, "???"}, Case{-1, "???"}})
        EXPECT_EQ(wave_format_name(c.tag), c.name) << c.tag;
}

FileinfoMkv mkv_with_audio_tracks() {
    FileinfoMkv f;
    MkvTrack video;
    video.number = 1;
    video.track_type = "video";
    MkvTrack first;
    first.number = 2;
    first.track_type = "audio";
    first.codec_id = "A_AAC";
    first.sampling_frequency = 24000;
    first.output_sampling_frequency = 48000;
    first.channels = 2;
    first.bit_depth = 16;
    first.codec_private = MkvFileSpan{1000, 5};
    first.low = MkvTrackLow{};
    first.low->bytes = 123456;
    MkvTrack second;
    second.number = 3;
    second.track_type = "audio";
    second.codec_id = "A_VORBIS";
    second.sampling_frequency = 44100;
    second.output_sampling_frequency = 44100;
    f.tracks.push_back(std::move(video));
    f.tracks.push_back(std::move(first));
    f.tracks.push_back(std::move(second));
    f.audio = 2;
    return f;
}

TEST(AudioSection, MatroskaTracksAreNumbered) {
    AnalysisState state;
    state.fileinfo = mkv_with_audio_tracks();
    state.audio = 2;
    state.complete = true;
    ReportSettings debug;
    debug.enabled_debug = true;
    EXPECT_EQ(audio(state, debug),
              "\n[ Audio track nr. 1 ]\n\n"
              "Codec ID: A_AAC\n"
              "Sampling frequency: 24000 Hz\n"
              "Output sampling frequency: 48000 Hz\n"
              "Channels: 2\n"
              "Sample size: 16-bit\n"
              "[debug] codec private: 5 bytes\n"
              "Stream size: 123,456 bytes\n"
              "\n[ Audio track nr. 2 ]\n\n"
              "Codec ID: A_VORBIS\n"
              "Sampling frequency: 44100 Hz\n"
              "Channels: 1\n");
}

TEST(AudioSection, FlvDeclaredLines) {
    FileinfoFlv f;
    f.audio = 1;
    f.acodec = "Nellymoser";
    f.afreq = 8000;
    f.abits = 16;
    f.achan = 1;
    f.audiodatarate = Rational(125, 2);
    AnalysisState state;
    state.fileinfo = std::move(f);
    state.audio = 1;
    EXPECT_EQ(audio(state),
              "\n[ Audio track ]\n\n"
              "Codec: Nellymoser\n"
              "Channels: 1\n"
              "Bitrate: 62.5 kbps\n"
              "Sample size: 16-bit\n"
              "Sampling frequency: 8000 Hz\n");
}

TEST(AudioSection, Mp4SoundTrack) {
    FileinfoMp4 f;
    Mp4Track video;
    video.type = "vide";
    Mp4Track sound;
    sound.type = "soun";
    sound.codingname = "mp4a";
    sound.bitrate = Rational(192);
    f.tracks.push_back(std::move(video));
    f.tracks.push_back(std::move(sound));
    AnalysisState state;
    state.fileinfo = std::move(f);
    state.audio = 1;
    EXPECT_EQ(audio(state), "\n[ Audio track ]\n\nCodec: mp4a\nBitrate: 192 kbps\n");
}

}  // namespace
}  // namespace quarvelin
