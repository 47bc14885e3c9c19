#include "analysis/avi_walker.h"

#include "analysis/riff_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace quarvelin;
using namespace riff_test;

namespace {

std::string fixture(const std::string& name) { return std::string(QUARVELIN_FIXTURES) + "/" + name; }

struct Walk {
    bool ok = false;
    FileinfoAvi info;
};

AviWalkOptions with_complete(bool complete) {
    AviWalkOptions options;
    options.complete = complete;
    return options;
}

Walk walk_path(const std::string& path, const AviWalkOptions& options = {}) {
    Walk w;
    FileReader file;
    if (!file.open(path))
        return w;
    w.ok = parse_avi(file, options, w.info);
    w.info.avi = Avi::open(path);
    if (w.ok)
        avi_finish(w.info);
    return w;
}

// What ffprobe said about a fixture (see make_avi_walker.sh).
struct ExpectedStream {
    std::string type, codec, title;
    int64_t packets = 0, bytes = 0;
};
struct Expected {
    std::vector<ExpectedStream> streams;
    std::string fps, dar;
    int64_t nb_frames = 0;
    std::map<std::string, std::string> tags;
};

Expected read_expected(const std::string& name) {
    Expected e;
    std::ifstream in(fixture(name + ".expected"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key, skip;
        words >> key;
        if (key == "stream") {
            ExpectedStream s;
            int n;
            words >> n >> s.type >> s.codec >> skip >> s.packets >> skip >> s.bytes >> skip >> skip >> skip;
            std::getline(words >> std::ws, s.title);
            e.streams.push_back(s);
        } else if (key == "video") {
            words >> skip >> e.fps >> skip >> e.dar >> skip >> e.nb_frames;
        } else if (key == "tag") {
            std::string tag, value;
            words >> tag;
            std::getline(words >> std::ws, value);
            e.tags[tag] = value;
        }
    }
    return e;
}

std::optional<std::string> info_text(const FileinfoAvi& info, const std::string& id) {
    for (const auto& [key, text] : info.info.items())
        if (key == id)
            return text;
    return std::nullopt;
}

// An avih announcing streams streams.
std::string avih(uint32_t streams, uint32_t us_per_frame = 40000, uint32_t frames = 0) {
    std::string s = le32(us_per_frame) + le32(0) + le32(0) + le32(0) + le32(frames) + le32(0) + le32(streams) +
                    le32(0) + le32(64) + le32(48) + std::string(16, '\0');
    return chunk("avih", s);
}

std::string avi_file(const std::string& hdrl_body, const std::string& movi_body, const std::string& tail = "") {
    return list("AVI ", list("hdrl", hdrl_body) + list("movi", movi_body) + tail, "RIFF");
}

std::string video_strl(uint32_t scale = 1, uint32_t rate = 25) {
    return list("strl", strh("vids", "FMP4", scale, rate, 0, 0, 0) + strf_video(64, 48, "FMP4"));
}

std::string mp3_strl() { return list("strl", strh("auds", std::string(4, '\0'), 1152, 44100, 0, 0, 0) + strf_audio(0x55, 1, 44100, 4000, 0)); }

// The payloads of the chunks with id in a fixture, in file order.
std::vector<std::string> chunks_of(const std::string& bytes, const std::string& id) {
    std::vector<std::string> out;
    for (const auto& f : walk(bytes))
        if (f.id == id)
            out.push_back(bytes.substr(f.offset + 8, f.size));
    return out;
}

}  // namespace

// The headers and the preload of ffmpeg files, against ffprobe's view.
TEST(AviWalker, FfmpegFixtures) {
    for (const char* name : {"avi_walk_two_tracks", "avi_walk_aspect", "avi_walk_audio_only"}) {
        SCOPED_TRACE(name);
        const Expected e = read_expected(name);
        ASSERT_FALSE(e.streams.empty());
        for (bool complete : {false, true}) {
            SCOPED_TRACE(complete ? "complete" : "ordinary");
            AviWalkOptions options;
            options.complete = complete;
            Walk w = walk_path(fixture(std::string(name) + ".avi"), options);
            ASSERT_TRUE(w.ok);
            const FileinfoAvi& info = w.info;
            ASSERT_TRUE(info.streams);
            ASSERT_EQ(info.streams->size(), e.streams.size());
            EXPECT_FALSE(info.corrupt);
            EXPECT_EQ(info_text(info, "ISFT"), e.tags.at("software"));
            EXPECT_EQ(info_text(info, "INAM"), e.tags.count("title") ? std::optional(e.tags.at("title")) : std::nullopt);
            // ffmpeg reserves room for an OpenDML header with a JUNK chunk
            // that starts "odml", "dmlh" and a size; the rest is zeros.
            ASSERT_EQ(info.junk.size(), 1u);
            EXPECT_EQ(info.junk.items()[0], "odmldmlh\xC3\xB8");
            int64_t videos = 0, audios = 0;
            for (size_t i = 0; i < e.streams.size(); ++i) {
                const AviStreamEntry& s = (*info.streams)[i];
                const ExpectedStream& x = e.streams[i];
                EXPECT_EQ(s.type, x.type == "video" ? "vids" : "auds");
                EXPECT_EQ(s.fields.name, x.title == "-" ? std::nullopt : std::optional(x.title));
                if (x.type == "video") {
                    ++videos;
                    EXPECT_EQ(info.fps1->to_string() + "/1", e.fps);
                    EXPECT_EQ(info.fps2, info.fps1);
                    EXPECT_EQ(std::to_string(*s.fields.vprp_aspect_x) + ":" + std::to_string(*s.fields.vprp_aspect_y), e.dar);
                    EXPECT_EQ(info.riff_avi_frames, e.nb_frames);
                    ASSERT_TRUE(s.vid);
                    // The index keeps the chunks of length 0 that ffprobe leaves out.
                    const int64_t fed = complete ? e.nb_frames : std::min<int64_t>(20, e.nb_frames);
                    EXPECT_EQ(s.chunks_fed, fed);
                    EXPECT_EQ(static_cast<int64_t>(s.vid->frame_records().size()), fed);
                    EXPECT_EQ(s.vid->codec_kind(), 1);
                } else {
                    ++audios;
                    ASSERT_TRUE(s.aud);
                    EXPECT_EQ(s.aud->format(), x.codec == "mp3" ? "MP3" : "AC3");
                    if (complete) {
                        EXPECT_EQ(s.aud->frames(), x.packets);
                    }
                    EXPECT_EQ(s.first_video.has_value(), videos > 0);
                    if (videos > 0) {
                        // ffmpeg writes the first video chunk before any audio.
                        EXPECT_EQ(s.fields.preload, Rational(0));
                        EXPECT_EQ(s.fields.preload_frames, 1);
                        EXPECT_GT(s.max_av_diff, Rational(0));
                        EXPECT_LT(s.max_av_diff, Rational(1, 5));
                    } else {
                        EXPECT_FALSE(s.fields.preload);
                        EXPECT_FALSE(s.fields.preload_frames);
                        EXPECT_EQ(s.max_av_diff, Rational(0));
                    }
                }
            }
            EXPECT_EQ(info.video, videos);
            EXPECT_EQ(info.audio, audios);
        }
    }
}

// The key frames and null frames of the video index.
TEST(AviWalker, KeyframeStatistics) {
    struct Case {
        const char* name;
        int64_t keyframes, min_keyint, max_keyint;
        const char* keyframes_text;
        const char* nulframes_text;
    };
    // mpeg4 -g 25 at 25 fps over 4 s: ffprobe's key packets 0, 25, 50, 75;
    // ffmpeg writes an empty chunk as the second frame, which shifts the
    // later key frames by one in the index.
    const Case cases[] = {
        {"avi_walk_two_tracks", 4, 25, 26, "4 (0; 26; 51; 76)", "1 (1)"},
        {"avi_walk_aspect", 3, 12, 13, "3 (0; 13; 25)", "1 (1)"},
        {"avi_mpeg4_mp3", 4, 12, 13, "4 (0; 13; 25; 37)", "1 (1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Walk w = walk_path(fixture(std::string(c.name) + ".avi"));
        ASSERT_TRUE(w.ok);
        ASSERT_TRUE(w.info.keyframes);
        EXPECT_EQ(w.info.keyframes->keyframes, c.keyframes);
        EXPECT_EQ(w.info.keyframes->min_keyint, c.min_keyint);
        EXPECT_EQ(w.info.keyframes->max_keyint, c.max_keyint);
        EXPECT_EQ(w.info.keyframes->keyframes_text, c.keyframes_text);
        EXPECT_EQ(w.info.keyframes->nulframes_text, c.nulframes_text);
    }
    // Without an index there are no statistics.
    Walk audio = walk_path(fixture("avi_walk_audio_only.avi"));
    ASSERT_TRUE(audio.ok);
    EXPECT_FALSE(audio.info.keyframes);
}

// The audio of an ordinary analysis is what is interleaved before the 20th
// video chunk; a complete analysis feeds all of it.
TEST(AviWalker, OrdinaryAnalysisStopsAtTwentyVideoChunks) {
    Walk quick = walk_path(fixture("avi_walk_two_tracks.avi"));
    Walk full = walk_path(fixture("avi_walk_two_tracks.avi"), with_complete(true));
    ASSERT_TRUE(quick.ok && full.ok);
    const auto& q = *quick.info.streams;
    const auto& f = *full.info.streams;
    EXPECT_EQ(q[0].chunks_fed, 20);
    EXPECT_GT(q[1].aud->frames(), 0);
    EXPECT_LT(q[1].aud->frames(), f[1].aud->frames());
    EXPECT_LT(q[2].aud->frames(), f[2].aud->frames());
}

TEST(AviWalker, ExtractsOnlyTheChosenTrack) {
    const Expected e = read_expected("avi_walk_two_tracks");
    TempDir dir;
    const std::string out = dir.write("track2.ac3", "");
    AviWalkOptions options;
    options.complete = true;
    options.audio_demux = 2;
    options.audio_output = out;
    Walk w = walk_path(fixture("avi_walk_two_tracks.avi"), options);
    ASSERT_TRUE(w.ok);
    const auto& s = *w.info.streams;
    EXPECT_EQ(s[0].chunks_fed, 0);  // no video fed
    EXPECT_FALSE(s[1].aud);
    ASSERT_TRUE(s[2].aud);
    EXPECT_EQ(w.info.extraction_aud(), s[2].aud.get());
    // ffprobe leaves out the track's empty chunk; the walk feeds it.
    const std::string avi_bytes = read_file(fixture("avi_walk_two_tracks.avi"));
    EXPECT_EQ(s[2].chunks_fed, static_cast<int64_t>(chunks_of(avi_bytes, "02wb").size()));
    EXPECT_EQ(s[2].aud->frames(), e.streams[2].packets);
    ASSERT_TRUE(w.info.extraction_aud()->flush_output());
    const std::string written = read_file(out);
    EXPECT_EQ(static_cast<int64_t>(written.size()), e.streams[2].bytes);
    std::string expected_bytes;
    for (const auto& c : chunks_of(avi_bytes, "02wb"))
        expected_bytes += c;
    EXPECT_EQ(written, expected_bytes);
}

TEST(AviWalker, ExtractionOfATrackWithoutParserFails) {
    TempDir dir;
    AviWalkOptions options;
    options.audio_demux = 3;  // the file has two audio tracks
    options.audio_output = dir.write("none.mp3", "");
    EXPECT_FALSE(walk_path(fixture("avi_walk_two_tracks.avi"), options).ok);
}

// A file cut short lists the chunks that run past their parent.
TEST(AviWalker, TruncatedFileListsIncompleteSections) {
    const std::string bytes = read_file(fixture("avi_walk_two_tracks.avi"));
    // Cut in the middle of the 40th video chunk's payload.
    std::vector<Found> video;
    for (const auto& f : walk(bytes))
        if (f.id == "00dc" && f.size > 8)
            video.push_back(f);
    ASSERT_GT(video.size(), 40u);
    TempDir dir;
    const std::string path = dir.write("cut.avi", bytes.substr(0, video[40].offset + 8 + video[40].size / 2));
    Walk w = walk_path(path, with_complete(true));
    ASSERT_TRUE(w.ok);
    ASSERT_TRUE(w.info.corrupt);
    EXPECT_EQ(*w.info.corrupt, (std::vector<std::string>{"RIFF", "LIST", "00dc"}));
    int64_t fed = 0;
    for (const auto& f : walk(bytes))
        fed += f.id == "00dc" && f.offset <= video[40].offset;
    EXPECT_EQ((*w.info.streams)[0].chunks_fed, fed);
}

// Stream numbers in chunk ids are decimal: "12wb" is stream 12.
TEST(AviWalker, ChunkIdsCountStreamsInDecimal) {
    const std::string mp3 = chunks_of(read_file(fixture("avi_walk_audio_only.avi")), "00wb").at(5);
    std::string hdrl = avih(13);
    for (int i = 0; i < 13; ++i)
        hdrl += mp3_strl();
    std::string movi;
    for (int i = 0; i < 8; ++i)
        movi += chunk("12wb", mp3);
    TempDir dir;
    Walk w = walk_path(dir.write("d.avi", avi_file(hdrl, movi)));
    ASSERT_TRUE(w.ok);
    const auto& s = *w.info.streams;
    ASSERT_EQ(s.size(), 13u);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(s[i].aud->bytes_read() > 0, i == 12) << i;
}

// Chunks that fail to parse do not end the walk; neither does a codec the
// video object does not know.
TEST(AviWalker, UnparsableVideoDoesNotStopTheWalk) {
    const std::string mp3 = chunks_of(read_file(fixture("avi_walk_audio_only.avi")), "00wb").at(5);
    std::string movi;
    for (int i = 0; i < 30; ++i)
        movi += chunk("00dc", std::string(100, static_cast<char>(0xFF))) + chunk("01wb", mp3);
    TempDir dir;
    const std::string path = dir.write("v.avi", avi_file(avih(2) + video_strl() + mp3_strl(), movi));
    struct Case {
        bool complete;
        int64_t video_chunks;
        int64_t audio_frames;
    };
    // The ordinary analysis stops at the 20th video chunk, before the audio
    // chunk that follows it.
    for (const Case c : {Case{false, 20, 19}, Case{true, 30, 30}}) {
        Walk w = walk_path(path, with_complete(c.complete));
        ASSERT_TRUE(w.ok);
        const auto& s = *w.info.streams;
        EXPECT_EQ(s[0].chunks_fed, c.video_chunks);
        EXPECT_EQ(s[1].aud->frames(), c.audio_frames);
        // The unknown bitstream is dropped by the analysis afterwards.
        EXPECT_FALSE(s[0].vid);
    }
}

// Bytes this process has read from files so far (rchar of /proc/self/io);
// nullopt where the system does not tell.
std::optional<int64_t> bytes_read_by_process() {
    std::ifstream io("/proc/self/io");
    std::string key;
    int64_t value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return std::nullopt;
}

// Video that no parser knows (raw yuv420p, HuffYUV): an unknown bitstream
// whose stream object the analysis drops, its chunks still counted, every
// frame a key frame by the index, the audio beside it fed.
TEST(AviWalker, UncompressedVideoIsAnUnknownBitstream) {
    for (const char* name : {"avi_rawvideo", "avi_huffyuv"}) {
        SCOPED_TRACE(name);
        std::ifstream in(fixture(std::string(name) + ".expected"));
        std::string word, type;
        int64_t n = 0, video_packets = -1, audio_packets = -1;
        while (in >> word >> n >> type) {
            int64_t packets = 0;
            in >> word >> packets;
            (type == "video" ? video_packets : audio_packets) = packets;
            std::getline(in, word);
        }
        ASSERT_GT(video_packets, 0);
        for (bool complete : {false, true}) {
            FileinfoAvi info;
            FileReader file;
            ASSERT_TRUE(file.open(fixture(std::string(name) + ".avi")));
            ASSERT_TRUE(parse_avi(file, with_complete(complete), info));
            auto& s = *info.streams;
            ASSERT_TRUE(s[0].vid);
            EXPECT_EQ(s[0].vid->codec_kind(), -1);
            EXPECT_EQ(s[0].vid->error(), "unknown bitstream");
            EXPECT_EQ(s[0].vid->frames(), 0);
            // The index counts the empty chunks ffprobe leaves out.
            EXPECT_EQ(s[0].chunks_fed, *Avi::open(fixture(std::string(name) + ".avi"))->video_frames());
            EXPECT_EQ(s[1].aud->frames(), audio_packets);
            info.avi = Avi::open(fixture(std::string(name) + ".avi"));
            avi_finish(info);
            EXPECT_FALSE(s[0].vid);
            ASSERT_TRUE(info.keyframes);
            EXPECT_EQ(info.keyframes->keyframes, video_packets);
        }
    }
}

// Once the video is an unknown bitstream its chunks are counted from their
// headers and not read: a complete walk of raw video reads a small part of
// the file. The same chunks under a Microsoft MPEG-4 FourCC are parsed, and
// so read whole.
TEST(AviWalker, UnknownVideoChunksAreNotRead) {
    if (!bytes_read_by_process())
        GTEST_SKIP() << "no /proc/self/io";
    const std::string mp3 = chunks_of(read_file(fixture("avi_walk_audio_only.avi")), "00wb").at(5);
    constexpr int kChunks = 30;
    constexpr size_t kFrame = 200000;
    // 0x42: a Microsoft MPEG-4 P frame at quantiser 1, or the first byte of
    // any raw picture.
    std::string movi;
    for (int i = 0; i < kChunks; ++i)
        movi += chunk("00dc", std::string(kFrame, '\x42')) + chunk("01wb", mp3);
    struct Case {
        const char* fourcc;
        int codec;
        bool reads_frames;
    };
    for (const Case c : {Case{"I420", -1, false}, Case{"DIV3", 2, true}}) {
        SCOPED_TRACE(c.fourcc);
        const std::string strl =
            list("strl", strh("vids", c.fourcc, 1, 25, 0, 0, 0) + strf_video(320, 240, c.fourcc));
        TempDir dir;
        const std::string path = dir.write("raw.avi", avi_file(avih(2) + strl + mp3_strl(), movi));
        FileinfoAvi info;
        FileReader file;
        ASSERT_TRUE(file.open(path));
        const int64_t before = *bytes_read_by_process();
        ASSERT_TRUE(parse_avi(file, with_complete(true), info));
        const int64_t read = *bytes_read_by_process() - before;
        const auto& s = *info.streams;
        EXPECT_EQ(s[0].vid->codec_kind(), c.codec);
        EXPECT_EQ(s[0].chunks_fed, kChunks);
        EXPECT_EQ(s[1].aud->frames(), kChunks);
        if (c.reads_frames)
            EXPECT_GE(read, static_cast<int64_t>(kChunks * kFrame));
        else
            EXPECT_LT(read, static_cast<int64_t>(2 * kFrame + (1 << 20)));  // the first frame, headers, audio
        // The reader goes back to its own read-ahead after the walk.
        EXPECT_EQ(file.read_ahead(), FileReader::default_buffer_size);
    }
}

// With a video frame rate of 0 there is no video time to measure against.
TEST(AviWalker, NoDistanceWithoutVideoFrameRate) {
    const std::string mp3 = chunks_of(read_file(fixture("avi_walk_audio_only.avi")), "00wb").at(5);
    std::string movi;
    for (int i = 0; i < 5; ++i)
        movi += chunk("00dc", std::string(50, 'x')) + chunk("01wb", mp3);
    struct Case {
        uint32_t scale, rate;
    };
    for (const Case c : {Case{1, 0}, Case{0, 25}}) {
        TempDir dir;
        Walk w = walk_path(dir.write("r.avi", avi_file(avih(2) + video_strl(c.scale, c.rate) + mp3_strl(), movi)),
                           with_complete(true));
        ASSERT_TRUE(w.ok);
        const auto& audio = (*w.info.streams)[1];
        EXPECT_EQ(audio.aud->frames(), 5);
        EXPECT_EQ(audio.max_av_diff, Rational(0));
        // The first MP3 chunk alone does not make a counted frame yet.
        EXPECT_EQ(audio.fields.preload_frames, 2);
    }
}

// An AVI with only audio reports progress by its audio chunks, and stops
// when the user aborts.
TEST(AviWalker, AudioOnlyFileReportsProgressAndAborts) {
    const std::string mp3 = chunks_of(read_file(fixture("avi_walk_audio_only.avi")), "00wb").at(5);
    std::string movi;
    for (int i = 0; i < 700; ++i)
        movi += chunk("00wb", mp3);
    TempDir dir;
    const std::string path = dir.write("a.avi", avi_file(avih(1) + mp3_strl(), movi));
    struct Case {
        bool abort;
        int calls;
        int64_t frames;
    };
    for (const Case c : {Case{false, 2, 700}, Case{true, 1, 300}}) {
        int calls = 0;
        AviWalkOptions options;
        options.progress = [&](FileReader&) {
            ++calls;
            return !c.abort;
        };
        Walk w = walk_path(path, options);
        ASSERT_TRUE(w.ok);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ((*w.info.streams)[0].aud->frames(), c.frames);
    }
}

TEST(AviWalker, ChunkTrees) {
    const std::string hdrl = avih(1) + video_strl();
    std::string deep = chunk("JUNK", "");
    for (int i = 0; i < 200; ++i)
        deep = list("deep", deep);
    std::string huge_riff = avi_file(hdrl, "");
    put32(huge_riff, 4, 0xFFFFFFF0);
    // A strl whose strh claims more bytes than the list holds.
    std::string overlapping = avi_file(avih(1) + list("strl", strh("vids", "FMP4", 1, 25, 0, 0, 0)), "");
    {
        const size_t strh_at = overlapping.find("strh");
        put32(overlapping, strh_at + 4, 1000);
    }
    const std::string junk_text = std::string("Quarvelin") + std::string("Quarvelin") + std::string("Quarvelin");

    struct Case {
        const char* name;
        std::string bytes;
        bool ok;
        std::vector<std::string> corrupt;
        size_t streams;
    };
    const std::vector<Case> cases = {
        {"shorter than 9 bytes", "RIFF\x04\0\0\0", false, {}, 0},
        {"not RIFF", list("AVI ", list("hdrl", hdrl), "RIFX"), false, {}, 0},
        {"not AVI", list("WAVE", list("hdrl", hdrl), "RIFF"), false, {}, 0},
        {"no main header", avi_file(chunk("JUNK", "abcd"), ""), false, {}, 0},
        {"RIFF larger than the file", huge_riff, true, {"RIFF"}, 1},
        {"deep nesting", avi_file(hdrl, "", deep), true, {}, 1},
        {"chunk past its list", overlapping, true, {"strh"}, 1},
        {"second main header", avi_file(hdrl + avih(1), ""), false, {}, 0},
        {"stream header before the main header", avi_file(video_strl() + avih(1), ""), false, {}, 0},
        {"more stream headers than announced", avi_file(avih(1) + video_strl() + video_strl(), ""), false, {}, 0},
        {"huge stream count", avi_file(avih(0xFFFFFFFF) + video_strl(), ""), true, {}, 1},
        {"short main header", avi_file(chunk("avih", std::string(39, '\0')), ""), false, {}, 0},
        {"short video format", avi_file(avih(1) + list("strl", strh("vids", "FMP4", 1, 25, 0, 0, 0) + chunk("strf", std::string(39, '\0'))), ""), false, {}, 0},
        {"name before any stream", avi_file(avih(1) + list("strl", chunk("strn", "x")), ""), false, {}, 0},
        {"empty name before any stream", avi_file(avih(1) + list("strl", chunk("strn", std::string(3, '\0'))), ""), true, {}, 0},
        {"JUNK inside INFO", avi_file(hdrl, "", list("INFO", chunk("JUNK", junk_text))), true, {}, 1},
        {"zero-length chunk at the end of a list", avi_file(hdrl, chunk("00dc", "")), true, {}, 1},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Walk w = walk_path(dir.write("tree.avi", c.bytes), with_complete(true));
        EXPECT_EQ(w.ok, c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(w.info.corrupt.value_or(std::vector<std::string>{}), c.corrupt);
        EXPECT_EQ(w.info.streams->size(), c.streams);
    }

    Walk junk = walk_path(dir.write("junk.avi", avi_file(hdrl, "", list("INFO", chunk("JUNK", junk_text)))));
    ASSERT_TRUE(junk.ok);
    EXPECT_EQ(info_text(junk.info, "JUNK"), junk_text);
    ASSERT_EQ(junk.info.junk.size(), 1u);
    EXPECT_EQ(junk.info.junk.items()[0], "Quarvelin");

    // The empty chunk in the last 8 bytes of movi is never read: nothing is fed.
    Walk empty = walk_path(dir.write("empty.avi", avi_file(hdrl, chunk("00dc", ""))), with_complete(true));
    ASSERT_TRUE(empty.ok);
    EXPECT_EQ((*empty.info.streams)[0].chunks_fed, 0);
}

// Damaged copies of a real file (bytes changed, sizes made huge, the file
// cut anywhere) are walked without a crash, a hang or a read out of bounds.
TEST(AviWalker, DamagedFilesNeverCrash) {
    const std::string original = read_file(fixture("avi_walk_two_tracks.avi"));
    const std::vector<Found> chunks = walk(original);
    std::mt19937 random(20240611);
    TempDir dir;
    for (int round = 0; round < 150; ++round) {
        std::string bytes = original;
        const int changes = 1 + static_cast<int>(random() % 8);
        for (int k = 0; k < changes; ++k) {
            const Found& f = chunks[random() % chunks.size()];
            switch (random() % 4) {
            case 0:
                put32(bytes, f.offset + 4, static_cast<uint32_t>(random()));
                break;
            case 1:
                put32(bytes, f.offset + 4, 0xFFFFFFFF - static_cast<uint32_t>(random() % 16));
                break;
            case 2:
                put32(bytes, f.offset + 4, 0);
                break;
            default:
                bytes[random() % bytes.size()] = static_cast<char>(random());
                break;
            }
        }
        if (round % 3 == 0)
            bytes.resize(random() % bytes.size());
        for (bool complete : {false, true}) {
            Walk w = walk_path(dir.write("damaged.avi", bytes), with_complete(complete));
            if (w.ok) {
                EXPECT_TRUE(w.info.streams);
            }
            parse_avi_clean(w.info);
        }
    }
}

// The AVI reader fixtures of other encoders: a complete walk records one
// frame per video chunk (ffprobe's packets and the empty chunks it leaves
// out), and the index's key frames are ffprobe's.
TEST(AviWalker, EncoderFixturesAgainstFfprobe) {
    struct Case {
        const char* name;
        int codec;
    };
    for (const Case c : {Case{"avi_mpeg4_mp3", 1}, Case{"avi_xvid_ac3", 1}, Case{"avi_msmpeg4_mp3_ac3", 2},
                         Case{"avi_x264_mp3", 3}}) {
        SCOPED_TRACE(c.name);
        std::ifstream in(fixture(std::string(c.name) + ".expected"));
        int64_t packets = -1, keys = 0;
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string word, type, key_list;
            int n;
            words >> word >> n >> type;
            if (word != "stream" || type != "video")
                continue;
            words >> word >> packets >> word >> word >> word >> key_list;
            keys = std::count(key_list.begin(), key_list.end(), ',') + 1;
        }
        ASSERT_GT(packets, 0);
        Walk w = walk_path(fixture(std::string(c.name) + ".avi"), with_complete(true));
        ASSERT_TRUE(w.ok);
        ASSERT_TRUE(w.info.keyframes);
        const AviStreamEntry& video = (*w.info.streams)[0];
        ASSERT_TRUE(video.vid);
        EXPECT_EQ(video.vid->codec_kind(), c.codec);
        int64_t null_frames = 0;
        for (int64_t i = 0; i < *w.info.avi->video_frames(); ++i)
            null_frames += w.info.avi->video_chunk_size(i) == 0;
        EXPECT_EQ(static_cast<int64_t>(video.vid->frame_records().size()), packets + null_frames);
        EXPECT_EQ(video.chunks_fed, packets + null_frames);
        EXPECT_EQ(w.info.keyframes->keyframes, keys);
    }
}
