/*
 * Tests the AVI reader, which parses a RIFF file's headers and, when asked, its index into
 * per-stream tables of chunk positions, lengths and flags. ffmpeg-made fixtures are opened as they
 * are and again after rewrites made here: idx1 offsets made absolute, and OpenDML super and
 * standard indexes put in place of ffmpeg's reserved JUNK. Each result is checked against
 * ffprobe's packet counts, byte totals and key frames, which are read from a .expected file beside
 * the fixture. Small synthetic files built with the riff_test helpers cover the open errors,
 * stream numbering and key-frame statistics. Damaged files check that opening stays bounded, and
 * under AddressSanitizer the allocator hooks measure the peak heap while a file is opened.
 */
#include "analysis/avi_reader.h"

#include "analysis/riff_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocator hooks (declared here: GCC ships the
// runtime without this header).
extern "C" {
// The malloc hook receives each new block and its size, and the free hook receives only the
// pointer being freed.
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*));
size_t __sanitizer_get_allocated_size(const volatile void* p);
}
// Allocation tracking is compiled in only when the sanitizer is active; otherwise peak_allocation
// just runs its function.
#define QUARVELIN_TRACK_ALLOCATIONS 1
#endif

using namespace quarvelin;
using namespace riff_test;

namespace {

// ---------------------------------------------------------------------------
// ffprobe's figures for the fixtures (tests/fixtures/make_avi.sh).

struct Expected {
    // The stream number as ffprobe counts streams.
    int stream;
    // Either video or an audio type. Every line that is not video is matched to the next audio
    // track in order.
    std::string type;
    // Packets counts only non-empty chunks, and bytes is the sum of their lengths.
    int64_t packets, bytes;
    std::vector<int64_t> keys;  // ordinals among the stream's packets
};

// Each line holds a label, the stream number, the type, then label and packets, label and bytes,
// label and keys. The labels are read into word and thrown away. The keys are a comma-separated
// list, or - for none.
std::vector<Expected> read_expected(const std::string& path) {
    std::vector<Expected> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        Expected e;
        std::string word, keys;
        s >> word >> e.stream >> e.type >> word >> e.packets >> word >> e.bytes >> word >> keys;
        if (keys != "-") {
            // Commas become spaces so the stream reads the keys one by one, so 0,26,51 gives 0, 26
            // and 51.
            std::replace(keys.begin(), keys.end(), ',', ' ');
            std::istringstream k(keys);
            int64_t v;
            while (k >> v)
                e.keys.push_back(v);
        }
        out.push_back(e);
    }
    return out;
}

std::string fixture(const std::string& name) { return std::string(QUARVELIN_FIXTURES) + "/" + name; }

// The chunk header before each index entry must be the stream's own, with
// the entry's size: the positions are payload positions.
void expect_positions(const AviReader& r, const std::string& bytes) {
    // A position of at least 8 keeps the header lookup inside the file. Only the first three
    // characters of the video id are compared, so 00db and 00dc both match a 00d tag.
    for (const auto& e : *r.video_index) {
        ASSERT_GE(e.position, 8);
        EXPECT_EQ(bytes.substr(static_cast<size_t>(e.position) - 8, 3), r.video_tag.substr(0, 3));
        // The 4 bytes just before the payload are the chunk's size field, which must equal the
        // index length.
        EXPECT_EQ(get32(bytes, static_cast<size_t>(e.position) - 4), e.length);
    }
    for (int t = 0; t < r.audio_track_count; ++t)
        for (const auto& e : r.tracks[t].index) {
            // Audio chunks must carry the track's full four-character tag.
            EXPECT_EQ(bytes.substr(static_cast<size_t>(e.position) - 8, 4), r.tracks[t].chunk_tag);
            EXPECT_EQ(get32(bytes, static_cast<size_t>(e.position) - 4), e.length);
        }
}

// The index against ffprobe's packets: ffprobe leaves out empty chunks (ffmpeg
// writes some to keep the streams interleaved), so entries of length 0 are
// skipped when counting and numbering.
void expect_matches_ffprobe(const AviReader& r, const std::vector<Expected>& expected, bool with_keys) {
    ASSERT_TRUE(r.video_index);
    int track = 0;
    for (const auto& e : expected) {
        SCOPED_TRACE("stream " + std::to_string(e.stream));
        if (e.type == "video") {
            int64_t packets = 0, bytes = 0;
            std::vector<int64_t> keys;
            for (const auto& v : *r.video_index) {
                if (v.length == 0)
                    continue;
                if (avi_is_keyframe_flags(v.flags))
                    keys.push_back(packets);
                ++packets;
                bytes += v.length;
            }
            EXPECT_EQ(packets, e.packets);
            EXPECT_EQ(bytes, e.bytes);
            EXPECT_EQ(r.total_video_bytes, e.bytes);
            // video_frames counts every index entry, empty ones included, whereas packets leaves
            // them out.
            EXPECT_EQ(r.video_frames, static_cast<int64_t>(r.video_index->size()));
            if (with_keys) {
                EXPECT_EQ(keys, e.keys);
            }
        } else {
            ASSERT_LT(track, r.audio_track_count);
            const AviTrack& t = r.tracks[track++];
            EXPECT_EQ(t.chunks, static_cast<int64_t>(t.index.size()));
            EXPECT_EQ(t.total_bytes, e.bytes);
            // bytes_before is the running sum of the earlier lengths in the same track: lengths 4,
            // 0, 3 give 0, 4, 4.
            int64_t before = 0, packets = 0;
            for (const auto& a : t.index) {
                EXPECT_EQ(a.bytes_before, before);
                before += a.length;
                packets += a.length > 0;
            }
            EXPECT_EQ(packets, e.packets);
        }
    }
    // Fails if the reader has more audio tracks than the expected file lists.
    EXPECT_EQ(track, r.audio_track_count);
}

