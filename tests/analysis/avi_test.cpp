/*
 * Tests the AVI text reader and the `Avi` file reader. `read_text` writes a payload to a temporary
 * file and passes its length to `avi_read_text`. `reference_unit` restates the repeat-unit search
 * as a plain comparison, so the randomized test can check the reader against it. The `Avi` tests
 * open an ffmpeg fixture and check its accessors. They also rewrite the fixture's idx1 flags and
 * check the key frames that result. A hand-built file with zero rates and no idx1 shows which
 * figures become nullopt or -1.
 */
#include "analysis/avi.h"

#include "analysis/riff_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace quarvelin;
using namespace riff_test;

namespace {

// `QUARVELIN_FIXTURES` is a directory path fixed at build time; the name is appended after a
// slash.
std::string fixture(const std::string& name) { return std::string(QUARVELIN_FIXTURES) + "/" + name; }

// An open failure returns a non-empty text, not nullopt, so it cannot pass a case that expects
// nullopt.
std::optional<std::string> read_text(TempDir& dir, const std::string& bytes, uint64_t n) {
    FileReader file;
    if (!file.open(dir.write("junk.bin", bytes)))
        return std::string("(cannot open)");
    return avi_read_text(file, n);
}

// The repeat search exactly as written: compare copies 1 .. min(4, c - 2)
// with copy 0 byte for byte.
std::optional<size_t> reference_unit(const std::string& s) {
    // Only lengths decide the search, never byte values. "abcdefghi" (n = 9): p = 2 compares copy
    // 1 "cd" with "ab" and fails. p = 3 gives c = 3 and compares copy 1 "def" with "abc", which
    // fails. p = 4 gives c = 2 and returns 4.
    size_t n = s.size();
    for (size_t p = 2; p <= n / 2; ++p) {
        size_t c = n / p;
        // When two copies or fewer fit, the unit is taken without any comparison.
        if (c <= 2)
            return p;
        bool equal = true;
        // At most copies 1 to 4 are compared, and for c = 3 only copy 1. Bytes after copy min(4, c
        // - 2) never affect the answer.
        for (size_t copy = 1; copy <= std::min<size_t>(4, c - 2) && equal; ++copy)
            equal = s.compare(copy * p, p, s, 0, p) == 0;
        if (equal)
            return p;
    }
    // Also reached when n < 4, since the loop then never runs. "abc" gives nullopt.
    return std::nullopt;
}

}  // namespace

TEST(AviReadText, EdgeCases) {
    TempDir dir;
    std::string mixed;
    // Builds "a\xE9" three times (6 bytes); doubled to 12 bytes, its unit is 2.
    for (int k = 0; k < 6; ++k)
        mixed += k % 2 ? "\xE9" : "a";
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<std::string> text;
    } cases[] = {
        {"8 characters 3 times", "DivX503b" "DivX503b" "DivX503b", "DivX503b"},
        {"20 NUL bytes", std::string(20, '\0'), std::nullopt},
        {"3 bytes", "abc", std::nullopt},
        {"9 different characters: taken at p = 4 without comparing", "abcdefghi", "abcd"},
        {"only copies 1 to 4 are compared", "abcabcabcabcabcabXabc", "abc"},
        {"copy 2 differs: the unit grows until c <= 2", "abcabcabXabcabcabc", "abcabca"},
        {"bytes 0xE0-0xEF only", "\xE0\xE1\xE2\xE3\xE4\xE5\xE6\xE7\xE8\xE9\xEA\xEB\xEC\xED\xEE\xEF", std::nullopt},
        {"half ASCII, half 0xE9", mixed + mixed, "a\xE9"},
        {"NUL becomes a blank, trailing blanks cut", std::string("ab\0 \0 ab\0 \0 ab\0 \0 ", 18), "ab"},
        {"a control byte", "a\nb" "a\nb" "a\nb" "a\nb", std::nullopt},
        {"0xA0 is refused", "a\xA0" "a\xA0" "a\xA0" "a\xA0", std::nullopt},
        {"blanks only", std::string(12, ' '), std::nullopt},
        {"bytes after the last whole copy ignored", "xyzxyzxyzxyzxy", "xyz"},
    };
    // Each case reads the whole payload, so n equals the file size.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(read_text(dir, c.bytes, c.bytes.size()), c.text);
    }
    // Nine bytes are asked of an eight-byte file.
    EXPECT_EQ(read_text(dir, "abababab", 9), std::nullopt);  // more than the file holds
    // 2^32 does not fit in 32 bits and far exceeds the file.
    EXPECT_EQ(read_text(dir, "abababab", 0x100000000ull), std::nullopt);
}

