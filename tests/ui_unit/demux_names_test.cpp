// The texts and names the Demux dialogs propose.
#include "settings/messages.h"
#include "ui/demux_dialogs.h"

#include <gtest/gtest.h>

namespace quarvelin {
namespace {

// With one audio track the row carries no number; with several, the track's own number is shown,
// so track 2 of 2 gives "Audio track nr. 2 (AC3)". Attachment rows follow the same rule:
// attachment_row(1, 1) has no number, while attachment_row(2, 3) gives "nr. 2".
TEST(DemuxNames, ComboRows) {
    set_current_language(Language::English);
    struct Case {
        AudioTrack track;
        size_t tracks;
        const char* row;
    };
    const Case cases[] = {
        {{1, nullptr, "MP3"}, 1, "Audio track (MP3)"},
        {{2, nullptr, "AC3"}, 2, "Audio track nr. 2 (AC3)"},
        {{3, nullptr, "AAC"}, 3, "Audio track nr. 3 (AAC)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(audio_track_row(c.track, c.tracks), c.row);
    EXPECT_EQ(attachment_row(1, 1), "Attachment");
    EXPECT_EQ(attachment_row(2, 3), "Attachment nr. 2");
}

// The proposal drops the film's extension, then adds the track number and the lower-cased format,
// so "/films/movie.avi" with track 2 in AC3 gives "/films/movie.2.ac3". The dot in the folder
// "v.1" is not taken for an extension.
TEST(DemuxNames, ProposedFileNames) {
    struct Case {
        const char* path;
        AudioTrack track;
        const char* name;
    };
    const Case cases[] = {
        {"/films/movie.avi", {2, nullptr, "AC3"}, "/films/movie.2.ac3"},
        {"/films/movie", {1, nullptr, "MP3"}, "/films/movie.1.mp3"},
        {"/films/v.1/movie", {1, nullptr, "DTS"}, "/films/v.1/movie.1.dts"},
        {"/films/movie.mkv", {3, nullptr, "AAC"}, "/films/movie.3.aac"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(audio_track_file_name(c.path, c.track), c.name);

    // An attachment's stored name keeps the film's folder and has its slashes and backslashes
    // turned into dashes. An attachment with no name gets "attachment-" and its position, counted
    // from 1, so the third gives "attachment-3".
    const std::vector<AttachmentPlace> attachments = {{"fonts/arial.ttf", 0, 1}, {"a\\b.png", 0, 1}, {std::nullopt, 0, 1}};
    EXPECT_EQ(attachment_file_name("/films/a.mkv", attachments, 1), "/films/fonts-arial.ttf");
    EXPECT_EQ(attachment_file_name("/films/a.mkv", attachments, 2), "/films/a-b.png");
    EXPECT_EQ(attachment_file_name("/films/a.mkv", attachments, 3), "/films/attachment-3");
}

}  // namespace
}  // namespace quarvelin
