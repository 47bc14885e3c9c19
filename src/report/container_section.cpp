/*
 * Writes the report's whole-file section. report_container chooses by the analysis state's
 * fileinfo variant: an unrecognised file gets a hex dump of its first bytes, a raw audio file gets
 * nothing here, and each known container gets the "Generic infos" title followed by its own
 * writer. Each writer turns the parsed container facts into name/value lines. These are the
 * duration, the container name with its feature flags, a track list, and format-specific extras
 * such as AVI info and junk texts, MP4 brands, FLV script values or Matroska debug ids. Track
 * labels and Matroska content-encoding lines are also offered to the track sections.
 */
#include "report/container_section.h"

#include "report/emitters.h"
#include "report/labels.h"
#include "report/raw_text.h"
#include "settings/messages.h"
#include "settings/text.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <type_traits>

namespace quarvelin {
namespace {

// Lets unique_ptr close the dump's file on every early return; report_hex_dump releases it instead
// when it needs fclose's result.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Puts the separator only between items, so an empty list gives an empty string and one item gives
// just that item.
std::string join(const std::vector<std::string>& items, std::string_view separator) {
    std::string out;
    for (const std::string& item : items) {
        if (!out.empty())
            out += separator;
        out += item;
    }
    return out;
}

// A number the file stores as a double, shown where only whole values
// make sense (a byte count).
std::optional<int64_t> whole(const std::optional<Rational>& x) {
    return x ? x->to_int64() : std::nullopt;
}

// ---- AVI ----

std::string avi_track_kind(const AviStreamEntry& e) {
    if (e.type == "vids")
        return "video";
    if (e.type == "auds")
        return "audio";
    if (e.type == "txts")
        return msg(label::subtitles);
    if (e.type == "sdmf")
        return msg(label::subtitles) + " (DivX Media Format)";
    return "??? (" + report_raw_text(e.type) + ")";
}

void report_avi(ReportContext& ctx, const FileinfoAvi& f) {
    // Points into f.avi when it holds a parse, else null; each use below checks it first.
    const Avi* avi = f.avi ? &*f.avi : nullptr;
    // The duration needs both the video frame count and a nonzero fps1, which also keeps the
    // division away from zero. For example, 1500 frames at 25 give 60 seconds.
    if (avi && f.fps1 && !f.fps1->is_zero())
        if (auto frames = avi->video_frames())
            report_duration(ctx, msg(label::duration), Rational(*frames) / *f.fps1);
    // One suffix is added per set flag, in this fixed order; odml and odml_index together give
    // "AVI OpenDML indexes".
    std::string container = "AVI";
    if (f.odml)
        container += " OpenDML";
    if (f.odml_index)
        container += " indexes";
    if (f.odml_multi)
        container += " multi-chunks";
    if (f.rec_lists)
        container += " rec-lists";
    if (f.dmf_menu)
        container += " DivX Media Format (with menu)";
    if (f.google)
        container += " Google";
    report_field(ctx, msg(label::container), container);
    if (avi)
        report_yes_no(ctx, msg(label::avi_has_index), avi->has_index());
    if (f.streams) {
        report_field(ctx, msg(label::total_tracks), static_cast<int64_t>(f.streams->size()));
        // AVI tracks are numbered from 0 in stream-header order.
        int64_t n = 0;
        for (const AviStreamEntry& e : *f.streams) {
            std::string value = avi_track_kind(e);
            if (e.fields.name)
                value += " {" + *e.fields.name + "}";
            report_field(ctx, report_track_label(n++), value);
        }
    }
    // The info ids are escaped because they come from the file's bytes.
    for (const auto& [id, text] : f.info.items())
        report_field(ctx, report_raw_text(id), text);
    for (const std::string& text : f.junk.items())
        report_field(ctx, "Junk", text);
    if (f.corrupt) {
        std::vector<std::string> ids;
        for (const std::string& id : *f.corrupt)
            ids.push_back(report_raw_text(id));
        report_field(ctx, msg(label::incomplete_avi_sections), join(ids, ", "));
    }
}

// ---- Matroska ----

void report_mkv(ReportContext& ctx, const FileinfoMkv& f) {
    // The track lines use each track's own number and language; the count is simply the number of
    // entries.
    report_duration(ctx, msg(label::duration), f.duration);
    report_field(ctx, msg(label::container), f.doc_type + (f.multisegment ? " (multisegment)" : ""));
    report_date(ctx, "Production date", f.date_utc);
    report_field(ctx, msg(label::total_tracks), static_cast<int64_t>(f.tracks.size()));
    for (const MkvTrack& t : f.tracks) {
        std::string value = t.track_type.value_or("");
        if (t.codec_id)
            value += " (" + *t.codec_id + ")";
        if (t.name)
            value += " [" + *t.name + "]";
        value += " {" + t.language + "}";
        report_field(ctx, msg(label::track_nr) + std::to_string(t.number), value);
    }
    if (f.muxing_app)
        report_field(ctx, "Muxing library", *f.muxing_app);
    if (f.writing_app)
        report_field(ctx, "Writing application", *f.writing_app);
    // Debug only: each unknown element id is shown in hex with its parent's id, or "none", and its
    // nesting level.
    if (ctx.settings().enabled_debug)
        for (const MkvUnknownId& u : f.unknown_ids)
            report_field(ctx, "[debug] unknown id",
                         num_hex(u.id) + " (parent: " + (u.parent ? num_hex(*u.parent) : std::string("none")) +
                             ", level: " + std::to_string(u.level) + ")");
}

// ---- MP4 ----

std::string mp4_track_kind(const Mp4Track& t) {
    if (!t.type)
        return msg(label::unknown_type);
    if (*t.type == "vide")
        return "video";
    if (*t.type == "soun")
        return "audio";
    return report_raw_text(*t.type);
}

std::string mp4_box_text(const Mp4BoxType& type) {
    return report_hex_bytes(type) + " (" + report_id_text(type) + ")";
}

void report_mp4(ReportContext& ctx, const FileinfoMp4& f) {
    // A fragmented file's movie header may leave its duration at 0: the
    // media is in the fragments, which the analysis does not walk, so 0
    // says nothing about the file's length.
    const bool fragment_duration = f.movie_extends && f.duration && f.duration->is_zero();
    if (!fragment_duration)
        report_duration(ctx, msg(label::duration), f.duration);
    // A file with no major brand is named a fast-start QuickTime movie. Otherwise it is "MP4/MOV"
    // with its brands.
    if (!f.major_brand) {
        report_field(ctx, msg(label::container), "Apple QuickTime movie (fast start)");
    } else {
        report_field(ctx, msg(label::container), "MP4/MOV");
        // An unknown brand is named by its bytes, which may be any.
        report_field(ctx, "Major brand",
                     report_raw_text(*f.major_brand) + " version " +
                         (f.minor_version ? std::to_string(*f.minor_version) : ""));
        if (!f.compatible_brands.empty())
            report_field(ctx, "Compatible brands", join(f.compatible_brands, ", "));
    }
    report_date(ctx, msg(label::creation_time), f.creation_time);
    report_date(ctx, msg(label::modification_time), f.modification_time);
    report_field(ctx, msg(label::total_tracks), static_cast<int64_t>(f.tracks.size()));
    int64_t position = 0;
    for (const Mp4Track& t : f.tracks) {
        ++position;
        std::string value = mp4_track_kind(t);
        if (t.codingname)
            value += " (" + report_raw_text(*t.codingname) + ")";
        if (t.name)
            value += " [" + *t.name + "]";
        // A track without an id is labelled by its place in the list, counted from 1.
        report_field(ctx, report_track_label(t.track_id.value_or(position)), value);
    }
    if (ctx.settings().enabled_debug)
        for (const Mp4UnknownId& u : f.unknown_ids)
            // A box at the top level has no parent box: "none" stands there.
            report_field(ctx, "[debug] unknown id",
                         mp4_box_text(u.type) + ", parent=" + (u.parent ? mp4_box_text(*u.parent) : "none") +
                             ", level=" + std::to_string(u.level));
}

// ---- FLV ----

void report_flv_script(ReportContext& ctx, const std::string& name, const FlvScriptValue& value) {
    std::visit(
        [&]<class T>(const T& v) {
            // Each script value gets one line, chosen by the type it holds. Rationals are rounded
            // by ctx, dates are shown as text, and any other type goes to report_field's own
            // overload.
            if constexpr (std::is_same_v<T, bool>)
                report_yes_no(ctx, name, v);
            else if constexpr (std::is_same_v<T, Rational>)
                report_field(ctx, name, ctx.round(v));
            else if constexpr (std::is_same_v<T, std::string>)
                report_field(ctx, name, v);
            else if constexpr (std::is_same_v<T, Date>)
                report_field(ctx, name, v.to_string());
            else
                report_field(ctx, name, v);
        },
        value);
}

void report_flv(ReportContext& ctx, const FileinfoFlv& f) {
    report_duration(ctx, msg(label::duration), f.duration);
    report_field(ctx, msg(label::container), "FLV version " + std::to_string(f.version));
    // A flag counts only when it equals exactly 1, so the total is 0, 1 or 2. Audio is track 1
    // when there is video, else track 0.
    const bool video = f.video == 1;
    const bool audio = f.audio == 1;
    report_field(ctx, msg(label::total_tracks), int64_t{video} + int64_t{audio});
    if (video)
        report_field(ctx, report_track_label(0), "video (" + f.vcodec.value_or("") + ")");
    if (audio)
        report_field(ctx, report_track_label(video ? 1 : 0), "audio (" + f.acodec.value_or("") + ")");
    // The byte length is stored as a double; whole() turns it into a byte count for report_size.
    report_size(ctx, "Byte length", whole(f.bytelength));
    report_kbps(ctx, "Total datarate", f.totaldatarate);
    for (const auto& [name, value] : f.script)
        report_flv_script(ctx, name, value);
}

// ---- Still image ----

void report_pix(ReportContext& ctx, const FileinfoPix& f) {
    report_field(ctx, msg(label::image_format), f.format);
    report_resolution(ctx, msg(label::resolution), f.width, f.height);
    // Luminance and contrast appear only when they were measured.
    if (f.mean_luminance)
        report_field(ctx, msg(label::luminance), ctx.round(*f.mean_luminance));
    if (f.luminance_deviation)
        report_field(ctx, msg(label::contrast), ctx.round(*f.luminance_deviation));
}

// ---- Hex dump ----

// One dump line: each of the 16 positions as two hex digits and a blank
// (blanks past the end of the file), one more blank after the 8th and the
// 16th, then the bytes as characters between bars.
std::string hex_dump_line(const uint8_t* bytes, size_t available) {
    std::string hex;
    std::string chars;
    // available may be 0 or more than 16; only the first min(available, 16) bytes are read, and
    // the rest are left as blanks.
    for (size_t i = 0; i < 16; ++i) {
        std::optional<int64_t> code;
        if (i < available)
            code = bytes[i];
        hex += hex_digit(code ? std::optional<int64_t>(*code >> 4) : std::nullopt);
        hex += hex_digit(code);
        hex += ' ';
        if (i == 7 || i == 15)
            hex += ' ';
        chars += char_printable(code);
    }
    return hex + "|" + chars + "|";
}

// Takes four bits at a time from the right into eight digits, so offset 32 gives "00000020". Bits
// above the 32nd are dropped.
std::string hex_offset(int64_t offset) {
    std::string digits(8, '0');
    for (int i = 7; i >= 0; --i, offset >>= 4)
        digits[static_cast<size_t>(i)] = hex_digit(offset & 15);
    return digits;
}

}  // namespace

// Exposes the file-local AVI writer without the section title.
void report_avi_container(ReportContext& ctx, const FileinfoAvi& f) { report_avi(ctx, f); }

std::string report_track_label(int64_t n) { return msg(label::track_nr) + std::to_string(n); }

bool report_hex_dump(ReportContext& ctx, const std::string& path) {
    report_section(ctx, "Hex dump");
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    // A file that cannot be opened leaves only the title and still counts as success.
    if (!file)
        return true;
    // The dump shows whole lines: up to 15 bytes past the limit appear when
    // the file has them.
    const int64_t limit = std::max<int64_t>(ctx.settings().hex_dump_max, 0);
    // Reads the limit rounded up to a whole line, with at least one line. A limit of 0 reads 16
    // bytes; a limit of 20 reads 32.
    const size_t wanted = static_cast<size_t>((std::max<int64_t>(limit, 1) + 15) / 16 * 16);
    std::vector<uint8_t> bytes(wanted);
    const size_t got = std::fread(bytes.data(), 1, wanted, file.get());
    // n is the number of bytes the limit asks to show. Lines continue while their start offset is
    // below n.
    const int64_t n = std::min<int64_t>(static_cast<int64_t>(got), limit);
    int64_t offset = 0;
    // The do-while writes at least one line, even for an empty file or a limit of 0. For example,
    // a limit of 20 on a 100-byte file reads 32 bytes and writes lines at offsets 0 and 16, the
    // second one covering bytes 16 to 31.
    do {
        const size_t at = static_cast<size_t>(offset);
        // Gives the bytes left from this line's start. This is 0 past the end of what was read,
        // which blanks the whole line.
        report_field(ctx, hex_offset(offset), hex_dump_line(bytes.data() + at, got - std::min(got, at)));
        offset += 16;
    } while (offset < n);
    // The file is released and then closed, so that a failed close returns false.
    return std::fclose(file.release()) == 0;
}

void report_content_encodings(ReportContext& ctx, const MkvTrack& track) {
    // The name tables are indexed by the encoding's codes; a code beyond a table is shown as its
    // number.
    static constexpr const char* kTypes[] = {"compression", "encryption"};
    static constexpr const char* kAlgorithms[] = {"zlib", "bzlib", "lzo1x", "header stripping"};
    static constexpr const char* kScopes[] = {"all frames", "codec private", "next content encoding"};
    const auto& encodings = track.content_encodings;
    const std::string indent = report_indent_one(ctx);
    int64_t i = 0;
    for (const MkvContentEncoding& e : encodings) {
        ++i;
        // A single encoding gets an unnumbered heading; with more than one, each is numbered from
        // 1. The empty value makes the line a heading.
        report_field(ctx, encodings.size() == 1 ? "Content encoding" : "Content encoding nr. " + std::to_string(i),
                     "");
        report_field(ctx, indent + "order", std::to_string(e.order));
        std::vector<std::string> scope;
        // Only the low three scope bits are named, in order. Scope 3 gives "all frames + codec
        // private"; higher bits are ignored.
        for (unsigned bit = 0; bit < 3; ++bit)
            if ((e.scope >> bit) & 1)
                scope.emplace_back(kScopes[bit]);
        report_field(ctx, indent + "scope", join(scope, " + "));
        // A code without a name is shown as its number.
        report_field(ctx, indent + "type", e.type < 2 ? kTypes[e.type] : std::to_string(e.type));
        if (e.type == 0) {
            report_field(ctx, indent + "compression algorithm",
                         e.comp_algo < 4 ? kAlgorithms[e.comp_algo] : std::to_string(e.comp_algo));
            // For header stripping, the size of the stripped bytes is shown when settings are
            // present.
            if (e.comp_algo == 3 && e.comp_settings)
                report_size(ctx, indent + "stripped header", static_cast<int64_t>(e.comp_settings->size()));
        }
    }
}

bool report_container(ReportContext& ctx, const AnalysisState& state) {
    // A file no format recognised gets the hex dump, a raw audio file returns true with no
    // section, and every other container writes its title and lines and returns true.
    return std::visit(
        [&]<class T>(const T& f) -> bool {
            if constexpr (std::is_same_v<T, std::monostate>) {
                return report_hex_dump(ctx, state.path.value_or(""));
            } else if constexpr (std::is_same_v<T, FileinfoAud>) {
                return true;
            } else {
                report_section(ctx, msg(label::generic_infos));
                if constexpr (std::is_same_v<T, FileinfoAvi>)
                    report_avi(ctx, f);
                else if constexpr (std::is_same_v<T, FileinfoMkv>)
                    report_mkv(ctx, f);
                else if constexpr (std::is_same_v<T, FileinfoMp4>)
                    report_mp4(ctx, f);
                else if constexpr (std::is_same_v<T, FileinfoFlv>)
                    report_flv(ctx, f);
                else if constexpr (std::is_same_v<T, FileinfoPix>)
                    report_pix(ctx, f);
                return true;
            }
        },
        state.fileinfo);
}

}  // namespace quarvelin
