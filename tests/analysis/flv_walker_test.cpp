#include "analysis/flv_walker.h"

#include "analysis/flv_audio.h"
#include "analysis/flv_test_util.h"
#include "analysis/test_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

using namespace quarvelin;
using namespace flv_test;

namespace {

std::string flv_fixture(const std::string& name) { return std::string(QUARVELIN_FIXTURES) + "/flv/" + name; }

struct Walk {
    bool ok = false;
    FileinfoFlv info;
    int reports = 0;
};

Walk walk_path(const std::string& path, FlvWalkOptions options = {}) {
    Walk w;
    FileReader file;
    if (!file.open(path))
        return w;
    options.progress = [&w](FileReader&) { return ++w.reports > 0; };
    w.ok = parse_flv(file, options, w.info);
    return w;
}

Walk walk_bytes(const std::string& bytes, FlvWalkOptions options = {}) {
    test::TempDir dir;
    return walk_path(dir.write("test.flv", bytes), options);
}

FlvWalkOptions complete() {
    FlvWalkOptions o;
    o.complete = true;
    return o;
}

// What ffprobe said about a fixture (see make_flv.sh).
struct ScriptLine {
    std::string name, type, value;
};
struct Expected {
    std::string duration;
    std::map<std::string, std::string> codec;  // "video"/"audio" -> ffprobe codec name
    std::map<std::string, int64_t> packets;
    int64_t width = 0, height = 0;
    std::string fps;
    int64_t i_frames = 0, p_frames = 0, b_frames = 0;
    int64_t audio_rate = 0, audio_channels = 0;
    std::vector<ScriptLine> script;
};

Expected read_expected(const std::string& name) {
    Expected e;
    std::ifstream in(flv_fixture(name + ".expected"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key, skip;
        words >> key;
        if (key == "format") {
            words >> skip >> skip >> e.duration;
        } else if (key == "stream") {
            std::string n, type, codec;
            int64_t packets = 0;
            words >> n >> type >> codec >> skip >> packets;
            e.codec[type] = codec;
            e.packets[type] = packets;
        } else if (key == "video") {
            words >> e.width >> e.height >> skip >> e.fps >> skip >> e.i_frames >> e.p_frames >> e.b_frames;
        } else if (key == "audio") {
            words >> skip >> e.audio_rate >> skip >> e.audio_channels;
        } else if (key == "script") {
            ScriptLine s;
            words >> s.name >> s.type;
            std::getline(words >> std::ws, s.value);
            e.script.push_back(s);
        }
    }
    return e;
}

// The H.264 frames of a complete analysis as ffprobe counted them: every
// packet a frame record, the I, P and B slices (type indexes 2, 0, 1).
void expect_frames_as_ffprobe(const Vid& vid, const Expected& e) {
    EXPECT_EQ(vid.error(), std::nullopt);
    EXPECT_EQ(vid.frame_records().size(), static_cast<size_t>(e.packets.at("video")));
    EXPECT_EQ(vid.length(), e.packets.at("video"));
    EXPECT_EQ(vid.type_count(2, 0, 0), e.i_frames);
    EXPECT_EQ(vid.type_count(0, 0, 0), e.p_frames);
    EXPECT_EQ(vid.type_count(1, 0, 0), e.b_frames);
}

Rational exact(double d) { return Rational(mpq_class(d)); }

std::optional<Rational> well_known(const FileinfoFlv& f, const std::string& name) {
    const std::map<std::string, const std::optional<Rational>*> fields = {
        {"duration", &f.duration},           {"width", &f.width},
        {"height", &f.height},               {"framerate", &f.framerate},
        {"videodatarate", &f.videodatarate}, {"audiodatarate", &f.audiodatarate},
        {"audiosamplerate", &f.audiosamplerate}, {"audiosamplesize", &f.audiosamplesize},
        {"videocodecid", &f.videocodecid},   {"audiocodecid", &f.audiocodecid},
        {"totaldatarate", &f.totaldatarate}, {"bytelength", &f.bytelength},
        {"totalduration", &f.totalduration},
    };
    auto it = fields.find(name);
    return it == fields.end() ? std::nullopt : *it->second;
}
bool is_well_known(const std::string& name) {
    return name == "duration" || name == "width" || name == "height" || name == "framerate" ||
           name == "videodatarate" || name == "audiodatarate" || name == "audiosamplerate" ||
           name == "audiosamplesize" || name == "videocodecid" || name == "audiocodecid" ||
           name == "totaldatarate" || name == "bytelength" || name == "totalduration";
}

Rational fraction(const std::string& text) {  // "25/1"
    const size_t slash = text.find('/');
    return Rational(std::stoll(text.substr(0, slash)), std::stoll(text.substr(slash + 1)));
}

std::string read_all(const std::string& path) { return test::read_file(path); }

}  // namespace

// Every fixture walked completely, against ffprobe's view and the
// onMetaData properties the muxer wrote.
TEST(FlvWalker, FfmpegFixtures) {
    const std::map<std::string, std::string> video_names = {{"h264", "AVC"}, {"flv1", "Sorenson H.263"}};
    const std::map<std::string, std::string> audio_names = {{"aac", "AAC"}, {"mp3", "MP3"}};
    for (const char* name : {"flv_x264_aac", "flv_flv1_mp3", "flv_mp3_only", "flv_aac_only"}) {
        SCOPED_TRACE(name);
        const Expected e = read_expected(name);
        Walk w = walk_path(flv_fixture(std::string(name) + ".flv"), complete());
        ASSERT_TRUE(w.ok);
        const FileinfoFlv& f = w.info;
        EXPECT_EQ(f.version, 1);
        EXPECT_EQ(f.video, e.codec.contains("video") ? 1 : 0);
        EXPECT_EQ(f.audio, e.codec.contains("audio") ? 1 : 0);

        // The onMetaData properties: the well-known numbers in their fields,
        // the rest in the script table, which holds nothing else but
        // "encryption".
        std::map<std::string, FlvScriptValue> script;
        for (const ScriptLine& s : e.script) {
            if (is_well_known(s.name)) {
                ASSERT_EQ(s.type, "number") << s.name;
                EXPECT_EQ(well_known(f, s.name), exact(std::stod(s.value))) << s.name;
            } else if (s.type == "number") {
                script.emplace(s.name, exact(std::stod(s.value)));
            } else if (s.type == "boolean") {
                script.emplace(s.name, s.value == "true");
            } else {
                script.emplace(s.name, s.value);
            }
        }
        script.emplace("encryption", false);
        EXPECT_EQ(f.script, script);
        // ffprobe's duration is the script's.
        ASSERT_TRUE(f.duration);
        EXPECT_NEAR(f.duration->to_double(), std::stod(e.duration), 0.001);

        if (e.codec.contains("video")) {
            EXPECT_EQ(f.vcodec, video_names.at(e.codec.at("video")));
            EXPECT_EQ(f.width, Rational(e.width));
            EXPECT_EQ(f.height, Rational(e.height));
            EXPECT_EQ(f.framerate, fraction(e.fps));
        } else {
            EXPECT_FALSE(f.vcodec);
        }
        if (e.codec.contains("video") && e.codec.at("video") == "h264") {
            ASSERT_TRUE(f.vid);
            EXPECT_EQ(f.vid->frame_records().size(), static_cast<size_t>(e.packets.at("video")));
            EXPECT_EQ(f.vid->type_count(2, 0, 0), e.i_frames);
            EXPECT_EQ(f.vid->type_count(0, 0, 0), e.p_frames);
            EXPECT_EQ(f.vid->type_count(1, 0, 0), e.b_frames);
            EXPECT_EQ(f.vid->width(), e.width);
            EXPECT_EQ(f.vid->height(), e.height);
        } else {
            EXPECT_FALSE(f.vid);
        }

        EXPECT_EQ(f.acodec, audio_names.at(e.codec.at("audio")));
        ASSERT_TRUE(f.aud);
        EXPECT_EQ(f.aud->frames(), e.packets.at("audio"));
        EXPECT_EQ(f.aud->sample_rate(), e.audio_rate);
        if (*f.acodec == "MP3") {
            EXPECT_EQ(f.afreq, Rational(e.audio_rate));
            EXPECT_EQ(f.achan, e.audio_channels);
        } else {
            EXPECT_FALSE(f.afreq);
            EXPECT_FALSE(f.achan);
        }
    }
}

// An ordinary analysis reads up to the 20th video tag (the AVC sequence
// header is the first), feeds it, and counts the 19 before it.
TEST(FlvWalker, OrdinaryAnalysisStopsAtTheTwentiethVideoTag) {
    Walk w = walk_path(flv_fixture("flv_x264_aac.flv"));
    ASSERT_TRUE(w.ok);
    ASSERT_TRUE(w.info.vid);
    EXPECT_EQ(w.info.vid->length(), 19);  // the frames after the sequence header
    ASSERT_TRUE(w.info.aud);
    EXPECT_GT(w.info.aud->frames(), 0);
    EXPECT_LT(w.info.aud->frames(), read_expected("flv_x264_aac").packets.at("audio"));
    Walk c = walk_path(flv_fixture("flv_x264_aac.flv"), complete());
    ASSERT_TRUE(c.info.vid);
    // The 20th tag's bytes are not counted in the video size.
    int64_t first_18 = 0;
    for (size_t i = 0; i < 18; ++i)
        first_18 += c.info.vid->frame_records()[i].size;
    EXPECT_GT(w.info.vid_size, first_18);
    EXPECT_LT(w.info.vid_size, first_18 + c.info.vid->frame_records()[18].size + 100);
}

// The tags of a file as they lie in it, each with the previous-tag-size
// field after it.
struct FileTags {
    std::string head;  // the file header and the first previous tag size
    std::vector<std::string> tags;
};

FileTags split_tags(const std::string& file) {
    FileTags t;
    size_t at = 9 + 4;
    t.head = file.substr(0, at);
    while (at + 11 <= file.size()) {
        const size_t size = static_cast<uint8_t>(file[at + 1]) * 65536u + static_cast<uint8_t>(file[at + 2]) * 256u +
                            static_cast<uint8_t>(file[at + 3]);
        t.tags.push_back(file.substr(at, 11 + size + 4));
        at += 11 + size + 4;
    }
    return t;
}

bool is_avc_tag(const std::string& tag, uint8_t packet_type) {
    return tag.size() > 13 && tag[0] == 9 && (tag[11] & 0x0F) == 7 && static_cast<uint8_t>(tag[12]) == packet_type;
}

// A sequence header repeated inside the stream (streams joined, or an
// encoder that repeats its parameter sets) configures the video object
// again: it is never a frame, and the frames after it parse.
TEST(FlvWalker, RepeatedAvcSequenceHeaderIsConfiguration) {
    const FileTags fixture = split_tags(read_all(flv_fixture("flv_x264_aac.flv")));
    std::string sequence_header;
    std::vector<size_t> keyframes;  // indices of the AVC keyframe tags
    for (size_t i = 0; i < fixture.tags.size(); ++i) {
        if (is_avc_tag(fixture.tags[i], 0) && sequence_header.empty())
            sequence_header = fixture.tags[i];
        if (is_avc_tag(fixture.tags[i], 1) && (fixture.tags[i][11] & 0xF0) == 0x10)
            keyframes.push_back(i);
    }
    ASSERT_FALSE(sequence_header.empty());
    ASSERT_EQ(keyframes.size(), 2u);
    struct Case {
        const char* what;
        size_t before_tag;  // the copies go in front of this tag
        int copies;
    };
    const Case cases[] = {
        {"before the second keyframe", keyframes[1], 1},
        {"twice before the second keyframe", keyframes[1], 2},
        {"right after the first", keyframes[0], 1},
        {"before the last frame", keyframes[1] + 40, 1},
    };
    // What ffprobe counts in the fixture; it counts the same in each of
    // these files (the repeated header is new extradata, not a packet).
    const Expected e = read_expected("flv_x264_aac");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LT(c.before_tag, fixture.tags.size());
        std::string file = fixture.head;
        for (size_t i = 0; i < fixture.tags.size(); ++i) {
            if (i == c.before_tag)
                for (int k = 0; k < c.copies; ++k)
                    file += sequence_header;
            file += fixture.tags[i];
        }
        Walk w = walk_bytes(file, complete());
        ASSERT_TRUE(w.ok);
        ASSERT_TRUE(w.info.vid);
        expect_frames_as_ffprobe(*w.info.vid, e);
        EXPECT_EQ(w.info.vid->sps_count(), 1);
    }
}

