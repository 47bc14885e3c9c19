/*
 * Walks the EBML element tree of a Matroska or WebM file and fills a FileinfoMkv. parse_level
 * reads each element's id and size, clamps the size to the parent, and hands the element to
 * dispatch. dispatch picks a levelN handler from the child level fixed by the parent's kind, and a
 * container recurses through children() back into parse_level. Objects in progress (track_,
 * encoding_, attachment_, edition_, chapter_, display_) are set before a container's children are
 * read and moved into the result after. Once Tracks is complete, complete_tracks builds the stream
 * records and hands them to the block reader, which feeds the Cluster blocks that follow.
 */
#include "analysis/mkv_walker.h"

#include "analysis/ebml.h"
#include "analysis/mkv_block.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <tuple>
#include <utility>

namespace quarvelin {

namespace {

// Element ids, length marker kept.
namespace id {
// parse_level skips Void and CRC-32 at any level. It neither dispatches them nor records them as
// unknown.
constexpr uint64_t ebml = 0x1A45DFA3, segment = 0x18538067, void_element = 0xEC, crc32 = 0xBF;
// EBML header.
constexpr uint64_t ebml_version = 0x4286, ebml_read_version = 0x42F7, ebml_max_id_length = 0x42F2,
                   ebml_max_size_length = 0x42F3, doc_type = 0x4282, doc_type_version = 0x4287,
                   doc_type_read_version = 0x4285;
// Segment.
constexpr uint64_t seek_head = 0x114D9B74, cues = 0x1C53BB6B, tags = 0x1254C367, info = 0x1549A966,
                   tracks = 0x1654AE6B, cluster = 0x1F43B675, attachments = 0x1941A469, chapters = 0x1043A770;
// Info.
constexpr uint64_t segment_uid = 0x73A4, prev_uid = 0x3CB923, next_uid = 0x3EB923, segment_filename = 0x7384,
                   prev_filename = 0x3C83AB, next_filename = 0x3E83BB, title = 0x7BA9, muxing_app = 0x4D80,
                   writing_app = 0x5741, timecode_scale = 0x2AD7B1, duration = 0x4489, date_utc = 0x4461;
// Tracks, Cluster, Attachments, Chapters.
constexpr uint64_t track_entry = 0xAE, timecode = 0xE7, position = 0xA7, prev_size = 0xAB, block_group = 0xA0,
                   simple_block = 0xA3, attached_file = 0x61A7, edition_entry = 0x45B9;
// TrackEntry.
constexpr uint64_t track_number = 0xD7, track_uid = 0x73C5, track_type = 0x83, flag_enabled = 0xB9,
                   flag_default = 0x88, flag_forced = 0x55AA, flag_lacing = 0x9C, min_cache = 0x6DE7,
                   max_cache = 0x6DF8, default_duration = 0x23E383, attachment_link = 0x7446,
                   track_timecode_scale = 0x23314F, name = 0x536E, language = 0x22B59C, codec_id = 0x86,
                   codec_name = 0x258688, codec_private = 0x63A2, video = 0xE0, audio = 0xE1,
                   content_encodings = 0x6D80;
// BlockGroup.
constexpr uint64_t block = 0xA1, reference_block = 0xFB, block_duration = 0x9B;
// AttachedFile.
constexpr uint64_t file_description = 0x467E, file_name = 0x466E, file_mime_type = 0x4660, file_data = 0x465C,
                   file_uid = 0x46AE;
// EditionEntry.
constexpr uint64_t edition_uid = 0x45BC, edition_flag_hidden = 0x45BD, edition_flag_default = 0x45DB,
                   edition_flag_ordered = 0x45DD, chapter_atom = 0xB6;
// Video, Audio.
constexpr uint64_t pixel_width = 0xB0, pixel_height = 0xBA, pixel_crop_bottom = 0x54AA, pixel_crop_top = 0x54BB,
                   pixel_crop_left = 0x54CC, pixel_crop_right = 0x54DD, display_width = 0x54B0,
                   display_height = 0x54BA, display_unit = 0x54B2, sampling_frequency = 0xB5,
                   output_sampling_frequency = 0x78B5, channels = 0x9F, bit_depth = 0x6264;
// ContentEncodings, ContentEncoding, ContentCompression.
constexpr uint64_t content_encoding = 0x6240, content_encoding_order = 0x5031, content_encoding_scope = 0x5032,
                   content_encoding_type = 0x5033, content_compression = 0x5034, content_encryption = 0x5035,
                   content_comp_algo = 0x4254, content_comp_settings = 0x4255;
// ChapterAtom, ChapterTrack, ChapterDisplay.
constexpr uint64_t chapter_uid = 0x73C4, chapter_time_start = 0x91, chapter_time_end = 0x92,
                   chapter_flag_hidden = 0x98, chapter_flag_enabled = 0x4598, chapter_segment_uid = 0x6E67,
                   chapter_segment_edition_uid = 0x6EBC, chapter_track = 0x8F, chapter_display = 0x80,
                   chapter_track_number = 0x89, chap_string = 0x85, chap_language = 0x437C,
                   chap_country = 0x437E;
}  // namespace id

// Recursion through the element tree stops here. Real files nest about
// eight levels (chapters a few more); the limit keeps a file of nothing but
// nested ChapterAtoms from exhausting the stack.
constexpr int kMaxDepth = kMkvMaxChapterDepth;
// Progress is reported when the block counter + 1 is a multiple of these.
constexpr int64_t kProgressBlocks = 300;
constexpr int64_t kProgressExtractedBlocks = 1800;
// An ordinary analysis ends once the block counter reaches this.
constexpr int64_t kPreloadBlocks = 20;

// The elements the walker reads, each under its parent (0: the top level).
// Elements of unknown size end at the first element that can be neither
// their child nor a deeper descendant, as Matroska defines.
struct Known {
    uint64_t parent;
    uint64_t child;
};
constexpr uint64_t kRoot = 0;
// Only these parent/child pairs decide the end sets of open_element_ends; the levelN handlers are
// separate. An id that is never a child here is never an end, so an unknown element inside an
// element of unknown size is read as its child.
constexpr Known kKnown[] = {
    {kRoot, id::ebml}, {kRoot, id::segment},
    {id::ebml, id::ebml_version}, {id::ebml, id::ebml_read_version}, {id::ebml, id::ebml_max_id_length},
    {id::ebml, id::ebml_max_size_length}, {id::ebml, id::doc_type}, {id::ebml, id::doc_type_version},
    {id::ebml, id::doc_type_read_version},
    {id::segment, id::seek_head}, {id::segment, id::cues}, {id::segment, id::tags}, {id::segment, id::info},
    {id::segment, id::tracks}, {id::segment, id::cluster}, {id::segment, id::attachments},
    {id::segment, id::chapters},
    {id::info, id::segment_uid}, {id::info, id::prev_uid}, {id::info, id::next_uid},
    {id::info, id::segment_filename}, {id::info, id::prev_filename}, {id::info, id::next_filename},
    {id::info, id::title}, {id::info, id::muxing_app}, {id::info, id::writing_app},
    {id::info, id::timecode_scale}, {id::info, id::duration}, {id::info, id::date_utc},
    {id::tracks, id::track_entry},
    {id::cluster, id::timecode}, {id::cluster, id::position}, {id::cluster, id::prev_size},
    {id::cluster, id::block_group}, {id::cluster, id::simple_block},
    {id::attachments, id::attached_file},
    {id::chapters, id::edition_entry},
    {id::track_entry, id::track_number}, {id::track_entry, id::track_uid}, {id::track_entry, id::track_type},
    {id::track_entry, id::flag_enabled}, {id::track_entry, id::flag_default}, {id::track_entry, id::flag_forced},
    {id::track_entry, id::flag_lacing}, {id::track_entry, id::min_cache}, {id::track_entry, id::max_cache},
    {id::track_entry, id::default_duration}, {id::track_entry, id::attachment_link},
    {id::track_entry, id::track_timecode_scale}, {id::track_entry, id::name}, {id::track_entry, id::language},
    {id::track_entry, id::codec_id}, {id::track_entry, id::codec_name}, {id::track_entry, id::codec_private},
    {id::track_entry, id::video}, {id::track_entry, id::audio}, {id::track_entry, id::content_encodings},
    {id::block_group, id::block}, {id::block_group, id::reference_block}, {id::block_group, id::block_duration},
    {id::attached_file, id::file_description}, {id::attached_file, id::file_name},
    {id::attached_file, id::file_mime_type}, {id::attached_file, id::file_data}, {id::attached_file, id::file_uid},
    {id::edition_entry, id::edition_uid}, {id::edition_entry, id::edition_flag_hidden},
    {id::edition_entry, id::edition_flag_default}, {id::edition_entry, id::edition_flag_ordered},
    {id::edition_entry, id::chapter_atom},
    {id::video, id::pixel_width}, {id::video, id::pixel_height}, {id::video, id::pixel_crop_bottom},
    {id::video, id::pixel_crop_top}, {id::video, id::pixel_crop_left}, {id::video, id::pixel_crop_right},
    {id::video, id::display_width}, {id::video, id::display_height}, {id::video, id::display_unit},
    {id::audio, id::sampling_frequency}, {id::audio, id::output_sampling_frequency}, {id::audio, id::channels},
    {id::audio, id::bit_depth},
    {id::content_encodings, id::content_encoding},
    {id::chapter_atom, id::chapter_atom}, {id::chapter_atom, id::chapter_uid},
    {id::chapter_atom, id::chapter_time_start}, {id::chapter_atom, id::chapter_time_end},
    {id::chapter_atom, id::chapter_flag_hidden}, {id::chapter_atom, id::chapter_flag_enabled},
    {id::chapter_atom, id::chapter_segment_uid}, {id::chapter_atom, id::chapter_segment_edition_uid},
    {id::chapter_atom, id::chapter_track}, {id::chapter_atom, id::chapter_display},
    {id::content_encoding, id::content_encoding_order}, {id::content_encoding, id::content_encoding_scope},
    {id::content_encoding, id::content_encoding_type}, {id::content_encoding, id::content_compression},
    {id::content_encoding, id::content_encryption},
    {id::chapter_track, id::chapter_track_number},
    {id::chapter_display, id::chap_string}, {id::chapter_display, id::chap_language},
    {id::chapter_display, id::chap_country},
    {id::content_compression, id::content_comp_algo}, {id::content_compression, id::content_comp_settings},
};

// The ids that end an element of unknown size with this id: every element
// the walker knows that is not one of its descendants.
const std::set<uint64_t>& open_element_ends(uint64_t parent) {
    // Filled once per parent id. std::map nodes do not move, so a reference returned earlier stays
    // valid when later parents are added.
    static std::map<uint64_t, std::set<uint64_t>> cache;
    auto found = cache.find(parent);
    if (found != cache.end())
        return found->second;
    std::set<uint64_t> descendants;
    // Depth-first over kKnown. ChapterAtom is its own child, and insert().second refusing a repeat
    // is what stops that loop.
    std::vector<uint64_t> pending{parent};
    while (!pending.empty()) {
        const uint64_t p = pending.back();
        pending.pop_back();
        for (const Known& k : kKnown)
            if (k.parent == p && descendants.insert(k.child).second)
                pending.push_back(k.child);
    }
    std::set<uint64_t> ends;
    // For an open Cluster, the descendants are Timecode, Position, PrevSize, BlockGroup,
    // SimpleBlock, Block, ReferenceBlock and BlockDuration. The next Cluster, or a Cues element,
    // is not among them and therefore ends it. A ChapterAtom is its own descendant, so a nested
    // atom never ends an open atom.
    for (const Known& k : kKnown)
        if (!descendants.count(k.child))
            ends.insert(k.child);
    return cache.emplace(parent, std::move(ends)).first->second;
}

// The level of the children of an element, fixed by its kind.
int child_level(std::optional<uint64_t> parent) {
    // No parent means the file itself, whose children are EBML and Segment.
    if (!parent)
        return 0;
    switch (*parent) {
        case id::ebml:
        case id::segment:
            return 1;
        case id::info:
        case id::tracks:
        case id::cluster:
        case id::attachments:
        case id::chapters:
            return 2;
        case id::track_entry:
        case id::block_group:
        case id::attached_file:
        case id::edition_entry:
            return 3;
        case id::video:
        case id::audio:
        case id::content_encodings:
        // ChapterAtom children are level 4 however deep atoms nest, so nested atoms reuse level4.
        // Only depth grows, and kMaxDepth caps it.
        case id::chapter_atom:
            return 4;
        case id::content_encoding:
        case id::chapter_track:
        case id::chapter_display:
            return 5;
        case id::content_compression:
        case id::content_encryption:
            return 6;
        // Every element whose children the walker reads is listed above. dispatch skips anything
        // at level 7 or deeper without a record.
        default:
            return 7;
    }
}

// A type outside this list gives no name. level3 then adds the track to none of the per-type
// counters.
std::optional<std::string> track_type_name(uint64_t type) {
    switch (type) {
        case 1: return "video";
        case 2: return "audio";
        case 3: return "complex";
        case 16: return "logo";
        case 17: return "subtitle";
        case 18: return "button";
        case 32: return "control";
        default: return std::nullopt;
    }
}

// Only these three codec ids get a video object; any other video codec id leaves the track without
// one.
bool is_video_codec(const std::optional<std::string>& codec) {
    return codec == "V_MS/VFW/FOURCC" || codec == "V_MPEG4/ISO/ASP" || codec == "V_MPEG4/ISO/AVC";
}

// A missing CodecID is nullopt and compares unequal to every id here, so it gives no format. All
// three MPEG audio layers share one format.
std::optional<AudFormat> audio_codec_format(const std::optional<std::string>& codec) {
    if (codec == "A_MPEG/L1" || codec == "A_MPEG/L2" || codec == "A_MPEG/L3")
        return AudFormat::mpeg;
    if (codec == "A_AC3")
        return AudFormat::ac3;
    if (codec == "A_DTS")
        return AudFormat::dts;
    if (codec == "A_AAC")
        return AudFormat::aac;
    return std::nullopt;
}

// One element as the loop found it.
struct Element {
    uint64_t id = 0;
    int64_t payload = 0;  // file position of the payload
    int64_t size = 0;     // as far as the parent lets it run
    // dispatch reads this after the element's children. When an element of unknown size ends
    // early, children() has moved it, so the caller seeks to where the element really ended.
    int64_t end = 0;      // payload + size, or where an element of unknown size ended
    // Set when the size field held no value. children() then reads the element as open, ending at
    // the first id in open_element_ends.
    bool unknown_size = false;
};

// One walk over one file. The file, options and result are held by reference and must outlive the
// walker. The recursion runs parse_level, dispatch, levelN, children() and back to parse_level,
// and depth counts these steps against kMaxDepth.
class MkvWalker {
public:
    MkvWalker(FileReader& file, const MkvWalkOptions& options, FileinfoMkv& info)
        : file_(file), options_(options), info_(info) {}