// Each name has a .avi fixture and a matching .expected file.
const char* const fixtures[] = {"avi_mpeg4_mp3", "avi_xvid_ac3", "avi_msmpeg4_mp3_ac3", "avi_x264_mp3"};

// ---------------------------------------------------------------------------
// Rewrites of an ffmpeg file.

struct Layout {
    size_t movi_type = 0;  // file offset of the "movi" list type
    size_t idx1 = 0;       // offset of the idx1 chunk header
    std::vector<Found> strl_junk;  // the JUNK that ffmpeg reserves in each strl for an indx
    Found hdrl_junk{};             // the JUNK it reserves in hdrl for LIST odml
    std::vector<std::string> tags;  // each stream's chunk id, from idx1
};

// Walks every chunk once. For each strl, it takes the first JUNK among the chunks nested deeper
// than it before the walk leaves the list. For hdrl, it takes the first JUNK at depth 2 that has
// at least 260 bytes. movi_type is the list's offset plus 8, which skips the LIST id and size.
Layout layout_of(const std::string& d) {
    Layout l;
    auto chunks = walk(d);
    for (size_t k = 0; k < chunks.size(); ++k) {
        const Found& f = chunks[k];
        if (f.list_type == "movi")
            l.movi_type = f.offset + 8;
        if (f.id == "idx1")
            l.idx1 = f.offset;
        if (f.list_type == "strl") {
            for (size_t j = k + 1; j < chunks.size() && chunks[j].depth > f.depth; ++j)
                if (chunks[j].id == "JUNK") {
                    l.strl_junk.push_back(chunks[j]);
                    break;
                }
        }
        if (f.id == "JUNK" && f.depth == 2 && f.size >= 260 && l.hdrl_junk.id.empty())
            l.hdrl_junk = f;
    }
    return l;
}

// idx1 offsets counted from the file start instead of the "movi" type.
std::string with_absolute_idx1(std::string d) {
    Layout l = layout_of(d);
    // The entry count is the chunk size divided by 16. Each entry is id, flags, offset and length,
    // so + 8 within an entry is its offset field.
    uint32_t n = get32(d, l.idx1 + 4) / 16;
    for (uint32_t k = 0; k < n; ++k) {
        size_t at = l.idx1 + 8 + 16 * k + 8;
        // Adding the offset of the movi type turns each relative offset into a file offset.
        put32(d, at, get32(d, at) + static_cast<uint32_t>(l.movi_type));
    }
    return d;
}

struct OdmlOptions {
    bool filled = true;      // super indexes point at standard indexes (else nEntriesInUse 0)
    bool keep_idx1 = true;   // else the file ends with the movi list
    int64_t dmlh_frames = -1;  // >= 0: a LIST odml with this dmlh in place of ffmpeg's reserve
};

