/*
 * Checks how the loaded analysis decides which controls are enabled. The first test maps a
 * SensitivityInput summary to a whole Sensitivity flag set. The second checks that
 * sensitivity_input builds that summary from an AnalysisState. The cases are table-driven and
 * compared whole with EXPECT_EQ, so a flag that is set but not expected fails a case as surely as
 * a missing one.
 */
#include "ui/sensitivity.h"

#include <gtest/gtest.h>

using namespace quarvelin;

TEST(Sensitivity, FollowsTheLoadedAnalysis) {
    SensitivityInput nothing;
    SensitivityInput mp3{.loaded = true, .filetype = FileType::Aud, .known_audio = true};
    SensitivityInput avi{.loaded = true, .filetype = FileType::Avi};
    // The two complete inputs differ only in first_video_complete and correction, and the cases
    // below show that losing them drops drf as well as credits: avi gives save and drf, but
    // avi_complete_no_video gives save alone.
    SensitivityInput avi_complete{.loaded = true, .filetype = FileType::Avi, .complete = true,
                                  .first_video_complete = true, .correction = true};
    // The first video stream was dropped (its codec not recognised).
    SensitivityInput avi_complete_no_video{.loaded = true, .filetype = FileType::Avi, .complete = true};
    SensitivityInput mkv{.loaded = true, .filetype = FileType::Mkv};
    // Any non-zero attachment count (2 here) adds save_attachments on top of the Mkv flags.
    SensitivityInput mkv_attachments{.loaded = true, .filetype = FileType::Mkv, .attachments = 2};
    SensitivityInput image{.loaded = true, .filetype = FileType::Pix};
    // A loaded file with no recognised filetype still enables save; the subtitles flag alone adds
    // the subtitles flag.
    SensitivityInput unrecognised{.loaded = true, .filetype = std::nullopt};
    SensitivityInput subtitles{.loaded = true, .filetype = std::nullopt, .subtitles = true};

    struct Case {
        const char* name;
        SensitivityInput in;
        Sensitivity expected;
    } cases[] = {
        {"no file", nothing, {}},
        {"mp3", mp3, {.save = true, .save_audio = true}},
        {"avi", avi, {.save = true, .drf = true}},
        {"avi complete", avi_complete, {.save = true, .drf = true, .credits = true}},
        {"avi complete, no video object", avi_complete_no_video, {.save = true}},
        {"mkv", mkv, {.save = true, .drf = true}},
        {"mkv with attachments", mkv_attachments, {.save = true, .drf = true, .save_attachments = true}},
        {"image", image, {.save = true}},
        {"unrecognised", unrecognised, {.save = true}},
        {"subtitles", subtitles, {.save = true, .subtitles = true}},
    };
    // The case name is streamed into the failure message, so a failing row can be told apart in
    // the loop.
    for (const auto& c : cases)
        EXPECT_EQ(sensitivity(c.in), c.expected) << c.name;
}

TEST(Sensitivity, InputFromTheState) {
    AnalysisState state;
    EXPECT_EQ(sensitivity(sensitivity_input(state)), Sensitivity{});

    // A named file that nothing recognised: saving works, nothing else.
    state.path = "/v/empty.avi";
    // A path alone makes the input loaded while filetype stays empty, so the result is the same as
    // for the unrecognised case above.
    SensitivityInput in = sensitivity_input(state);
    EXPECT_TRUE(in.loaded);
    EXPECT_FALSE(in.filetype);
    EXPECT_EQ(sensitivity(in), Sensitivity{.save = true});

    // No analysis produces a subtitle file, so the button stays grey.
    EXPECT_FALSE(in.subtitles);
}
