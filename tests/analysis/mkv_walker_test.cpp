/*
 * Tests the Matroska/WebM walker (parse_mkv followed by mkv_finish) against real fixtures and
 * against files assembled byte by byte with the EBML test helpers. Fixture results are compared
 * with what external tools recorded in ".expected" text files, in both a complete and an ordinary
 * analysis. The built files probe acceptance, track entries, lacing, content encodings,
 * unknown-size elements, unknown IDs, the block counter that paces the walk, and bounded handling
 * of nested, oversized or inconsistent structures.
 */
#include "analysis/mkv_walker.h"

#include "analysis/ebml.h"

#include "analysis/ebml_test_util.h"
#include "analysis/test_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace quarvelin;
using namespace ebml_test;

namespace {

std::string mkv_fixture(const std::string& name) { return std::string(QUARVELIN_FIXTURES) + "/mkv/" + name; }

// ok stays false when the file cannot be opened or parse_mkv refuses it; info then holds whatever
// the parse left.
struct Walk {
    bool ok = false;
    FileinfoMkv info;
};

// mkv_finish runs only on an accepted file, so every test that reads info after a successful walk
// sees the finished state.
Walk walk_path(const std::string& path, const MkvWalkOptions& options = {}) {
    Walk w;
    FileReader file;
    if (!file.open(path))
        return w;
    w.ok = parse_mkv(file, options, w.info);
    if (w.ok)
        mkv_finish(w.info);
    return w;
}

MkvWalkOptions complete_walk() {
    MkvWalkOptions o;
    o.complete = true;
    return o;
}

// The temporary directory lives until walk_path returns, so the written file exists for the whole
// walk.
Walk walk_bytes(const std::string& bytes, const MkvWalkOptions& options = {}) {
    test::TempDir dir;
    return walk_path(dir.write("built.mkv", bytes), options);
}

// Looks a track up by its TrackNumber, not its position in info.tracks; returns the first match or
// nullptr.
const MkvTrack* track(const FileinfoMkv& info, uint64_t number) {
    for (const MkvTrack& t : info.tracks)
        if (t.number == number)
            return &t;
    return nullptr;
}

// What mkvmerge, mkvinfo and ffprobe said about a fixture (make_mkv.sh).
struct ExpectedTrack {
    std::string type, codec, language;
    int64_t packets = 0, bytes = 0;
    int64_t i = 0, p = 0, b = 0;
};
// fields collects every line whose key is not one of the structured keys, holding the rest of the
// line after leading blanks.
struct Expected {
    std::map<std::string, std::string> fields;
    std::map<uint64_t, ExpectedTrack> tracks;
    std::vector<std::vector<std::string>> attachments;
    std::vector<int64_t> editions;
};

// Line forms: "track N type codec language", "packets N count bytes", "frames N i p b",
// "attachment name mime size", "edition atoms", otherwise "key value". A missing file yields an
// empty Expected, which the fixture test rejects by requiring at least one track.
Expected read_expected(const std::string& name) {
    Expected e;
    std::ifstream in(mkv_fixture(name + ".expected"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        // The track entry is created by operator[] on its first mention, whichever of track,
        // packets or frames lines comes first.
        uint64_t n = 0;
        if (key == "track") {
            words >> n;
            words >> e.tracks[n].type >> e.tracks[n].codec >> e.tracks[n].language;
        } else if (key == "packets") {
            words >> n;
            words >> e.tracks[n].packets >> e.tracks[n].bytes;
        } else if (key == "frames") {
            words >> n;
            words >> e.tracks[n].i >> e.tracks[n].p >> e.tracks[n].b;
        } else if (key == "attachment") {
            std::vector<std::string> a(3);
            words >> a[0] >> a[1] >> a[2];
            e.attachments.push_back(a);
        } else if (key == "edition") {
            int64_t atoms = 0;
            words >> atoms;
            e.editions.push_back(atoms);
        } else {
            std::string value;
            std::getline(words >> std::ws, value);
            e.fields[key] = value;
        }
    }
    return e;
}

// The picture types of the video object: H.264 numbers P 0, B 1, I 2;
// MPEG-4 Part 2 I 0, P 1, B 2.
struct TypeCounts {
    int64_t i, p, b;
};
// A missing count becomes -1, so it fails the comparison with any expected count instead of
// passing as 0. Every codec other than V_MPEG4/ISO/AVC is read in the MPEG-4 Part 2 order.
TypeCounts type_counts(const Vid& vid, const std::string& codec) {
    auto n = [&](int type) { return vid.type_count(type, 0, 0).value_or(-1); };
    if (codec == "V_MPEG4/ISO/AVC")
        return {n(2), n(0), n(1)};
    return {n(0), n(1), n(2)};
}

}  // namespace

// Every fixture against what the tools say about it, in a complete and in
// an ordinary analysis.
TEST(MkvWalker, Fixtures) {
    struct Case {
        const char* file;
        const char* expected;
        bool video_fed;   // a video object parses the frames
        bool audio_fed;   // an audio object counts the frames
    };
    // The two flags say which stream objects are expected to see frames; for the remaining tracks
    // only the block counters and metadata are checked.
    const Case cases[] = {
        {"mkv_x264_aac.mkv", "mkv_x264_aac", true, true},
        {"mkv_mpeg4_ac3.mkv", "mkv_mpeg4_ac3", true, true},
        {"webm_vp8_vorbis.webm", "webm_vp8_vorbis", false, false},
        {"mkv_live.mkv", "mkv_live", true, true},
        {"mkv_merged.mkv", "mkv_merged", true, true},
        // The zlib-compressed video is counted but not parsed.
        {"mkv_compressed.mkv", "mkv_compressed", false, true},
        // So is the zlib-compressed MP3 track: its stream object finds no frame.
        {"mkv_mp3_zlib.mkv", "mkv_mp3_zlib", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Expected e = read_expected(c.expected);
        ASSERT_FALSE(e.tracks.empty());
        // Each fixture is walked twice. The metadata checks are shared, and frame counts are exact
        // only in the complete walk.
        for (bool complete : {true, false}) {
            SCOPED_TRACE(complete ? "complete" : "ordinary");
            MkvWalkOptions options;
            options.complete = complete;
            Walk w = walk_path(mkv_fixture(c.file), options);
            ASSERT_TRUE(w.ok);
            const FileinfoMkv& info = w.info;
            EXPECT_EQ(info.doc_type, e.fields.at("doctype"));
            EXPECT_EQ(info.muxing_app, e.fields.at("muxing_app"));
            EXPECT_EQ(info.writing_app, e.fields.at("writing_app"));
            EXPECT_EQ(info.title, e.fields.count("title") ? std::optional(e.fields.at("title")) : std::nullopt);
            if (e.fields.count("duration_ns")) {
                ASSERT_TRUE(info.duration);
                // The expected duration is in nanoseconds, so it is compared as that count over
                // 10^9 seconds.
                EXPECT_EQ(*info.duration, Rational(std::stoll(e.fields.at("duration_ns")), 1000000000));
            } else {
                EXPECT_FALSE(info.duration);
            }
            if (e.fields.count("date_utc")) {
                ASSERT_TRUE(info.date_utc);
                // Replacing the character after "YYYY-MM-DD" with 'T' and appending "Z" turns the
                // walker's date text into the ISO 8601 UTC form the tools print.
                std::string iso = info.date_utc->to_string();
                iso[10] = 'T';
                EXPECT_EQ(iso + "Z", e.fields.at("date_utc"));
            }
            EXPECT_FALSE(info.multisegment);
            ASSERT_EQ(info.tracks.size(), e.tracks.size());
            // Every fixture has exactly one video and one audio track; the per-track checks below
            // rely on this.
            EXPECT_EQ(info.video, 1);
            EXPECT_EQ(info.audio, 1);
            for (const auto& [number, x] : e.tracks) {
                SCOPED_TRACE(number);
                const MkvTrack* t = track(info, number);
                ASSERT_TRUE(t);
                EXPECT_EQ(t->track_type, x.type);
                EXPECT_EQ(t->codec_id, x.codec);
                EXPECT_EQ(t->language, x.language);
                if (x.type == "video") {
                    ASSERT_TRUE(t->low);
                    // All fixtures are encoded at 64×48 and 25 fps.
                    EXPECT_EQ(t->pixel_width, 64);
                    EXPECT_EQ(t->pixel_height, 48);
                    EXPECT_EQ(t->framerate, Rational(25));
                    if (complete) {
                        EXPECT_EQ(t->low->blocks, x.packets);
                    }
                    // continue skips only the rest of this track's checks; the loop goes on with
                    // the next track.
                    if (!c.video_fed) {
                        EXPECT_FALSE(t->low->vid);
                        continue;
                    }
                    ASSERT_TRUE(t->low->vid);
                    const Vid& vid = *t->low->vid;
                    EXPECT_EQ(vid.error(), std::nullopt);
                    if (complete) {
                        EXPECT_EQ(static_cast<int64_t>(vid.frame_records().size()), x.packets);
                        const TypeCounts n = type_counts(vid, x.codec);
                        EXPECT_EQ(n.i, x.i);
                        EXPECT_EQ(n.p, x.p);
                        EXPECT_EQ(n.b, x.b);
                    } else {
                        // An ordinary analysis stops after a bounded number of blocks, so the
                        // video object holds some frames but at most 20.
                        EXPECT_GE(vid.frame_records().size(), 5u);
                        EXPECT_LE(vid.frame_records().size(), 20u);
                    }
                } else if (c.audio_fed) {
                    ASSERT_TRUE(t->low);
                    ASSERT_TRUE(t->low->aud);
                    if (complete) {
                        EXPECT_EQ(t->low->aud->frames(), x.packets);
                        EXPECT_EQ(t->low->bytes, x.bytes);
                    } else {
                        // The ordinary walk ends before the audio is exhausted, so fewer frames
                        // are counted than the tools report.
                        EXPECT_LT(t->low->aud->frames(), x.packets);
                    }
                } else if (t->low) {
                    // A track with neither flag may still have a stream object, but it must not
                    // have counted any frame.
                    EXPECT_EQ(t->low->aud ? t->low->aud->frames() : 0, 0);
                }
            }
            ASSERT_EQ(info.attachments.size(), e.attachments.size());
            for (size_t k = 0; k < e.attachments.size(); ++k) {
                const MkvAttachment& a = info.attachments[k];
                EXPECT_EQ(a.file_name, e.attachments[k][0]);
                EXPECT_EQ(a.mime_type, e.attachments[k][1]);
                ASSERT_TRUE(a.data);
                EXPECT_EQ(a.data->size, std::stoll(e.attachments[k][2]));
            }
            ASSERT_EQ(info.editions.size(), e.editions.size());
            // Only the top-level chapter atoms of each edition are compared with the recorded
            // counts.
            for (size_t k = 0; k < e.editions.size(); ++k)
                EXPECT_EQ(static_cast<int64_t>(info.editions[k].chapters.size()), e.editions[k]);
        }
    }
}

// The chapters of the chapter XML that make_mkv.sh muxes, normalised.
TEST(MkvWalker, NestedChaptersInTwoLanguages) {
    // An ordinary analysis is enough here: chapters are read in full even though the block walk
    // stops early.
    Walk w = walk_path(mkv_fixture("mkv_merged.mkv"));
    ASSERT_TRUE(w.ok);
    ASSERT_EQ(w.info.editions.size(), 1u);
    const MkvEdition& edition = w.info.editions[0];
    EXPECT_EQ(edition.uid, 4242u);
    EXPECT_TRUE(edition.is_default);
    EXPECT_FALSE(edition.ordered);
    ASSERT_EQ(edition.chapters.size(), 2u);
    const MkvChapterAtom& opening = edition.chapters[0];
    EXPECT_EQ(opening.uid, 11u);
    EXPECT_EQ(opening.start, Rational(0));
    EXPECT_EQ(opening.end, Rational(1));  // the next chapter's start
    ASSERT_EQ(opening.displays.size(), 2u);
    EXPECT_EQ(opening.displays[0].title, "Opening");
    EXPECT_EQ(opening.displays[0].language, "eng");
    EXPECT_EQ(opening.displays[1].title, "Anfang");
    EXPECT_EQ(opening.displays[1].language, "ger");
    ASSERT_EQ(opening.children.size(), 1u);
    // Chapter times are in seconds; the child runs from 1/4 s to 1/2 s inside its parent's 0 to 1
    // s.
    EXPECT_EQ(opening.children[0].start, Rational(1, 4));
    EXPECT_EQ(opening.children[0].end, Rational(1, 2));
    EXPECT_EQ(opening.children[0].displays.size(), 2u);
    const MkvChapterAtom& ending = edition.chapters[1];
    EXPECT_EQ(ending.start, Rational(1));
    EXPECT_EQ(ending.end, w.info.duration);  // the last one ends with the segment
    EXPECT_EQ(ending.displays[1].title, "Schluss");
}

// Extracting the AAC track writes what ffmpeg's ADTS muxer writes.
TEST(MkvWalker, AudioExtractionWritesTheTrackAsAdts) {
    for (const char* name : {"mkv_x264_aac", "mkv_merged"}) {
        SCOPED_TRACE(name);
        test::TempDir dir;
        MkvWalkOptions options;
        options.complete = true;
        // audio_demux counts audio tracks, not TrackNumbers: 1 picks the AAC track, which is track
        // 2 after the video track 1.
        options.audio_demux = 1;
        options.audio_output = dir.path() + "/track.aac";
        Walk w = walk_path(mkv_fixture(std::string(name) + ".mkv"), options);
        ASSERT_TRUE(w.ok);
        Aud* aud = w.info.extraction_aud();
        ASSERT_TRUE(aud);
        // The output is compared as a file, so anything buffered must be written out first.
        ASSERT_TRUE(aud->flush_output());
        // Only the chosen track has a stream object; the video gets none.
        const MkvTrack* video = track(w.info, 1);
        ASSERT_TRUE(video);
        EXPECT_FALSE(video->low);
        // An extraction walk reads neither attachments nor chapters.
        EXPECT_TRUE(w.info.attachments.empty());
        EXPECT_TRUE(w.info.editions.empty());
        EXPECT_EQ(test::read_file(options.audio_output), test::read_file(mkv_fixture(std::string(name) + ".adts")));
    }
}

TEST(MkvWalker, ExtractionOfATrackWithoutStreamObjectFails) {
    test::TempDir dir;
    MkvWalkOptions options;
    options.complete = true;
    options.audio_demux = 1;
    options.audio_output = dir.path() + "/track.ogg";
    // The Vorbis track gets no stream object, so asking to extract it makes the whole walk fail.
    EXPECT_FALSE(walk_path(mkv_fixture("webm_vp8_vorbis.webm"), options).ok);
    options.audio_demux = 2;  // there is one audio track
    options.audio_output = dir.path() + "/track.aac";
    EXPECT_FALSE(walk_path(mkv_fixture("mkv_x264_aac.mkv"), options).ok);
}

// Built files: what the walker accepts and how it reads the element tree.
TEST(MkvWalker, AcceptedFiles) {
    struct Case {
        const char* name;
        std::string bytes;
        bool accepted;
        std::string doc_type;
        bool multisegment;
    };
    const std::string info = element(0x1549A966, uint_element(0x2AD7B1, 1000000));
    // A missing EBML header defaults the DocType to "matroska", while any DocType other than
    // matroska or webm is refused, as is a file without a Segment. A second Segment only sets
    // multisegment: its track entry is not read.
    const Case cases[] = {
        {"EBML header and Segment", ebml_header() + segment(info), true, "matroska", false},
        {"Segment first, default DocType", segment(info), true, "matroska", false},
        {"webm", ebml_header("webm") + segment(info), true, "webm", false},
        {"another DocType", ebml_header("mka-not") + segment(info), false, "", false},
        {"no Segment", ebml_header(), false, "", false},
        {"second Segment", ebml_header() + segment(info) + segment(tracks(track_entry(1, 1, "V_X"))), true,
         "matroska", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Walk w = walk_bytes(c.bytes);
        EXPECT_EQ(w.ok, c.accepted);
        if (!c.accepted)
            continue;
        EXPECT_EQ(w.info.doc_type, c.doc_type);
        EXPECT_EQ(w.info.multisegment, c.multisegment);
        EXPECT_TRUE(w.info.tracks.empty());  // a second Segment is not read
    }
}

TEST(MkvWalker, TrackEntries) {
    const std::string video = element(0xE0, uint_element(0xB0, 720) + uint_element(0xBA, 576) +
                                                 uint_element(0x54B0, 0) + uint_element(0x54BA, 0));
    // Entries appear in the order 2, 1, unnumbered, 3, 4, 5; the walk stores them by number, and
    // the unnumbered entry is counted as audio but not kept as a track.
    const std::string file =
        ebml_header() +
        segment(tracks(track_entry(2, 1, "V_MPEG4/ISO/AVC", video + element(0x63A2, std::string("\x01\x64\x00\x0A", 4)) +
                                                                 uint_element(0x23E383, 40000000)) +
                       track_entry(1, 2, "A_AAC", element(0x63A2, "\x12\x10") + element(0x22B59C, "fre")) +
                       element(0xAE, uint_element(0x83, 2) + element(0x86, "A_AC3")) +  // no TrackNumber
                       track_entry(3, 1, "V_MS/VFW/FOURCC", element(0x63A2, std::string(16, '\0') + "DIV3" + std::string(20, '\0'))) +
                       track_entry(4, 17, "S_TEXT/UTF8") + track_entry(5, 2, "A_VORBIS")) +
                // A second Tracks element is not read.
                tracks(track_entry(9, 1, "V_MPEG4/ISO/ASP")));
    // No block follows the Tracks, so stream objects exist but have seen no frame.
    Walk w = walk_bytes(file);
    ASSERT_TRUE(w.ok);
    const FileinfoMkv& info = w.info;
    ASSERT_EQ(info.tracks.size(), 5u);
    for (size_t k = 0; k < 5; ++k)
        EXPECT_EQ(info.tracks[k].number, k + 1);
    EXPECT_EQ(info.video, 2);
    EXPECT_EQ(info.audio, 3);  // the entry without a number counts
    EXPECT_EQ(info.subtitle, 1);

    const MkvTrack& avc = *track(info, 2);
    EXPECT_EQ(avc.display_width, 720);
    EXPECT_EQ(avc.display_height, 576);
    // The 40000000 on the AVC entry gives the expected 25, one frame every 40 ms in nanoseconds.
    EXPECT_EQ(avc.framerate, Rational(25));
    // No language was written for this entry, so "eng" here is the walker's default.
    EXPECT_EQ(avc.language, "eng");
    ASSERT_TRUE(avc.low);
    // The codec private data waits, unapplied, for the first block, and this file has none.
    ASSERT_TRUE(avc.low->pending_private);
    EXPECT_EQ(avc.low->pending_private->size, 4);

    const MkvTrack& aac = *track(info, 1);
    EXPECT_EQ(aac.language, "fre");
    ASSERT_TRUE(aac.low && aac.low->aud);
    ASSERT_TRUE(aac.low->pending_private);
    EXPECT_EQ(aac.low->pending_private->size, 2);

    // (Their video objects saw no frame, so the walk's end dropped them.)
    const MkvTrack& vfw = *track(info, 3);
    ASSERT_TRUE(vfw.low);
    EXPECT_FALSE(vfw.low->pending_private);
    // 16 zero bytes, "DIV3" and 20 more zero bytes make the 40-byte private data; the FourCC is
    // taken from offset 16.
    ASSERT_TRUE(vfw.codec_private);
    EXPECT_EQ(vfw.codec_private->size, 40);
    EXPECT_EQ(vfw.fourcc, "DIV3");
    EXPECT_FALSE(avc.fourcc);

    EXPECT_FALSE(track(info, 4)->low);  // subtitles
    EXPECT_FALSE(track(info, 5)->low);  // Vorbis is not analysed
}

TEST(MkvWalker, UnknownIdsAreRecordedOnce) {
    const std::string unknown_in_segment = element(0x3A5555, "x");
    // The unknown element occurs three times in the Segment, and the track entry also holds an
    // unknown child beside known ones.
    const std::string file = element(0xD5, "top") + ebml_header() +
                             segment(unknown_in_segment + element(0x1254C367, "tags") +
                                     element(0x1C53BB6B, "cues") + element(0x114D9B74, "seek") +
                                     unknown_in_segment + element(0xEC, "void") +
                                     tracks(element(0xAE, uint_element(0xD7, 1) + uint_element(0x83, 1) +
                                                              element(0x9A, "\x01") + element(0xEC, ""))) +
                                     unknown_in_segment);
    // A file whose first element is unknown is no Matroska file.
    test::TempDir dir;
    FileReader first_unknown;
    ASSERT_TRUE(first_unknown.open(dir.write("unknown-first.mkv", file)));
    // The same bytes with the unknown element moved to the end are accepted below.
    EXPECT_FALSE(mkv_probe(first_unknown));
    Walk w = walk_bytes(file.substr(element(0xD5, "top").size()) + element(0xD5, "top"));
    ASSERT_TRUE(w.ok);
    // Each record is an ID, its parent's ID (none at top level) and a number matching its nesting
    // depth: 0 at top level, 1 in the Segment, 3 in a track entry. Records keep first-seen order,
    // and repeats add nothing.
    const std::vector<MkvUnknownId> expected = {
        {0x3A5555, 0x18538067, 1},
        {0x9A, 0xAE, 3},
        {0xD5, std::nullopt, 0},
    };
    EXPECT_EQ(w.info.unknown_ids, expected);
}

// Blocks of a video and an audio track, laced and not, and the counters.
TEST(MkvWalker, BlocksAndLacing) {
    // Two MPEG audio frames (MPEG-1 layer III, 128 kbit/s, 44.1 kHz: 417
    // bytes each) laced in one block, four times.
    std::string frame(417, '\0');
    // The first four bytes form the MPEG audio frame header for the rate and bitrate named above;
    // the rest stays zero.
    frame[0] = '\xFF';
    frame[1] = '\xFB';
    frame[2] = '\x90';
    frame[3] = '\x00';
    // Xiph lacing: the count byte 1 means two frames, the first size 417 is written as 255 + 162,
    // and the last frame's size is what remains.
    const std::string xiph = std::string("\x01", 1) + std::string("\xFF\xA2", 2) + frame + frame;  // 255 + 162
    // EBML lacing writes the first size as a variable-length integer; fixed lacing splits the data
    // evenly.
    const std::string ebml = std::string("\x01", 1) + vint(417) + frame + frame;
    const std::string fixed = std::string("\x01", 1) + frame + frame;
    std::string blocks;
    // The flag bytes select Xiph, EBML, fixed and no lacing in turn; the unlaced block is 834
    // bytes holding both frames.
    blocks += simple_block(2, xiph, 0x82);
    blocks += simple_block(2, ebml, 0x86);
    blocks += simple_block(2, fixed, 0x84);
    blocks += simple_block(2, frame + frame, 0x80);
    // Bad lace headers: the blocks are not fed, their track's bytes not counted.
    blocks += simple_block(2, std::string("\x01", 1) + vint(5000) + frame, 0x86);       // beyond the block
    blocks += simple_block(2, std::string("\x00", 1) + frame, 0x86);                    // EBML, one frame
    blocks += simple_block(2, std::string("\x01\xFF", 2) + frame, 0x86);                // unknown size
    // The VP9 track has no video object, but this block and the grouped one below are still
    // counted: 13 and 10 payload bytes.
    blocks += simple_block(1, "not a picture");                                         // video, unsupported
    // A block for a track number with no entry is skipped without counting anywhere.
    blocks += simple_block(7, "no such track");
    blocks += element(0xA0, element(0xA1, vint(1) + std::string("\0\0\0", 3) + "in a group") +
                                uint_element(0xFB, 1));
    const std::string file = ebml_header() + segment(tracks(track_entry(1, 1, "V_VP9") + track_entry(2, 2, "A_MPEG/L3")) +
                                                     cluster(blocks));
    Walk w = walk_bytes(file, complete_walk());
    ASSERT_TRUE(w.ok);
    const MkvTrack& video = *track(w.info, 1);
    ASSERT_TRUE(video.low);
    EXPECT_FALSE(video.low->vid);
    EXPECT_EQ(video.low->blocks, 2);
    EXPECT_EQ(video.low->bytes, 13 + 10);
    const MkvTrack& audio = *track(w.info, 2);
    ASSERT_TRUE(audio.low && audio.low->aud);
    // Four good blocks of two frames each give 8 frames and 8 × 417 bytes.
    EXPECT_EQ(audio.low->aud->frames(), 8);
    EXPECT_EQ(audio.low->bytes, 4 * 2 * 417);
}

// Header stripping puts the stripped bytes back in front of every frame;
// frames compressed otherwise are counted but not fed.
TEST(MkvWalker, ContentEncodings) {
    std::string frame(417, '\0');
    frame[0] = '\xFF';
    frame[1] = '\xFB';
    frame[2] = '\x90';
    // Builds one content encoding whose compression names the algorithm and, if given, its
    // settings bytes.
    auto encoded = [](uint64_t algo, const std::string& settings) {
        std::string compression = uint_element(0x4254, algo);
        if (!settings.empty())
            compression += element(0x4255, settings);
        return element(0x6D80, element(0x6240, uint_element(0x5032, 1) + element(0x5034, compression)));
    };
    struct Case {
        const char* name;
        uint64_t algo;
        int64_t frames;
        int64_t bytes;
    };
    // Header stripping restores the 2 missing bytes, giving 417 per frame. For zlib and lzo the
    // stored 415 bytes are counted, but no frame reaches the stream object.
    const Case cases[] = {
        {"header stripping", 3, 6, 6 * 417},  // what the stream object read
        {"zlib", 0, 0, 6 * 415},
        {"lzo", 2, 0, 6 * 415},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string blocks;
        for (int k = 0; k < 6; ++k)
            blocks += simple_block(1, frame.substr(2));
        const std::string file =
            ebml_header() +
            segment(tracks(track_entry(1, 2, "A_MPEG/L3", encoded(c.algo, c.algo == 3 ? "\xFF\xFB" : ""))) +
                    cluster(blocks));
        Walk w = walk_bytes(file, complete_walk());
        ASSERT_TRUE(w.ok);
        const MkvTrack& t = *track(w.info, 1);
        ASSERT_EQ(t.content_encodings.size(), 1u);
        EXPECT_EQ(t.content_encodings[0].comp_algo, c.algo);
        ASSERT_TRUE(t.low && t.low->aud);
        EXPECT_EQ(t.low->aud->frames(), c.frames);
        EXPECT_EQ(t.low->bytes, c.bytes);
    }
}

// The AudioSpecificConfig is tried once, before the first block: one that
// does not parse is dropped, and the blocks are fed all the same.
TEST(MkvWalker, AacConfigurationThatDoesNotParse) {
    struct Case {
        const char* name;
        std::string codec_private;
        bool configured;
    };
    // Two bytes give AAC LC at 44.1 kHz, mono; the one-byte and nine-byte versions fail to
    // configure.
    const Case cases[] = {
        {"AAC LC, 44.1 kHz, mono", "\x12\x08", true},
        {"one byte", "\x12", false},
        {"nine bytes", std::string(9, '\x12'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string blocks;
        for (int k = 0; k < 5; ++k)
            blocks += simple_block(1, std::string(100, '\x21'));
        const std::string file = ebml_header() +
                                 segment(tracks(track_entry(1, 2, "A_AAC", element(0x63A2, c.codec_private))) +
                                         cluster(blocks));
        Walk w = walk_bytes(file, complete_walk());
        ASSERT_TRUE(w.ok);
        const MkvTrack& t = *track(w.info, 1);
        ASSERT_TRUE(t.low && t.low->aud);
        EXPECT_FALSE(t.low->pending_private);
        EXPECT_EQ(t.low->aud->frames(), 5);  // a locked raw AAC stream counts every frame
        EXPECT_EQ(t.low->aud->sample_rate() == 44100, c.configured);
        // Five blocks of 100 bytes are counted whether or not the configuration parsed.
        EXPECT_EQ(t.low->bytes, 500);
    }
}

// An element of unknown size ends where an element that cannot be its
// descendant begins: every Cluster of a live file is walked.
TEST(MkvWalker, UnknownSizedSegmentAndClusters) {
    std::string clusters;
    // Each Cluster of unknown size holds a SimpleBlock and a BlockGroup for track 1, giving 2
    // blocks of 3 and 2 bytes.
    for (int k = 0; k < 5; ++k)
        clusters += open_element(0x1F43B675, uint_element(0xE7, k) + simple_block(1, "abc") +
                                                 element(0xA0, element(0xA1, vint(1) + std::string("\0\0\0", 3) + "de")));
    // These elements cannot be children of a Cluster, so the first of them ends the last
    // unknown-sized Cluster, and the attachment is read as usual.
    const std::string after = element(0x1C53BB6B, "cues") + element(0x1941A469,
                                                                    element(0x61A7, element(0x466E, "a.txt") +
                                                                                        element(0x465C, "data")));
    const std::string file = ebml_header() + open_element(0x18538067, tracks(track_entry(1, 1, "V_VP8")) + clusters + after);
    Walk w = walk_bytes(file, complete_walk());
    ASSERT_TRUE(w.ok);
    const MkvTrack& video = *track(w.info, 1);
    ASSERT_TRUE(video.low);
    EXPECT_EQ(video.low->blocks, 10);
    EXPECT_EQ(video.low->bytes, 5 * (3 + 2));
    ASSERT_EQ(w.info.attachments.size(), 1u);
    EXPECT_EQ(w.info.attachments[0].file_name, "a.txt");
    // No unknown IDs shows that nothing after the clusters was read as a Cluster child.
    EXPECT_TRUE(w.info.unknown_ids.empty());
}

// An ordinary analysis ends once the block counter reaches 20, also when no
// track has a stream object; progress is reported as the counter passes
// 300 and an abort ends the walk.
TEST(MkvWalker, BlockCounterPacesTheWalk) {
    std::string blocks;
    // Opus is not analysed, so the track has no stream object; only the block counter advances.
    for (int k = 0; k < 1000; ++k)
        blocks += simple_block(1, "opus");
    const std::string file =
        ebml_header() + segment(tracks(track_entry(1, 2, "A_OPUS")) + cluster(blocks) +
                                element(0x1941A469, element(0x61A7, element(0x466E, "late.txt"))));
    test::TempDir dir;
    const std::string path = dir.write("opus.mkv", file);
    {
        Walk w = walk_path(path);  // ordinary
        ASSERT_TRUE(w.ok);
        // The ordinary walk stops at 20 blocks, long before the attachment that follows the
        // cluster.
        EXPECT_TRUE(w.info.attachments.empty());  // the walk ended in the cluster
    }
    {
        int reports = 0;
        MkvWalkOptions o = complete_walk();
        // The callback keeps returning true (3 < 100), so the complete walk reaches the
        // attachment.
        o.progress = [&reports](FileReader&) { return ++reports < 100; };
        Walk w = walk_path(path, o);
        ASSERT_TRUE(w.ok);
        EXPECT_EQ(reports, 3);  // after blocks 299, 599 and 899
        EXPECT_EQ(w.info.attachments.size(), 1u);
    }
    {
        MkvWalkOptions o = complete_walk();
        // Returning false ends the walk at the first report, yet the walk still succeeds with what
        // it had read.
        o.progress = [](FileReader&) { return false; };  // the user aborts
        Walk w = walk_path(path, o);
        ASSERT_TRUE(w.ok);
        EXPECT_TRUE(w.info.attachments.empty());
    }
}

// Damage that must stay bounded: deep nesting, huge sizes.
TEST(MkvWalker, HostileStructures) {
    // 1 MB of ChapterAtoms, each inside the previous one: the headers are
    // sized from the innermost atom out.
    const std::string start = uint_element(0x91, 1000000);
    const std::string innermost = element(0x73C4, "\x01");
    std::vector<std::string> headers;
    size_t inner = innermost.size();
    // The nesting is built from the innermost atom outwards, so each header's size covers
    // everything inside it. Headers are added until the whole exceeds 1 MiB, then emitted
    // outermost first by reverse iteration.
    while (inner < (1u << 20)) {
        headers.push_back(id_bytes(0xB6) + vint(start.size() + inner) + start);
        inner += headers.back().size();
    }
    std::string atoms;
    atoms.reserve(inner);
    for (auto h = headers.rbegin(); h != headers.rend(); ++h)
        atoms += *h;
    atoms += innermost;
    const std::string chapters = element(0x1043A770, element(0x45B9, atoms));
    // A SimpleBlock and a string claiming more than the file holds.
    const std::string huge_block = id_bytes(0xA3) + std::string("\x01\x00\x00\x00\xFF\xFF\xFF\xF0", 8) + vint(1) +
                                   std::string("\0\0\0", 3);
    const std::string huge_title = id_bytes(0x7BA9) + std::string("\x01\x00\x00\x10\x00\x00\x00\x00", 8) + "T";
    // Lace headers that claim more than their block: 255 Xiph sizes of
    // 255 and more, an EBML size near 2^56, a difference far below zero.
    std::string bad_laces;
    bad_laces += simple_block(2, std::string("\xFE", 1) + std::string(600, '\xFF'), 0x82);
    bad_laces += simple_block(2, std::string("\x01\x01\xFF\xFF\xFF\xFF\xFF\xFF\xFE", 9) + std::string(64, 'a'), 0x86);
    bad_laces += simple_block(2, std::string("\x02\x90\x01\x00\x00\x00\x00\x00\x00\x01", 10) + std::string(64, 'a'),
                              0x86);
    const std::string file =
        ebml_header() + segment(tracks(track_entry(1, 1, "V_MPEG4/ISO/AVC") + track_entry(2, 2, "A_MPEG/L3")) +
                                chapters + cluster(bad_laces) + element(0x1F43B675, huge_block) +
                                element(0x1549A966, huge_title));
    Walk w = walk_bytes(file, complete_walk());
    ASSERT_TRUE(w.ok);
    ASSERT_EQ(w.info.editions.size(), 1u);
    int depth = 0;
    for (const MkvChapterAtom* a = &w.info.editions[0].chapters.at(0); !a->children.empty(); a = &a->children[0])
        ++depth;
    // The depth read back is capped below kMkvMaxChapterDepth, yet deeper than 50, so nesting was
    // followed before the cap.
    EXPECT_LT(depth, kMkvMaxChapterDepth);
    EXPECT_GT(depth, 50);
    EXPECT_EQ(w.info.title, "T");  // cut at the end of the file
    const MkvTrack& audio = *track(w.info, 2);
    ASSERT_TRUE(audio.low);
    EXPECT_EQ(audio.low->bytes, 0);  // no bad lace was fed
    // The audio object may not exist, since no valid frame reached it; if it does, it must have
    // counted nothing.
    if (audio.low->aud)
        EXPECT_EQ(audio.low->aud->frames(), 0);
}
