/*
 * Runs report_build with a stub set of sections. The stub writes a marker for each section it
 * stands for and can be told to fail one of them. This lets the tests check the order of the
 * report's sections, which settings switch sections off, when analysis notes appear, and how a
 * failure ends the report. A fixed input path, size and time keep the about block and the
 * signature identical in every case. magic_matches and report_x264_log are also tested on their
 * own.
 */
#include "report/report.h"

#include <gtest/gtest.h>

using namespace quarvelin;

namespace {

// Marks where each section would stand; can be told to fail one.
struct MarkingSections : ReportSections {
    // Names the section whose mark returns false. When it is empty, no section fails, because no
    // mark name is empty.
    std::string failing;
    // Writes "<name>" before answering, so even the failing section leaves its marker in the text.
    bool mark(ReportContext& ctx, const char* name) {
        ctx.append(TextRole::Plain, std::string("<") + name + ">\n");
        return failing != name;
    }
    bool container(ReportContext& c) override { return mark(c, "container"); }
    bool video(ReportContext& c) override { return mark(c, "video"); }
    bool audio(ReportContext& c) override { return mark(c, "audio"); }
    bool video_bitstream(ReportContext& c) override { return mark(c, "bitstream"); }
    bool profile_compliancy(ReportContext& c) override { return mark(c, "profile"); }
};

// The date is fixed so that kSignature can spell out the exact time. The type is optional so that
// a missing file type can be tested too.
ReportInput input(std::optional<FileType> type) {
    ReportInput in;
    in.path = "/v/movie.avi";
    in.short_path = "movie.avi";
    in.filesize = 2048;
    in.filetype = type;
    in.complete = true;
    Date t;
    t.year = 2012;
    t.month = 3;
    t.day = 5;
    t.hour = 9;
    t.minute = 5;
    t.second = 7;
    in.time = t;
    return in;
}

// Appends "<failed>" after whatever text was written when report_build reports failure.
std::string build(const ReportInput& in, const ReportSettings& settings = {}, std::string failing = "") {
    MarkingSections sections;
    sections.failing = std::move(failing);
    ReportContext ctx(settings, DisplayMode::File);
    bool ok = report_build(ctx, in, sections);
    return ctx.text() + (ok ? "" : "<failed>");
}

const std::string kAbout = "\n[ About file ]\n\nName: movie.avi\nSize: 2,048 bytes\n";
// The day is written unpadded while month, hour, minute and second get two digits: 5-03-2012
// 09:05:07.
const std::string kSignature = "\nThis report was created by Quarvelin (18-12-2011) on 5-03-2012 09:05:07\n";

}  // namespace

// Expected order: about, magic, ID3, EXIF, container, relevant data, x264 log, video, audio,
// bitstream, profile, attachments, editions, signature. The magic text splits into two lines, the
// ID3 name "  Title\t" is trimmed, and two values print as [a b]. Avg QP is (1 x 20 + 3 x 24) / 4
// = 23.
TEST(Report, OrderOfTheSections) {
    ReportInput in = input(FileType::Mkv);
    in.magic = "RIFF (little-endian) data\\012- AVI";
    in.id3tag = {{"TIT2", "  Title\t", {"Song"}}, {"COMM", "Comment", {"a", "b"}}};
    in.exif = true;
    in.relevant_video = {640, 480, std::nullopt};
    in.log_x264 = X264Log{{"I", {1, Rational(20), 100}}, {"P", {3, Rational(24), 50}}};
    in.attachments = {{std::nullopt, "cover.jpg", "image/jpeg", 1000, 7}};
    in.editions = {{std::nullopt, false, true, false, {}}};
    EXPECT_EQ(build(in),
              kAbout +
                  "\n[ Magic ]\n\nFile type: RIFF (little-endian) data\nFile type: AVI\n"
                  "\n[ ID3 Tags ]\n\nTitle: Song\nComment: [a b]\n"
                  "\n[ EXIF ]\n\n"
                  "<container>\n"
                  "\n[ Relevant data ]\n\nResolution: 640 x 480\nWidth: multiple of 32\nHeight: multiple of 32\n"
                  "\n[ x264 log ]\n\n"
                  "frame I: 1 ( 25.000 %) #####\nframe P: 3 ( 75.000 %) ###############\n"
                  "frame I avg QP: 20\nframe P avg QP: 24\nAvg QP: 23\n"
                  "<video>\n<audio>\n<bitstream>\n<profile>\n"
                  "\n[ Attached file ]\n\nFile name: cover.jpg\nMIME type: image/jpeg\nSize: 1,000 bytes\nUID: 7\n"
                  "\n[ Edition entry ]\n\nHidden: No\nSelected by default: Yes\nPlaylist: No\nChapters: \n" +
                  kSignature);
}

