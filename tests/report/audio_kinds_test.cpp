// Which audio gets a stream object, so bitstream lines and a place in
// Demux > Save audio track as..., and which is only listed with the codec
// its container declares: the files of make_audio_kinds.sh (with ffprobe's
// and mediainfo's values in audio_kinds/expected.txt) and earlier fixtures.
#include "analysed_file.h"
#include "analysis/stream_queries.h"
#include "report/audio_section.h"
#include "report/container_section.h"
#include "report/report_expected.h"
#include "report/section_render.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace quarvelin {
namespace {

using test::bitstream_lines;
using test::field;
using test::render_file;

std::string fixture(const std::string& path) { return std::string(QUARVELIN_FIXTURES) + "/" + path; }

std::string audio_text(const AnalysisState& state) {
    return render_file([&](ReportContext& ctx) { return report_audio(ctx, state); });
}

// The codec as the audio section declares it; an AVI format tag without
// the name shown after it ("0xff (AAC)" gives "0xff").
std::string declared_codec(const std::string& text, std::string_view name) {
    const std::string value = field(text, std::string(name));
    return name == "Audio tag" ? value.substr(0, value.find(' ')) : value;
}

std::vector<std::string> listed_formats(const AnalysisState& state) {
    std::vector<std::string> formats;
    for (const AudioTrack& track : stream_audio_list(state))
        formats.push_back(track.format);
    return formats;
}

TEST(AudioKinds, ListedOnlyWithTheDeclaredCodec) {
    const auto expected = test::read_expected_values("audio_kinds/expected.txt");
    struct Case {
        const char* file;        // in audio_kinds/
        const char* codec_name;  // what ffprobe says the audio is
        FileType type;
        const char* line;  // the audio section's line that declares the codec
        const char* key;   // the value in expected.txt that line shows
    };
    const Case cases[] = {
        {"avi_pcm.avi", "pcm_u8", FileType::Avi, "Audio tag", "format_tag"},
        {"avi_adpcm_ms.avi", "adpcm_ms", FileType::Avi, "Audio tag", "format_tag"},
        {"avi_aac.avi", "aac", FileType::Avi, "Audio tag", "format_tag"},
        {"avi_ac3_51.avi", "ac3", FileType::Avi, "Audio tag", "format_tag"},
        {"avi_dts_51.avi", "dts", FileType::Avi, "Audio tag", "format_tag"},
        {"mka_vorbis.mka", "vorbis", FileType::Mkv, "Codec ID", "mi_codec_id"},
        {"webm_opus.webm", "opus", FileType::Mkv, "Codec ID", "mi_codec_id"},
        {"mka_flac.mka", "flac", FileType::Mkv, "Codec ID", "mi_codec_id"},
        {"mka_pcm.mka", "pcm_s16le", FileType::Mkv, "Codec ID", "mi_codec_id"},
        {"mka_eac3.mka", "eac3", FileType::Mkv, "Codec ID", "mi_codec_id"},
        {"mka_alac.mka", "alac", FileType::Mkv, "Codec ID", "mi_codec_id"},
        {"mp4_ac3.mp4", "ac3", FileType::Mp4, "Codec", "codec_tag"},
        {"mp4_eac3.mp4", "eac3", FileType::Mp4, "Codec", "codec_tag"},
        {"mp4_dts.mp4", "dts", FileType::Mp4, "Codec", "codec_tag"},
        {"m4a_alac.m4a", "alac", FileType::Mp4, "Codec", "codec_tag"},
        {"mp4_flac.mp4", "flac", FileType::Mp4, "Codec", "codec_tag"},
        {"mp4_opus.mp4", "opus", FileType::Mp4, "Codec", "codec_tag"},
        {"mov_pcm.mov", "pcm_s16le", FileType::Mp4, "Codec", "codec_tag"},
        {"mov_ima.mov", "adpcm_ima_qt", FileType::Mp4, "Codec", "codec_tag"},
        {"flv_nellymoser.flv", "nellymoser", FileType::Flv, "Codec", "mi_format"},
        {"flv_adpcm.flv", "adpcm_swf", FileType::Flv, "Codec", "mi_format"},
        {"flv_pcm.flv", "pcm_u8", FileType::Flv, "Codec", "mi_format"},
        {"flv_speex.flv", "speex", FileType::Flv, "Codec", "mi_format"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(expected.count(c.file)) << c.file;
        const auto& e = expected.at(c.file);
        ASSERT_EQ(e.at("codec_name"), c.codec_name) << c.file;
        for (bool complete : {false, true}) {
            SCOPED_TRACE(std::string(c.file) + (complete ? ", complete" : ", ordinary"));
            const AnalysisState state = test::analysed_file(fixture(std::string("audio_kinds/") + c.file), complete);
            ASSERT_EQ(state.filetype(), c.type);
            ASSERT_EQ(state.audio, 1);
            const std::string text = audio_text(state);
            EXPECT_EQ(declared_codec(text, c.line), e.at(c.key));
            EXPECT_EQ(bitstream_lines(text), std::vector<std::string>{});
            // Nothing to offer in Save audio track as...
            EXPECT_EQ(listed_formats(state), std::vector<std::string>{});
        }
    }
}

TEST(AudioKinds, ParsedWithBitstreamLinesAndSaveable) {
    struct Case {
        const char* file;
        FileType type;
        std::vector<std::string> formats;  // as Save audio track as... lists them
    };
    const Case cases[] = {
        {"audio_kinds/avi_mp2.avi", FileType::Avi, {"MP3"}},
        {"avi_walk_audio_only.avi", FileType::Avi, {"MP3"}},
        {"avi_xvid_ac3.avi", FileType::Avi, {"AC3"}},
        {"audio_kinds/avi_dts.avi", FileType::Avi, {"DTS"}},
        {"audio_kinds/mka_mp2.mka", FileType::Mkv, {"MP3"}},
        {"demux/mkv_mp3_ac3.mkv", FileType::Mkv, {"MP3", "AC3"}},
        {"audio_kinds/mka_dts.mka", FileType::Mkv, {"DTS"}},
        {"mkv/mkv_x264_aac.mkv", FileType::Mkv, {"AAC"}},
        {"audio_kinds/mp4_mp2.mp4", FileType::Mp4, {"MP3"}},
        {"mp4/mpeg4_mp3.mp4", FileType::Mp4, {"MP3"}},
        // AC3 in an "mp4a" entry whose "esds" gives object type 165.
        {"demux/mp4_ac3_mp3.mp4", FileType::Mp4, {"AC3", "MP3"}},
        {"mp4/aac.m4a", FileType::Mp4, {"AAC"}},
        {"mp4/x264_aac.mov", FileType::Mp4, {"AAC"}},
        {"mp4/x264_aac.3gp", FileType::Mp4, {"AAC"}},
        {"flv/flv_mp3_only.flv", FileType::Flv, {"MP3"}},
        {"flv/flv_aac_only.flv", FileType::Flv, {"AAC"}},
        {"audio/mp2_48.mp2", FileType::Aud, {"MP3"}},
        {"audio/mp3_cbr44.mp3", FileType::Aud, {"MP3"}},
        {"audio/ac3_20.ac3", FileType::Aud, {"AC3"}},
        {"audio/dts_20.dts", FileType::Aud, {"DTS"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // An ordinary analysis of an audio-only FLV stops before it has
        // counted a frame; the complete one shows the bitstream.
        const AnalysisState state = test::analysed_file(fixture(c.file), true);
        ASSERT_EQ(state.filetype(), c.type);
        EXPECT_EQ(listed_formats(state), c.formats);
        size_t types = 0;
        for (const std::string& line : bitstream_lines(audio_text(state)))
            types += line.rfind("Bitstream type (bs): ", 0) == 0 ? 1 : 0;
        EXPECT_EQ(types, c.formats.size());
    }
}

TEST(AudioKinds, RawFilesOfOtherAudioGetAHexDump) {
    const auto expected = test::read_expected_values("audio_kinds/expected.txt");
    struct Case {
        const char* file;        // in audio_kinds/
        const char* codec_name;  // what ffprobe says the audio is
    };
    const Case cases[] = {
        {"raw_eac3.eac3", "eac3"}, {"raw_aac.adts", "aac"},   {"raw_flac.flac", "flac"},
        {"raw_pcm.wav", "pcm_u8"}, {"raw_opus.opus", "opus"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(expected.count(c.file)) << c.file;
        ASSERT_EQ(expected.at(c.file).at("codec_name"), c.codec_name) << c.file;
        for (bool complete : {false, true}) {
            SCOPED_TRACE(std::string(c.file) + (complete ? ", complete" : ", ordinary"));
            const AnalysisState state = test::analysed_file(fixture(std::string("audio_kinds/") + c.file), complete);
            EXPECT_EQ(state.filetype(), std::nullopt);
            EXPECT_EQ(state.audio, 0);
            EXPECT_EQ(listed_formats(state), std::vector<std::string>{});
            const std::string text = render_file([&](ReportContext& ctx) { return report_container(ctx, state); });
            ASSERT_GE(test::lines_of(text).size(), 2u);
            EXPECT_EQ(test::lines_of(text).at(1), "[ Hex dump ]");
        }
    }
}

}  // namespace
}  // namespace quarvelin