// Two streams joined: the second sequence header brings other parameter
// sets (another size, CAVLC), which the frames after it are parsed with.
TEST(FlvWalker, JoinedStreamsTakeTheSecondSequenceHeader) {
    const Expected e = read_expected("flv_x264_joined");
    Walk w = walk_path(flv_fixture("flv_x264_joined.flv"), complete());
    ASSERT_TRUE(w.ok);
    ASSERT_TRUE(w.info.vid);
    expect_frames_as_ffprobe(*w.info.vid, e);
    // The size of the last parameter set parsed; the script states the first.
    EXPECT_EQ(w.info.vid->width(), 96);
    EXPECT_EQ(w.info.vid->height(), 64);
    EXPECT_EQ(w.info.width, Rational(e.width));
}

// Audio-only files stop after their first audio tag in an ordinary
// analysis, and keep the stream object that tag opened.
TEST(FlvWalker, AudioOnlyKeepsItsStreamObject) {
    for (const char* name : {"flv_mp3_only.flv", "flv_aac_only.flv"}) {
        Walk w = walk_path(flv_fixture(name));
        ASSERT_TRUE(w.ok) << name;
        ASSERT_TRUE(w.info.aud) << name;
        EXPECT_TRUE(w.info.acodec) << name;
        EXPECT_TRUE(w.info.aud->format()) << name;  // so the track can be extracted
        EXPECT_LE(w.info.aud->frames(), 1) << name;
    }
}

