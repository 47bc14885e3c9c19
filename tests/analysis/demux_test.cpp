// Writing one audio track or the attachments of the analysed file, as the
// Demux menu does it, without a display.
#include "analysis/demux.h"

#include "analysis/stream_queries.h"
#include "analysis/test_files.h"
#include "settings/db.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace quarvelin {
namespace {

using test::read_file;
using test::TempDir;

std::string fixture(const std::string& name) { return std::string(QUARVELIN_FIXTURES) + "/" + name; }

// The file at path as an analysis of it now would have read it.
SaveSource analysed(const std::string& path) { return {path, file_identity_of(path).value_or(FileIdentity{})}; }

// Puts bytes at path as a new file (a save of another program does so), so
// the path names another file than before.
void replace_file(const TempDir& dir, const std::string& path, std::string_view bytes) {
    const std::string fresh = dir.write(".replacement", bytes);
    std::filesystem::rename(fresh, path);
}

struct NoMessages final : MessageOut {
    void warning(std::string_view) override {}
    void error(std::string_view) override {}
};

// Aborts at the first progress report.
struct AbortingProgress final : AnalysisProgress {
    bool report(AnalysisState& state, int64_t) override {
        state.aborted = true;
        return false;
    }
};

bool exists(const std::string& path) { return std::filesystem::exists(path); }

class Demux : public ::testing::Test {
protected:
    std::unique_ptr<Db> db = Db::open(":memory:");
    Settings settings{*db};
    NoMessages messages;
    HeadlessProgress progress;
    TempDir dir;

    void SetUp() override { ASSERT_TRUE(settings.create_table()); }