// The OpenDML form of a small ffmpeg AVI: each strl's reserved JUNK becomes an
// indx whose entries point at ix## standard indexes appended to the file, the
// video's in two parts, the second at the very end of the file. As ffmpeg
// does, each super index entry's dwSize is the whole standard index chunk.
std::string with_opendml(const std::string& original, const OdmlOptions& o) {
    // The layout is read from the original, so cutting off idx1 below does not change the offsets
    // used later.
    Layout l = layout_of(original);
    std::string d = original;
    uint32_t idx1_entries = get32(d, l.idx1 + 4) / 16;
    if (!o.keep_idx1)
        d.resize(l.idx1);

    struct Entry {
        uint32_t position, length;
        bool key;
    };
    std::map<int, std::vector<Entry>> per_stream;
    std::map<int, std::string> tag_of;
    for (uint32_t k = 0; k < idx1_entries; ++k) {
        size_t at = l.idx1 + 8 + 16 * k;
        std::string id = original.substr(at, 4);
        // The stream number comes from the first two digits of the chunk id, so 01wb is stream 1.
        int stream = (id[0] - '0') * 10 + (id[1] - '0');
        tag_of[stream] = id;
        // The relative offset points at the chunk header, so movi_type + offset + 8 is the
        // payload's file position. With movi_type 1000 and offset 4, that gives 1012.
        uint32_t position = static_cast<uint32_t>(l.movi_type) + get32(original, at + 8) + 8;
        // Bit 0x10 of the idx1 flags marks a key frame.
        per_stream[stream].push_back({position, get32(original, at + 12), (get32(original, at + 4) & 0x10) != 0});
    }

    const uint32_t base = static_cast<uint32_t>(l.movi_type);
    // The header holds wLongsPerEntry 2, a zero sub-type, index type 1, the entry count, the chunk
    // id, a 64-bit base at the movi type, and a reserved zero. Each entry stores its offset from
    // that base and its length, with bit 31 set for a frame that is not a key frame.
    auto standard_index = [&](const std::string& tag, const std::vector<Entry>& entries) {
        std::string body = le16(2) + std::string(1, '\0') + std::string(1, '\1') +
                           le32(static_cast<uint32_t>(entries.size())) + tag + le64(base) + le32(0);
        for (const auto& e : entries)
            body += le32(e.position - base) + le32(e.length | (e.key ? 0 : 0x80000000u));
        // The chunk id is ix plus the stream's two digits, for example ix00.
        return chunk("ix" + tag.substr(0, 2), body);
    };

    // Audio standard indexes first, then the video's two parts, so the last
    // chunk of the file is a standard index.
    std::map<int, std::vector<std::pair<uint64_t, uint32_t>>> supers;
    // The map keeps the audio streams in ascending order, and video stream 0 goes last, so its
    // second part ends the file.
    std::vector<int> order;
    for (auto& [stream, entries] : per_stream)
        if (stream != 0)
            order.push_back(stream);
    order.push_back(0);
    for (int stream : order) {
        const auto& entries = per_stream[stream];
        std::vector<std::vector<Entry>> parts;
        if (stream == 0) {
            // An odd count gives the extra entry to the second part: 101 entries split into 50 and
            // 51.
            size_t half = entries.size() / 2;
            parts.emplace_back(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(half));
            parts.emplace_back(entries.begin() + static_cast<std::ptrdiff_t>(half), entries.end());
        } else {
            parts.push_back(entries);
        }
        for (const auto& part : parts) {
            std::string ix = standard_index(tag_of[stream], part);
            // Each super entry records where the ix chunk starts in the file and the size of the
            // whole chunk, its 8-byte header included.
            supers[stream].push_back({d.size(), static_cast<uint32_t>(ix.size())});
            d += ix;
        }
    }

    // The s-th reserved JUNK is taken as the strl of stream s. Only the id is replaced, so the
    // size field and every later byte stay where they were.
    for (size_t s = 0; s < l.strl_junk.size(); ++s) {
        const Found& junk = l.strl_junk[s];
        std::string body = le16(4) + std::string(2, '\0');
        const auto& entries = supers[static_cast<int>(s)];
        // The header holds wLongsPerEntry 4, a zero sub-type and type, nEntriesInUse (0 when not
        // filled), the chunk id and 12 reserved bytes. Each entry is a 64-bit offset, a 32-bit
        // size and a zero.
        body += le32(o.filled ? static_cast<uint32_t>(entries.size()) : 0) + tag_of[static_cast<int>(s)] +
                std::string(12, '\0');
        if (o.filled)
            for (const auto& [offset, size] : entries)
                body += le64(offset) + le32(size) + le32(0);
        // Zero-padded to the JUNK's size so the indx fills the space that was reserved.
        body.resize(junk.size, '\0');
        d.replace(junk.offset, 4, "indx");
        d.replace(junk.offset + 8, body.size(), body);
    }
    if (o.dmlh_frames >= 0) {
        const Found& junk = l.hdrl_junk;
        // 4 bytes for the odml type, 8 for the dmlh header and 4 for the frame count; the padding
        // makes the list exactly fill the JUNK it replaces.
        std::string odml = "odml" + chunk("dmlh", le32(static_cast<uint32_t>(o.dmlh_frames)) +
                                                      std::string(junk.size - 4 - 8 - 4, '\0'));
        d.replace(junk.offset, 4, "LIST");
        d.replace(junk.offset + 8, odml.size(), odml);
    }
    return d;
}

// ---------------------------------------------------------------------------
// A small synthetic AVI: one video stream (3 chunks, one empty) and one audio
// stream, with an idx1 whose offsets count from the "movi" type.

struct Synthetic {
    std::string hdrl_extra = {};  // more chunks at the end of hdrl
    // When false, the file has only the video strl.
    bool audio = true;
    // Flags of the first video entry in idx1.
    uint32_t video_flags = 0x10;
    // When false, the file ends with the movi list.
    bool idx1 = true;
    // When false, idx1 lists only the audio chunk.
    bool idx1_video = true;
};

// The movi chunks start at 4, 16, 28 and 36 counted from the movi type, and their lengths are 4,
// 3, 0 and 6, which are the offsets and lengths idx1 gives them. The video total is 4 + 0 + 6 =
// 10.
std::string synthetic(const Synthetic& o = {}) {
    std::string strl_v = strh("vids", "XVID", 1, 25, 0, 3, 0) + strf_video(64, 48, "XVID");
    std::string strl_a = strh("auds", std::string(4, '\0'), 1, 44100, 0, 0, 0) + strf_audio(0x55, 2, 44100, 16000, 0);
    std::string hdrl = avih() + list("strl", strl_v) + (o.audio ? list("strl", strl_a) : "") + o.hdrl_extra;
    std::string movi = chunk("00dc", "abcd") + chunk("01wb", "xyz") + chunk("00dc", "") + chunk("00dc", "123456");
    std::vector<IdxEntry> entries;
    if (o.idx1_video)
        entries.push_back({"00dc", o.video_flags, 4, 4});
    entries.push_back({"01wb", 0x10, 16, 3});
    if (o.idx1_video) {
        entries.push_back({"00dc", 0, 28, 0});
        entries.push_back({"00dc", 0, 36, 6});
    }
    std::string body = "AVI " + list("hdrl", hdrl) + list("movi", movi) + (o.idx1 ? idx1(entries) : "");
    return chunk("RIFF", body);
}

// ---------------------------------------------------------------------------
// Allocation tracking (under AddressSanitizer): the peak of live heap bytes
// while a file is opened.