TEST(FlvWalker, ExtractionIsTheStreamCopy) {
    struct Case {
        const char* flv;
        const char* copy;  // what ffmpeg -c:a copy wrote
    };
    for (const Case& c : {Case{"flv_x264_aac.flv", "flv_x264_aac.adts"}, Case{"flv_flv1_mp3.flv", "flv_flv1_mp3.mp3"}}) {
        test::TempDir dir;
        FlvWalkOptions o;
        o.extraction = true;
        o.complete = true;
        o.audio_output = dir.path() + "/track";
        Walk w = walk_path(flv_fixture(c.flv), o);
        ASSERT_TRUE(w.ok) << c.flv;
        EXPECT_FALSE(w.info.vid) << c.flv;  // no video is read
        EXPECT_FALSE(w.info.vcodec) << c.flv;
        ASSERT_TRUE(w.info.aud) << c.flv;
        ASSERT_TRUE(w.info.aud->flush_output()) << c.flv;
        EXPECT_EQ(read_all(o.audio_output), read_all(flv_fixture(c.copy))) << c.flv;
    }
}

TEST(FlvWalker, RefusedHeaders) {
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"shorter than the header", std::string("FLV\x01\x05\0\0\0", 8)},
        {"wrong signature", header(5, 9, "FLW")},
        {"reserved flag bit 1", header(7)},
        {"reserved flag bit 3", header(0x0D)},
        {"reserved flag bit 7", header(0x85)},
        {"data offset beyond the file", header(5, 1000)},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(walk_bytes(c.bytes).ok) << c.what;
    // A header and nothing else is an FLV without tags.
    Walk w = walk_bytes(header(5).substr(0, 9));
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.info.version, 1);
    EXPECT_EQ(w.info.video, 1);
    EXPECT_EQ(w.info.audio, 1);
    EXPECT_EQ(w.info.script.at("encryption"), FlvScriptValue(false));
}

