#include "analysis/avi_walker.h"
#include "report/audio_section.h"
#include "report/container_section.h"
#include "report/report_expected.h"
#include "report/section_render.h"
#include "report/video_track_section.h"

#include "settings/text.h"

#include "analysis/riff_test_util.h"
#include "analysis/test_files.h"

#include <gtest/gtest.h>

namespace quarvelin {
namespace {

using test::field;
using test::render_file;

std::string fixture(const std::string& name) { return std::string(QUARVELIN_FIXTURES) + "/" + name; }

FileinfoAvi walk(const std::string& path, bool complete) {
    FileinfoAvi info;
    FileReader file;
    EXPECT_TRUE(file.open(path)) << path;
    AviWalkOptions options;
    options.complete = complete;
    EXPECT_TRUE(parse_avi(file, options, info)) << path;
    info.avi = Avi::open(path);
    avi_finish(info);
    return info;
}

// The lines of AVI audio track k.
std::string audio_track_lines(const FileinfoAvi& info, int64_t k, bool complete) {
    return render_file([&](ReportContext& ctx) {
        report_avi_audio_track(ctx, info, k, complete);
        return true;
    });
}

std::string avi_lines(const FileinfoAvi& info, bool complete) {
    return render_file([&](ReportContext& ctx) {
        report_avi_container(ctx, info);
        ctx.append(TextRole::Plain, "--\n");
        report_avi_video_track(ctx, info, 1);
        for (int64_t k = 1; k <= info.audio; ++k) {
            ctx.append(TextRole::Plain, "--\n");
            report_avi_audio_track(ctx, info, k, complete);
        }
        return true;
    });
}

// The pieces of avi_lines: the container, the video and each audio track.
std::vector<std::string> parts(const std::string& text) {
    std::vector<std::string> out(1);
    for (const std::string& line : test::lines_of(text)) {
        if (line == "--")
            out.emplace_back();
        else
            out.back() += line + "\n";
    }
    return out;
}

double seconds_of(const std::string& duration) {
    const size_t open = duration.find('(');
    return open == std::string::npos ? -1 : std::stod(duration.substr(open + 1));
}

std::string thousands(const std::string& digits) { return num_thousands(std::stoll(digits)); }

TEST(AviSections, FfmpegFilesAgreeWithFfprobeAndMediainfo) {
    const auto expected = test::read_report_expected();
    for (const char* file : {"report/xvid_mp3.avi", "report/dx50_ac3.avi", "avi_x264_mp3.avi", "avi_msmpeg4_mp3_ac3.avi"}) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(expected.count(file));
        const auto& e = expected.at(file);
        const FileinfoAvi info = walk(fixture(file), true);
        const auto p = parts(avi_lines(info, true));
        int64_t audio_tracks = 0;
        while (e.count("a" + std::to_string(audio_tracks) + ".hz"))
            ++audio_tracks;
        ASSERT_EQ(info.audio, audio_tracks);
        ASSERT_EQ(p.size(), static_cast<size_t>(2 + audio_tracks));

        EXPECT_EQ(field(p[0], "Total tracks"), std::to_string(1 + audio_tracks));
        EXPECT_NEAR(seconds_of(field(p[0], "Duration")), std::stod(e.at("v0.duration")), 1e-6);

        const std::string& v = p[1];
        EXPECT_EQ(field(v, "Resolution"), e.at("v0.width") + " x " + e.at("v0.height"));
        const std::string fps = e.at("v0.fps");
        const size_t slash = fps.find('/');
        EXPECT_EQ(field(v, "Framerate"),
                  Rational(std::stoll(fps.substr(0, slash)), std::stoll(fps.substr(slash + 1))).to_string() + " fps");
        EXPECT_EQ(field(v, "Total frames"), e.at("v0.frames"));
        EXPECT_EQ(field(v, "Stream size"), thousands(e.at("v0.bytes")) + " bytes");
        // bytes x 8 / 1000 / (frames / fps)
        const Rational kbps = Rational(std::stoll(e.at("v0.bytes")) * 8, 1000) /
                              (Rational(std::stoll(e.at("v0.frames"))) / *Rational::parse(field(v, "Framerate").substr(0, 2)));
        EXPECT_EQ(field(v, "Bitrate"), num_round_decimals(kbps, 6).to_string() + " kbps");

        for (int64_t k = 0; k < audio_tracks; ++k) {
            const std::string a = "a" + std::to_string(k) + ".";
            const std::string& t = p[2 + static_cast<size_t>(k)];
            SCOPED_TRACE(a);
            EXPECT_EQ(field(t, "Channels"), e.at(a + "channels"));
            EXPECT_EQ(field(t, "Sampling frequency (bs)"), e.at(a + "hz") + " Hz");
            EXPECT_EQ(field(t, "Bitrate (bs)"), e.at(a + "kbps") + " kbps " + e.at(a + "mode"));
            EXPECT_EQ(field(t, "Stream size"), thousands(e.at(a + "bytes")) + " bytes");
            // ffprobe and mediainfo time an AVI audio stream by its chunks;
            // the bitstream's duration counts its frames. Where a writer left
            // empty chunks or split a frame they differ by those chunks.
            const double duration = seconds_of(field(t, "Duration (bs)"));
            const double frames = std::stod(field(t, "Frames (bs)"));
            const double chunks = std::stod(field(t, "Chunks"));
            EXPECT_NEAR(std::stod(e.at(a + "duration")), duration / frames * chunks, 1e-6);
            EXPECT_NEAR(std::stod(e.at(a + "mi_duration")), duration / frames * chunks * 1000, 0.5);
        }
    }
}

TEST(AviSections, OrdinaryAnalysisShowsNoFrameCountOfTheAudio) {
    const FileinfoAvi info = walk(fixture("avi_msmpeg4_mp3_ac3.avi"), false);
    const auto p = parts(avi_lines(info, false));
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(field(p[2], "Frames (bs)"), "<none>");
    EXPECT_EQ(field(p[2], "Audio tag"), "0x55 (MP3)");
    EXPECT_EQ(field(p[3], "Audio tag"), "0x2000 (AC3)");
    // The index still gives the video's size and key frames.
    EXPECT_EQ(field(p[1], "Key frames"), "5 (0; 9; 17; 25; 33)");
}

// A hand-built result of an OpenDML file with a text stream and damaged
// headers, the index coming from a real file.
FileinfoAvi hand_built() {
    FileinfoAvi f = walk(fixture("avi_x264_mp3.avi"), true);
    f.odml_index = true;
    f.rec_lists = true;
    f.google = AviGoogleList{};
    AviStreamEntry text;
    text.type = "txts";
    text.fields.name = "English";
    AviStreamEntry odd;
    odd.type = std::string("ab\x01\x02", 4);
    f.streams->push_back(std::move(text));
    f.streams->push_back(std::move(odd));
    f.info.add({"ISFT", "Lavf59.27.100"});
    f.corrupt = std::vector<std::string>{"movi", std::string("0\x01wb", 4)};
    return f;
}

TEST(AviSections, ContainerLinesOfAHandBuiltResult) {
    const std::string text = render_file([&](ReportContext& ctx) {
        report_avi_container(ctx, hand_built());
        return true;
    });
    EXPECT_EQ(field(text, "Container"), "AVI OpenDML indexes rec-lists Google");
    EXPECT_EQ(field(text, "Track nr. 2"), "subtitles {English}");
    EXPECT_EQ(field(text, "Track nr. 3"), "??? (ab\\x01\\x02)");
    EXPECT_EQ(field(text, "ISFT"), "Lavf59.27.100");
    EXPECT_EQ(field(text, "Incomplete AVI sections"), "movi, 0\\x01wb");
}

TEST(AviSections, ValuesOfZeroFromTheFileLeaveTheirLinesOut) {
    struct Case {
        const char* name;
        void (*change)(FileinfoAvi&);
        std::vector<std::string> absent;
        std::vector<std::pair<std::string, std::string>> present;
    };
    const Case cases[] = {
        {"height 0", [](FileinfoAvi& f) { (*f.streams)[0].fields.height = 0; },
         {"Frame aspect ratio", "Display aspect ratio", "Qf"},
         {{"Resolution", "64 x 0 (64 x 48)"}, {"Pixel aspect ratio", "1:1 = 1"}}},
        {"width 0", [](FileinfoAvi& f) { (*f.streams)[0].fields.width = 0; }, {"Qf"},
         {{"Frame aspect ratio", "0:1 = 0"}}},
        {"vprp aspect y 0", [](FileinfoAvi& f) { (*f.streams)[0].fields.vprp_aspect_y = 0; }, {"Vprp aspect ratio"}, {}},
        {"vprp aspect x 0", [](FileinfoAvi& f) { (*f.streams)[0].fields.vprp_aspect_x = 0; }, {"Vprp aspect ratio"}, {}},
        {"frame rate 0", [](FileinfoAvi& f) { f.fps1 = Rational(0); }, {"Framerate", "Bitrate", "Qf"},
         {{"Stream size", "2,979 bytes"}}},
        {"no key frames", [](FileinfoAvi& f) { f.keyframes->keyframes = 0; }, {"Avg key int"},
         {{"Min key int", "15"}}},
        {"no stream rate", [](FileinfoAvi& f) { (*f.streams)[0].fields.delay.reset(); }, {"Delay"}, {}},
        {"a second rate", [](FileinfoAvi& f) { f.fps2 = Rational(25002, 1000); }, {},
         {{"Framerate", "25 fps (25.002)"}}},
        {"a close second rate", [](FileinfoAvi& f) { f.fps2 = Rational(250004, 10000); }, {},
         {{"Framerate", "25 fps"}}},
        {"an escaped FourCC", [](FileinfoAvi& f) { (*f.streams)[0].fields.fourcc = std::string("H26\x04", 4); }, {},
         {{"FourCC", "H264/H26\\x04"}}},
        {"no index", [](FileinfoAvi& f) { f.avi.reset(); },
         {"Total frames", "Stream size", "Bitrate", "Qf", "Key frames", "Null frames", "Avg key int"}, {}},
    };
    for (const Case& c : cases) {
        FileinfoAvi f = walk(fixture("avi_x264_mp3.avi"), true);
        c.change(f);
        const std::string text = render_file([&](ReportContext& ctx) {
            report_avi_video_track(ctx, f, 1);
            return true;
        });
        for (const std::string& name : c.absent)
            EXPECT_EQ(field(text, name), "<none>") << c.name << ": " << name;
        for (const auto& [name, value] : c.present)
            EXPECT_EQ(field(text, name), value) << c.name << ": " << name;
    }
}

TEST(AviSections, DeclaredAudioLinesAndAMissingTrack) {
    FileinfoAvi f = walk(fixture("avi_x264_mp3.avi"), true);
    AviStreamFields& a = (*f.streams)[1].fields;
    // Declared as the bitstream is: no declared bit rate or frequency.
    a.vbr = false;
    std::string text = audio_track_lines(f, 1, true);
    EXPECT_EQ(field(text, "Bitrate"), "<none>");
    EXPECT_EQ(field(text, "Sampling frequency"), "<none>");
    a.frequency = 48000;
    text = audio_track_lines(f, 1, true);
    EXPECT_EQ(field(text, "Sampling frequency"), "48000 Hz");
    // Preload above 0 has no frame count.
    a.preload = Rational(1, 8);
    text = audio_track_lines(f, 1, true);
    EXPECT_EQ(field(text, "Preload"), "125 ms");
    // A track the file does not have, neither in the walker's streams nor
    // in the reader's tracks, has no lines, and the section goes on.
    EXPECT_EQ(audio_track_lines(f, 2, true), "");
}

// The fixture with every byte of its audio chunks zeroed: the MP3 stream
// object, opened with the format the tag names, finds no frame.
std::string without_audio_frames(std::string avi) {
    const size_t movi = avi.find("movi");
    const size_t end = movi == std::string::npos ? 0 : movi - 8 + 8 + riff_test::get32(avi, movi - 4);
    for (size_t at = movi + 4; at + 8 <= std::min(end, avi.size());) {
        const size_t size = riff_test::get32(avi, at + 4);
        if (avi.compare(at + 2, 2, "wb") == 0)
            std::fill_n(avi.begin() + static_cast<std::ptrdiff_t>(at + 8), std::min(size, avi.size() - at - 8), '\0');
        at += 8 + size + (size & 1);
    }
    return avi;
}

// Without a frame the bitstream's format is not known: the declared bit rate
// and frequency are written, preload and A/V distance are not, and only a
// complete analysis has a bitstream line, its frame count.
TEST(AviSections, AudioTrackWithoutFrames) {
    test::TempDir dir;
    const std::string path =
        dir.write("silent.avi", without_audio_frames(test::read_file(fixture("avi_x264_mp3.avi"))));
    struct Case {
        bool complete;
        std::string lines;
    };
    const std::string declared =
        "Audio tag: 0x55 (MP3)\nChannels: 1\nBitrate: 32 kbps VBR\nSampling frequency: 44100 Hz\n"
        "Chunks: 66\nStream size: 6,583 bytes\n";
    for (const Case& c : {Case{true, declared + "Frames (bs): 0\nDelay: 0 ms\n"},
                          Case{false, declared + "Delay: 0 ms\n"}}) {
        FileinfoAvi info = walk(path, c.complete);
        ASSERT_TRUE(info.streams && info.streams->size() == 2) << c.complete;
        const Aud* aud = (*info.streams)[1].aud.get();
        ASSERT_TRUE(aud && aud->format()) << c.complete;
        EXPECT_EQ(aud->frames(), 0) << c.complete;
        EXPECT_EQ(audio_track_lines(info, 1, c.complete), c.lines) << c.complete;
    }
}

}  // namespace
}  // namespace quarvelin