// Only the optional blocks vanish. The about block, the five stub sections and the signature
// remain.
TEST(Report, SwitchesLeaveSectionsOut) {
    ReportInput in = input(FileType::Mkv);
    in.magic = "data";
    in.id3tag = {{"TIT2", "Title", {"Song"}}};
    in.exif = true;
    in.log_x264 = X264Log{{"I", {1, Rational(20), 100}}, {"P", {3, Rational(24), 50}}};
    in.attachments = {{std::nullopt, "cover.jpg", std::nullopt, 1000, std::nullopt}};
    in.editions = {{}};
    ReportSettings s;
    s.enabled_magic = s.enabled_id3tag = s.enabled_exif = s.enabled_x264_log = false;
    s.enabled_attachments = s.enabled_chapters = false;
    EXPECT_EQ(build(in, s), kAbout + "<container>\n<video>\n<audio>\n<bitstream>\n<profile>\n" + kSignature);
}

// Only an incomplete AVI analysis gets the note, and an aborted one gets a second note. AUD, PIX
// and a missing type stay silent even when incomplete.
TEST(Report, Notes) {
    struct Case {
        std::optional<FileType> type;
        bool complete, aborted;
        std::string notes;
    } cases[] = {
        {FileType::Avi, false, false, "Note: Analysis not complete\n"},
        {FileType::Avi, false, true, "Note: Analysis not complete\nNote: Analysis aborted\n"},
        {FileType::Avi, true, false, ""},
        {FileType::Aud, false, false, ""},
        {FileType::Pix, false, false, ""},
        {std::nullopt, false, false, ""},
    };
    for (const auto& c : cases) {
        ReportInput in = input(c.type);
        in.complete = c.complete;
        in.aborted = c.aborted;
        EXPECT_EQ(build(in), kAbout + c.notes + "<container>\n<video>\n<audio>\n<bitstream>\n<profile>\n" + kSignature);
    }
}

// An empty path fails before anything is written.
TEST(Report, Failures) {
    ReportInput none = input(FileType::Avi);
    none.path.clear();
    EXPECT_EQ(build(none), "<failed>");
    // A failing section stops the report there; the profile check does not.
    EXPECT_EQ(build(input(FileType::Avi), {}, "audio"), kAbout + "<container>\n<video>\n<audio>\n<failed>");
    EXPECT_EQ(build(input(FileType::Avi), {}, "profile"),
              kAbout + "<container>\n<video>\n<audio>\n<bitstream>\n<profile>\n" + kSignature);
}

// Only the exact separator of backslash, "012", dash and a blank splits the text. Without the
// blank, as in "a\\012-b", the text stays whole.
TEST(Report, Magic) {
    EXPECT_EQ(magic_matches("a\\012- b\\012- c"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(magic_matches("one"), (std::vector<std::string>{"one"}));
    EXPECT_EQ(magic_matches("a\\012-b"), (std::vector<std::string>{"a\\012-b"}));
}

// The average weighs each type by its frame count: (2 x 22.23 + 18.23 + 20) / 4 = 20.6725. Each
// bar gets one '#' per 5 percent, so 50 percent gives 10.
TEST(Report, X264Log) {
    struct Case {
        const char* what;
        X264Log log;
        std::string text;
    } cases[] = {
        {"weighted average", {{"B", {2, Rational(2223, 100), 10}}, {"I", {1, Rational(1823, 100), 10}}, {"P", {1, Rational(20), 10}}},
         "frame B: 2 ( 50.000 %) ##########\nframe I: 1 ( 25.000 %) #####\nframe P: 1 ( 25.000 %) #####\n"
         "frame B avg QP: 22.23\nframe I avg QP: 18.23\nframe P avg QP: 20\nAvg QP: 20.6725\n"},
        {"a total of 0 leaves the bars and the average out", {{"I", {0, Rational(18), 0}}, {"P", {0, Rational(20), 0}}},
         "frame I avg QP: 18\nframe P avg QP: 20\n"},
    };
    for (const auto& c : cases) {
        ReportContext ctx(ReportSettings{}, DisplayMode::File);
        report_x264_log(ctx, c.log);
        EXPECT_EQ(ctx.text(), "\n[ x264 log ]\n\n" + c.text) << c.what;
    }
}

// Two or more attachments get numbered titles. A description line appears only when one is given,
// and 2,097,152 bytes also shows (2 MiB).
TEST(Report, AttachmentsNumbered) {
    ReportInput in = input(FileType::Mkv);
    in.attachments = {{"front", "a.jpg", std::nullopt, 10, std::nullopt}, {std::nullopt, "b.ttf", std::nullopt, 2097152, std::nullopt}};
    ReportSettings s;
    s.enabled_chapters = false;
    EXPECT_EQ(build(in, s), kAbout + "<container>\n<video>\n<audio>\n<bitstream>\n<profile>\n"
                                     "\n[ Attached file nr. 1 ]\n\nDescription: front\nFile name: a.jpg\nSize: 10 bytes\n"
                                     "\n[ Attached file nr. 2 ]\n\nFile name: b.ttf\nSize: 2,097,152 bytes (2 MiB)\n" +
                                     kSignature);
    // Attachments belong to Matroska files only.
    in.filetype = FileType::Mp4;
    EXPECT_EQ(build(in, s), kAbout + "<container>\n<video>\n<audio>\n<bitstream>\n<profile>\n" + kSignature);
}