TEST(AviReadText, ReadsAtThePositionOnly) {
    TempDir dir;
    FileReader file;
    ASSERT_TRUE(file.open(dir.write("j.bin", "JUNKxyzxyzxyzxyzTAIL")));
    ASSERT_TRUE(file.seek(4));
    // Only the 12 bytes after the seek are examined; the JUNK before and the TAIL after are
    // ignored.
    EXPECT_EQ(avi_read_text(file, 12), "xyz");
}

// The linear search must give the comparison's answer on every input; small
// alphabets and planted repeats make periods and near-periods common.
TEST(AviReadText, RepeatSearchMatchesTheDirectComparison) {
    TempDir dir;
    // A fixed seed makes the 3000 payloads the same on every run.
    std::mt19937 random(7);
    std::vector<std::string> payloads;
    std::string all;
    for (int round = 0; round < 3000; ++round) {
        size_t unit = 1 + random() % 7;
        // Lengths 4 to 63 are always at least 4, so `reference_unit` always runs its loop.
        size_t n = 4 + random() % 60;
        std::string base;
        for (size_t k = 0; k < unit; ++k)
            base += static_cast<char>('a' + random() % 2);
        std::string s;
        while (s.size() < n)
            s += base;
        s.resize(n);
        // Up to two bytes are overwritten, possibly with 'c'. This breaks a planted period while
        // every byte stays a lowercase letter.
        for (int flips = random() % 3; flips > 0; --flips)
            s[random() % n] = static_cast<char>('a' + random() % 3);
        payloads.push_back(s);
        all += s;
    }
    FileReader file;
    // All payloads share one file; `at` accumulates lengths so that each read starts at its own
    // payload.
    ASSERT_TRUE(file.open(dir.write("payloads.bin", all)));
    int64_t at = 0;
    for (const auto& s : payloads) {
        SCOPED_TRACE(s);
        ASSERT_TRUE(file.seek(at));
        at += static_cast<int64_t>(s.size());
        auto expected = reference_unit(s);
        auto text = avi_read_text(file, s.size());
        // If presence differs, dereferencing `text` below would be invalid, hence ASSERT.
        ASSERT_EQ(text.has_value(), expected.has_value());
        if (expected) {
            EXPECT_EQ(*text, s.substr(0, *expected));
        }
    }
}