#ifdef QUARVELIN_TRACK_ALLOCATIONS
int64_t live_bytes = 0, peak_bytes = 0;
// Counts the requested size and raises the peak whenever the live total passes it.
void on_malloc(const volatile void*, size_t size) {
    live_bytes += static_cast<int64_t>(size);
    peak_bytes = std::max(peak_bytes, live_bytes);
}
void on_free(const volatile void* p) {
    // The free hook has only the pointer, so the size is asked of the sanitizer.
    live_bytes -= static_cast<int64_t>(__sanitizer_get_allocated_size(p));
}
#endif

// Peak heap bytes above what was live before, while f runs; -1 when not
// measured.
template <typename F>
int64_t peak_allocation(F f) {
#ifdef QUARVELIN_TRACK_ALLOCATIONS
    // The static is set only on the first call, so the hooks are installed once; a nonzero result
    // means they were installed.
    static bool installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0;
    if (installed) {
        int64_t base = live_bytes;
        // Resetting the peak to the current live total makes the result the growth during f alone.
        peak_bytes = live_bytes;
        f();
        return peak_bytes - base;
    }
#endif
    f();
    return -1;
}

}  // namespace

// ---------------------------------------------------------------------------

TEST(AviReader, FfmpegFilesMatchFfprobe) {
    for (const char* name : fixtures) {
        SCOPED_TRACE(name);
        std::string path = fixture(std::string(name) + ".avi");
        // Starting from unknown shows that avilib_open itself sets the error to none.
        AviError error = AviError::unknown;
        auto r = avilib_open(path, true, &error);
        ASSERT_TRUE(r) << static_cast<int>(error);
        EXPECT_EQ(error, AviError::none);
        // Files with only idx1 are not read as OpenDML.
        EXPECT_FALSE(r->odml);
        EXPECT_EQ(r->width, 64);
        EXPECT_EQ(r->height, 48);
        // These fixtures name their video chunks 00db.
        EXPECT_EQ(r->video_tag, "00db");
        expect_matches_ffprobe(*r, read_expected(fixture(std::string(name) + ".expected")), true);
        expect_positions(*r, read_file(path));
    }
}

// The reader accepts idx1 offsets counted from the file start as well as from the movi type, and
// gives the same payload positions for both.
TEST(AviReader, AbsoluteIdx1OffsetsGiveTheSameIndex) {
    TempDir dir;
    for (const char* name : fixtures) {
        SCOPED_TRACE(name);
        std::string original = read_file(fixture(std::string(name) + ".avi"));
        auto relative = avilib_open(fixture(std::string(name) + ".avi"), true);
        std::string bytes = with_absolute_idx1(original);
        auto r = avilib_open(dir.write(std::string(name) + ".avi", bytes), true);
        ASSERT_TRUE(r && relative);
        expect_matches_ffprobe(*r, read_expected(fixture(std::string(name) + ".expected")), true);
        expect_positions(*r, bytes);
        ASSERT_EQ(r->video_index->size(), relative->video_index->size());
        for (size_t k = 0; k < r->video_index->size(); ++k)
            EXPECT_EQ((*r->video_index)[k].position, (*relative->video_index)[k].position);
    }
}

// Each fixture is tried with idx1 kept and with the file cut before it, so with idx1 removed the
// OpenDML indexes alone have to give ffprobe's figures.
TEST(AviReader, OpenDmlIndexesGiveTheSameIndex) {
    TempDir dir;
    for (const char* name : fixtures) {
        SCOPED_TRACE(name);
        for (bool keep_idx1 : {true, false}) {
            std::string bytes = with_opendml(read_file(fixture(std::string(name) + ".avi")), {true, keep_idx1, -1});
            auto r = avilib_open(dir.write(std::string(name) + (keep_idx1 ? "-idx1" : "") + ".avi", bytes), true);
            ASSERT_TRUE(r);
            EXPECT_TRUE(r->odml);
            ASSERT_TRUE(r->video_super_index);
            // The video index was written in two parts, so two super entries.
            EXPECT_EQ(r->video_super_index->entries.size(), 2u);
            // Both video standard indexes are read, also the one that ends
            // the file although its super entry's dwSize counts its header.
            expect_matches_ffprobe(*r, read_expected(fixture(std::string(name) + ".expected")), true);
            expect_positions(*r, bytes);
        }
    }
}

