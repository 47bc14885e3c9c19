// Length-prefixed H.264 frames parsed from a source that gives only the
// bytes the parser asks for (feed_frame_from) record exactly what the whole
// frames in memory (feed_frame) record, also on damaged frames, and leave
// the bytes behind a slice header unread.
#include "streams/frame_source.h"
#include "streams/h264_files.h"
#include "streams/vid_compare.h"
#include "streams/vid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quarvelin {
namespace {

using test::Bytes;
using test::bytes_of;
using test::mp4_track;
using test::Piece;
using test::read_file_bytes;

// A frame in memory that hands out exactly the bytes asked for and counts
// them.
struct CountingSource final : FrameSource {
    explicit CountingSource(std::span<const uint8_t> frame) : bytes(frame) {}
    std::span<const uint8_t> bytes_at(uint64_t offset, size_t n) override {
        if (offset >= bytes.size())
            return {};
        n = std::min<size_t>(std::max<size_t>(n, 1), bytes.size() - offset);
        handed += n;
        furthest = std::max<uint64_t>(furthest, offset + n);
        return bytes.subspan(offset, n);
    }
    std::span<const uint8_t> bytes;
    uint64_t handed = 0;
    uint64_t furthest = 0;
};

// A Vid given the decoder configuration record as an uncounted chunk, the
// way the container walkers give it.
struct ConfiguredVid {
    explicit ConfiguredVid(const Bytes& configuration) : record(configuration) {
        if (record.empty())
            record.push_back(0);
        memory = fmemopen(record.data(), record.size(), "rb");
        vid = Vid::open(memory);
        if (vid)
            accepted = vid->feed_uncounted(static_cast<int64_t>(configuration.size()));
    }
    ~ConfiguredVid() {
        vid.reset();
        if (memory)
            std::fclose(memory);
    }
    ConfiguredVid(const ConfiguredVid&) = delete;
    ConfiguredVid& operator=(const ConfiguredVid&) = delete;

    Bytes record;
    std::FILE* memory = nullptr;
    std::unique_ptr<Vid> vid;
    bool accepted = false;
};

void expect_same(const Vid& whole, const Vid& reduced) {
    EXPECT_EQ(reduced.codec_kind(), whole.codec_kind());
    EXPECT_EQ(reduced.length(), whole.length());
    EXPECT_EQ(reduced.error(), whole.error());
    EXPECT_EQ(reduced.user_data(), whole.user_data());
    EXPECT_EQ(reduced.width(), whole.width());
    EXPECT_EQ(reduced.height(), whole.height());
    EXPECT_EQ(reduced.sps_count(), whole.sps_count());
    EXPECT_EQ(reduced.pps_count(), whole.pps_count());
    for (int64_t i = 0; i < whole.sps_count().value_or(0); ++i) {
        EXPECT_EQ(reduced.sps_at(i)->profile_idc, whole.sps_at(i)->profile_idc);
        EXPECT_EQ(reduced.aspect_info(i), whole.aspect_info(i));
    }
    for (int64_t i = 0; i < whole.pps_count().value_or(0); ++i)
        EXPECT_EQ(reduced.pps_at(i)->pic_init_qp_minus26, whole.pps_at(i)->pic_init_qp_minus26);
    EXPECT_EQ(reduced.quant_totals().histogram, whole.quant_totals().histogram);
    EXPECT_EQ(reduced.quant_totals().sum_of_squares, whole.quant_totals().sum_of_squares);
    test::expect_same_frame_records(whole, reduced);
}

const char* const kFixtures[] = {"h264_10bit", "h264_422i10", "h264_444", "h264_cabac",
                                 "h264_cavlc", "h264_cqm",    "h264_interlaced"};

std::string fixture(const std::string& name) { return std::string(QUARVELIN_FIXTURES) + "/" + name + ".mp4"; }

void put_be32(Bytes& b, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k)
        b[at + k] = static_cast<uint8_t>(v >> (24 - 8 * k));
}