    SaveOutcome extract(const std::string& source, int64_t track, const std::string& target,
                        AnalysisProgress* with = nullptr) {
        auto prepared = SaveTarget::create(target, source);
        if (!prepared)
            return SaveOutcome::cannot_create;
        AnalysisServices services{settings, with ? *with : progress, messages};
        return extract_audio_track(analysed(source), track, *prepared, services);
    }
};

// Every track equals ffmpeg's stream copy of it (make_demux.sh).
TEST_F(Demux, ExtractedTracksEqualTheStreamCopy) {
    struct Case {
        const char* file;
        int64_t track;
        const char* copy;
    };
    // AVI carries no AAC the walker reads, FLV no AC3.
    const Case cases[] = {
        {"avi_msmpeg4_mp3_ac3.avi", 1, "demux/avi_msmpeg4_mp3_ac3.1.mp3"},
        {"avi_msmpeg4_mp3_ac3.avi", 2, "demux/avi_msmpeg4_mp3_ac3.2.ac3"},
        {"avi_walk_two_tracks.avi", 2, "demux/avi_walk_two_tracks.2.ac3"},
        // The ninth of nine MP3 tracks, past the eight the AVI reader keeps.
        {"report/nine_mp3.avi", 9, "demux/nine_mp3.9.mp3"},
        // Matroska: MP3 in single frames, AC3 laced by mkvmerge and in
        // ffmpeg's single frames, AAC from ffmpeg and EBML-laced by mkvmerge
        // (make_mkv.sh).
        {"demux/mkv_mp3_ac3.mkv", 1, "demux/mkv_mp3_ac3.1.mp3"},
        {"demux/mkv_mp3_ac3.mkv", 2, "demux/mkv_mp3_ac3.2.ac3"},
        {"mkv/mkv_mpeg4_ac3.mkv", 1, "demux/mkv_mpeg4_ac3.1.ac3"},
        {"mkv/mkv_x264_aac.mkv", 1, "mkv/mkv_x264_aac.adts"},
        {"mkv/mkv_merged.mkv", 1, "mkv/mkv_merged.adts"},
        // MP4: AC3 and MP3 in one file, MP3 beside MPEG-4 video, AAC beside
        // H.264, and the second of two AAC tracks (make_mp4.sh).
        {"demux/mp4_ac3_mp3.mp4", 1, "demux/mp4_ac3_mp3.1.ac3"},
        {"demux/mp4_ac3_mp3.mp4", 2, "demux/mp4_ac3_mp3.2.mp3"},
        {"mp4/mpeg4_mp3.mp4", 1, "demux/mpeg4_mp3.1.mp3"},
        {"mp4/x264_aac.mp4", 1, "demux/x264_aac.1.aac"},
        {"mp4/two_audio.mp4", 2, "mp4/two_audio.track2.adts"},
        // make_flv.sh: AAC as ADTS, and the MPEG audio frames.
        {"flv/flv_x264_aac.flv", 1, "flv/flv_x264_aac.adts"},
        {"flv/flv_flv1_mp3.flv", 1, "flv/flv_flv1_mp3.mp3"},
        {"flv/flv_aac_only.flv", 1, "flv/flv_aac_only.adts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.copy);
        const std::string target = dir.path() + "/track";
        ASSERT_EQ(extract(fixture(c.file), c.track, target), SaveOutcome::saved);
        const std::string expected = read_file(fixture(c.copy));
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(read_file(target), expected);
        std::filesystem::remove(target);
    }
}

TEST_F(Demux, ExtractionOverwritesAnExistingTargetOnlyWhenComplete) {
    const std::string source = fixture("avi_msmpeg4_mp3_ac3.avi");
    const std::string target = dir.write("old.ac3", "the user's old file");
    // A track the file does not have: the analysis yields no stream object.
    EXPECT_EQ(extract(source, 7, target), SaveOutcome::failed);
    EXPECT_EQ(read_file(target), "the user's old file");
    EXPECT_EQ(extract(source, 2, target), SaveOutcome::saved);
    EXPECT_EQ(read_file(target), read_file(fixture("demux/avi_msmpeg4_mp3_ac3.2.ac3")));
    // Nothing is left beside it.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);
}

TEST_F(Demux, AFailedExtractionRemovesTheFileItCreated) {
    const std::string target = dir.path() + "/new.mp3";
    EXPECT_EQ(extract(fixture("avi_msmpeg4_mp3_ac3.avi"), 9, target), SaveOutcome::failed);
    EXPECT_FALSE(exists(target));
}

// The track number was chosen in the file the dialog was opened over; the
// file now at that path has a second audio track too, which is not it.
TEST_F(Demux, NoTrackIsExtractedFromAFileThatReplacedTheAnalysedOne) {
    const std::string source = dir.path() + "/film.avi";
    std::filesystem::copy_file(fixture("avi_msmpeg4_mp3_ac3.avi"), source);
    const SaveSource opened_for = analysed(source);
    replace_file(dir, source, read_file(fixture("avi_walk_two_tracks.avi")));
    const std::string target = dir.path() + "/film.2.ac3";
    auto prepared = SaveTarget::create(target, source);
    ASSERT_TRUE(prepared);
    AnalysisServices services{settings, progress, messages};
    EXPECT_EQ(extract_audio_track(opened_for, 2, *prepared, services), SaveOutcome::source_changed);
    EXPECT_FALSE(exists(target));
}

// Writes bytes into the file at path itself, as `cp other path` does: the
// path names the same file (the same inode) with other contents.
void overwrite_in_place(const std::string& path, std::string_view bytes) {
    const std::optional<FileIdentity> before = file_identity_of(path);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    const std::optional<FileIdentity> after = file_identity_of(path);
    ASSERT_TRUE(before && after);
    ASSERT_TRUE(before->same_file(*after)) << "not written in place";
    ASSERT_NE(before->size, after->size);
}

// The analysed file changed after its analysis, or is gone: no track is
// extracted, from the file now at its path or from nothing, and no target
// is left, new or existing.
TEST_F(Demux, NoTrackIsExtractedFromAFileChangedOrGoneSinceItsAnalysis) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> meanwhile;
        SaveOutcome outcome;
    };
    const Case cases[] = {
        // An AVI whose second track is AC3, where an AAC track was analysed.
        {"written over in place",
         [](const std::string& path) { overwrite_in_place(path, read_file(fixture("avi_walk_two_tracks.avi"))); },
         SaveOutcome::source_changed},
        {"removed", [](const std::string& path) { std::filesystem::remove(path); }, SaveOutcome::source_not_found},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string source = dir.path() + "/film.mkv";
        std::filesystem::copy_file(fixture("mkv/mkv_merged.mkv"), source,
                                   std::filesystem::copy_options::overwrite_existing);
        const SaveSource opened_for = analysed(source);
        c.meanwhile(source);
        AnalysisServices services{settings, progress, messages};
        for (const bool existing : {false, true}) {
            SCOPED_TRACE(existing ? "existing target" : "new target");
            const std::string target = dir.path() + "/film.1.aac";
            if (existing)
                dir.write("film.1.aac", "the user's old file");
            auto prepared = SaveTarget::create(target, source);
            ASSERT_TRUE(prepared);
            EXPECT_EQ(extract_audio_track(opened_for, 1, *prepared, services), c.outcome);
            if (existing) {
                EXPECT_EQ(read_file(target), "the user's old file");
            } else {
                EXPECT_FALSE(exists(target));
            }
            std::filesystem::remove(target);
        }
        size_t files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            files += entry.is_regular_file();
        EXPECT_EQ(files, c.outcome == SaveOutcome::source_not_found ? 0u : 1u) << "something was left";
    }
}