TEST(AviReader, OpenDmlWithoutIndexesRescansMovi) {
    TempDir dir;
    std::string original = read_file(fixture("avi_mpeg4_mp3.avi"));
    auto reference = avilib_open(fixture("avi_mpeg4_mp3.avi"), true);
    ASSERT_TRUE(reference);
    const int64_t frames = reference->video_frames;

    // A recording cut off before its indexes were written: super indexes
    // reserved but empty, no idx1, dmlh with the frame count.
    std::string bytes = with_opendml(original, {false, false, frames});
    auto r = avilib_open(dir.write("cut.avi", bytes), true);
    ASSERT_TRUE(r && r->video_index);
    // With no usable index the reader falls back to scanning movi, and the result is not marked
    // OpenDML.
    EXPECT_FALSE(r->odml);
    EXPECT_EQ(r->total_frames, static_cast<uint32_t>(frames));
    expect_positions(*r, bytes);
    // Every video chunk is found; the scan stops at the last of them, so the
    // audio chunks after it are not.
    ASSERT_EQ(r->video_frames, frames);
    EXPECT_EQ(r->total_video_bytes, reference->total_video_bytes);
    for (int64_t k = 0; k < frames; ++k)
        EXPECT_EQ((*r->video_index)[k].position, (*reference->video_index)[k].position);
    const int64_t last_video = reference->video_index->back().position;
    std::vector<AviAudioEntry> before_last;
    for (const auto& a : reference->tracks[0].index)
        if (a.position < last_video)
            before_last.push_back(a);
    ASSERT_EQ(r->tracks[0].chunks, static_cast<int64_t>(before_last.size()));
    EXPECT_LT(r->tracks[0].chunks, reference->tracks[0].chunks);
    for (size_t k = 0; k < before_last.size(); ++k) {
        EXPECT_EQ(r->tracks[0].index[k].position, before_last[k].position);
        EXPECT_EQ(r->tracks[0].index[k].bytes_before, before_last[k].bytes_before);
    }
    // The scanned entries carry no flags, so no key frame is counted, yet stats still exist
    // because there is an index.
    auto stats = avilib_keyframe_stats(*r);
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->count, 0);
    for (const auto& e : *r->video_index)
        EXPECT_EQ(e.flags, 0);

    // Cut in the middle of movi: the scan stops at the end of the file.
    Layout l = layout_of(bytes);
    // Keeps the bytes up to the movi type and half of what follows.
    std::string half = bytes.substr(0, l.movi_type + (bytes.size() - l.movi_type) / 2);
    auto h = avilib_open(dir.write("half.avi", half), true);
    ASSERT_TRUE(h && h->video_index);
    EXPECT_GT(h->video_frames, 0);
    EXPECT_LT(h->video_frames, frames);

    // Without dmlh the rescan looks for no frame at all.
    auto no_dmlh = avilib_open(dir.write("no-dmlh.avi", with_opendml(original, {false, false, -1})), true);
    ASSERT_TRUE(no_dmlh && no_dmlh->video_index);
    EXPECT_EQ(no_dmlh->video_frames, 0);
}

TEST(AviReader, PlainAviWithoutIdx1HasNoIndex) {
    TempDir dir;
    std::string original = read_file(fixture("avi_mpeg4_mp3.avi"));
    Layout l = layout_of(original);
    // Cutting at idx1 drops it and everything after, so a plain AVI has no index and no key-frame
    // stats.
    auto r = avilib_open(dir.write("cut.avi", original.substr(0, l.idx1)), true);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->video_index);
    EXPECT_FALSE(avilib_keyframe_stats(*r));
    // The stream header's dwLength stays the frame count; ffmpeg writes the
    // number of chunks there.
    auto whole = avilib_open(fixture("avi_mpeg4_mp3.avi"), true);
    ASSERT_TRUE(whole);
    EXPECT_EQ(r->video_frames, whole->video_frames);
}

TEST(AviReader, WithoutReadIndexOnlyHeaders) {
    // Passing false for reading the index gives the headers only, with the file left positioned at
    // the start of movi.
    auto r = avilib_open(fixture("avi_msmpeg4_mp3_ac3.avi"), false);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->video_index);
    EXPECT_EQ(r->audio_track_count, 2);
    EXPECT_EQ(r->compressor2, "MP43");
    EXPECT_EQ(r->tracks[0].format_tag, 0x55);
    EXPECT_EQ(r->tracks[0].chunk_tag, "01wb");
    // Format tags 0x55 and 0x2000 are the MP3 and AC3 tracks, with chunk tags 01wb and 02wb.
    EXPECT_EQ(r->tracks[1].format_tag, 0x2000);
    EXPECT_EQ(r->tracks[1].chunk_tag, "02wb");
    EXPECT_EQ(r->tracks[1].sample_rate, 48000);
    EXPECT_EQ(r->tracks[1].kbps, 64);
    EXPECT_EQ(r->file.position(), r->movi_start);
}