// Damage done to every sample (and to the configuration record) before both
// feeds see it: the failures of the length-prefixed parse must come out the
// same whichever way the bytes are read.
struct Damage {
    const char* what;
    std::function<void(Bytes& sample)> sample;
    std::function<void(Bytes& configuration)> configuration;
};

const std::vector<Damage>& damages() {
    static const std::vector<Damage> table = {
        {"none", {}, {}},
        {"first NAL length past the sample's end", [](Bytes& s) { if (s.size() >= 4) put_be32(s, 0, static_cast<uint32_t>(s.size())); }, {}},
        {"a NAL length of zero in front", [](Bytes& s) { s.insert(s.begin(), 4, 0); }, {}},
        {"a length field cut by the sample's end", [](Bytes& s) { s.push_back(0); s.push_back(0); }, {}},
        {"unknown NAL unit type", [](Bytes& s) { if (s.size() > 4) s[4] &= 0xE0; }, {}},
        {"slice header zeroed", [](Bytes& s) { std::fill(s.begin() + std::min<size_t>(s.size(), 5), s.begin() + std::min<size_t>(s.size(), 13), 0); }, {}},
        {"emulation prevention bytes in the header", [](Bytes& s) {
             if (s.size() < 5) return;
             const uint8_t escaped[] = {0, 0, 3, 0, 0, 3, 1};
             s.insert(s.begin() + 5, std::begin(escaped), std::end(escaped));
             put_be32(s, 0, static_cast<uint32_t>(s.size() - 4)); }, {}},
        {"a NAL unit of its header byte only", [](Bytes& s) { const uint8_t one[] = {0, 0, 0, 1, 0x65}; s.insert(s.begin(), std::begin(one), std::end(one)); }, {}},
        {"an access unit delimiter and a second slice", [](Bytes& s) {
             const Bytes copy = s;
             const uint8_t aud[] = {0, 0, 0, 2, 0x09, 0xF0};
             s.insert(s.begin(), std::begin(aud), std::end(aud));
             s.insert(s.end(), copy.begin(), copy.end()); }, {}},
        {"sample cut in half", [](Bytes& s) { s.resize(s.size() / 2); }, {}},
        {"SEI and what follows it overwritten", [](Bytes& s) {
             // x264 puts its banner in an SEI of the first sample.
             if (s.size() > 5 && (s[4] & 31) == 6) std::fill(s.begin() + 5 + (s.size() - 5) * 2 / 3, s.end(), 0xFF); }, {}},
        {"configuration record too short", {}, [](Bytes& c) { c.resize(std::min<size_t>(c.size(), 5)); }},
        {"configuration record with its SPS zeroed", {}, [](Bytes& c) { if (c.size() > 16) std::fill(c.begin() + 9, c.begin() + 16, 0); }},
        {"empty and drop-marker samples", [](Bytes& s) { if (s.size() % 3 == 0) s.clear(); else if (s.size() % 3 == 1) s = {0x7F}; }, {}},
    };
    return table;
}