namespace quarvelin {
namespace {

std::string without_lines(const std::string& text, const std::vector<std::string>& names) {
    std::string out;
    for (const std::string& line : test::lines_of(text)) {
        bool named = false;
        for (const std::string& name : names)
            named = named || line.rfind(name + ": ", 0) == 0;
        if (!named)
            out += line + "\n";
    }
    return out;
}

// Without the AVI reader (it refuses a file of audio alone, since it wants a
// video stream) the audio section still comes whole from the stream header
// and the stream object: only the index's chunk count and stream size are
// left out.
TEST(AviSections, AudioTrackWithoutTheReader) {
    const std::vector<std::string> index_lines = {"Chunks", "Stream size"};
    struct Case {
        const char* file;
        bool refused;  // the reader refuses the file itself, else it is dropped here
    };
    for (const Case& c : {Case{"report/mp3_only.avi", true}, Case{"avi_x264_mp3.avi", false},
                          Case{"report/xvid_mp3.avi", false}, Case{"avi_msmpeg4_mp3_ac3.avi", false}}) {
        SCOPED_TRACE(c.file);
        FileinfoAvi info = walk(fixture(c.file), true);
        EXPECT_EQ(info.avi.has_value(), !c.refused);
        std::vector<std::string> with_reader;
        for (int64_t k = 1; k <= info.audio; ++k)
            with_reader.push_back(audio_track_lines(info, k, true));
        info.avi.reset();
        ASSERT_GE(info.audio, 1);
        for (int64_t k = 1; k <= info.audio; ++k) {
            const std::string text = audio_track_lines(info, k, true);
            for (const std::string& name : index_lines)
                EXPECT_EQ(field(text, name), "<none>") << k;
            EXPECT_EQ(field(text, "Delay"), "0 ms") << k;
            if (!c.refused) {
                EXPECT_EQ(text, without_lines(with_reader[static_cast<size_t>(k - 1)], index_lines)) << k;
            }
        }
    }

    // What the walker's header and the stream object give agrees with
    // ffprobe and mediainfo.
    const auto expected = test::read_report_expected();
    const auto& e = expected.at("report/mp3_only.avi");
    const FileinfoAvi info = walk(fixture("report/mp3_only.avi"), true);
    const std::string text = audio_track_lines(info, 1, true);
    EXPECT_EQ(field(text, "Audio tag"), "0x55 (MP3)");
    EXPECT_EQ(field(text, "Channels"), e.at("a0.channels"));
    EXPECT_EQ(field(text, "Sampling frequency (bs)"), e.at("a0.hz") + " Hz");
    EXPECT_EQ(field(text, "Bitrate (bs)"), e.at("a0.kbps") + " kbps " + e.at("a0.mode"));
    EXPECT_EQ(field(text, "Frames (bs)"), e.at("a0.packets"));
    EXPECT_NEAR(seconds_of(field(text, "Duration (bs)")), std::stod(e.at("a0.duration")), 1e-6);
    // No video: nothing to preload against.
    EXPECT_EQ(field(text, "Preload"), "<none>");
    EXPECT_EQ(field(text, "Max A/V diff"), "0 ms");
}

// The file's frame rates ("fps1", the main header's) and the reader's video
// index describe the first video stream only: a later one shows its own
// stream header's rate and none of the index lines. A DivX Media Format
// menu stream ("sdmf") is no video stream of the section.
TEST(AviSections, LaterVideoStreamsHaveTheirOwnRateAndNoIndexLines) {
    const auto expected = test::read_report_expected();
    const auto& e = expected.at("report/two_video.avi");
    auto fps = [&](const std::string& key) {
        const std::string& r = e.at(key);
        const size_t slash = r.find('/');
        return num_round_decimals(Rational(std::stoll(r.substr(0, slash)), std::stoll(r.substr(slash + 1))), 6)
                   .to_string() +
               " fps";
    };
    const std::vector<std::string> index_lines = {"Total frames", "Frames RIFF AVI", "Stream size", "Bitrate", "Qf",
                                                  "Key frames",   "Null frames",     "Min key int", "Max key int",
                                                  "Avg key int"};
    struct Case {
        const char* name;
        void (*change)(FileinfoAvi&);
        int64_t stream;
        std::vector<std::string> absent;
        std::vector<std::pair<std::string, std::string>> present;
    };
    const Case cases[] = {
        {"first stream", [](FileinfoAvi&) {}, 1, {},
         {{"Framerate", fps("v0.fps") + " (29.970629)"}, {"Total frames", e.at("v0.frames")},
          {"Stream size", thousands(e.at("v0.bytes")) + " bytes"}, {"Key frames", "3 (0; 12; 24)"},
          {"Delay", "0 ms"}}},
        {"second stream", [](FileinfoAvi&) {}, 2, index_lines,
         {{"FourCC", "FMP4/FMP4"}, {"Resolution", "64 x 48"}, {"Framerate", fps("v1.fps")}, {"Delay", "0 ms"}}},
        {"second stream without a reader", [](FileinfoAvi& f) { f.avi.reset(); }, 2, index_lines,
         {{"Framerate", fps("v1.fps")}, {"Delay", "0 ms"}}},
        {"second stream with scale 0", [](FileinfoAvi& f) { (*f.streams)[1].fields.scale = 0; }, 2,
         [&] {
             auto absent = index_lines;
             absent.push_back("Framerate");
             return absent;
         }(),
         {{"Delay", "0 ms"}}},
        {"second stream with rate 0", [](FileinfoAvi& f) { (*f.streams)[1].fields.rate = 0; }, 2, {"Framerate"}, {}},
        {"second stream as a menu", [](FileinfoAvi& f) { (*f.streams)[1].type = "sdmf"; }, 2,
         {"FourCC", "Framerate", "Delay"}, {}},
    };
    for (const Case& c : cases) {
        FileinfoAvi f = walk(fixture("report/two_video.avi"), true);
        ASSERT_EQ(f.video, 2);
        c.change(f);
        const std::string text = render_file([&](ReportContext& ctx) {
            report_avi_video_track(ctx, f, c.stream);
            return true;
        });
        for (const std::string& name : c.absent)
            EXPECT_EQ(field(text, name), "<none>") << c.name << ": " << name;
        for (const auto& [name, value] : c.present)
            EXPECT_EQ(field(text, name), value) << c.name << ": " << name;
    }
}

}  // namespace
}  // namespace quarvelin