// Each case gives the error expected from avilib_open and whether a reader should come back with a
// video index.
TEST(AviReader, OpenResults) {
    TempDir dir;
    std::string nine_audio;
    for (int k = 0; k < 9; ++k)
        nine_audio += list("strl", strh("auds", std::string(4, '\0'), 1, 44100, 0, 0, 0) + strf_audio(0x55, 2, 44100, 16000, 0));
    std::string lower = synthetic();
    // Offsets 0 and 8 are the RIFF id and the form type.
    lower.replace(0, 4, "riff");
    lower.replace(8, 4, "avi ");
    std::string no_movi = chunk("RIFF", "AVI " + list("hdrl", avih() + list("strl", strh("vids", "XVID", 1, 25, 0, 3, 0) +
                                                                                    strf_video(64, 48, "XVID"))));
    std::string no_hdrl = chunk("RIFF", "AVI " + list("movi", chunk("00dc", "abcd")));
    std::string no_strf = chunk("RIFF", "AVI " + list("hdrl", avih() + list("strl", strh("vids", "XVID", 1, 25, 0, 3, 0))) +
                                            list("movi", chunk("00dc", "abcd")));
    std::string wrong_offsets = synthetic();
    {
        Layout l = layout_of(wrong_offsets);
        // idx1 + 8 skips the chunk header and the next + 8 reaches the first entry's offset field,
        // so the first video entry gets offset 1.
        put32(wrong_offsets, l.idx1 + 8 + 8, 1);  // the first video entry points nowhere useful
    }
    std::string past_end = synthetic();
    {
        Layout l = layout_of(past_end);
        // An offset far past the end of a file of a few hundred bytes.
        put32(past_end, l.idx1 + 8 + 8, 0x7FFFFFF0);
    }
    struct Case {
        const char* what;
        std::string bytes;
        AviError error;
        bool index;
    } cases[] = {
        {"complete", synthetic(), AviError::none, true},
        {"lower-case RIFF and AVI marks", lower, AviError::none, true},
        {"shorter than the RIFF header", "RIFF\4\0\0\0AV", AviError::read, false},
        {"not RIFF", "RIFX" + synthetic().substr(4), AviError::not_avi, false},
        {"a WAVE file", std::string("RIFF\4\0\0\0WAVE", 12), AviError::not_avi, false},
        {"no header list", no_hdrl, AviError::no_header_list, false},
        {"no movi list", no_movi, AviError::no_movi, false},
        {"no video format", no_strf, AviError::no_video, false},
        {"idx1 without video entries", synthetic({.idx1_video = false}), AviError::no_video, false},
        {"idx1 offsets match neither rule", wrong_offsets, AviError::none, false},
        {"idx1 offset past the end", past_end, AviError::read, false},
        {"no idx1", synthetic({.idx1 = false}), AviError::none, false},
        {"nine audio streams", synthetic({.hdrl_extra = nine_audio}), AviError::none, false},
        {"interleaved DV stream", synthetic({.hdrl_extra = list("strl", strh("iavs", "dvsd", 1, 25, 0, 3, 0))}),
         AviError::none, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        AviError error = AviError::unknown;
        auto r = avilib_open(dir.write("case.avi", c.bytes), true, &error);
        EXPECT_EQ(error, c.error);
        // A reader comes back exactly when the error is none.
        EXPECT_EQ(r != nullptr, c.error == AviError::none);
        if (r) {
            EXPECT_EQ(r->video_index.has_value(), c.index);
        }
    }
    AviError error = AviError::none;
    // The written file plus a .missing suffix names a path that does not exist.
    EXPECT_FALSE(avilib_open(dir.write("x", "") + ".missing", true, &error));
    EXPECT_EQ(error, AviError::open);
}

TEST(AviReader, SyntheticIndex) {
    TempDir dir;
    // 0x11 sets the key bit together with 0x01, which the stats do not count as a key frame.
    auto r = avilib_open(dir.write("s.avi", synthetic({.video_flags = 0x11})), true);
    ASSERT_TRUE(r && r->video_index);
    ASSERT_EQ(r->video_index->size(), 3u);
    // Three frames including the empty chunk, and 4 + 0 + 6 = 10 bytes.
    EXPECT_EQ(r->video_frames, 3);
    EXPECT_EQ(r->total_video_bytes, 10);
    EXPECT_EQ((*r->video_index)[0].flags, 0x11);
    EXPECT_EQ(r->tracks[0].chunks, 1);
    EXPECT_EQ(r->tracks[0].total_bytes, 3);
    EXPECT_EQ(r->tracks[0].index[0].length, 3);
    // AVIIF_LIST beside the key-frame bit is not a key frame.
    EXPECT_EQ(avilib_keyframe_stats(*r)->count, 0);
}

TEST(AviReader, AudioTagsFollowEachStreamsOwnNumber) {
    // A text stream between video and audio: the audio chunks are "02wb".
    TempDir dir;
    // Stream 0 is video, stream 1 is text and stream 2 is audio.
    std::string strl_v = strh("vids", "XVID", 1, 25, 0, 1, 0) + strf_video(64, 48, "XVID");
    std::string strl_t = strh("txts", std::string(4, '\0'), 1, 25, 0, 1, 0);
    std::string strl_a = strh("auds", std::string(4, '\0'), 1, 44100, 0, 0, 0) + strf_audio(0x55, 2, 44100, 16000, 0);
    std::string movi = chunk("00dc", "abcd") + chunk("02wb", "xyz");
    std::string body = "AVI " + list("hdrl", avih() + list("strl", strl_v) + list("strl", strl_t) + list("strl", strl_a)) +
                       list("movi", movi) + idx1({{"00dc", 0x10, 4, 4}, {"02wb", 0x10, 16, 3}});
    auto r = avilib_open(dir.write("t.avi", chunk("RIFF", body)), true);
    ASSERT_TRUE(r);
    // The audio track keeps its stream number 2 rather than its position among the audio tracks.
    EXPECT_EQ(r->tracks[0].stream_number, 2);
    EXPECT_EQ(r->tracks[0].chunk_tag, "02wb");
    EXPECT_EQ(r->tracks[0].chunks, 1);
    EXPECT_EQ(r->tracks[0].total_bytes, 3);

    // Stream numbers past 99: the tag grows instead of overflowing; no
    // four-character chunk id matches it.
    std::string many;
    // 120 text streams after the video move the audio to stream 121.
    for (int k = 0; k < 120; ++k)
        many += list("strl", strh("txts", std::string(4, '\0'), 1, 25, 0, 1, 0));
    body = "AVI " + list("hdrl", avih() + list("strl", strl_v) + many + list("strl", strl_a)) + list("movi", movi) +
           idx1({{"00dc", 0x10, 4, 4}, {"02wb", 0x10, 16, 3}});
    r = avilib_open(dir.write("many.avi", chunk("RIFF", body)), true);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->tracks[0].chunk_tag, "121wb");
    // The idx1 entry 02wb no longer matches the track, so it has no chunks, while the video entry
    // still counts.
    EXPECT_EQ(r->tracks[0].chunks, 0);
    EXPECT_EQ(r->video_frames, 1);
}