// Some muxers set AVIIF_TWOCC (0x02) in every idx1 entry: 0x12 marks their
// key frames, 0x02 the others. The same ffmpeg file with its idx1 flags so
// rewritten must give the same key frames; AVIIF_LIST (0x01) beside the
// key-frame bit still makes an entry no key frame.
TEST(Avi, KeyFrameBitBesideOtherFlags) {
    const std::string original = read_file(fixture("avi_msmpeg4_mp3_ac3.avi"));
    const std::vector<Found> chunks = walk(original);
    const auto idx1 = std::find_if(chunks.begin(), chunks.end(), [](const Found& f) { return f.id == "idx1"; });
    ASSERT_NE(idx1, chunks.end());
    struct Case {
        const char* what;
        uint32_t key, other;
        int64_t keyframes;
    } cases[] = {
        {"as ffmpeg wrote it", 0x10, 0x00, 5},
        {"AVIIF_TWOCC on every entry", 0x12, 0x02, 5},
        {"other bits beside the key-frame bit", 0x10 | 0x100 | 0x02, 0x100, 5},
        {"AVIIF_LIST with the key-frame bit", 0x11, 0x00, 0},
    };
    auto reference = Avi::open(fixture("avi_msmpeg4_mp3_ac3.avi"));
    ASSERT_TRUE(reference);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = original;
        int rewritten = 0;
        // idx1 entries are 16 bytes: id, flags, offset, size. The payload starts 8 bytes past the
        // chunk header, and the loop stops before an entry that does not fit whole.
        for (size_t at = idx1->offset + 8; at + 16 <= idx1->offset + 8 + idx1->size; at += 16) {
            if (bytes.compare(at, 4, "00dc") != 0)
                continue;
            // Flags are read from the untouched copy. Entries that were exactly 0x10 get `c.key`,
            // and every other "00dc" entry gets `c.other`.
            put32(bytes, at + 4, get32(original, at + 4) == 0x10 ? c.key : c.other);
            ++rewritten;
        }
        // Guards against the loop missing the index, which would leave every case trivially equal.
        ASSERT_GT(rewritten, 40);
        TempDir dir;
        auto avi = Avi::open(dir.write("flags.avi", bytes));
        ASSERT_TRUE(avi);
        EXPECT_EQ(avi->keyframe_count(), c.keyframes);
        if (c.keyframes == 0)
            continue;
        // Figures of tests/fixtures/avi_msmpeg4_mp3_ac3.expected, as below.
        EXPECT_EQ(avi->keyint_max(), 9);
        EXPECT_EQ(avi->keyint_min(), 8);
        // Each frame's key flag must match the unmodified file, not merely the count.
        for (int64_t i = 0; i < *avi->video_frames(); ++i)
            EXPECT_EQ(avi->is_keyframe(i), reference->is_keyframe(i)) << i;
    }
}

TEST(Avi, AccessorsOnAnFfmpegFile) {
    auto avi = Avi::open(fixture("avi_msmpeg4_mp3_ac3.avi"));
    ASSERT_TRUE(avi);
    EXPECT_EQ(avi->to_string(), "#avi#");
    EXPECT_EQ(avi->width(), 64);
    EXPECT_EQ(avi->height(), 48);
    EXPECT_TRUE(avi->has_index());
    EXPECT_EQ(avi->video_fourcc(), "MP43");
    EXPECT_EQ(avi->video_fps(), Rational(25));
    EXPECT_EQ(avi->video_delay(), Rational(0));
    EXPECT_EQ(avi->audio_tracks(), 2);

    // Figures of tests/fixtures/avi_msmpeg4_mp3_ac3.expected.
    const int64_t frames = *avi->video_frames();
    int64_t non_empty = 0, bytes = 0;
    for (int64_t i = 0; i < frames; ++i) {
        ASSERT_TRUE(avi->video_chunk_size(i));
        bytes += *avi->video_chunk_size(i);
        // Adds 1 for each chunk with a positive size; empty chunks count as frames but not here.
        non_empty += *avi->video_chunk_size(i) > 0;
        ASSERT_TRUE(avi->video_chunk_position(i));
        ASSERT_TRUE(avi->is_keyframe(i));
    }
    EXPECT_EQ(non_empty, 40);
    EXPECT_EQ(bytes, 13377);
    EXPECT_EQ(avi->video_bytes(), 13377);
    EXPECT_EQ(avi->keyframe_count(), 5);
    // Key frames every 8 packets; the empty chunk after the first frame makes
    // the first interval 9 index entries.
    EXPECT_EQ(avi->keyint_max(), 9);
    EXPECT_EQ(avi->keyint_min(), 8);
    // bytes / frames / 125 is kilobits per frame (8 / 1000 = 1 / 125); times 25 fps it gives
    // kilobits per second.
    EXPECT_EQ(avi->video_kbps(), Rational(13377) / Rational(frames) / Rational(125) * Rational(25));
    // Index `frames` is one past the end, and -1 is before it; both give nullopt.
    EXPECT_EQ(avi->video_chunk_size(frames), std::nullopt);
    EXPECT_EQ(avi->video_chunk_size(-1), std::nullopt);
    EXPECT_EQ(avi->is_keyframe(frames), std::nullopt);

    // 0x55 is the MPEG Layer 3 wave format tag; 0x2000, after switching tracks, is AC-3.
    EXPECT_EQ(avi->audio_format(), 0x55);
    EXPECT_EQ(avi->audio_chunks(), 63);
    EXPECT_EQ(avi->audio_bytes(), 6583);
    EXPECT_EQ(avi->audio_channels(), 1);
    EXPECT_EQ(avi->audio_rate(), 44100);
    EXPECT_TRUE(avi->audio_chunk_size(62));
    EXPECT_EQ(avi->audio_chunk_size(63), std::nullopt);
    EXPECT_TRUE(avi->set_audio_track(1));
    EXPECT_EQ(avi->audio_format(), 0x2000);
    EXPECT_EQ(avi->audio_chunks(), 51);  // 50 packets and one empty chunk
    EXPECT_EQ(avi->audio_bytes(), 12800);
    EXPECT_EQ(avi->audio_kbps(), 64);
    EXPECT_EQ(avi->audio_vbr(), true);  // ffmpeg writes dwSampleSize 0
    EXPECT_FALSE(avi->set_audio_track(2));
    EXPECT_FALSE(avi->set_audio_track(-1));
    EXPECT_EQ(avi->audio_format(), 0x2000);  // unchanged by a refused selection
    ASSERT_TRUE(avi->audio_stream_fps());
    ASSERT_TRUE(avi->audio_delay());

    // After close, accessors answer nullopt or false instead of the cached figures.
    avi->close();
    EXPECT_EQ(avi->to_string(), "#avi (closed)#");
    EXPECT_FALSE(avi->has_index());
    EXPECT_FALSE(avi->set_audio_track(0));
    EXPECT_EQ(avi->width(), std::nullopt);
    EXPECT_EQ(avi->video_frames(), std::nullopt);
    EXPECT_EQ(avi->keyframe_count(), std::nullopt);
    EXPECT_EQ(avi->audio_chunks(), std::nullopt);
    EXPECT_EQ(avi->is_keyframe(0), std::nullopt);
}