// 19 counted video tags 40 ms apart give 25 fps; one step off the average
// by more than 1 ms after the sixth tag leaves the rate unknown.
TEST(FlvWalker, FrameRateFromTimestamps) {
    struct Case {
        const char* what;
        int off_tag;  // the tag whose timestamp is shifted, or -1
        int shift;
        std::optional<Rational> framerate;
    };
    const Case cases[] = {
        {"regular", -1, 0, Rational(25)},
        {"one step 2 ms long", 10, 2, std::nullopt},
        {"one step 1 ms long stays regular", 10, 1, Rational(18000, 721)},
    };
    for (const Case& c : cases) {
        std::string bytes = header(1);
        for (int i = 0; i < 25; ++i)
            bytes += video(static_cast<uint32_t>(i * 40 + (i >= c.off_tag && c.off_tag >= 0 ? c.shift : 0)), 2);
        Walk w = walk_bytes(bytes);
        ASSERT_TRUE(w.ok) << c.what;
        EXPECT_EQ(w.info.framerate, c.framerate) << c.what;
        EXPECT_EQ(w.info.vid_size, 19 * 2) << c.what;  // 19 tags counted, 2 bytes each
        EXPECT_EQ(w.info.vcodec, "Sorenson H.263") << c.what;
    }
}