TEST(AviReader, KeyframeStats) {
    // Each case lists the video entries' flags in order, with the expected key-frame count and the
    // smallest and largest interval.
    struct Case {
        std::vector<int64_t> flags;
        int64_t count, min, max;
    } cases[] = {
        {{0x10, 0, 0, 0x10, 0}, 2, 3, 3},
        {{}, 0, 1, 1},
        {{0x10, 0x10, 0x10}, 3, 1, 1},
        {{0x10, 0, 0x10, 0, 0, 0}, 2, 2, 4},
        {{0, 0, 0x10}, 1, 3, 3},
        // The key-frame bit counts beside AVIIF_TWOCC (0x02), not beside
        // AVIIF_LIST (0x01).
        {{0x12, 0x02, 0x02, 0x12, 0x02}, 2, 3, 3},
        {{0x11, 0x10, 0x13, 0x02}, 1, 2, 3},
        {{0x02, 0x02}, 0, 3, 3},
    };
    for (const auto& c : cases) {
        AviReader r;
        r.video_index.emplace();
        // The other two fields of each entry are 0 and 1; only the flags vary.
        for (int64_t f : c.flags)
            r.video_index->push_back({f, 0, 1});
        auto stats = avilib_keyframe_stats(r);
        ASSERT_TRUE(stats);
        EXPECT_EQ(stats->count, c.count);
        EXPECT_EQ(stats->min_interval, c.min);
        EXPECT_EQ(stats->max_interval, c.max);
    }
    // A reader without a video index gives no stats.
    AviReader none;
    EXPECT_FALSE(avilib_keyframe_stats(none));
}

TEST(AviReader, ErrorTexts) {
    EXPECT_EQ(avilib_error_text(AviError::none), "avilib - No Error");
    EXPECT_EQ(avilib_error_text(AviError::no_video), "avilib - AVI file has no video data");
    // A value outside the enum gives the unknown-error text.
    EXPECT_EQ(avilib_error_text(static_cast<AviError>(99)), "avilib - Unkown Error");
    // With an errno, the system's message for it is appended.
    EXPECT_EQ(avilib_error_text(AviError::open, ENOENT), "avilib - Error opening AVI file - No such file or directory");
}