namespace quarvelin {
namespace {

// Nine MP3 tracks (make_report.sh), one more than the AVI reader keeps: the
// reader still reads the index, so the first eight tracks have their chunk
// counts and stream sizes, as mediainfo and ffprobe give them; the ninth is
// reported from its stream header and its stream object, as a track of a
// file the reader refused is, and only those two lines are left out.
TEST(AviSections, NineAudioTracksTheReaderKeepsEightOf) {
    const auto expected = test::read_report_expected();
    const auto& e = expected.at("report/nine_mp3.avi");
    FileinfoAvi info = walk(fixture("report/nine_mp3.avi"), true);
    ASSERT_EQ(info.audio, 9);
    const auto p = parts(avi_lines(info, true));
    ASSERT_EQ(p.size(), 11u);
    EXPECT_EQ(field(p[0], "AVI has index"), "Yes");
    EXPECT_EQ(field(p[0], "Total tracks"), "10");
    EXPECT_EQ(field(p[1], "Total frames"), e.at("v0.frames"));
    EXPECT_EQ(field(p[1], "Stream size"), thousands(e.at("v0.bytes")) + " bytes");

    struct Case {
        int64_t track;
        bool index_lines;
    };
    const Case cases[] = {{1, true}, {2, true}, {3, true}, {4, true}, {5, true},
                          {6, true}, {7, true}, {8, true}, {9, false}};
    std::vector<std::string> with_reader;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.track);
        const std::string a = "a" + std::to_string(c.track - 1) + ".";
        const std::string& t = p[1 + static_cast<size_t>(c.track)];
        EXPECT_EQ(t, audio_track_lines(info, c.track, true));
        EXPECT_EQ(field(t, "Channels"), e.at(a + "channels"));
        EXPECT_EQ(field(t, "Sampling frequency (bs)"), e.at(a + "hz") + " Hz");
        EXPECT_EQ(field(t, "Bitrate (bs)"), e.at(a + "kbps") + " kbps " + e.at(a + "mode"));
        EXPECT_EQ(field(t, "Frames (bs)"), e.at(a + "packets"));
        EXPECT_NEAR(seconds_of(field(t, "Duration (bs)")), std::stod(e.at(a + "duration")), 1e-6);
        EXPECT_EQ(field(t, "Delay"), "0 ms");
        EXPECT_EQ(field(t, "Chunks"), c.index_lines ? e.at(a + "packets") : "<none>");
        EXPECT_EQ(field(t, "Stream size"), c.index_lines ? thousands(e.at(a + "bytes")) + " bytes" : "<none>");
        with_reader.push_back(t);
    }
    // Without the reader every track reads as the ninth does with it.
    info.avi.reset();
    for (const Case& c : cases)
        EXPECT_EQ(audio_track_lines(info, c.track, true),
                  without_lines(with_reader[static_cast<size_t>(c.track - 1)], {"Chunks", "Stream size"}))
            << c.track;
}

// ffmpeg's Xvid + AC3 file whose JUNK in the video strl (at 212) declares
// 0x101018 bytes, far past its list: the reader cuts it at the list's end,
// as the walker does, and finds the audio stream after it with its index.
TEST(AviSections, AChunkPastItsStreamListHidesNoStream) {
    test::TempDir dir;
    std::string bytes = test::read_file(fixture("avi_xvid_ac3.avi"));
    ASSERT_EQ(bytes.substr(212, 4), "JUNK");
    bytes[218] = 0x10;
    const FileinfoAvi info = walk(dir.write("long_junk.avi", bytes), true);
    const FileinfoAvi intact = walk(fixture("avi_xvid_ac3.avi"), true);
    const auto p = parts(avi_lines(info, true));
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(field(p[0], "AVI has index"), "Yes");
    EXPECT_EQ(field(p[0], "Incomplete AVI sections"), "JUNK");
    EXPECT_EQ(p[2], audio_track_lines(intact, 1, true));
    EXPECT_EQ(field(p[2], "Chunks"), "50");
}

}  // namespace
}  // namespace quarvelin