    // The elements from the file's position up to end, children of parent
    // (none for the file itself). Returns where the level ended: end, or,
    // for the children of an element of unknown size (open), the start of
    // the first element that cannot belong to it.
    int64_t parse_level(int64_t end, std::optional<uint64_t> parent, int depth, bool open);

    // parse_mkv rejects a file in which no Segment was entered.
    bool segment_read() const { return segment_read_; }

private:
    // Handles one element; false stops the level.
    [[nodiscard]] bool dispatch(Element& e, std::optional<uint64_t> parent, int level, int depth);
    // level1 to level5 take the parent id. All handlers return true except level1, which passes on
    // a failed complete_tracks, and level6, which fails on unreadable compression settings.
    [[nodiscard]] bool level1(Element& e, uint64_t parent, int depth);
    [[nodiscard]] bool level2(Element& e, uint64_t parent, int depth);
    [[nodiscard]] bool level3(Element& e, uint64_t parent, int depth);
    [[nodiscard]] bool level4(Element& e, uint64_t parent, int depth);
    [[nodiscard]] bool level5(Element& e, uint64_t parent, int depth);
    [[nodiscard]] bool level6(Element& e, uint64_t parent);
    // The children of e (unknown size: up to the first that cannot be one).
    void children(Element& e, int depth) { e.end = parse_level(e.end, e.id, depth + 1, e.unknown_size); }
    void parse_chapter_atom(Element& e, int depth);
    void complete_track_entry();
    [[nodiscard]] bool complete_tracks();
    void complete_segment();
    std::optional<std::string> vfw_fourcc(const std::optional<MkvFileSpan>& header);
    void record_unknown(uint64_t element, std::optional<uint64_t> parent, int level);
    // Without a callback the walk always goes on. A false from the callback aborts it.
    bool report_progress() { return !options_.progress || options_.progress(file_); }

