#include "streams/audio.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace quarvelin;

namespace {

using Bytes = std::vector<uint8_t>;

std::string fixture(const std::string& name) { return std::string(QUARVELIN_FIXTURES) + "/audio/" + name; }

Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// What make_audio.sh recorded from ffprobe and mediainfo, by file name.
std::map<std::string, std::map<std::string, std::string>> expected_values() {
    std::map<std::string, std::map<std::string, std::string>> all;
    std::ifstream in(fixture("expected.txt"));
    std::string line, file;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "file")
            file = value;
        all[file][key] = value;
    }
    return all;
}

class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/quarvelin-audio-XXXXXX";
        path_ = mkdtemp(pattern) ? pattern : "";
    }
    ~TempDir() {
        for (const auto& f : files_)
            unlink(f.c_str());
        rmdir(path_.c_str());
    }
    std::string file(const std::string& name) {
        files_.push_back(path_ + "/" + name);
        return files_.back();
    }

private:
    std::string path_;
    std::vector<std::string> files_;
};

// Feeds a file the way the raw-audio analysis does: 131072-byte blocks
// until a feed fails.
struct FedFile {
    explicit FedFile(const std::string& path, AudFormat start = AudFormat::mpeg, bool locked = false)
        : file(std::fopen(path.c_str(), "rb")), aud(file, start, locked) {}
    ~FedFile() {
        if (file)
            std::fclose(file);
    }
    void feed_all(int64_t block = 131072) {
        while (aud.feed(block)) {
        }
    }
    std::FILE* file;
    Aud aud;
};

// One MPEG audio frame: the 4 header bytes, then zeros up to its length.
Bytes mpeg_frame(uint8_t b1, uint8_t b2, uint8_t b3, size_t length) {
    Bytes f(length, 0);
    f[0] = 0xFF;
    f[1] = b1;
    f[2] = b2;
    f[3] = b3;
    return f;
}