TEST(VidFrameSource, SameRecordsAsWholeFrames) {
    std::set<std::optional<std::string>> errors;
    for (const char* name : kFixtures) {
        const Bytes file = read_file_bytes(fixture(name));
        const auto [avcc, samples] = mp4_track(file);
        ASSERT_GT(avcc.size, 0u) << name;
        ASSERT_FALSE(samples.empty()) << name;
        for (const Damage& damage : damages()) {
            SCOPED_TRACE(std::string(name) + ": " + damage.what);
            Bytes configuration = bytes_of(file, avcc);
            if (damage.configuration)
                damage.configuration(configuration);
            ConfiguredVid whole(configuration);
            ConfiguredVid reduced(configuration);
            ASSERT_TRUE(whole.vid && reduced.vid);
            EXPECT_EQ(whole.accepted, reduced.accepted);
            EXPECT_TRUE(reduced.vid->reads_on_demand());
            uint64_t sizes = 0;
            uint64_t handed = 0;
            for (const Piece& piece : samples) {
                Bytes sample = bytes_of(file, piece);
                if (damage.sample)
                    damage.sample(sample);
                CountingSource source(sample);
                EXPECT_EQ(reduced.vid->feed_frame_from(source, sample.size()), whole.vid->feed_frame(sample));
                EXPECT_LE(source.furthest, sample.size());
                sizes += sample.size();
                handed += source.handed;
            }
            expect_same(*whole.vid, *reduced.vid);
            EXPECT_LE(handed, sizes);
            errors.insert(reduced.vid->error());
        }
    }
    // The damage reaches the parser's failures, not only its successes.
    for (const auto& error :
         {std::optional<std::string>(), std::optional<std::string>(h264_error_slice),
          std::optional<std::string>(h264_error_unknown_nal), std::optional<std::string>(h264_error_sei)})
        EXPECT_TRUE(errors.contains(error)) << error.value_or("no error");
}

// The bytes of a slice behind its header are never asked for, however many
// there are; the frame's size still counts them all.
TEST(VidFrameSource, ReadsTheSliceHeaderOnly) {
    const Bytes file = read_file_bytes(fixture("h264_cabac"));
    const auto [avcc, samples] = mp4_track(file);
    ASSERT_GE(samples.size(), 2u);
    Bytes configuration = bytes_of(file, avcc);
    ConfiguredVid whole(configuration);
    ConfiguredVid reduced(configuration);
    // The first sample with its SEI and the IDR slice, then the second
    // sample's slice padded to a megabyte.
    const Bytes first = bytes_of(file, samples[0]);
    CountingSource first_source(first);
    EXPECT_TRUE(reduced.vid->feed_frame_from(first_source, first.size()));
    EXPECT_TRUE(whole.vid->feed_frame(first));
    Bytes padded = bytes_of(file, samples[1]);
    padded.resize(padded.size() + (1 << 20), 0x5A);
    put_be32(padded, 0, static_cast<uint32_t>(padded.size() - 4));
    CountingSource source(padded);
    EXPECT_TRUE(reduced.vid->feed_frame_from(source, padded.size()));
    EXPECT_TRUE(whole.vid->feed_frame(padded));
    EXPECT_LT(source.furthest, 256u) << "only the length field and the slice header";
    EXPECT_EQ(reduced.vid->frame_size(1), static_cast<int64_t>(padded.size()));
    expect_same(*whole.vid, *reduced.vid);
    EXPECT_EQ(reduced.vid->error(), std::nullopt);
}

// Only a length-prefixed H.264 stream is read on demand; anything else is
// read whole from the source and parsed as feed_frame() parses it.
TEST(VidFrameSource, OtherStreamsAreReadWhole) {
    const Bytes file = read_file_bytes(std::string(QUARVELIN_FIXTURES) + "/h264_x264_annexb.264");
    ASSERT_FALSE(file.empty());
    auto whole = Vid::open_unbound();
    auto reduced = Vid::open_unbound();
    EXPECT_FALSE(reduced->reads_on_demand()) << "codec not known yet";
    CountingSource source(file);
    EXPECT_EQ(reduced->feed_frame_from(source, file.size()), whole->feed_frame(file));
    EXPECT_EQ(reduced->codec_kind(), 3);
    EXPECT_FALSE(reduced->reads_on_demand()) << "start codes can be anywhere in a chunk";
    EXPECT_EQ(source.furthest, file.size());
    expect_same(*whole, *reduced);

    // A source that cannot give the frame: a short read, as from an input.
    struct Failing final : FrameSource {
        std::span<const uint8_t> bytes_at(uint64_t, size_t) override { return {}; }
    } failing;
    EXPECT_FALSE(reduced->feed_frame_from(failing, 100));
    EXPECT_EQ(reduced->error(), "Errore di lettura");
    EXPECT_EQ(reduced->length(), 2);
}

}  // namespace
}  // namespace quarvelin