    // These read e.size bytes from the current position. That is e.payload, since parse_level has
    // just read the id and size and the file stands there.
    std::optional<uint64_t> uint(const Element& e) { return ebml_read_uint(file_, e.size); }
    bool flag(const Element& e) { return ebml_read_flag(file_, e.size); }
    std::optional<std::string> string(const Element& e) { return ebml_read_string(file_, e.size); }
    std::optional<Rational> real(const Element& e) { return ebml_read_float(file_, e.size); }

    FileReader& file_;
    const MkvWalkOptions& options_;
    FileinfoMkv& info_;
    bool stop_ = false;  // an abort, or an ordinary analysis that has read enough
    // Only the first Segment, Info, Tracks and Chapters are read. These flags keep repeats from
    // overwriting their results.
    bool segment_read_ = false;
    bool info_read_ = false;
    bool tracks_read_ = false;
    bool chapters_read_ = false;
    std::optional<Rational> duration_;  // in timecode units, as stored

    // Keyed by track number: a second entry of the same number replaces
    // the first.
    std::map<uint64_t, MkvTrack> tracks_;
    // The TrackEntry being read. level3 and level4 fill it, and complete_track_entry moves it into
    // tracks_.
    std::optional<MkvTrack> track_;
    // Held apart from track_ so that complete_track_entry can drop an entry that has no
    // TrackNumber.
    std::optional<uint64_t> track_number_;
    // The ContentEncoding being read. level5 and level6 fill it, and level4 appends it to track_.
    std::optional<MkvContentEncoding> encoding_;
    // The AttachedFile or EditionEntry being read, moved into info_ after its children.
    std::optional<MkvAttachment> attachment_;
    std::optional<MkvEdition> edition_;
    std::vector<MkvChapterAtom>* atoms_ = nullptr;  // the list receiving chapter atoms
    MkvChapterAtom* chapter_ = nullptr;             // the atom being read
    // The ChapterDisplay being read, appended to chapter_ after its children.
    std::optional<MkvChapterDisplay> display_;