TEST(Avi, DivisionsByZeroAndMissingIndex) {
    TempDir dir;
    // Video scale and rate 0, audio rate 0, no idx1.
    std::string hdrl = avih() + list("strl", strh("vids", "XVID", 0, 0, 5, 3, 0) + strf_video(64, 48, "XVID")) +
                       list("strl", strh("auds", std::string(4, '\0'), 0, 0, 0, 0, 1) + strf_audio(0x2000, 2, 48000, 24000, 0));
    // movi holds one video chunk and the RIFF has no idx1.
    std::string bytes = chunk("RIFF", "AVI " + list("hdrl", hdrl) + list("movi", chunk("00dc", "abcd")));
    auto avi = Avi::open(dir.write("z.avi", bytes));
    ASSERT_TRUE(avi);
    EXPECT_FALSE(avi->has_index());
    EXPECT_EQ(avi->video_frames(), 3);
    // A missing index gives -1, unlike the nullopt of a closed file.
    EXPECT_EQ(avi->keyframe_count(), -1);
    EXPECT_EQ(avi->keyint_min(), std::nullopt);
    EXPECT_EQ(avi->video_fps(), std::nullopt);
    EXPECT_EQ(avi->video_delay(), std::nullopt);
    EXPECT_EQ(avi->video_kbps(), std::nullopt);
    EXPECT_EQ(avi->audio_delay(), std::nullopt);
    EXPECT_EQ(avi->audio_stream_fps(), std::nullopt);
    EXPECT_EQ(avi->audio_vbr(), false);
    EXPECT_EQ(avi->video_chunk_size(0), std::nullopt);

    // A RIFF whose form type is WAVE is refused.
    EXPECT_FALSE(Avi::open(dir.write("not.avi", std::string("RIFF\4\0\0\0WAVE", 12))));
}