Bytes repeat(const Bytes& frame, int count) {
    Bytes out;
    for (int k = 0; k < count; ++k)
        out.insert(out.end(), frame.begin(), frame.end());
    return out;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// MPEG-1 layer III, 128 kbit/s, 44100 Hz, stereo: 417 bytes.
const Bytes mp3_128 = mpeg_frame(0xFB, 0x90, 0x00, 417);

std::string lower(std::string s) {
    for (auto& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

TEST(AudioValidators, FrameLengths) {
    struct Case {
        const char* what;
        Bytes header;
        bool ac3;
        int64_t length;
    } cases[] = {
        {"MPEG-1 L3 128k 44.1k", {0xFF, 0xFB, 0x90, 0x00, 0, 0, 0}, false, 417},
        {"MPEG-1 L3 128k 44.1k padded", {0xFF, 0xFB, 0x92, 0x00, 0, 0, 0}, false, 418},
        {"MPEG-2 L3 64k 22.05k", {0xFF, 0xF3, 0x80, 0x00, 0, 0, 0}, false, 208},
        {"MPEG-1 L1 32k 32k padded", {0xFF, 0xFF, 0x1A, 0x00, 0, 0, 0}, false, 52},
        {"MPEG-2.5 L3 8k 8k", {0xFF, 0xE3, 0x18, 0x00, 0, 0, 0}, false, 72},
        {"MPEG-1 L2 384k 48k", {0xFF, 0xFD, 0xE4, 0x00, 0, 0, 0}, false, 1152},
        {"free-format bit rate", {0xFF, 0xFB, 0x00, 0x00, 0, 0, 0}, false, 0},
        {"bit-rate index 15", {0xFF, 0xFB, 0xF0, 0x00, 0, 0, 0}, false, 0},
        {"sample-rate index 3", {0xFF, 0xFB, 0x9C, 0x00, 0, 0, 0}, false, 0},
        {"layer bits 00", {0xFF, 0xF9, 0x90, 0x00, 0, 0, 0}, false, 0},
        {"11-bit sync missing", {0xFF, 0xCB, 0x90, 0x00, 0, 0, 0}, false, 0},
        {"AC3 44.1k 40k odd frmsizecod", {0x0B, 0x77, 0, 0, 0x43, 0x40, 0x40}, true, 176},
        {"AC3 48k 192k", {0x0B, 0x77, 0, 0, 0x14, 0x40, 0x40}, true, 768},
        {"AC3 32k 640k", {0x0B, 0x77, 0, 0, 0xA5, 0x40, 0x40}, true, 3840},
        {"AC3 frmsizecod 38", {0x0B, 0x77, 0, 0, 0x26, 0x40, 0x40}, true, 0},
        {"AC3 fscod 3", {0x0B, 0x77, 0, 0, 0xC4, 0x40, 0x40}, true, 0},
        {"AC3 bsid 12", {0x0B, 0x77, 0, 0, 0x14, 0x60, 0x40}, true, 0},
    };
    for (const auto& c : cases) {
        AudHeader h;
        const int64_t length = c.ac3 ? aud_check_ac3(c.header.data(), c.header.size(), h, nullptr)
                                     : aud_check_mpeg(c.header.data(), c.header.size(), h, nullptr);
        EXPECT_EQ(length, c.length) << c.what;
    }
}

TEST(AudioValidators, Ac3ChannelModes) {
    struct Case {
        uint8_t b5, b6;
        int32_t mode, rate, bit_rate;
    } cases[] = {
        {0x40, 0x40, 2, 48000, 192},        // acmod 2
        {0x40, 0x50, 10, 48000, 192},       // stereo with Dolby Surround
        {0x40, 0x44, 18, 48000, 192},       // stereo + LFE (bit 0x04 for acmod 2)
        {0x40, 0xE1, 23, 48000, 192},       // 3/2 + LFE (bit 0x01 for acmod 7)
        {0x40, 0x30, 17, 48000, 192},       // mono + LFE (bit 0x10 for acmod 1)
        {0x48, 0x40, 2, 24000, 96},         // bsid 9: half rate
        {0x58, 0x40, 2, 6000, 24},          // bsid 11: an eighth
    };
    for (const auto& c : cases) {
        const uint8_t b[7] = {0x0B, 0x77, 0, 0, 0x14, c.b5, c.b6};
        AudHeader h;
        EXPECT_GT(aud_check_ac3(b, 7, h, nullptr), 0);
        EXPECT_EQ(h.mode, c.mode);
        EXPECT_EQ(h.sample_rate, c.rate);
        EXPECT_EQ(h.bit_rate, c.bit_rate);
    }
    // Dolby Surround stereo matches plain stereo once the stream is locked.
    const uint8_t plain[7] = {0x0B, 0x77, 0, 0, 0x14, 0x40, 0x40};
    const uint8_t dolby[7] = {0x0B, 0x77, 0, 0, 0x14, 0x40, 0x50};
    AudHeader first, h;
    ASSERT_GT(aud_check_ac3(plain, 7, first, nullptr), 0);
    EXPECT_GT(aud_check_ac3(dolby, 7, h, &first), 0);
}

// The streams ffmpeg makes, fed as a raw file: ffprobe's packet counts and
// mediainfo's values. ffmpeg's Info/Xing frame is a frame of the stream, so
// it counts once more than ffprobe, which hides it.
TEST(AudioStreams, RecogniseFfmpegStreams) {
    struct Case {
        const char* file;
        const char* format;
        int extra_frames;       // the Info/Xing frame
        int samples_per_frame;
        bool encoder;           // Info header where the text is read
    } cases[] = {
        {"mp3_cbr44.mp3", "MP3", 1, 1152, true},
        {"mp3_cbr48.mp3", "MP3", 1, 1152, true},
        {"mp3_vbr44.mp3", "MP3", 1, 1152, true},
        {"mp3_vbr48.mp3", "MP3", 1, 1152, true},
        {"mp3_joint44.mp3", "MP3", 1, 1152, true},
        {"mpeg2_l3.mp3", "MP3", 1, 576, true},
        {"mpeg25_l3.mp3", "MP3", 1, 576, true},  // mono MPEG-2.5: Info at byte 13
        // 32 kbit/s behind a 64 (MPEG-1) or 56 kbit/s (MPEG-2) Info frame:
        // mediainfo's constant 32 kbit/s.
        {"mp3_cbr32_48mono.mp3", "MP3", 1, 1152, true},
        {"mp3_cbr32_44stereo.mp3", "MP3", 1, 1152, true},
        {"mp3_cbr32_22mono.mp3", "MP3", 1, 576, true},
        {"mp3_vbr22mono.mp3", "MP3", 1, 576, true},  // Xing at byte 13, still VBR
        {"mp2_48.mp2", "MP3", 0, 1152, false},
        {"ac3_20.ac3", "AC3", 0, 1536, false},
        {"ac3_51.ac3", "AC3", 0, 1536, false},
        {"dts_20.dts", "DTS", 0, 512, false},
    };
    const auto expected = expected_values();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto e = expected.at(c.file);
        FedFile fed(fixture(c.file));
        ASSERT_NE(fed.file, nullptr);
        fed.feed_all();
        const Aud& aud = fed.aud;
        const Bytes bytes = read_file(fixture(c.file));
        ASSERT_EQ(aud.format(), c.format);
        const int64_t frames = std::stoll(e["packets"]) + c.extra_frames;
        EXPECT_EQ(aud.frames(), frames);
        const int64_t rate = std::stoll(e["sample_rate"]);
        EXPECT_EQ(aud.sample_rate(), rate);
        EXPECT_EQ(aud.duration(), Rational(frames * c.samples_per_frame, rate));
        const bool vbr = e["bit_rate_mode"] == "VBR";
        EXPECT_EQ(aud.is_vbr(), vbr);
        ASSERT_TRUE(aud.bitrate());
        if (vbr) {
            // The bytes of ffprobe's packets and of the Info/Xing frame in
            // front of them, over the samples of all these frames.
            AudHeader h;
            const size_t at = static_cast<size_t>(aud.initial_skip());
            const int64_t info = aud_check_mpeg(bytes.data() + at, bytes.size() - at, h, nullptr);
            EXPECT_EQ(*aud.bitrate(), Rational((std::stoll(e["packet_bytes"]) + info) * rate,
                                               frames * c.samples_per_frame * 125));
        } else {
            EXPECT_EQ(*aud.bitrate(), Rational(std::stoll(e["bit_rate"]), 1000));
        }
        // Only an ID3v2 tag comes before the first frame.
        int64_t id3 = 0;
        if (bytes.size() > 10 && bytes[0] == 'I' && bytes[1] == 'D' && bytes[2] == '3')
            id3 = 10 + (bytes[6] << 21 | bytes[7] << 14 | bytes[8] << 7 | bytes[9]);
        EXPECT_EQ(aud.initial_skip(), id3);
        EXPECT_EQ(aud.bytes_read(), static_cast<int64_t>(bytes.size()));
        EXPECT_EQ(aud.internal_skip(), 0);
        EXPECT_EQ(aud.final_skip(), 0);
        EXPECT_FALSE(aud.straddles());

        const std::string format = c.format;
        if (format == "MP3") {
            const std::string v = e["version"];
            EXPECT_EQ(aud.version(), v == "Version 1" ? Rational(1) : v == "Version 2" ? Rational(2) : Rational(5, 2));
            EXPECT_EQ(aud.layer(), (std::variant<int, std::string>(e["layer"].back() - '0')));
            const std::string mode = e["mode"].empty() ? e["channel_layout"] : lower(e["mode"]);
            EXPECT_EQ(aud.channel_mode(), mode);
            EXPECT_EQ(aud.emphasis(), "none");
            if (c.encoder)
                EXPECT_EQ(aud.encoder(), e["encoder"]);
            else
                EXPECT_EQ(aud.encoder(), std::nullopt);
        } else if (format == "AC3") {
            std::string mode = *ac3_mode_name(std::stoi(e["acmod"]));
            if (e["lfeon"] == "1")
                mode += ", 1 LFE";
            EXPECT_EQ(aud.channel_mode(), mode);
            EXPECT_EQ(aud.version(), std::nullopt);
        } else {
            EXPECT_EQ(e["channel_layout"], "stereo");
            EXPECT_EQ(aud.channel_mode(), "L + R (stereo)");
        }
    }
}

// ffmpeg's Info frame says "stereo" ahead of LAME's default joint stereo:
// the two modes are one stream, so the Info frame is counted as in the
// other fixtures, only the ID3 tag is initial skip, its encoder text is
// read, and the stream's mode is what its audio frames say.
TEST(AudioStreams, JointStereoKeepsTheInfoFrame) {
    const auto expected = expected_values();
    const auto& e = expected.at("mp3_joint44.mp3");
    FedFile fed(fixture("mp3_joint44.mp3"));
    fed.feed_all();
    EXPECT_EQ(fed.aud.format(), "MP3");
    EXPECT_EQ(fed.aud.frames(), std::stoll(e.at("packets")) + 1);
    EXPECT_EQ(fed.aud.initial_skip(), 45);  // the ID3 tag alone
    EXPECT_EQ(fed.aud.internal_skip(), 0);
    EXPECT_EQ(fed.aud.channel_mode(), lower(e.at("mode")));
    EXPECT_EQ(fed.aud.encoder(), e.at("encoder"));
}

// The second frame's mode must agree with the first's: stereo and joint
// stereo agree either way round, dual channel and mono only with themselves.
TEST(AudioScanner, SecondFrameModes) {
    struct Case {
        int first, rest;
        bool agree;
        const char* mode;
    } cases[] = {
        {0, 1, true, "joint stereo"},  {1, 0, true, "joint stereo"}, {0, 0, true, "stereo"},
        {1, 1, true, "joint stereo"},  {2, 2, true, "dual channel"}, {3, 3, true, "mono"},
        {2, 0, false, "stereo"},       {0, 2, false, "dual channel"}, {1, 3, false, "mono"},
        {3, 1, false, "joint stereo"}, {2, 3, false, "mono"},        {3, 2, false, "dual channel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.rest));
        const Bytes first = mpeg_frame(0xFB, 0x90, static_cast<uint8_t>(c.first << 6), 417);
        const Bytes rest = mpeg_frame(0xFB, 0x90, static_cast<uint8_t>(c.rest << 6), 417);
        const Bytes stream = concat({first, repeat(rest, 5)});
        Aud aud;
        ASSERT_TRUE(aud.feed(0, stream));
        EXPECT_EQ(aud.frames(), c.agree ? 6 : 5);
        EXPECT_EQ(aud.initial_skip(), c.agree ? 0 : 417);
        EXPECT_EQ(aud.channel_mode(), c.mode);
    }
}

TEST(AudioStreams, LocksOnFirstBlockAndKeepsTheTail) {
    const Bytes stream = concat({repeat(mp3_128, 400), Bytes(100, 0)});  // 166,900 bytes
    std::FILE* f = fmemopen(const_cast<uint8_t*>(stream.data()), stream.size(), "rb");
    Aud aud(f);
    ASSERT_TRUE(aud.feed(131072));
    EXPECT_EQ(aud.format(), "MP3");
    EXPECT_EQ(aud.frames(), 131072 / 417);
    EXPECT_EQ(aud.final_skip(), 131072 % 417);
    ASSERT_TRUE(aud.feed(131072));
    EXPECT_EQ(aud.frames(), 400);
    EXPECT_EQ(aud.final_skip(), 100);
    EXPECT_FALSE(aud.feed(131072));  // end of file: the locked stream stays open
    EXPECT_TRUE(aud.is_open());
    EXPECT_EQ(aud.bitrate(), Rational(128));
    EXPECT_EQ(aud.duration(), Rational(400 * 1152, 44100));
    std::fclose(f);
}

TEST(AudioScanner, SingleFrameIsNotCountedYet) {
    const Bytes two = repeat(mp3_128, 2);
    Aud aud;
    ASSERT_TRUE(aud.feed(0, std::span(two.data(), 417 + 100)));
    EXPECT_EQ(aud.frames(), 0);
    EXPECT_EQ(aud.format(), std::nullopt);
    EXPECT_EQ(aud.final_skip(), 517);
    ASSERT_TRUE(aud.feed(0, std::span(two.data() + 517, two.size() - 517)));
    EXPECT_EQ(aud.frames(), 2);
    EXPECT_EQ(aud.format(), "MP3");
    EXPECT_EQ(aud.final_skip(), 0);
    EXPECT_EQ(aud.initial_skip(), 0);
    // The second frame straddled the feeds, but it was not the first frame
    // found by the second feed.
    EXPECT_FALSE(aud.straddles());
}

TEST(AudioScanner, SecondFrameDisagreeingRestarts) {
    // MPEG-1 layer III 128 kbit/s at 48 kHz (384 bytes), then 44.1 kHz frames.
    const Bytes first = mpeg_frame(0xFB, 0x94, 0x00, 384);
    const Bytes stream = concat({Bytes(10, 0), first, repeat(mp3_128, 5)});
    Aud aud;
    ASSERT_TRUE(aud.feed(0, stream));
    EXPECT_EQ(aud.frames(), 5);
    EXPECT_EQ(aud.initial_skip(), 10 + 384);
    EXPECT_EQ(aud.sample_rate(), 44100);
}

TEST(AudioScanner, StraddlingFrames) {
    const Bytes stream = repeat(mp3_128, 6);
    {
        Aud aud;
        ASSERT_TRUE(aud.feed(0, std::span(stream.data(), 2 * 417 + 200)));
        ASSERT_TRUE(aud.feed(0, std::span(stream.data() + 2 * 417 + 200, stream.size() - 2 * 417 - 200)));
        EXPECT_EQ(aud.frames(), 6);
        EXPECT_TRUE(aud.straddles());
    }
    {
        Aud aud;
        for (int k = 0; k < 6; ++k)
            ASSERT_TRUE(aud.feed(0, std::span(stream.data() + 417 * k, 417)));
        EXPECT_EQ(aud.frames(), 6);
        EXPECT_FALSE(aud.straddles());
    }
}

TEST(AudioScanner, SkipsAndVbr) {
    const Bytes padded = mpeg_frame(0xFB, 0x92, 0x00, 418);
    const Bytes fast = mpeg_frame(0xFB, 0xA0, 0x00, 522);  // 160 kbit/s
    const Bytes stream = concat({Bytes(33, 0), mp3_128, mp3_128, Bytes(7, 0), padded, fast, mp3_128, Bytes(5, 0)});
    Aud aud;
    ASSERT_TRUE(aud.feed(0, stream));
    EXPECT_EQ(aud.frames(), 5);
    EXPECT_EQ(aud.initial_skip(), 33);
    EXPECT_EQ(aud.internal_skip(), 7);
    EXPECT_EQ(aud.final_skip(), 5);
    EXPECT_TRUE(aud.padding());
    EXPECT_TRUE(aud.is_vbr());
    // bytes / seconds / 125
    EXPECT_EQ(aud.bitrate(), Rational(int64_t{417 * 3 + 418 + 522} * 44100, int64_t{5} * 1152 * 125));
}

TEST(AudioScanner, EncoderText) {
    auto with = [](std::initializer_list<std::pair<size_t, std::string>> texts) {
        Bytes f = mp3_128;
        for (const auto& [at, text] : texts)
            std::copy(text.begin(), text.end(), f.begin() + static_cast<ptrdiff_t>(at));
        return f;
    };
    using namespace std::string_literals;
    struct Case {
        const char* what;
        Bytes frame;
        std::optional<std::string> encoder;
    } cases[] = {
        {"LAME name", with({{36, "Info"}, {156, "LAME3.100\x55"s}}), "LAME3.100"},
        {"name ends at a blank", with({{36, "Xing"}, {156, "LAME3.99 r"s}}), "LAME3.99"},
        {"name ends at a NUL", with({{36, "xing"}, {156, "Lavc\0"s}}), "Lavc"},
        {"tab in the name", with({{36, "Info"}, {156, "LAME\t3.9"s}}), std::nullopt},
        {"made by", with({{36, "Info"}, {156, "LAME3.100"s}, {240, "Made by someone\0"s}}),
         "LAME3.100 (Made by someone)"},
        {"Aud-X", with({{300, "Aud-X"}}), "Aud-X MP3 5.1"},
        {"nothing", mp3_128, std::nullopt},
    };
    for (const auto& c : cases) {
        const Bytes stream = concat({c.frame, mp3_128, mp3_128});
        Aud aud;
        ASSERT_TRUE(aud.feed(0, stream));
        ASSERT_EQ(aud.frames(), 3) << c.what;
        EXPECT_EQ(aud.encoder(), c.encoder) << c.what;
    }
}

// The Xing/Info header follows the side information, so where it sits
// depends on the version and the channel mode; a header elsewhere is none.
TEST(AudioScanner, TagPlaceByVersionAndMode) {
    using namespace std::string_literals;
    // MPEG-1 layer III at 44100 Hz, 128 kbit/s (417 bytes) and MPEG-2 layer
    // III at 22050 Hz, 64 kbit/s (208 bytes), stereo (0x00) or mono (0xC0).
    struct Case {
        const char* what;
        uint8_t b1, b2, b3;
        size_t length;
        size_t tag_at;
        std::optional<std::string> encoder;
    } cases[] = {
        {"MPEG-1 mono at 21", 0xFB, 0x90, 0xC0, 417, 21, "LAME3.97"},
        {"MPEG-1 stereo at 36", 0xFB, 0x90, 0x00, 417, 36, "LAME3.97"},
        {"MPEG-1 stereo at 21", 0xFB, 0x90, 0x00, 417, 21, std::nullopt},
        {"MPEG-1 mono at 36", 0xFB, 0x90, 0xC0, 417, 36, std::nullopt},
        {"MPEG-2 mono at 13", 0xF3, 0x80, 0xC0, 208, 13, "LAME3.97"},
        {"MPEG-2 stereo at 21", 0xF3, 0x80, 0x00, 208, 21, "LAME3.97"},
        {"MPEG-2 mono at 21", 0xF3, 0x80, 0xC0, 208, 21, std::nullopt},
        {"MPEG-2 stereo at 36", 0xF3, 0x80, 0x00, 208, 36, std::nullopt},
    };
    for (const auto& c : cases) {
        const Bytes audio = mpeg_frame(c.b1, c.b2, c.b3, c.length);
        Bytes tagged = audio;
        const std::string tag = "Info", name = "LAME3.97 "s;
        std::copy(tag.begin(), tag.end(), tagged.begin() + static_cast<ptrdiff_t>(c.tag_at));
        std::copy(name.begin(), name.end(), tagged.begin() + static_cast<ptrdiff_t>(c.tag_at + 120));
        Aud aud;
        ASSERT_TRUE(aud.feed(0, concat({tagged, audio, audio})));
        ASSERT_EQ(aud.frames(), 3) << c.what;
        EXPECT_EQ(aud.encoder(), c.encoder) << c.what;
    }
}

// A first frame that carries the tag has the bit rate the encoder chose for
// the tag: the stream's own rate is the first audio frame's, and only a rate
// that changes after it makes the stream VBR.
TEST(AudioScanner, TagFrameBitRate) {
    auto tagged = [](Bytes f, const char* tag) {
        std::copy(tag, tag + 4, f.begin() + 36);
        return f;
    };
    // MPEG-1 layer III at 44100 Hz stereo: 64 kbit/s (208 bytes), 32 kbit/s
    // (104 bytes), 40 kbit/s (130 bytes).
    const Bytes k64 = mpeg_frame(0xFB, 0x50, 0x00, 208);
    const Bytes k32 = mpeg_frame(0xFB, 0x10, 0x00, 104);
    const Bytes k40 = mpeg_frame(0xFB, 0x20, 0x00, 130);
    struct Case {
        const char* what;
        Bytes stream;
        bool vbr;
        Rational bitrate;
        int64_t frames;
    } cases[] = {
        {"Info frame ahead of a constant rate", concat({tagged(k64, "Info"), repeat(k32, 4)}), false, 32, 5},
        {"Xing frame ahead of a changing rate", concat({tagged(k64, "Xing"), k32, k40, k32}), true,
         Rational((208 + 104 + 130 + 104) * 44100, 4 * 1152 * 125), 4},
        {"Xing frame ahead of its own rate", concat({tagged(k64, "Xing"), k64, k32}), true,
         Rational((208 * 2 + 104) * 44100, 3 * 1152 * 125), 3},
        {"untagged first frame of another rate", concat({k64, repeat(k32, 4)}), true,
         Rational((208 + 104 * 4) * 44100, 5 * 1152 * 125), 5},
        {"untagged constant rate", repeat(k32, 5), false, 32, 5},
    };
    for (const auto& c : cases) {
        Aud aud;
        ASSERT_TRUE(aud.feed(0, c.stream)) << c.what;
        EXPECT_EQ(aud.frames(), c.frames) << c.what;
        EXPECT_EQ(aud.is_vbr(), c.vbr) << c.what;
        EXPECT_EQ(aud.bitrate(), c.bitrate) << c.what;
    }
}

// Garbage after the stream locked: the give-up rules stop it, and it keeps
// what it counted.
TEST(AudioScanner, GiveUpKeepsCounts) {
    Aud aud;
    ASSERT_TRUE(aud.feed(0, repeat(mp3_128, 10)));
    const Bytes garbage(65536, 0x11);
    int feeds = 0;
    while (aud.feed(0, garbage) && feeds < 100)
        ++feeds;
    EXPECT_LT(feeds, 100);
    EXPECT_TRUE(aud.stopped());
    EXPECT_EQ(aud.format(), "MP3");
    EXPECT_EQ(aud.frames(), 10);
    EXPECT_EQ(aud.duration(), Rational(10 * 1152, 44100));
    EXPECT_FALSE(aud.feed(0, repeat(mp3_128, 2)));
    EXPECT_EQ(aud.frames(), 10);
}

// AC3 fed to an object that starts with MPEG audio: the MPEG scan finds
// nothing until the buffer passes the give-up rules; then AC3 locks on the
// buffered bytes without reading the chunk that was refused.
TEST(AudioScanner, FallsBackToAc3) {
    const Bytes one = read_file(fixture("ac3_20.ac3"));
    const Bytes stream = repeat(one, 40);
    std::FILE* f = fmemopen(const_cast<uint8_t*>(stream.data()), stream.size(), "rb");
    Aud aud(f);
    int64_t fed_before = 0;
    while (!aud.format()) {
        fed_before = aud.bytes_read();
        ASSERT_TRUE(aud.feed(65536));
    }
    EXPECT_EQ(aud.format(), "AC3");
    EXPECT_EQ(aud.bytes_read(), fed_before);
    EXPECT_EQ(fed_before, 262144);  // the capacity above 262143 holds no frame
    while (aud.feed(65536)) {
    }
    EXPECT_EQ(aud.frames(), 400);
    EXPECT_EQ(aud.bitrate(), Rational(192));
    EXPECT_EQ(aud.duration(), Rational(400 * 1536, 48000));
    std::fclose(f);
}

namespace {

// An ID3v2.3 tag around payload: "ID3", version, flags and the syncsafe size.
Bytes id3v2_tag(const Bytes& payload) {
    const size_t n = payload.size();
    Bytes tag = {'I', 'D', '3', 3, 0, 0, static_cast<uint8_t>(n >> 21 & 0x7F), static_cast<uint8_t>(n >> 14 & 0x7F),
                 static_cast<uint8_t>(n >> 7 & 0x7F), static_cast<uint8_t>(n & 0x7F)};
    tag.insert(tag.end(), payload.begin(), payload.end());
    return tag;
}

// An ID3v1 tag: "TAG" and 125 bytes, body first.
Bytes id3v1_tag(const Bytes& body) {
    Bytes tag = {'T', 'A', 'G'};
    tag.insert(tag.end(), body.begin(), body.end());
    tag.resize(128, ' ');
    return tag;
}

struct TaggedFeed {
    const Bytes& bytes;
    AudTags tags;
    size_t block = 131072;
    std::string output;
    bool skip_garbage = false;
};

// Feeds bytes as the raw-audio analysis feeds a file, with its tags marked.
std::unique_ptr<Aud> fed_tagged(const TaggedFeed& in) {
    std::FILE* f = fmemopen(const_cast<uint8_t*>(in.bytes.data()), in.bytes.size(), "rb");
    auto aud = std::make_unique<Aud>(f);
    EXPECT_TRUE(aud->set_tags(in.tags));
    if (!in.output.empty())
        EXPECT_TRUE(aud->set_output(in.output, in.skip_garbage));
    while (aud->feed(static_cast<int64_t>(in.block))) {
    }
    if (!in.output.empty())
        EXPECT_TRUE(aud->flush_output());
    std::fclose(f);
    return aud;
}

}  // namespace

// Tag bytes are never taken for frames, whatever they hold: a cover
// picture may carry bytes that look like frame headers, or whole frames.
// They count as initial and final skip, and tag_bytes() says how many of the
// skipped bytes they are.
TEST(AudioTags, TagsAreNeverSearched) {
    // MPEG-1 layer III at 48 kHz, 128 kbit/s: 384 bytes; and at 44.1 kHz,
    // 32 kbit/s, stereo: 104 bytes, short enough for an ID3v1 tag.
    const Bytes other_stream = mpeg_frame(0xFB, 0x94, 0x00, 384);
    const Bytes small = mpeg_frame(0xFB, 0x10, 0x00, 104);
    const Bytes ac3 = repeat(read_file(fixture("ac3_20.ac3")), 40);
    const Bytes frames_tag = id3v2_tag(repeat(other_stream, 30));
    Bytes huge_payload(3 * 1048576, 0);
    for (size_t at = 0; at + 4 < huge_payload.size(); at += 4093)
        std::copy(mp3_128.begin(), mp3_128.begin() + 4, huge_payload.begin() + static_cast<long>(at));
    const Bytes huge_tag = id3v2_tag(huge_payload);
    const Bytes v1 = id3v1_tag(small);
    struct Case {
        const char* what;
        Bytes leading, audio, trailing;
        size_t block;
        const char* format;
        int64_t frames;
    } cases[] = {
        {"frames of another stream in the tag", frames_tag, repeat(mp3_128, 10), v1, 131072, "MP3", 10},
        {"the same fed in small blocks", frames_tag, repeat(mp3_128, 10), v1, 1000, "MP3", 10},
        {"a tag of 3 MiB, beyond the buffer", huge_tag, repeat(mp3_128, 10), {}, 131072, "MP3", 10},
        {"AC3 behind a tag of MPEG frames", frames_tag, ac3, {}, 65536, "AC3", 400},
        {"two tags in a row", concat({frames_tag, id3v2_tag(repeat(other_stream, 2))}), repeat(mp3_128, 10), v1,
         4096, "MP3", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes bytes = concat({c.leading, c.audio, c.trailing});
        const int64_t leading = static_cast<int64_t>(c.leading.size()), trailing = static_cast<int64_t>(c.trailing.size());
        AudTags tags{leading, trailing ? std::optional<int64_t>(static_cast<int64_t>(bytes.size()) - trailing)
                                       : std::nullopt};
        auto aud = fed_tagged({bytes, tags, c.block});
        EXPECT_EQ(aud->format(), c.format);
        EXPECT_EQ(aud->frames(), c.frames);
        EXPECT_FALSE(aud->is_vbr());
        EXPECT_EQ(aud->initial_skip(), leading);
        EXPECT_EQ(aud->internal_skip(), 0);
        EXPECT_EQ(aud->final_skip(), trailing);
        EXPECT_EQ(aud->tag_bytes(), leading + trailing);
        EXPECT_EQ(aud->bytes_read(), static_cast<int64_t>(bytes.size()));
    }
}

// An extraction writes the tags as the skipped bytes they are: all of the
// file without skip_garbage, the frames alone with it.
TEST(AudioTags, ExtractionKeepsTheTagsUnlessSkippingGarbage) {
    TempDir dir;
    const Bytes tag = id3v2_tag(repeat(mpeg_frame(0xFB, 0x94, 0x00, 384), 30));
    const Bytes audio = concat({repeat(mp3_128, 3), Bytes(7, 0x11), repeat(mp3_128, 4)});
    const Bytes v1 = id3v1_tag({});
    const Bytes bytes = concat({tag, audio, v1});
    const AudTags tags{static_cast<int64_t>(tag.size()), static_cast<int64_t>(bytes.size() - v1.size())};
    for (size_t block : {size_t{131072}, size_t{500}}) {
        SCOPED_TRACE(block);
        const std::string all = dir.file("all.mp3"), frames = dir.file("frames.mp3");
        (void)fed_tagged({bytes, tags, block, all, false});
        EXPECT_EQ(read_file(all), bytes);
        (void)fed_tagged({bytes, tags, block, frames, true});
        EXPECT_EQ(read_file(frames), repeat(mp3_128, 7));
    }
}

TEST(AudioTags, MarkedBeforeTheFirstFeed) {
    Aud late;
    ASSERT_TRUE(late.feed(0, repeat(mp3_128, 3)));
    EXPECT_FALSE(late.set_tags({10, std::nullopt}));
    Aud crossed;
    EXPECT_FALSE(crossed.set_tags({100, 50}));
    EXPECT_FALSE(crossed.set_tags({-1, std::nullopt}));
    EXPECT_TRUE(crossed.set_tags({100, 100}));
}

TEST(AudioObject, CloseAndFeedRules) {
    Aud aud;
    EXPECT_FALSE(aud.feed(1048577));
    EXPECT_FALSE(aud.feed(-1));
    ASSERT_TRUE(aud.feed(0, repeat(mp3_128, 3)));
    EXPECT_EQ(aud.printed(), "#aud#");
    aud.close();
    EXPECT_EQ(aud.printed(), "#aud (closed)#");
    EXPECT_FALSE(aud.is_open());
    EXPECT_FALSE(aud.feed(0, mp3_128));
    EXPECT_EQ(aud.format(), std::nullopt);
    EXPECT_EQ(aud.version(), std::nullopt);
    EXPECT_EQ(aud.sample_rate(), std::nullopt);
    EXPECT_EQ(aud.channel_mode(), std::nullopt);
    EXPECT_EQ(aud.frames(), 0);
    EXPECT_EQ(aud.bytes_read(), 0);
    EXPECT_EQ(aud.duration(), Rational(0));
    EXPECT_FALSE(aud.is_vbr());
}

TEST(AudioExtraction, Mp3AsFound) {
    TempDir dir;
    const Bytes input = read_file(fixture("mp3_cbr44.mp3"));
    const Bytes copy = read_file(fixture("mp3_cbr44.copy.mp3"));
    {
        // Only the frames: the Info frame, then what ffmpeg's copy holds.
        const std::string out = dir.file("frames.mp3");
        FedFile fed(fixture("mp3_cbr44.mp3"));
        ASSERT_TRUE(fed.aud.set_output(out, true));
        EXPECT_FALSE(fed.aud.set_output(out, false));
        fed.feed_all(4096);
        ASSERT_TRUE(fed.aud.flush_output());
        EXPECT_FALSE(fed.aud.flush_output());
        const Bytes written = read_file(out);
        ASSERT_EQ(written.size(), copy.size() + 417);
        EXPECT_TRUE(std::equal(copy.begin(), copy.end(), written.begin() + 417));
    }
    {
        // Every byte: the file itself.
        const std::string out = dir.file("all.mp3");
        FedFile fed(fixture("mp3_cbr44.mp3"));
        ASSERT_TRUE(fed.aud.set_output(out));
        fed.feed_all(1000);
        ASSERT_TRUE(fed.aud.flush_output());
        EXPECT_EQ(read_file(out), input);
    }
}

// A restart rewinds the output; the flush cuts what the first attempt wrote
// beyond the final stream.
TEST(AudioExtraction, RestartLeavesNoStaleBytes) {
    TempDir dir;
    const std::string out = dir.file("restart.mp3");
    const Bytes big = mpeg_frame(0xFB, 0xE8, 0x00, 1440);    // 320 kbit/s at 32 kHz
    const Bytes small = mpeg_frame(0xFB, 0x14, 0x00, 104);  // 32 kbit/s at 44.1 kHz
    const Bytes tail = concat({repeat(small, 4), Bytes(9, 0x22)});
    Aud aud;
    ASSERT_TRUE(aud.set_output(out));
    ASSERT_TRUE(aud.feed(0, concat({big, tail})));
    EXPECT_EQ(aud.frames(), 4);
    ASSERT_TRUE(aud.flush_output());
    EXPECT_EQ(read_file(out), tail);
}

TEST(AudioExtraction, AacFramesGetAdtsHeaders) {
    const auto e = expected_values().at("aac_lc.m4a");
    const Bytes adts = read_file(fixture("aac_lc.adts"));
    Bytes config;
    for (size_t k = 0; k + 1 < e.at("config").size(); k += 2)
        config.push_back(static_cast<uint8_t>(std::stoi(e.at("config").substr(k, 2), nullptr, 16)));
    TempDir dir;
    const std::string out = dir.file("track.aac");
    Aud aud(AudFormat::aac, true);
    ASSERT_TRUE(aud.set_output(out, true));
    ASSERT_TRUE(aud.aac_config(config));
    int64_t frames = 0;
    for (size_t at = 0; at + 7 <= adts.size();) {
        const size_t length = (adts[at + 3] & 3u) << 11 | adts[at + 4] << 3 | adts[at + 5] >> 5;
        ASSERT_GE(length, 7u);
        ASSERT_LE(at + length, adts.size());
        ASSERT_TRUE(aud.feed(0, std::span(adts.data() + at + 7, length - 7)));
        at += length;
        ++frames;
    }
    ASSERT_TRUE(aud.flush_output());
    EXPECT_EQ(read_file(out), adts);
    EXPECT_EQ(frames, std::stoll(e.at("packets")));
    EXPECT_EQ(aud.frames(), frames);
    EXPECT_EQ(aud.format(), "AAC");
    EXPECT_EQ(aud.version(), Rational(2));
    EXPECT_EQ(aud.layer(), (std::variant<int, std::string>(std::string("LC (Low Complexity)"))));
    EXPECT_EQ(aud.sample_rate(), std::stoll(e.at("sample_rate")));
    EXPECT_EQ(aud.channel_mode(), "2: front-left, front-right");
    EXPECT_EQ(aud.duration(), Rational(frames * 1024, 44100));
    EXPECT_TRUE(aud.is_vbr());
    EXPECT_FALSE(aud.padding());
}

TEST(AudioExtraction, AacConfigurations) {
    struct Case {
        const char* what;
        Bytes config;
        int32_t object_type;
        int64_t rate;
        const char* layer;
        bool sbr;
        int samples;
        std::optional<uint8_t> adts_byte2;
    } cases[] = {
        {"LC 44.1 kHz stereo", {0x12, 0x10}, 2, 44100, "LC (Low Complexity)", false, 1024, 0x50},
        {"LC 22.05 kHz: implicit SBR", {0x13, 0x90}, 2, 22050, "LC-SBR (Spectral Band Replication)", true, 1024,
         0x5C},
        {"HE-AAC: ADTS carries LC", {0x2B, 0x11, 0x88, 0x00}, 5, 24000, "SBR (Spectral Band Replication)", true,
         1024, 0x58},
        // Only object type 5 sets the SBR flag.
        {"HE-AAC v2", {0xEB, 0x11, 0x88}, 29, 24000, "PS (Parametric Stereo)", false, 1024, 0x58},
        {"960-sample frames", {0x12, 0x14}, 2, 44100, "LC (Low Complexity)", false, 960, 0x50},
        // object type 2, explicit 44100 Hz: ADTS has no place for it
        {"explicit rate", {0x17, 0x80, 0x56, 0x22, 0x10}, 2, 44100, "LC (Low Complexity)", false, 1024,
         std::nullopt},
        {"escaped object type 39", {0xF8, 0xE6, 0x20}, 39, 48000, "ER AAC ELD (Enhanced Low Delay)", false, 1024,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Aud aud(AudFormat::aac, true);
        ASSERT_TRUE(aud.aac_config(c.config));
        const std::string out = dir.file("t.aac");
        const bool output = aud.set_output(out, true);
        EXPECT_EQ(output, c.adts_byte2.has_value());
        const Bytes payload(100, 0x21);
        ASSERT_TRUE(aud.feed(0, payload));
        ASSERT_TRUE(aud.feed(0, payload));
        EXPECT_EQ(aud.version(), Rational(c.object_type));
        EXPECT_EQ(aud.layer(), (std::variant<int, std::string>(std::string(c.layer))));
        EXPECT_EQ(aud.sample_rate(), c.rate);
        EXPECT_EQ(aud.padding(), c.sbr);
        EXPECT_EQ(aud.duration(), Rational(2 * c.samples, c.rate));
        if (!output)
            continue;
        ASSERT_TRUE(aud.flush_output());
        const Bytes written = read_file(out);
        ASSERT_EQ(written.size(), 2u * 107);
        EXPECT_EQ(written[0], 0xFF);
        EXPECT_EQ(written[1], 0xF1);
        EXPECT_EQ(written[2], *c.adts_byte2);
        EXPECT_EQ(written[3], 0x80);  // channel configuration 2, length 107
        EXPECT_EQ(written[4], 107 >> 3);
        EXPECT_EQ(written[5], (107 & 7) << 5 | 0x1F);
        EXPECT_EQ(written[6], 0xFC);
    }
}

// An output set before the configuration: a stream ADTS cannot carry makes
// the flush fail instead of writing a wrong header.
TEST(AudioExtraction, AdtsImpossibleFailsAtFlush) {
    TempDir dir;
    Aud aud(AudFormat::aac, true);
    ASSERT_TRUE(aud.set_output(dir.file("t.aac"), true));
    ASSERT_TRUE(aud.aac_config(Bytes{0x17, 0x80, 0x56, 0x22, 0x10}));
    ASSERT_TRUE(aud.feed(0, Bytes(50, 1)));
    EXPECT_FALSE(aud.flush_output());
    EXPECT_FALSE(aud.has_output());
}

// A walker's reader as input: short reads are no error while bytes arrive;
// the AudioSpecificConfig comes from the same input.
TEST(AudioObject, ReadsFromAnInput) {
    const Bytes stream = concat({Bytes{0x12, 0x10}, Bytes(300, 0x44)});
    size_t at = 0;
    Aud aud(
        [&](uint8_t* into, size_t n) {
            const size_t k = std::min({n, size_t{120}, stream.size() - at});
            std::copy_n(stream.data() + at, k, into);
            at += k;
            return k;
        },
        AudFormat::aac, true);
    EXPECT_FALSE(aud.aac_config(9));
    ASSERT_TRUE(aud.aac_config(2));
    ASSERT_TRUE(aud.feed(200));  // 120 arrive: one frame
    ASSERT_TRUE(aud.feed(200));
    ASSERT_TRUE(aud.feed(200));
    EXPECT_FALSE(aud.feed(200));  // nothing left
    EXPECT_TRUE(aud.is_open());
    EXPECT_EQ(aud.frames(), 3);
    EXPECT_EQ(aud.bytes_read(), 300);
    EXPECT_EQ(aud.sample_rate(), 44100);
    EXPECT_EQ(aud.channel_mode(), "2: front-left, front-right");
    EXPECT_EQ(aud.bitrate(), Rational(300 * 44100, 3 * 1024 * 125));
}

TEST(AudioObject, NameTables) {
    EXPECT_EQ(ac3_mode_name(7), "3 front, 2 rear");
    EXPECT_EQ(ac3_mode_name(11), "unknown");
    EXPECT_EQ(dts_arrangement_name(15), "CL + C+ CR + L + R + SL + S+ S");
    EXPECT_EQ(dts_arrangement_name(16), std::nullopt);
    EXPECT_EQ(aac_channel_configuration_name(7),
              "8: front-center, front-left, front-right, side-left, side-right, back-left, back-right, LFE-channel");
    EXPECT_EQ(aac_channel_configuration_name(0), std::nullopt);
    EXPECT_EQ(aac_object_type_name(45), "USAC");
    EXPECT_EQ(aac_object_type_name(46), std::nullopt);
}

// Random bytes, truncated fixtures and wrongly synced data: every start
// format, several chunk sizes. Nothing may crash, and the counts stay
// consistent with what was fed.
TEST(AudioRobustness, GarbageAndTruncatedInputs) {
    std::mt19937 random(42);
    Bytes noise(600000);
    for (auto& b : noise)
        b = static_cast<uint8_t>(random());
    // Sync bytes everywhere, so every validator is tried a lot.
    Bytes syncs(300000);
    for (size_t k = 0; k < syncs.size(); ++k)
        syncs[k] = std::array<uint8_t, 6>{0xFF, 0x0B, 0x77, 0x7F, 0xFE, 0x1F}[random() % 6];
    std::vector<Bytes> inputs = {noise, syncs};
    for (const char* name : {"mp3_vbr44.mp3", "ac3_51.ac3", "dts_20.dts", "mp2_48.mp2"}) {
        const Bytes f = read_file(fixture(name));
        inputs.push_back(Bytes(f.begin(), f.begin() + static_cast<ptrdiff_t>(f.size() * 2 / 3)));
        Bytes damaged = f;
        for (size_t k = 100; k < damaged.size(); k += 97)
            damaged[k] ^= 0x5A;
        inputs.push_back(concat({damaged, noise}));
    }
    for (const auto& input : inputs) {
        for (int kind = 0; kind < 8; ++kind) {
            for (size_t chunk : {size_t{1000}, size_t{65536}}) {
                Aud aud(static_cast<AudFormat>(kind & 6), kind & 1);
                if (kind == 7) {
                    ASSERT_TRUE(aud.aac_config(Bytes{0x12, 0x10}));
                }
                for (size_t at = 0; at < input.size() && aud.is_open(); at += chunk)
                    (void)aud.feed(0, std::span(input.data() + at, std::min(chunk, input.size() - at)));
                if (!aud.is_open())
                    continue;
                EXPECT_LE(aud.initial_skip() + aud.internal_skip() + aud.final_skip(), aud.bytes_read());
                EXPECT_LE(aud.final_skip(), 1048576);
            }
        }
    }
}

// However a stream is cut into chunks, the scan finds the same frames and
// skips: the resumed search after an incomplete frame or a stretch without
// sync gives what a scan of the whole stream gives.
TEST(AudioRobustness, ChunkingDoesNotChangeTheResult) {
    std::mt19937 random(3);
    auto noise = [&](size_t n) {
        Bytes b(n);
        for (auto& x : b)
            x = static_cast<uint8_t>(random());
        return b;
    };
    struct Input {
        const char* name;
        AudFormat format;
    } names[] = {{"mp3_vbr44.mp3", AudFormat::mpeg},
                 {"mp3_joint44.mp3", AudFormat::mpeg},
                 {"mp2_48.mp2", AudFormat::mpeg},
                 {"ac3_51.ac3", AudFormat::ac3},
                 {"dts_20.dts", AudFormat::dts}};
    std::vector<std::pair<Bytes, AudFormat>> inputs;
    for (const auto& [name, format] : names) {
        const Bytes f = read_file(fixture(name));
        // Garbage cut into the middle of frames, and a frame's worth of it
        // in front of the stream.
        Bytes damaged = noise(700);
        for (size_t at = 0; at < f.size(); at += 1500) {
            const auto end = f.begin() + static_cast<ptrdiff_t>(std::min(f.size(), at + 1500));
            damaged.insert(damaged.end(), f.begin() + static_cast<ptrdiff_t>(at), end);
            if (at % 4500 == 0) {
                const Bytes g = noise(50);
                damaged.insert(damaged.end(), g.begin(), g.end());
            }
        }
        inputs.emplace_back(damaged, format);
    }
    for (const auto& [input, format] : inputs) {
        Aud whole(format);
        ASSERT_TRUE(whole.feed(0, input));
        ASSERT_TRUE(whole.format());
        for (int64_t chunk : {1, 13, 417, 4096}) {
            SCOPED_TRACE(chunk);
            std::FILE* f = fmemopen(const_cast<uint8_t*>(input.data()), input.size(), "rb");
            Aud aud(f, format);
            while (aud.feed(chunk)) {
            }
            std::fclose(f);
            EXPECT_EQ(aud.format(), whole.format());
            EXPECT_EQ(aud.frames(), whole.frames());
            EXPECT_EQ(aud.initial_skip(), whole.initial_skip());
            EXPECT_EQ(aud.internal_skip(), whole.internal_skip());
            EXPECT_EQ(aud.final_skip(), whole.final_skip());
            EXPECT_EQ(aud.encoder(), whole.encoder());
            EXPECT_EQ(aud.is_vbr(), whole.is_vbr());
        }
    }
}

// One byte per feed through a long unsynchronised stretch: each feed looks
// only at the new byte, so this ends quickly. Once MPEG audio gives up, the
// buffer is past the limit for every format: each gives up at its next feed
// and the object closes.
TEST(AudioRobustness, ByteAtATimeGarbage) {
    std::mt19937 random(7);
    Bytes noise(300000);
    for (auto& b : noise)
        b = static_cast<uint8_t>(random() % 0xFF);  // never 0xFF
    const Bytes stream = concat({mp3_128, noise});
    Aud aud;
    size_t at = 0;
    for (; at < stream.size() && aud.scanning_format() == AudFormat::mpeg; ++at)
        ASSERT_TRUE(aud.feed(0, std::span(stream.data() + at, 1)));
    EXPECT_EQ(at, 262144u + 1);  // the refused byte
    EXPECT_EQ(aud.bytes_read(), 262144);
    EXPECT_EQ(aud.scanning_format(), AudFormat::ac3);
    int feeds = 0;
    for (; aud.is_open() && at < stream.size(); ++at, ++feeds)
        (void)aud.feed(0, std::span(stream.data() + at, 1));
    EXPECT_FALSE(aud.is_open());
    EXPECT_EQ(feeds, 3);  // AC3, DTS, then raw AAC, which closes
}

namespace {

// Everything the report reads of an audio object.
void expect_same_counts(const Aud& unread, const Aud& read) {
    EXPECT_EQ(unread.is_open(), read.is_open());
    EXPECT_EQ(unread.stopped(), read.stopped());
    EXPECT_EQ(unread.format(), read.format());
    EXPECT_EQ(unread.version(), read.version());
    EXPECT_EQ(unread.layer(), read.layer());
    EXPECT_EQ(unread.frames(), read.frames());
    EXPECT_EQ(unread.duration(), read.duration());
    EXPECT_EQ(unread.bitrate(), read.bitrate());
    EXPECT_EQ(unread.is_vbr(), read.is_vbr());
    EXPECT_EQ(unread.padding(), read.padding());
    EXPECT_EQ(unread.sample_rate(), read.sample_rate());
    EXPECT_EQ(unread.channel_mode(), read.channel_mode());
    EXPECT_EQ(unread.initial_skip(), read.initial_skip());
    EXPECT_EQ(unread.internal_skip(), read.internal_skip());
    EXPECT_EQ(unread.final_skip(), read.final_skip());
    EXPECT_EQ(unread.bytes_read(), read.bytes_read());
    EXPECT_EQ(unread.straddles(), read.straddles());
}

}  // namespace

// Raw AAC frames of a locked stream counted from their sizes alone give what
// feeding their bytes gives: empty chunks, a frame above the 1 MiB buffer
// limit (the stream stops and keeps its counts) and the frames after it.
TEST(AudioUnread, RawAacCountedFromSizes) {
    struct Case {
        const char* what;
        Bytes config;  // none: locked without a configuration
        std::vector<int64_t> sizes;
    };
    const Case cases[] = {
        {"LC stereo 44.1 kHz", {0x12, 0x10}, {371, 372, 0, 1, 380, 6144}},
        {"HE-AAC 24 kHz core", {0x13, 0x08}, {200, 0, 0, 201}},
        {"960-sample frames", {0x12, 0x14}, {300, 301}},
        {"no configuration", {}, {10, 20}},
        {"a frame above the buffer limit", {0x12, 0x10}, {400, 1048577, 400}},
        {"the buffer grown past 256 KiB", {0x12, 0x10}, {300000, 300001, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Aud read(AudFormat::aac, true);
        Aud unread(AudFormat::aac, true);
        if (!c.config.empty()) {
            ASSERT_TRUE(read.aac_config(c.config));
            ASSERT_TRUE(unread.aac_config(c.config));
        }
        for (const int64_t size : c.sizes) {
            ASSERT_TRUE(unread.counts_unread() || unread.stopped());
            const Bytes frame(static_cast<size_t>(size), 0x21);
            EXPECT_EQ(unread.feed_unread(size), read.feed(0, frame)) << size;
        }
        expect_same_counts(unread, read);
    }
}

// Only a locked raw AAC stream without an output is counted unread: its
// bytes change nothing else. Any other stream refuses and counts nothing.
TEST(AudioUnread, OnlyLockedAacWithoutOutput) {
    Aud mpeg(AudFormat::mpeg, true);
    EXPECT_FALSE(mpeg.counts_unread());
    EXPECT_FALSE(mpeg.feed_unread(100));
    EXPECT_EQ(mpeg.bytes_read(), 0);

    Aud searching(AudFormat::aac, false);
    EXPECT_FALSE(searching.counts_unread());

    TempDir dir;
    Aud extracting(AudFormat::aac, true);
    ASSERT_TRUE(extracting.aac_config(Bytes{0x12, 0x10}));
    EXPECT_TRUE(extracting.counts_unread());
    ASSERT_TRUE(extracting.set_output(dir.file("track.aac")));
    EXPECT_FALSE(extracting.counts_unread()) << "an extraction writes every byte";
    EXPECT_FALSE(extracting.feed_unread(100));
    EXPECT_EQ(extracting.frames(), 0);
    EXPECT_TRUE(extracting.flush_output());

    Aud closed(AudFormat::aac, true);
    closed.close();
    EXPECT_FALSE(closed.counts_unread());
    EXPECT_FALSE(closed.feed_unread(1));
}