// Tracks whose frames the analysis does not reach: the audio of a
// fragmented MP4 lies in movie fragments, whose samples are not walked, and
// the MP3 track of mkv_mp3_zlib.mkv is compressed with zlib, so it is
// counted, not parsed (make_mp4.sh, make_mkv.sh; ffprobe reads 23 and 40
// audio packets of them). Its stream object counts no frame, and the save
// fails without leaving a file rather than "save" an empty one.
TEST_F(Demux, ATrackThatYieldsNoFrameIsNotSaved) {
    struct Case {
        const char* file;
        int64_t track;
    };
    const Case cases[] = {
        {"mp4/fragmented.mp4", 1},
        {"mkv/mkv_mp3_zlib.mkv", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The track is offered: the analysis lists it with its format.
        AnalysisState state;
        state.path = fixture(c.file);
        AnalysisServices services{settings, progress, messages};
        ASSERT_TRUE(parse_file(state, false, services));
        ASSERT_GE(static_cast<int64_t>(stream_audio_list(state).size()), c.track);

        const std::string target = dir.path() + "/track";
        EXPECT_EQ(extract(fixture(c.file), c.track, target), SaveOutcome::failed);
        EXPECT_FALSE(exists(target));
        const std::string old = dir.write("old", "the user's old file");
        EXPECT_EQ(extract(fixture(c.file), c.track, old), SaveOutcome::failed);
        EXPECT_EQ(read_file(old), "the user's old file");
        std::filesystem::remove(old);
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    }
}

// A raw MP3 whose cover picture makes its ID3v2 tag three quarters of the
// file, with an ID3v1 tag at its end (make_audio.sh): its track is the file
// as it is, or, skipping garbage, its frames alone, in which ffprobe counts
// the file's packets and which decode to the file's samples.
TEST_F(Demux, RawMp3BehindALargeTag) {
    struct Case {
        bool skip_garbage;
        const char* expected;
    } cases[] = {{false, "audio/mp3_cover23.mp3"}, {true, "audio/mp3_cover23.frames.mp3"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        ASSERT_TRUE(settings.cfg_set("audio-saving-skip-garbage", c.skip_garbage));
        const std::string target = dir.path() + "/track.mp3";
        ASSERT_EQ(extract(fixture("audio/mp3_cover23.mp3"), 1, target), SaveOutcome::saved);
        const std::string expected = read_file(fixture(c.expected));
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(read_file(target), expected);
        std::filesystem::remove(target);
    }
}

// A walk long enough to report its progress, aborted at the first report:
// the partly written file goes and the outcome says nothing is to be shown.
TEST_F(Demux, AnAbortedExtractionLeavesNoFile) {
    // Raw audio reports after every block once its format is known, so an
    // MP3 of a few blocks reaches a report.
    std::string mp3 = read_file(fixture("analysis/plain.mp3"));
    ASSERT_FALSE(mp3.empty());
    std::string long_mp3;
    while (long_mp3.size() < 3 * 131072)
        long_mp3 += mp3;
    const std::string source = dir.write("long.mp3", long_mp3);
    const std::string target = dir.path() + "/out.mp3";
    AbortingProgress aborting;
    EXPECT_EQ(extract(source, 1, target, &aborting), SaveOutcome::aborted);
    EXPECT_FALSE(exists(target));
}

TEST_F(Demux, TheAnalysedFileIsNeverATarget) {
    const std::string source = dir.write("film.avi", read_file(fixture("avi_msmpeg4_mp3_ac3.avi")));
    const std::string before = read_file(source);
    ASSERT_EQ(::mkdir((dir.path() + "/sub").c_str(), 0755), 0);
    ASSERT_EQ(::link(source.c_str(), (dir.path() + "/hard.avi").c_str()), 0);
    for (const std::string& spelling :
         {source, dir.path() + "/./film.avi", dir.path() + "/sub/../film.avi", dir.path() + "/hard.avi"}) {
        SCOPED_TRACE(spelling);
        EXPECT_FALSE(SaveTarget::create(spelling, source));
        EXPECT_EQ(extract(source, 1, spelling), SaveOutcome::cannot_create);
    }
    EXPECT_EQ(read_file(source), before);
    // A folder is no target either.
    EXPECT_FALSE(SaveTarget::create(dir.path() + "/sub", source));
}

TEST(DemuxNames, SafeAttachmentNames) {
    struct Case {
        std::optional<std::string> name;
        int64_t index;
        const char* safe;
    };
    const Case cases[] = {
        {"fonts/arial.ttf", 1, "fonts-arial.ttf"},
        {"a\\b.png", 2, "a-b.png"},
        {std::nullopt, 3, "attachment-3"},
        {"", 4, "attachment-4"},
        {"  ", 5, "attachment-5"},
        {".", 6, "attachment-6"},
        {"..", 7, "attachment-7"},
        {"../../etc/passwd", 8, "..-..-etc-passwd"},
        {"/", 9, "-"},
        {"  cover.jpg ", 10, "cover.jpg"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(attachment_safe_name(c.name, c.index), c.safe) << c.index;
}

TEST(DemuxCopy, CopiesInReadsOfTheBufferSize) {
    std::string data(200000, '\0');
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<char>(i * 7);
    struct Case {
        int64_t count;
        size_t source_size;
        size_t sink_limit;
        bool ok;
        std::vector<size_t> reads;
    };
    const Case cases[] = {
        {200000, 200000, SIZE_MAX, true, {65536, 65536, 65536, 3392}},
        {0, 200000, SIZE_MAX, true, {}},
        {65536, 200000, SIZE_MAX, true, {65536}},
        // The source ends early: the read after its end brings nothing.
        {200000, 100000, SIZE_MAX, false, {65536, 65536, 65536}},
        // The sink takes less than it is given (a full disk).
        {200000, 200000, 70000, false, {65536, 65536}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        size_t at = 0;
        std::vector<size_t> reads;
        std::string out;
        auto source = [&](uint8_t* into, size_t n) {
            reads.push_back(n);
            size_t give = std::min(n, c.source_size - std::min(at, c.source_size));
            std::memcpy(into, data.data() + at, give);
            at += give;
            return give;
        };
        auto sink = [&](const uint8_t* from, size_t n) {
            size_t take = std::min(n, c.sink_limit - out.size());
            out.append(reinterpret_cast<const char*>(from), take);
            return take;
        };
        std::vector<uint8_t> buffer(kCopyBufferSize);
        EXPECT_EQ(copy_bytes(source, sink, c.count, buffer), c.ok);
        EXPECT_EQ(reads, c.reads);
        if (c.ok) {
            EXPECT_EQ(out, data.substr(0, static_cast<size_t>(c.count)));
        }
    }
    std::vector<uint8_t> none;
    EXPECT_FALSE(copy_bytes([](uint8_t*, size_t) { return size_t{1}; },
                            [](const uint8_t*, size_t n) { return n; }, 1, none));
}

class DemuxAttachments : public ::testing::Test {
protected:
    TempDir dir;
    std::string source;
    // Three attachments inside a made-up file: two named, the third not.
    std::vector<AttachmentPlace> places;

    void SetUp() override {
        std::string bytes(1000, 'x');
        bytes.replace(100, 5, "first");
        bytes.replace(300, 6, "second");
        bytes.replace(900, 5, "third");
        source = dir.write("film.mkv", bytes);
        places = {{"fonts/a.ttf", 100, 5}, {"cover.png", 300, 6}, {std::nullopt, 900, 5}};
        ASSERT_EQ(::mkdir((dir.path() + "/out").c_str(), 0755), 0);
    }
};

TEST_F(DemuxAttachments, OneAttachment) {
    const std::string target = dir.path() + "/saved.png";
    auto prepared = SaveTarget::create(target, source);
    ASSERT_TRUE(prepared);
    EXPECT_EQ(save_attachment(analysed(source), places[1], *prepared), SaveOutcome::saved);
    EXPECT_EQ(read_file(target), "second");

    // Data that runs past the end of the file: the copy fails and the new
    // target goes again.
    const std::string broken = dir.path() + "/broken.bin";
    auto other = SaveTarget::create(broken, source);
    ASSERT_TRUE(other);
    EXPECT_EQ(save_attachment(analysed(source), {"x", 990, 20}, *other), SaveOutcome::failed);
    EXPECT_FALSE(exists(broken));

    auto missing = SaveTarget::create(dir.path() + "/m", source);
    ASSERT_TRUE(missing);
    EXPECT_EQ(save_attachment(analysed(dir.path() + "/gone.mkv"), places[0], *missing), SaveOutcome::source_not_found);
}

TEST_F(DemuxAttachments, AllIntoAFolder) {
    const std::string out = dir.path() + "/out";
    dir.write("out/cover.png", "an older cover");
    std::vector<int64_t> failed;
    EXPECT_EQ(save_attachments_in(analysed(source), places, out, [&](int64_t i) { failed.push_back(i); }),
              SaveOutcome::saved);
    EXPECT_TRUE(failed.empty());
    EXPECT_EQ(read_file(out + "/fonts-a.ttf"), "first");
    EXPECT_EQ(read_file(out + "/cover.png"), "second");  // overwritten without asking
    EXPECT_EQ(read_file(out + "/attachment-3"), "third");
}

// Whether a dialog opened over one analysis may still save from it, and
// if not, why.
TEST_F(DemuxAttachments, TheAnalysisStillDescribesTheFileItRead) {
    const std::string other = dir.write("other.mkv", "another film");
    struct Case {
        const char* what;
        std::function<void(AnalysisState&)> meanwhile;
        std::optional<SaveOutcome> refusal;
    };
    const Case cases[] = {
        {"nothing changed", [](AnalysisState&) {}, std::nullopt},
        {"the same file analysed again", [this](AnalysisState& s) { s.file_id = file_identity_of(source); },
         std::nullopt},
        {"another file analysed",
         [&other](AnalysisState& s) {
             s.path = other;
             s.file_id = file_identity_of(other);
         },
         SaveOutcome::analysis_replaced},
        {"the file replaced, not analysed again", [this](AnalysisState&) { replace_file(dir, source, "new"); },
         SaveOutcome::source_changed},
        {"the file replaced and analysed again",
         [this](AnalysisState& s) {
             replace_file(dir, source, "new");
             s.file_id = file_identity_of(source);
         },
         SaveOutcome::analysis_replaced},
        {"the file written over in place, not analysed again",
         [this](AnalysisState&) { overwrite_in_place(source, "a longer film than before"); },
         SaveOutcome::source_changed},
        {"the file written over in place and analysed again",
         [this](AnalysisState& s) {
             overwrite_in_place(source, "a longer film than before");
             s.file_id = file_identity_of(source);
         },
         SaveOutcome::analysis_replaced},
        {"the file removed", [this](AnalysisState&) { std::filesystem::remove(source); },
         SaveOutcome::source_not_found},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("film.mkv", "the analysed film");
        AnalysisState state;
        state.path = source;
        state.file_id = file_identity_of(source);
        std::optional<SaveSource> opened_for = analysed_file(state);
        ASSERT_TRUE(opened_for);
        c.meanwhile(state);
        EXPECT_EQ(source_refusal(state, *opened_for), c.refusal);
    }
    EXPECT_FALSE(analysed_file(AnalysisState{}));
}

// The places were found in the analysed file as it was; written over in
// place it holds other bytes there, and removed none: nothing is copied and
// no target is left.
TEST_F(DemuxAttachments, NothingIsCopiedFromAFileChangedOrGoneSinceItsAnalysis) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> meanwhile;
        SaveOutcome outcome;
    };
    const Case cases[] = {
        {"written over in place", [](const std::string& path) { overwrite_in_place(path, std::string(2000, '\0')); },
         SaveOutcome::source_changed},
        {"removed", [](const std::string& path) { std::filesystem::remove(path); }, SaveOutcome::source_not_found},
    };
    const std::string out = dir.path() + "/out";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SaveSource opened_for = analysed(source);
        c.meanwhile(source);

        const std::string target = dir.path() + "/saved.png";
        auto fresh = SaveTarget::create(target, source);
        ASSERT_TRUE(fresh);
        EXPECT_EQ(save_attachment(opened_for, places[1], *fresh), c.outcome);
        EXPECT_FALSE(exists(target));

        const std::string old = dir.write("old.png", "the user's old file");
        auto over = SaveTarget::create(old, source);
        ASSERT_TRUE(over);
        EXPECT_EQ(save_attachment(opened_for, places[1], *over), c.outcome);
        EXPECT_EQ(read_file(old), "the user's old file");
        std::filesystem::remove(old);

        std::vector<int64_t> failed;
        EXPECT_EQ(save_attachments_in(opened_for, places, out, [&](int64_t i) { failed.push_back(i); }), c.outcome);
        EXPECT_TRUE(std::filesystem::is_empty(out));
        EXPECT_TRUE(failed.empty());
    }
}

// The places were found in the analysed file; the file now at its path
// holds other bytes there (17 zero bytes, say), and none of them is copied.
TEST_F(DemuxAttachments, NothingIsCopiedFromAFileThatReplacedTheAnalysedOne) {
    const SaveSource opened_for = analysed(source);
    replace_file(dir, source, std::string(1000, '\0'));

    const std::string target = dir.path() + "/saved.png";
    auto fresh = SaveTarget::create(target, source);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(save_attachment(opened_for, places[1], *fresh), SaveOutcome::source_changed);
    EXPECT_FALSE(exists(target));

    const std::string old = dir.write("old.png", "the user's old file");
    auto over = SaveTarget::create(old, source);
    ASSERT_TRUE(over);
    EXPECT_EQ(save_attachment(opened_for, places[1], *over), SaveOutcome::source_changed);
    EXPECT_EQ(read_file(old), "the user's old file");

    const std::string out = dir.path() + "/out";
    std::vector<int64_t> failed;
    EXPECT_EQ(save_attachments_in(opened_for, places, out, [&](int64_t i) { failed.push_back(i); }),
              SaveOutcome::source_changed);
    EXPECT_TRUE(std::filesystem::is_empty(out));
    EXPECT_TRUE(failed.empty());
}

TEST_F(DemuxAttachments, AFailedCopyIsReportedAndTheSavingGoesOn) {
    const std::string out = dir.path() + "/out";
    places[1].size = 5000;  // past the end of the file
    std::vector<int64_t> failed;
    EXPECT_EQ(save_attachments_in(analysed(source), places, out, [&](int64_t i) { failed.push_back(i); }),
              SaveOutcome::saved);
    EXPECT_EQ(failed, std::vector<int64_t>{2});
    EXPECT_FALSE(exists(out + "/cover.png"));
    EXPECT_EQ(read_file(out + "/attachment-3"), "third");
}

TEST_F(DemuxAttachments, ATargetThatCannotBeCreatedStopsTheSaving) {
    const std::string out = dir.path() + "/out";
    // A folder where the second file would go.
    ASSERT_EQ(::mkdir((out + "/cover.png").c_str(), 0755), 0);
    EXPECT_EQ(save_attachments_in(analysed(source), places, out, [](int64_t) {}), SaveOutcome::cannot_create);
    EXPECT_EQ(read_file(out + "/fonts-a.ttf"), "first");
    EXPECT_FALSE(exists(out + "/attachment-3"));
    // Saving into the analysed file's own folder never overwrites it.
    std::vector<AttachmentPlace> same = {{"film.mkv", 100, 5}};
    const std::string before = read_file(source);
    EXPECT_EQ(save_attachments_in(analysed(source), same, dir.path(), [](int64_t) {}), SaveOutcome::cannot_create);
    EXPECT_EQ(read_file(source), before);
}

// The attachments of an mkvmerge file against what `mkvextract attachments`
// wrote of them (make_demux.sh): the names, the sizes and the bytes.
struct ExtractedAttachment {
    std::string name;
    int64_t size = 0;
};

std::vector<ExtractedAttachment> extracted_attachments() {
    std::vector<ExtractedAttachment> out;
    std::istringstream lines(read_file(fixture("demux/attachments.expected")));
    std::string name, sha256;
    int64_t size = 0;
    while (lines >> name >> size >> sha256)
        out.push_back({name, size});
    return out;
}

class DemuxMergedAttachments : public Demux {
protected:
    const std::string source = fixture("mkv/mkv_merged.mkv");
    std::vector<AttachmentPlace> places;
    std::vector<ExtractedAttachment> expected = extracted_attachments();

    void SetUp() override {
        Demux::SetUp();
        AnalysisState state;
        state.path = source;
        AnalysisServices services{settings, progress, messages};
        ASSERT_TRUE(parse_file(state, false, services));
        places = attachment_places(state);
        ASSERT_EQ(expected.size(), 2u);
        ASSERT_EQ(places.size(), expected.size());
    }

    std::string extracted(const ExtractedAttachment& a) const {
        return read_file(fixture("demux/attachments/" + a.name));
    }
};

TEST_F(DemuxMergedAttachments, ProposedNamesAreTheStoredOnes) {
    for (size_t i = 0; i < places.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(places[i].file_name, expected[i].name);
        EXPECT_EQ(places[i].size, expected[i].size);
        EXPECT_EQ(attachment_safe_name(places[i].file_name, static_cast<int64_t>(i) + 1), expected[i].name);
    }
}

TEST_F(DemuxMergedAttachments, EachEqualsWhatMkvextractWrote) {
    for (size_t i = 0; i < places.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        const std::string target = dir.path() + "/saved-" + std::to_string(i + 1);
        auto prepared = SaveTarget::create(target, source);
        ASSERT_TRUE(prepared);
        ASSERT_EQ(save_attachment(analysed(source), places[i], *prepared), SaveOutcome::saved);
        const std::string bytes = read_file(target);
        EXPECT_EQ(static_cast<int64_t>(bytes.size()), expected[i].size);
        EXPECT_EQ(bytes, extracted(expected[i]));
    }
}

TEST_F(DemuxMergedAttachments, AllIntoAFolderEqualWhatMkvextractWrote) {
    const std::string out = dir.path() + "/out";
    ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
    std::vector<int64_t> failed;
    ASSERT_EQ(save_attachments_in(analysed(source), places, out, [&](int64_t i) { failed.push_back(i); }), SaveOutcome::saved);
    EXPECT_TRUE(failed.empty());
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(out))
        files += entry.is_regular_file();
    EXPECT_EQ(files, expected.size());
    for (const ExtractedAttachment& a : expected) {
        SCOPED_TRACE(a.name);
        const std::string bytes = read_file(out + "/" + a.name);
        EXPECT_EQ(static_cast<int64_t>(bytes.size()), a.size);
        EXPECT_EQ(bytes, extracted(a));
    }
}

}  // namespace
}  // namespace quarvelin