// Damaged headers and indexes: the reader must come back (with a reader or
// an error) without reading out of bounds, looping or allocating from a size
// it has not checked. The heap it uses stays within a few times the file.
TEST(AviReader, MalformedFilesAreBounded) {
    TempDir dir;
    const std::string good = synthetic();
    const Layout l = layout_of(good);
    // A copy of the good file with one 32-bit value written at the given offset.
    auto patched = [&](size_t at, uint32_t v) {
        std::string s = good;
        put32(s, at, v);
        return s;
    };
    auto find = [&](const std::string& s, const std::string& what, size_t from = 0) { return s.find(what, from); };

    // An indx (video) whose entries point where the case says; with a
    // LIST odml dmlh.
    auto odml_file = [&](uint32_t in_use, const std::vector<std::pair<uint64_t, uint32_t>>& entries,
                         const std::string& tail, uint32_t dmlh_frames) {
        // The indx header: wLongsPerEntry 4, nEntriesInUse, the chunk id and 12 reserved bytes,
        // followed by the given entries of offset, size and zero.
        std::string indx = le16(4) + std::string(2, '\0') + le32(in_use) + "00dc" + std::string(12, '\0');
        for (const auto& [offset, size] : entries)
            indx += le64(offset) + le32(size) + le32(0);
        std::string strl_v = strh("vids", "XVID", 1, 25, 0, 3, 0) + strf_video(64, 48, "XVID") + chunk("indx", indx);
        // There is no idx1, so the super index, or a rescan of movi, is the only source of an
        // index.
        std::string hdrl = avih() + list("strl", strl_v) + list("odml", chunk("dmlh", le32(dmlh_frames)));
        std::string movi = chunk("00dc", "abcd") + chunk("01wb", "xyz") + chunk("00dc", "123456");
        return chunk("RIFF", "AVI " + list("hdrl", hdrl) + list("movi", movi)) + tail;
    };
    auto standard_index = [&](uint32_t in_use, uint64_t base, int entries) {
        // The header claims in_use entries, but entries of them are written, each with offset k +
        // 1 and length 4.
        std::string body = le16(2) + std::string(1, '\0') + std::string(1, '\1') + le32(in_use) + "00dc" + le64(base) +
                           le32(0);
        for (int k = 0; k < entries; ++k)
            body += le32(static_cast<uint32_t>(k + 1)) + le32(4);
        return chunk("ix00", body);
    };
    // Where the standard index lands, right after the RIFF, when the indx
    // has room for n entries.
    auto tail_at = [&](size_t n) {
        // The entry count decides the indx size and so the file size; the other arguments do not
        // change it.
        return odml_file(0, std::vector<std::pair<uint64_t, uint32_t>>(n, {0, 0}), "", 0).size();
    };
    // 200 super entries that all point at the one standard index placed after the file.
    std::vector<std::pair<uint64_t, uint32_t>> same_index_many_times(200, {tail_at(200), 0});

    std::string deep;
    // 50000 LIST headers, each claiming nearly 4 GB and nested one inside the next.
    for (int k = 0; k < 50000; ++k)
        deep += "LIST" + le32(0xFFFFFFF0) + "strl";
    std::string many_streams;
    for (int k = 0; k < 200; ++k)
        many_streams += list("strl", strh(k % 2 ? "txts" : "vids", "XVID", 1, 25, 0, 0xFFFFFFFF, 0) +
                                         strf_video(0xFFFFFFFF, 0xFFFFFFFF, "XVID"));
    std::string junk_movi;
    // 2000 bytes that form no chunk at all, placed after the RIFF.
    for (int k = 0; k < 2000; ++k)
        junk_movi += "x";

    // A LIST's size field lies 4 bytes before its type; a chunk's size lies 4 bytes after its id;
    // and strf + 8 is the first field of the video format, biSize.
    const size_t hdrl_size = find(good, "hdrl") - 4;
    const size_t movi_size = find(good, "movi") - 4;
    const size_t idx1_size = l.idx1 + 4;
    const size_t strh_size = find(good, "strh") + 4;
    const size_t strf_size = find(good, "strf") + 4;
    const size_t bi_size = find(good, "strf") + 8;
    // The second strf, which belongs to the audio stream.
    const size_t audio_strf = find(good, "strf", find(good, "strf") + 4);
    struct Case {
        const char* what;
        std::string bytes;
        AviError error;
    } cases[] = {
        {"hdrl size near 4 GB", patched(hdrl_size, 0xFFFFFFF0), AviError::read},
        {"hdrl size negative-looking", patched(hdrl_size, 0x80000001), AviError::read},
        {"hdrl size under 4", patched(hdrl_size, 2), AviError::no_header_list},
        {"movi size near 4 GB", patched(movi_size, 0xFFFFFFFF), AviError::none},
        {"idx1 size near 4 GB", patched(idx1_size, 0xFFFFFFF0), AviError::none},
        {"idx1 size not a multiple of 16", patched(idx1_size, 0x3F), AviError::none},
        {"strh size near 4 GB", patched(strh_size, 0xFFFFFFFF), AviError::no_video},
        {"strh size 0", patched(strh_size, 0), AviError::no_video},
        {"strf size negative-looking", patched(strf_size, 0x80000000), AviError::none},
        {"biSize near 4 GB", patched(bi_size, 0xFFFFFFFF), AviError::none},
        {"cbSize past the chunk", [&] {
             std::string s = good;
             // Payload + 16 is the WAVEFORMATEX cbSize, set to 65535 although the chunk is far
             // shorter.
             s.replace(audio_strf + 8 + 16, 2, le16(0xFFFF));
             return s;
         }(),
         AviError::none},
        {"audio strf of 2 bytes", patched(audio_strf + 4, 2), AviError::none},
        {"indx nEntriesInUse overflow", odml_file(0xFFFFFFFF, {{tail_at(2), 0}, {tail_at(2), 0}},
                                                  standard_index(3, 0, 3), 0),
         AviError::none},
        {"standard index nEntriesInUse overflow",
         odml_file(1, {{tail_at(1), 0}}, standard_index(0xFFFFFFFF, 0, 3), 0), AviError::none},
        {"standard index base offset overflow",
         odml_file(1, {{tail_at(1), 0}}, standard_index(3, 0xFFFFFFFFFFFFFFF0ull, 3), 0), AviError::none},
        {"super index pointing past the end", odml_file(2, {{0xFFFFFFFFFFFFFFFFull, 0}, {1u << 30, 0}}, "", 0),
         AviError::none},
        {"super index pointing 200 times at one standard index",
         odml_file(200, same_index_many_times, standard_index(10000, 0, 10000), 0), AviError::none},
        {"rescan with dmlh frames near 4 G", odml_file(0, {}, junk_movi, 0xFFFFFFFF), AviError::none},
        {"200 streams", synthetic({.hdrl_extra = many_streams}), AviError::none},
        {"lists nested 50000 deep", synthetic({.hdrl_extra = deep}), AviError::none},
        {"top-level LIST of size 0", good + "LIST" + le32(0), AviError::none},
        {"top-level chunk of size near 4 GB", good + "JUNK" + le32(0xFFFFFFFF) + "abcd", AviError::none},
        {"idx1 entries all past the end", [&] {
             std::string s = good;
             for (size_t k = 0; k < 4; ++k)
                 put32(s, l.idx1 + 8 + 16 * k + 8, 0xFFFFFFF0);
             return s;
         }(),
         AviError::read},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir.write("m.avi", c.bytes);
        AviError error = AviError::unknown;
        std::unique_ptr<AviReader> r;
        // avilib_open runs inside peak_allocation so that only its heap growth is measured.
        int64_t peak = peak_allocation([&] { r = avilib_open(path, true, &error); });
        EXPECT_EQ(error, c.error);
        if (peak >= 0) {
            // The bound is four times the file plus 16 KiB, so a file of 400 bytes may peak at
            // 18,000 bytes.
            EXPECT_LE(peak, 4 * static_cast<int64_t>(c.bytes.size()) + 16 * 1024) << "file of " << c.bytes.size();
        }
        // An index entry may point anywhere a 32-bit offset reaches from a
        // base inside the file, never further.
        if (r && r->video_index) {
            for (const auto& e : *r->video_index)
                EXPECT_LE(e.position, static_cast<int64_t>(c.bytes.size()) + 0xFFFFFFFFll);
        }
    }
}