    // Owns the stream records' block feeding and the block counter that paces progress and the
    // preload stop.
    MkvBlockReader blocks_;
    // Keys of the unknown ids already recorded, so each (id, parent, level) appears once in
    // info_.unknown_ids.
    std::set<std::tuple<uint64_t, std::optional<uint64_t>, int>> unknown_seen_;
};

// The same id under another parent or at another level is recorded again. Records keep the order
// in which they were first met.
void MkvWalker::record_unknown(uint64_t element, std::optional<uint64_t> parent, int level) {
    if (unknown_seen_.emplace(element, parent, level).second)
        info_.unknown_ids.push_back(MkvUnknownId{element, parent, level});
}

int64_t MkvWalker::parse_level(int64_t end, std::optional<uint64_t> parent, int depth, bool open) {
    // Every element of this loop is a child of parent, so they all share this level.
    const int level = child_level(parent);
    auto next = [this] { return file_.read_u8(); };
    // During an audio extraction progress is reported every 1800 blocks instead of every 300.
    const int64_t period = options_.audio_demux ? kProgressExtractedBlocks : kProgressBlocks;
    // stop_ is shared by every nested call. Once set, each enclosing level leaves its loop too,
    // returning its current position.
    while (!stop_) {
        const int64_t start = file_.position();
        if (start >= end)
            return end;
        // While the counter stays at such a value every element reports, so
        // an abort is seen however long the walk goes without a block.
        if ((blocks_.block_counter() + 1) % period == 0 && !report_progress()) {
            // Setting stop_ here ends the whole walk, not just this level.
            stop_ = true;
            break;
        }
        // An id or a size that cannot be read leaves nothing to read in
        // this level: the element would run to its end.
        const std::optional<uint64_t> element = ebml_read_id(next);
        if (!element)
            return end;
        const std::optional<EbmlSize> size = ebml_read_size(next);
        const int64_t payload = file_.position();
        // A header running past the parent's end is treated like an unreadable one: nothing more
        // is read in this level.
        if (!size || payload > end)
            return end;
        // Only the children of an open element are tested. The children of a known-size element
        // are bounded by end alone.
        if (open && parent && open_element_ends(*parent).count(*element)) {
            // The element of unknown size ends where a sibling or an
            // ancestor's sibling begins; the level above reads it.
            return file_.seek(start) ? start : end;
        }
        Element e;
        e.id = *element;
        e.payload = payload;
        e.unknown_size = !size->value;
        // The declared size is clamped to what the parent leaves, and an unknown size takes all of
        // it. For example, with end 1000, payload 900 and a declared size of 500, size becomes 100
        // and e.end becomes 1000.
        const int64_t available = end - payload;
        e.size = size->value && *size->value < static_cast<uint64_t>(available) ? static_cast<int64_t>(*size->value)
                                                                                : available;
        e.end = payload + e.size;
        // A false from a handler abandons this level. An open parent then ends at this element's
        // end; a sized one ends at its own end.
        if (e.id != id::void_element && e.id != id::crc32 && !dispatch(e, parent, level, depth))
            return open ? e.end : end;
        // An ordinary analysis (not complete) stops after Tracks is read and 20 blocks have been
        // counted. The check runs after each element, so it also catches blocks counted inside
        // nested levels.
        if (!options_.complete && tracks_read_ && blocks_.block_counter() >= kPreloadBlocks)
            stop_ = true;
        // An element reaching the parent's end closes the level without a seek.
        if (e.end >= end)
            return end;
        // Within [0, end], which the file holds: the seek cannot fail.
        if (!file_.seek(e.end))
            return end;
    }
    // Reached only after stop_ was set; returns where the file stands.
    return file_.position();
}

bool MkvWalker::dispatch(Element& e, std::optional<uint64_t> parent, int level, int depth) {
    // At kMaxDepth an element is skipped without a record or children. Returning true lets the
    // walk go on at its end.
    if (depth >= kMaxDepth)
        return true;
    switch (level) {
        case 0:
            if (e.id == id::ebml) {
                children(e, depth);
            } else if (e.id == id::segment) {
                // A second Segment only marks the file as multisegment. Its contents are not read,
                // so every result comes from the first.
                if (segment_read_) {
                    info_.multisegment = true;
                } else {
                    segment_read_ = true;
                    children(e, depth);
                    // Runs after the first Segment's children, when Info and Chapters of that
                    // Segment have been read.
                    complete_segment();
                }
            } else {
                // Anything else at the top level is recorded as unknown, and the walk goes on
                // after it.
                record_unknown(e.id, std::nullopt, 0);
            }
            return true;
        case 1:
            return level1(e, *parent, depth);
        case 2:
            return level2(e, *parent, depth);
        case 3:
            return level3(e, *parent, depth);
        case 4:
            return level4(e, *parent, depth);
        case 5:
            return level5(e, *parent, depth);
        case 6:
            return level6(e, *parent);
        default:
            return true;  // deeper levels are skipped without a record
    }
}

bool MkvWalker::level1(Element& e, uint64_t parent, int depth) {
    if (parent == id::ebml) {
        // An unreadable value leaves the field as it was.
        auto set = [&](uint64_t& field) {
            if (auto v = uint(e))
                field = *v;
        };
        switch (e.id) {
            case id::ebml_version: set(info_.ebml_version); return true;
            case id::ebml_read_version: set(info_.ebml_read_version); return true;
            case id::ebml_max_id_length: set(info_.ebml_max_id_length); return true;
            case id::ebml_max_size_length: set(info_.ebml_max_size_length); return true;
            case id::doc_type_version: set(info_.doc_type_version); return true;
            case id::doc_type_read_version: set(info_.doc_type_read_version); return true;
            case id::doc_type:
                if (auto s = string(e))
                    info_.doc_type = *s;
                return true;
            default:
                record_unknown(e.id, parent, 1);
                return true;
        }
    }
    // Children of the Segment.
    switch (e.id) {
        // Known Segment children that are not read. Listing them keeps them out of the unknown
        // ids.
        case id::seek_head:
        case id::cues:
        case id::tags:
            return true;
        case id::info:
            if (!info_read_) {
                info_read_ = true;
                children(e, depth);
            }
            return true;
        case id::tracks:
            // A false from complete_tracks ends the Segment's level, so no Cluster after it is fed
            // to the streams.
            if (tracks_read_)
                return true;
            children(e, depth);
            return complete_tracks();
        case id::cluster:
        // Every Cluster and every Attachments element is read, not only the first.
        case id::attachments:
            children(e, depth);
            return true;
        case id::chapters:
            if (!chapters_read_) {
                chapters_read_ = true;
                children(e, depth);
            }
            return true;
        default:
            record_unknown(e.id, parent, 1);
            return true;
    }
}

bool MkvWalker::level2(Element& e, uint64_t parent, int depth) {
    switch (parent) {
        case id::info:
            switch (e.id) {
                // Assigned straight from the reader, so an unreadable value leaves the field empty
                // even when an earlier element had set it.
                case id::segment_uid: info_.segment_uid = uint(e); return true;
                case id::prev_uid: info_.prev_uid = uint(e); return true;
                case id::next_uid: info_.next_uid = uint(e); return true;
                case id::segment_filename: info_.segment_filename = string(e); return true;
                case id::prev_filename: info_.prev_filename = string(e); return true;
                case id::next_filename: info_.next_filename = string(e); return true;
                case id::title: info_.title = string(e); return true;
                case id::muxing_app: info_.muxing_app = string(e); return true;
                case id::writing_app: info_.writing_app = string(e); return true;
                // An unreadable TimecodeScale keeps the value already in info_.
                case id::timecode_scale:
                    if (auto v = uint(e))
                        info_.timecode_scale = *v;
                    return true;
                case id::duration:
                    // Kept unscaled because TimecodeScale may come after Duration in Info.
                    // complete_segment scales it once the Segment is done.
                    duration_ = real(e);
                    return true;
                case id::date_utc:
                    info_.date_utc = ebml_read_date(file_, e.size);
                    return true;
                default:
                    break;
            }
            break;
        case id::tracks:
            if (e.id == id::track_entry) {
                // A fresh track and a cleared number for each TrackEntry, so nothing from a
                // previous entry carries over.
                track_.emplace();
                track_number_.reset();
                children(e, depth);
                complete_track_entry();
                return true;
            }
            break;
        case id::cluster:
            switch (e.id) {
                // Known Cluster children that are skipped without a record.
                case id::timecode:
                case id::position:
                case id::prev_size:
                    return true;
                case id::block_group:
                    children(e, depth);
                    return true;
                case id::simple_block:
                    // The block reader reads from the payload, where the file stands, and the loop
                    // then seeks to the element's end whatever it consumed.
                    blocks_.read_block(file_, e.size);
                    return true;
                default:
                    break;
            }
            break;
        case id::attachments:
            if (e.id == id::attached_file) {
                // An audio extraction skips attachments and, below, chapters entirely.
                if (options_.audio_demux)
                    return true;
                attachment_.emplace();
                children(e, depth);
                info_.attachments.push_back(std::move(*attachment_));
                attachment_.reset();
                return true;
            }
            break;
        case id::chapters:
            if (e.id == id::edition_entry) {
                if (options_.audio_demux)
                    return true;
                edition_.emplace();
                // Top-level atoms of this edition land in its chapter list. parse_chapter_atom
                // redirects atoms_ for nested ones.
                atoms_ = &edition_->chapters;
                children(e, depth);
                info_.editions.push_back(std::move(*edition_));
                edition_.reset();
                atoms_ = nullptr;
                return true;
            }
            break;
        default:
            break;
    }
    // Reached for unknown ids and for known ids under a parent that does not take them.
    record_unknown(e.id, parent, 2);
    return true;
}

bool MkvWalker::level3(Element& e, uint64_t parent, int depth) {
    switch (parent) {
        case id::track_entry: {
            MkvTrack& t = *track_;
            switch (e.id) {
                // A later TrackNumber in the same entry replaces the earlier one.
                case id::track_number: track_number_ = uint(e); return true;
                case id::track_uid: t.uid = uint(e); return true;
                case id::track_type:
                    // Counted as the TrackType is read, before complete_track_entry. For example,
                    // type 17 names the track "subtitle" and adds one to info_.subtitle, while an
                    // unlisted type 5 leaves the name empty and counts nowhere.
                    if (auto type = uint(e)) {
                        t.track_type = track_type_name(*type);
                        int64_t* counters[] = {&info_.video, &info_.audio, &info_.complex, &info_.logo,
                                               &info_.subtitle, &info_.button, &info_.control};
                        static constexpr uint64_t kTypes[] = {1, 2, 3, 16, 17, 18, 32};
                        for (size_t k = 0; k < std::size(kTypes); ++k)
                            if (kTypes[k] == *type)
                                *counters[k] += 1;
                    }
                    return true;
                case id::flag_enabled: t.flag_enabled = flag(e); return true;
                case id::flag_default: t.flag_default = flag(e); return true;
                case id::flag_forced: t.flag_forced = flag(e); return true;
                case id::flag_lacing: t.flag_lacing = flag(e); return true;
                case id::min_cache:
                    // A value above INT64_MAX leaves min_cache as it was.
                    if (auto v = uint(e); v && *v <= static_cast<uint64_t>(INT64_MAX))
                        t.min_cache = static_cast<int64_t>(*v);
                    return true;
                case id::max_cache: t.max_cache = uint(e); return true;
                case id::default_duration: t.default_duration = uint(e); return true;
                case id::attachment_link: t.attachment_link = uint(e); return true;
                case id::track_timecode_scale: t.track_timecode_scale = real(e); return true;
                case id::name: t.name = string(e); return true;
                case id::language:
                    if (auto s = string(e))
                        t.language = *s;
                    return true;
                case id::codec_id: t.codec_id = string(e); return true;
                case id::codec_name: t.codec_name = string(e); return true;
                // Only the position and length are kept. vfw_fourcc and the block reader read the
                // bytes later from the file.
                case id::codec_private: t.codec_private = MkvFileSpan{e.payload, e.size}; return true;
                case id::video:
                case id::audio:
                case id::content_encodings:
                    children(e, depth);
                    return true;
                default:
                    break;
            }
            break;
        }
        case id::block_group:
            switch (e.id) {
                case id::block:
                    blocks_.read_block(file_, e.size);
                    return true;
                case id::reference_block:
                case id::block_duration:
                    return true;
                default:
                    break;
            }
            break;
        case id::attached_file: {
            MkvAttachment& a = *attachment_;
            switch (e.id) {
                case id::file_description: a.description = string(e); return true;
                case id::file_name: a.file_name = string(e); return true;
                case id::file_mime_type: a.mime_type = string(e); return true;
                // The attachment's data stays in the file; only where it lies is recorded.
                case id::file_data: a.data = MkvFileSpan{e.payload, e.size}; return true;
                case id::file_uid: a.uid = uint(e); return true;
                default: break;
            }
            break;
        }
        case id::edition_entry: {
            MkvEdition& ed = *edition_;
            switch (e.id) {
                case id::edition_uid: ed.uid = uint(e); return true;
                case id::edition_flag_hidden: ed.hidden = flag(e); return true;
                case id::edition_flag_default: ed.is_default = flag(e); return true;
                case id::edition_flag_ordered: ed.ordered = flag(e); return true;
                // parse_chapter_atom appends the atom to the list atoms_ points at, which is this
                // edition's chapters.
                case id::chapter_atom: parse_chapter_atom(e, depth); return true;
                default: break;
            }
            break;
        }
        default:
            break;
    }
    record_unknown(e.id, parent, 3);
    return true;
}

bool MkvWalker::level4(Element& e, uint64_t parent, int depth) {
    switch (parent) {
        case id::video: {
            MkvTrack& t = *track_;
            // nullopt when the value is unreadable or does not fit in int64_t.
            auto whole = [&]() -> std::optional<int64_t> {
                auto v = uint(e);
                if (!v || *v > static_cast<uint64_t>(INT64_MAX))
                    return std::nullopt;
                return static_cast<int64_t>(*v);
            };
            // For the crop and unit fields, an unreadable value keeps what the field held.
            auto set = [&](int64_t& field) {
                if (auto v = whole())
                    field = *v;
            };
            switch (e.id) {
                // Width, height and display sizes take whole() as it is, so a bad value leaves
                // them empty. complete_track_entry then does not fill the display size from the
                // pixel size.
                case id::pixel_width: t.pixel_width = whole(); return true;
                case id::pixel_height: t.pixel_height = whole(); return true;
                case id::pixel_crop_bottom: set(t.pixel_crop_bottom); return true;
                case id::pixel_crop_top: set(t.pixel_crop_top); return true;
                case id::pixel_crop_left: set(t.pixel_crop_left); return true;
                case id::pixel_crop_right: set(t.pixel_crop_right); return true;
                case id::display_width: t.display_width = whole(); return true;
                case id::display_height: t.display_height = whole(); return true;
                case id::display_unit: set(t.display_unit); return true;
                default: break;
            }
            break;
        }
        case id::audio: {
            MkvTrack& t = *track_;
            switch (e.id) {
                case id::sampling_frequency:
                    // An unreadable frequency keeps the track's previous value.
                    if (auto v = real(e))
                        t.sampling_frequency = *v;
                    return true;
                // Left empty when absent. complete_track_entry then copies sampling_frequency into
                // it.
                case id::output_sampling_frequency: t.output_sampling_frequency = real(e); return true;
                case id::channels:
                    if (auto v = uint(e); v && *v <= static_cast<uint64_t>(INT64_MAX))
                        t.channels = static_cast<int64_t>(*v);
                    return true;
                case id::bit_depth:
                    if (auto v = uint(e); v && *v <= static_cast<uint64_t>(INT64_MAX))
                        t.bit_depth = static_cast<int64_t>(*v);
                    return true;
                default: break;
            }
            break;
        }
        case id::content_encodings:
            if (e.id == id::content_encoding) {
                encoding_.emplace();
                children(e, depth);
                // Appended in file order. complete_track_entry sorts the list by order later.
                track_->content_encodings.push_back(std::move(*encoding_));
                encoding_.reset();
                return true;
            }
            break;
        case id::chapter_atom: {
            // chapter_ is the atom parse_chapter_atom is building, so these fields land in the
            // innermost open atom.
            MkvChapterAtom& c = *chapter_;
            switch (e.id) {
                case id::chapter_atom: parse_chapter_atom(e, depth); return true;
                case id::chapter_uid: c.uid = uint(e); return true;
                case id::chapter_time_start:
                    if (auto v = uint(e))
                        c.time_start = *v;
                    return true;
                case id::chapter_time_end: c.time_end = uint(e); return true;
                case id::chapter_flag_hidden: c.hidden = flag(e); return true;
                case id::chapter_flag_enabled: c.enabled = flag(e); return true;
                case id::chapter_segment_uid:
                // Known ChapterAtom children that are skipped without a record.
                case id::chapter_segment_edition_uid:
                    return true;
                case id::chapter_track:
                    children(e, depth);
                    return true;
                case id::chapter_display:
                    display_.emplace();
                    children(e, depth);
                    c.displays.push_back(std::move(*display_));
                    display_.reset();
                    return true;
                default: break;
            }
            break;
        }
        default:
            break;
    }
    record_unknown(e.id, parent, 4);
    return true;
}

bool MkvWalker::level5(Element& e, uint64_t parent, int depth) {
    switch (parent) {
        case id::content_encoding: {
            MkvContentEncoding& c = *encoding_;
            auto set = [&](uint64_t& field) {
                if (auto v = uint(e))
                    field = *v;
            };
            switch (e.id) {
                case id::content_encoding_order: set(c.order); return true;
                case id::content_encoding_scope: set(c.scope); return true;
                case id::content_encoding_type: set(c.type); return true;
                case id::content_compression:
                case id::content_encryption:
                    // Both descend, but level6 reads only ContentCompression children. Children of
                    // ContentEncryption are recorded as unknown.
                    children(e, depth);
                    return true;
                default: break;
            }
            break;
        }
        case id::chapter_track:
            if (e.id == id::chapter_track_number) {
                // A ChapterAtom may name several tracks; each readable number is appended.
                if (auto v = uint(e))
                    chapter_->track_numbers.push_back(*v);
                return true;
            }
            break;
        case id::chapter_display:
            switch (e.id) {
                case id::chap_string: display_->title = string(e); return true;
                case id::chap_language:
                    if (auto s = string(e))
                        display_->language = *s;
                    return true;
                case id::chap_country: display_->country = string(e); return true;
                default: break;
            }
            break;
        default:
            break;
    }
    record_unknown(e.id, parent, 5);
    return true;
}

bool MkvWalker::level6(Element& e, uint64_t parent) {
    if (parent == id::content_compression) {
        if (e.id == id::content_comp_algo) {
            if (auto v = uint(e))
                encoding_->comp_algo = *v;
            return true;
        }
        if (e.id == id::content_comp_settings) {
            auto bytes = ebml_read_bytes(file_, e.size);
            // Unreadable settings end the ContentCompression level. The handlers above still
            // return true, so the walk goes on after it.
            if (!bytes)
                return false;
            encoding_->comp_settings = std::move(*bytes);
            return true;
        }
    }
    record_unknown(e.id, parent, 6);
    return true;
}

void MkvWalker::parse_chapter_atom(Element& e, int depth) {
    // atoms_ and chapter_ are saved and restored around the children. After a nested atom, the
    // enclosing atom's later fields and sibling atoms go back to their own places.
    std::vector<MkvChapterAtom>* const receiving = atoms_;
    MkvChapterAtom* const enclosing = chapter_;
    MkvChapterAtom atom;
    chapter_ = &atom;
    // Atoms nested in this one become its children, not its siblings.
    atoms_ = &atom.children;  // nested atoms
    children(e, depth);
    // The enclosing atom's fields that follow a nested atom still land in
    // the enclosing atom.
    chapter_ = enclosing;
    atoms_ = receiving;
    // Moved in only after its children are complete.
    receiving->push_back(std::move(atom));
}

void MkvWalker::complete_track_entry() {
    MkvTrack t = std::move(*track_);
    track_.reset();
    // An entry without a TrackNumber is dropped, though its TrackType was already counted.
    if (!track_number_)
        return;
    t.number = *track_number_;
    // A missing or zero display size takes the pixel size.
    if (t.pixel_width && t.display_width.value_or(0) == 0)
        t.display_width = t.pixel_width;
    if (t.pixel_height && t.display_height.value_or(0) == 0)
        t.display_height = t.pixel_height;
    if (!t.output_sampling_frequency)
        t.output_sampling_frequency = t.sampling_frequency;
    // Descending by order, so the highest order comes first; equal orders keep file order. For
    // example, orders 0 and 1 become 1 and 0.
    std::stable_sort(t.content_encodings.begin(), t.content_encodings.end(),
                     [](const MkvContentEncoding& a, const MkvContentEncoding& b) { return a.order > b.order; });
    if (t.default_duration && *t.default_duration > 0)
        t.framerate = Rational(1000000000) / Rational(*t.default_duration);
    // A later entry with the same number replaces the earlier one.
    tracks_[t.number] = std::move(t);
}

bool MkvWalker::complete_tracks() {
    tracks_read_ = true;
    // Drops anything a TrackEntry left behind, so level handlers cannot reach a stale track or
    // encoding.
    track_.reset();
    encoding_.reset();
    info_.tracks.clear();
    // tracks_ is keyed by number, so info_.tracks is in ascending track-number order.
    for (auto& [number, track] : tracks_)
        info_.tracks.push_back(std::move(track));
    tracks_.clear();

    std::map<uint64_t, MkvTrackLow*> lows;
    // Audio tracks are numbered from 1 in track-number order. For example, with tracks 1 video, 2
    // audio and 3 audio, audio_demux 2 chooses track 3.
    int64_t audio_ordinal = 0;
    bool ok = true;
    for (MkvTrack& t : info_.tracks) {
        const bool audio = t.track_type == "audio";
        if (audio)
            audio_ordinal += 1;
        const bool chosen = options_.audio_demux && audio && *options_.audio_demux == audio_ordinal;
        std::unique_ptr<Vid> vid;
        std::unique_ptr<Aud> aud;
        if (t.codec_id == "V_MS/VFW/FOURCC")
            t.fourcc = vfw_fourcc(t.codec_private);
        if (is_video_codec(t.codec_id)) {
            // Video objects are made only for an analysis, never during an extraction.
            if (!options_.audio_demux)
                vid = Vid::open_unbound(t.fourcc.value_or(""));
        } else if (auto format = audio_codec_format(t.codec_id)) {
            if (!options_.audio_demux || chosen) {
                // Every frame is handed over in memory: no input file.
                aud = std::make_unique<Aud>(*format, true);
                if (chosen) {
                    // A failed output makes the whole walk fail through ok, since level1 ends the
                    // Segment's level on false.
                    if (!aud->set_output(options_.audio_output, options_.skip_garbage))
                        ok = false;
                    else
                        info_.extraction_track = t.number;
                }
            }
        }
        // During an extraction only the chosen audio track gets a stream record. In an analysis,
        // every video track gets one, even without a video object, so its blocks and bytes are
        // counted.
        if (!vid && !aud && (options_.audio_demux || t.track_type != "video"))
            continue;
        MkvTrackLow& low = t.low.emplace();
        low.vid = std::move(vid);
        low.aud = std::move(aud);
        // The codec private data is fed to the stream before the first block of these codecs.
        if (t.codec_id == "V_MPEG4/ISO/ASP" || t.codec_id == "V_MPEG4/ISO/AVC" || t.codec_id == "A_AAC")
            low.pending_private = t.codec_private;
        // Only header stripping can be undone here: its bytes go in front of
        // every frame. Frames compressed or encrypted otherwise are counted
        // but not parsed as if they were plain.
        for (const MkvContentEncoding& enc : t.content_encodings) {
            // A compression (type 0) with algorithm 3 is header stripping.
            const bool stripping = enc.type == 0 && enc.comp_algo == 3;
            // The first stripping encoding with settings that applies to frames (scope bit 1)
            // wins. Any other encoding that applies to frames marks the track undecodable, and one
            // that applies to the codec private data (scope bit 2) stops it from being fed.
            if (stripping && enc.comp_settings && !low.stripped_header && (enc.scope & 1))
                low.stripped_header = enc.comp_settings;
            if (!stripping && (enc.scope & 1))
                low.undecodable = true;
            if (!stripping && (enc.scope & 2))
                low.pending_private.reset();
        }
        // These point into info_.tracks, which is not resized afterwards because a second Tracks
        // element is skipped. They stay valid for the rest of the walk.
        lows[t.number] = &low;
    }
    blocks_.set_tracks(std::move(lows));
    return ok;
}

std::optional<std::string> MkvWalker::vfw_fourcc(const std::optional<MkvFileSpan>& header) {
    // biCompression: bytes 16 to 19 of the BITMAPINFOHEADER.
    std::array<char, 4> fourcc{};
    // The walk goes on from where it stands after the Tracks element.
    const int64_t here = file_.position();
    // Needs at least 20 bytes of header. For example, a header at offset 1000 gives the four bytes
    // at 1016 to 1019. The seek back happens whether or not the read succeeded.
    const bool read = header && header->size >= 20 && file_.seek(header->offset + 16) &&
                      file_.read_exact(fourcc.data(), 4);
    (void)file_.seek(here);
    if (!read)
        return std::nullopt;
    return std::string(fourcc.data(), 4);
}

void MkvWalker::complete_segment() {
    // Duration is stored in timecode units, and TimecodeScale gives nanoseconds per unit. For
    // example, 5000 units at a scale of 1000000 give 5 seconds.
    if (duration_)
        info_.duration = *duration_ * Rational(info_.timecode_scale) / Rational(1000000000);
    // Chapters are normalized only once the Segment's duration is known.
    for (MkvEdition& edition : info_.editions)
        mkv_chapters_normalize(edition.chapters, info_.duration, edition.ordered);
}

}  // namespace

// Accepts a file whose first element id is EBML or Segment; nothing after that id is read.
bool mkv_probe(FileReader& file) {
    if (!file.seek(0))
        return false;
    auto next = [&file] { return file.read_u8(); };
    const auto first = ebml_read_id(next);
    return first == id::ebml || first == id::segment;
}

// Walks the whole file from offset 0. It fails without a Segment, when the DocType is neither
// matroska nor webm, or when an extraction was asked for but no track took it.
bool parse_mkv(FileReader& file, const MkvWalkOptions& options, FileinfoMkv& info) {
    if (!file.seek(0))
        return false;
    MkvWalker walker(file, options, info);
    (void)walker.parse_level(file.size(), std::nullopt, 0, false);
    if (!walker.segment_read() || (info.doc_type != "matroska" && info.doc_type != "webm"))
        return false;
    return !options.audio_demux || info.extraction_aud() != nullptr;
}

// Closes every video and audio object the walk opened. It always returns true.
bool parse_mkv_clean(FileinfoMkv& info) {
    for (MkvTrack& t : info.tracks) {
        if (!t.low)
            continue;
        if (t.low->vid)
            t.low->vid->close();
        if (t.low->aud)
            t.low->aud->close();
    }
    return true;
}

// A video object whose codec kind is unknown or below 1 is dropped, leaving the track without one.
void mkv_finish(FileinfoMkv& info) {
    for (MkvTrack& t : info.tracks) {
        if (!t.low || !t.low->vid)
            continue;
        auto kind = t.low->vid->codec_kind();
        if (!kind || *kind < 1)
            t.low->vid.reset();
    }
}

}  // namespace quarvelin