// An AVC tag: packet type, composition time 0, two bytes of data.
std::string avc(uint32_t timestamp, uint8_t packet_type) {
    return video(timestamp, 7, std::string(1, static_cast<char>(packet_type)) + std::string(3, '\0') + "\x01\x02");
}

// AVC frames as ffmpeg writes them: the sequence header (packet type 0) at
// the first frame's timestamp, the frames (type 1) 40 ms apart, an
// end-of-sequence tag (type 2) at the last frame's timestamp. From
// late_frame on, the frames come 2 ms late; a second sequence header may
// come before frame repeated_header.
std::string avc_file(const std::string& meta, int frames, int late_frame, int repeated_header) {
    std::string bytes = header(1);
    if (!meta.empty())
        bytes += tag(18, 0, meta);
    bytes += avc(0, 0);
    for (int i = 0; i < frames; ++i) {
        const auto t = static_cast<uint32_t>(i * 40 + (late_frame >= 0 && i >= late_frame ? 2 : 0));
        if (i == repeated_header)
            bytes += avc(t, 0);
        bytes += avc(t, 1);
    }
    if (frames > 0)
        bytes += avc(static_cast<uint32_t>((frames - 1) * 40), 2);
    return bytes;
}

// Only the tags that carry a frame are timed; sequence headers and the
// end-of-sequence tag share a frame's timestamp and are not. V and the
// video size still count every video tag: an ordinary analysis stops at
// the 20th, the sequence header being the first.
TEST(FlvWalker, AvcFrameRateTimesOnlyTheFrames) {
    const std::string no_framerate =
        on_metadata(amf_ecma(2, amf_property("width", amf_number(64)) + amf_property("duration", amf_number(1))));
    struct Case {
        const char* what;
        std::string meta;
        int frames;
        int late_frame;       // -1: none
        int repeated_header;  // -1: none
        bool complete;
        std::optional<Rational> framerate;
        int64_t vid_size;  // 2 bytes a tag
    };
    const Case cases[] = {
        {"no metadata, ordinary", "", 25, -1, -1, false, Rational(25), 19 * 2},
        {"no metadata, complete, end of sequence", "", 25, -1, -1, true, Rational(25), 27 * 2},
        {"onMetaData without framerate", no_framerate, 25, -1, -1, false, Rational(25), 19 * 2},
        {"a sequence header repeated at a frame's time", "", 25, -1, 10, true, Rational(25), 28 * 2},
        {"one step 2 ms long", "", 25, 10, -1, true, std::nullopt, 27 * 2},
        {"a sequence header and no frame", "", 0, -1, -1, true, std::nullopt, 1 * 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Walk w = walk_bytes(avc_file(c.meta, c.frames, c.late_frame, c.repeated_header),
                            c.complete ? complete() : FlvWalkOptions{});
        ASSERT_TRUE(w.ok);
        EXPECT_EQ(w.info.vcodec, "AVC");
        EXPECT_EQ(w.info.framerate, c.framerate);
        EXPECT_EQ(w.info.vid_size, c.vid_size);
    }
}

// ffmpeg's FLV without onMetaData: the frame rate from the timestamps is
// ffprobe's, in an ordinary and in a complete analysis.
TEST(FlvWalker, FrameRateOfAFileWithoutMetadata) {
    const Expected e = read_expected("flv_x264_no_metadata");
    ASSERT_TRUE(e.script.empty());
    for (bool full : {false, true}) {
        SCOPED_TRACE(full ? "complete" : "ordinary");
        Walk w = walk_path(flv_fixture("flv_x264_no_metadata.flv"), full ? complete() : FlvWalkOptions{});
        ASSERT_TRUE(w.ok);
        EXPECT_EQ(w.info.framerate, fraction(e.fps));
        EXPECT_EQ(w.info.width, Rational(e.width));
        EXPECT_EQ(w.info.height, Rational(e.height));
        ASSERT_TRUE(w.info.vid);
        if (full)
            expect_frames_as_ffprobe(*w.info.vid, e);
    }
}

TEST(FlvWalker, ScriptFrameRateWinsAndTotalDurationReplacesDuration) {
    const std::string meta = on_metadata(amf_ecma(3, amf_property("framerate", amf_number(30)) +
                                                         amf_property("duration", amf_number(5)) +
                                                         amf_property("totalduration", amf_number(7))));
    std::string bytes = header(1) + tag(18, 0, meta);
    for (int i = 0; i < 25; ++i)
        bytes += video(static_cast<uint32_t>(i * 40), 4);
    Walk w = walk_bytes(bytes);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.info.framerate, Rational(30));
    EXPECT_EQ(w.info.duration, Rational(7));
    EXPECT_EQ(w.info.vcodec, "On2 VP6");
    EXPECT_FALSE(w.info.vid);
}

