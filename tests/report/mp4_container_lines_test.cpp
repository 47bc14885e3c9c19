// The "Generic infos" lines of MP4 files as other writers make them
// (tests/fixtures/make_mp4.sh), from the whole analysis to the section. The
// values the lines are made of are checked against ffprobe in
// tests/analysis/mp4_attempt_test.cpp.
#include "analysed_file.h"
#include "report/container_section.h"
#include "report/section_render.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quarvelin {
namespace {

// Runs the whole analysis of one MP4 fixture and renders only the container section in file mode.
// Each case therefore sees the lines exactly as the report writes them, not the values behind
// them.
std::string container_section_of(const std::string& name) {
    const AnalysisState state = test::analysed_file(std::string(QUARVELIN_FIXTURES) + "/mp4/" + name, false);
    return test::render_file([&](ReportContext& ctx) { return report_container(ctx, state); });
}

TEST(Mp4ContainerLines, FilesFromOtherWriters) {
    // One expectation: a fixture, the label of one line of its rendered section, and that line's
    // value. Several cases share a fixture to check different lines of the same section.
    struct Case {
        const char* what;
        const char* fixture;
        const char* field;
        std::optional<std::string> value;  // none: the line is not written
    };
    const Case cases[] = {
        {"ffmpeg's -brand iso5 names its brand", "iso5.mp4", "Major brand", "iso5 version 512"},
        {"a brand not in the table is still MP4/MOV", "iso5.mp4", "Container", "MP4/MOV"},
        {"-f ipod with video: M4V", "ipod.m4v", "Major brand", "M4V version 512"},
        {"a file with ftyp is no fast-start movie", "ipod.m4v", "Container", "MP4/MOV"},
        {"a known brand keeps its name", "x264_aac.mp4", "Major brand", "ISO Base Media version 512"},
        {"3GPP brands only: the video handler's name is whole", "3gpp_brands.3gp", "Track nr. 1",
         "video (avc1) [VideoHandler]"},
        {"3GPP brands only: the sound handler's name is whole", "3gpp_brands.3gp", "Track nr. 2",
         "audio (mp4a) [SoundHandler]"},
        {"QuickTime: the counted name loses its count", "x264_aac.mov", "Track nr. 1", "video (avc1) [VideoHandler]"},
        {"ffmpeg's creation time of 0 is not set", "no_times.mp4", "Creation time", std::nullopt},
        {"ffmpeg's modification time of 0 is not set", "no_times.mp4", "Modification time", std::nullopt},
        {"a creation time that is set", "x264_aac.mp4", "Creation time", "Sun, 17 May 2020 12:34:56 GMT"},
        {"fragmented: the movie header's 0 gives no duration", "fragmented.mp4", "Duration", std::nullopt},
        {"a whole file keeps its duration", "x264_aac.mp4", "Duration", "00:00:01 (1 s)"},
        {"CMAF: no duration", "cmaf.mp4", "Duration", std::nullopt},
        {"CMAF: its brand", "cmaf.mp4", "Major brand", "iso6 version 512"},
        {"CMAF: the video handler's name is whole", "cmaf.mp4", "Track nr. 1", "video (avc1) [VideoHandler]"},
        {"CMAF: the sound handler's name is whole", "cmaf.mp4", "Track nr. 2", "audio (mp4a) [SoundHandler]"},
        {"DASH segment: no duration", "dash_init.mp4", "Duration", std::nullopt},
        {"DASH segment: its brand", "dash_init.mp4", "Major brand", "iso5 version 512"},
        {"DASH segment: the handler's name is whole", "dash_init.mp4", "Track nr. 1", "video (avc1) [VideoHandler]"},
        {"DASH segment: no creation time", "dash_init.mp4", "Creation time", std::nullopt},
    };
    // Every case analyses its fixture again, so a fixture named by four cases is analysed four
    // times. SCOPED_TRACE tags any failure with the case's sentence.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = container_section_of(c.fixture);
        // The whole section is streamed into the failure message, so a mismatch shows every line
        // next to the one that was wrong.
        EXPECT_EQ(test::field(text, c.field), c.value.value_or("<none>")) << text;
    }
}

}  // namespace
}  // namespace quarvelin