TEST(FlvWalker, VideoCodecNamesAndSizeFromTheScript) {
    const std::map<int, std::string> names = {{2, "Sorenson H.263"}, {3, "Screen video"}, {4, "On2 VP6"},
                                              {5, "On2 VP6 with alpha channel"}, {6, "Screen video version 2"},
                                              {7, "AVC"}, {1, "unknown"}, {15, "unknown"}};
    for (const auto& [codec, name] : names) {
        const std::string meta =
            on_metadata(amf_ecma(2, amf_property("width", amf_number(320)) + amf_property("height", amf_number(240))));
        Walk w = walk_bytes(header(1) + tag(18, 0, meta) + video(0, static_cast<uint8_t>(codec), std::string(8, '\0')));
        ASSERT_TRUE(w.ok) << codec;
        EXPECT_EQ(w.info.vcodec, name) << codec;
        EXPECT_EQ(w.info.width, Rational(320)) << codec;
        EXPECT_EQ(w.info.height, Rational(240)) << codec;
        EXPECT_EQ(w.info.vid != nullptr, codec == 7) << codec;
    }
}

TEST(FlvWalker, FilterBitMeansEncryption) {
    Walk w = walk_bytes(header(1) + video(0, 2) + tag(9, 40, "\x22\x01", true) + video(80, 2));
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.info.script.at("encryption"), FlvScriptValue(true));
}

// The header announces audio that never comes: an ordinary analysis reads
// every tag, waiting for it.
TEST(FlvWalker, AnnouncedAudioThatNeverComes) {
    std::string bytes = header(5);
    for (int i = 0; i < 30; ++i)
        bytes += video(static_cast<uint32_t>(i * 40), 2);
    Walk w = walk_bytes(bytes);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.info.vid_size, 30 * 2);
    EXPECT_FALSE(w.info.acodec);
}

// The first audio tag comes after the 20th video tag: the walk stops at it
// and keeps the stream object it opened.
TEST(FlvWalker, LateFirstAudioKeepsItsStreamObject) {
    std::string bytes = header(5);
    for (int i = 0; i < 25; ++i)
        bytes += video(static_cast<uint32_t>(i * 40), 2);
    bytes += audio(1000, "\x2E" + std::string(100, '\0'));
    bytes += video(1040, 2);
    Walk w = walk_bytes(bytes);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.info.acodec, "MP3");
    ASSERT_TRUE(w.info.aud);
    EXPECT_EQ(w.info.aud->bytes_read(), 100);
    EXPECT_EQ(w.info.vid_size, 25 * 2);  // the video tag after it is not read
}

TEST(FlvWalker, AudioFormats) {
    struct Case {
        std::string first;  // the tag data
        const char* acodec;
        std::optional<Rational> afreq;
        std::optional<int64_t> abits, achan;
        bool aud;
    };
    const Case cases[] = {
        {"\x2F", "MP3", Rational(44100), 16, 2, true},
        {std::string("\xAF\x00\x12\x10", 4), "AAC", std::nullopt, std::nullopt, std::nullopt, true},
        {"\x52", "Nellymoser", Rational(8000), 16, 1, false},
        {"\x4D", "Nellymoser", Rational(16000), 8, 1, false},
        {"\x6B", "Nellymoser", Rational(22050), 16, 2, false},
        {std::string(1, '\0'), "PCM", Rational(11025, 2), 8, 1, false},
        {"\x17", "ADPCM", Rational(11025), 16, 2, false},
        {"\x3E", "PCM (le)", Rational(44100), 16, 1, false},
        {"\x72", "G.711 A-law logarithmic PCM", Rational(5512) + Rational(1, 2), 16, 1, false},
        {"\x82", "G.711 mu-law logarithmic PCM", Rational(11025, 2), 16, 1, false},
        {"\x92", "unknown", Rational(11025, 2), 16, 1, false},
        {"\xB0", "Speex", Rational(16000), 16, 1, false},
        {"\xCF", "unknown", Rational(44100), 16, 2, false},
        {"\xE3", "MP3", Rational(8000), 16, 2, true},
        {"\xF1", "device specific sound", Rational(11025, 2), 8, 2, false},
    };
    for (const Case& c : cases) {
        Walk w = walk_bytes(header(4) + audio(0, c.first) + audio(23, c.first));
        ASSERT_TRUE(w.ok) << c.acodec;
        EXPECT_EQ(w.info.acodec, c.acodec) << int(uint8_t(c.first[0]));
        EXPECT_EQ(w.info.afreq, c.afreq) << int(uint8_t(c.first[0]));
        EXPECT_EQ(w.info.abits, c.abits) << int(uint8_t(c.first[0]));
        EXPECT_EQ(w.info.achan, c.achan) << int(uint8_t(c.first[0]));
        EXPECT_EQ(w.info.aud != nullptr, c.aud) << int(uint8_t(c.first[0]));
    }
}

// The first AAC tag configures the stream object from its
// AudioSpecificConfig; raw frames follow.
TEST(FlvWalker, AacConfigurationThenRawFrames) {
    std::string bytes = header(4) + audio(0, std::string("\xAF\x00\x12\x10", 4));
    for (int i = 0; i < 5; ++i)
        bytes += audio(static_cast<uint32_t>(i * 23), std::string("\xAF\x01", 2) + std::string(20, '\x11'));
    Walk w = walk_bytes(bytes, complete());
    ASSERT_TRUE(w.ok);
    ASSERT_TRUE(w.info.aud);
    EXPECT_EQ(w.info.aud->format(), "AAC");
    EXPECT_EQ(w.info.aud->sample_rate(), 44100);
    EXPECT_EQ(w.info.aud->frames(), 5);
}

// A tag that fails is undone and the walk goes on with the next one.
TEST(FlvWalker, MalformedTagsAreUndone) {
    // An AVC tag too short for its packet type names the codec and opens a
    // stream object, which go with the undone step's walk variables: the
    // next video tag names its codec afresh.
    Walk avc = walk_bytes(header(1) + tag(9, 0, "\x17\x01") + video(40, 2) + video(80, 2));
    ASSERT_TRUE(avc.ok);
    EXPECT_EQ(avc.info.vcodec, "Sorenson H.263");
    EXPECT_FALSE(avc.info.vid);
    EXPECT_EQ(avc.info.vid_size, 2 * 2);

    // An empty audio tag names nothing; the next one does.
    Walk empty = walk_bytes(header(4) + audio(0, "") + audio(23, "\x2F" + std::string(10, '\0')));
    ASSERT_TRUE(empty.ok);
    EXPECT_EQ(empty.info.acodec, "MP3");
    ASSERT_TRUE(empty.info.aud);

    // A damaged script tag keeps what it stored before the fault.
    const std::string meta = on_metadata(amf_ecma(2, amf_property("width", amf_number(320)) + std::string("\0\1h\x0D", 4)));
    Walk script = walk_bytes(header(1) + tag(18, 0, meta) + video(0, 2));
    ASSERT_TRUE(script.ok);
    EXPECT_EQ(script.info.width, Rational(320));
    EXPECT_EQ(script.info.vcodec, "Sorenson H.263");
}

// Sizes beyond the file and a cut file end the walk where the file ends.
TEST(FlvWalker, TruncatedFiles) {
    std::string full = header(1);
    for (int i = 0; i < 10; ++i)
        full += video(static_cast<uint32_t>(i * 40), 2, std::string(30, 'v'));
    for (size_t cut = 9; cut <= full.size(); ++cut) {
        Walk w = walk_bytes(full.substr(0, cut), complete());
        ASSERT_TRUE(w.ok) << cut;
        EXPECT_LE(w.info.vid_size, 10 * 30) << cut;
    }
    // A data size of 16 MiB in a small file: nothing is read past the end,
    // and the tag is not counted.
    Walk huge = walk_bytes(header(1) + video(0, 2) + tag(9, 40, "\x22" + std::string(40, 'x'), false, 0xFFFFFF),
                           complete());
    ASSERT_TRUE(huge.ok);
    EXPECT_EQ(huge.info.vid_size, 2);
}

TEST(FlvWalker, ProgressEveryThreeHundredTagsAndAbort) {
    std::string bytes = header(1);
    for (int i = 0; i < 900; ++i)
        bytes += video(static_cast<uint32_t>(i * 40), 2);
    Walk w = walk_bytes(bytes, complete());
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.reports, 3);
    EXPECT_EQ(w.info.vid_size, 900 * 2);

    test::TempDir dir;
    FileReader file;
    ASSERT_TRUE(file.open(dir.write("abort.flv", bytes)));
    FlvWalkOptions o = complete();
    o.progress = [](FileReader&) { return false; };
    FileinfoFlv info;
    ASSERT_TRUE(parse_flv(file, o, info));  // an aborted walk keeps what it read
    EXPECT_EQ(info.vid_size, 299 * 2);
}
