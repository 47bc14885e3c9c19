/*
 * Writes the audio-track sections of the report. report_audio walks tracks 1 through state.audio,
 * titles each one, and dispatches on the container variant to a writer for that container. Each
 * writer shows what the container declares and then calls report_audio_bitstream for what the
 * stream object decoded. found_format shows bitstream-derived values only once a frame has been
 * counted, so a container value is repeated only when the bitstream is unknown or disagrees.
 * wave_format_name gives a WAVE format tag a name by scanning a fixed table.
 */
#include "report/audio_section.h"

#include "report/container_section.h"
#include "report/emitters.h"
#include "report/labels.h"
#include "report/raw_text.h"
#include "settings/messages.h"
#include "settings/text.h"

#include <array>
#include <type_traits>
#include <utility>

namespace quarvelin {
namespace {

struct WaveFormat {
    int64_t tag;
    std::string_view name;
};

// Searched from the start: the first row with the tag names it.
constexpr WaveFormat kWaveFormats[] = {
    {0x0001, "PCM"},
    {0x0002, "ADPCM"},
    {0x0003, "IEEE FLOAT"},
    {0x0004, "VSELP"},
    {0x0005, "IBM CVSD"},
    {0x0006, "aLaw"},
    {0x0007, "MULAW"},
    {0x0008, "DTS"},
    {0x0009, "Microsoft DRM"},
    {0x000a, "wma9spdmo"},
    {0x0010, "OKI ADPCM"},
    {0x0011, "DVI ADPCM"},
    {0x0012, "Mediaspace ADPCM"},
    {0x0013, "Sierra ADPCM"},
    {0x0014, "G723 ADPCM"},
    {0x0015, "DIGISTD"},
    {0x0016, "DIGIFIX"},
    {0x0017, "Dialogic OKI ADPCM"},
    {0x0018, "Mediavision ADPCM"},
    {0x0019, "CU CODEC"},
    {0x0020, "Yamaha ADPCM"},
    {0x0021, "Sonarc"},
    {0x0022, "DSP Group TrueSpeech"},
    {0x0023, "ECHOSC1"},
    {0x0024, "Audiofile AF36"},
    {0x0025, "APTX"},
    {0x0026, "Audiofile AF10"},
    {0x0027, "Prosody 1612"},
    {0x0028, "LRC"},
    {0x0030, "Dolby AC2"},
    {0x0031, "GSM610"},
    {0x0032, "MSN Audio"},
    {0x0033, "Antex ADPCME"},
    {0x0034, "Control Res. VQLPC"},
    {0x0035, "DigiReal"},
    {0x0036, "DigiADPCM"},
    {0x0037, "Control Res. CR10"},
    {0x0038, "NMS VBXADPCM"},
    {0x0039, "CS IMAADPCM"},
    {0x003a, "ECHOSC3"},
    {0x003b, "Rockwell ADPCM"},
    {0x003c, "Rockwell DIGITALK"},
    {0x003d, "XEBEC"},
    {0x0040, "G721 ADPCM"},
    {0x0041, "G728 CELP"},
    {0x0042, "MSG723"},
    {0x0043, "IBM AVC ADPCM"},
    {0x0045, "ITU-T G.726 ADPCM"},
    {0x0050, "MPEG (MP1/MP2)"},
    {0x0052, "RT24"},
    {0x0053, "PAC"},
    {0x0055, "MP3"},
    {0x0059, "Lucent G723"},
    {0x0060, "Cirrus"},
    {0x0061, "ESPCM"},
    {0x0062, "Voxware"},
    {0x0063, "Canopus ATRAC"},
    {0x0064, "G726 ADPCM"},
    {0x0065, "G722 ADPCM"},
    {0x0066, "DSAT"},
    {0x0067, "DSAT DISPLAY"},
    {0x0069, "Voxware BYTE ALIGNED"},
    {0x0070, "Voxware AC8"},
    {0x0071, "Voxware AC10"},
    {0x0072, "Voxware AC16"},
    {0x0073, "Voxware AC20"},
    {0x0074, "Voxware RT24"},
    {0x0075, "Voxware RT29"},
    {0x0076, "Voxware RT29HW"},
    {0x0077, "Voxware VR12"},
    {0x0078, "Voxware VR18"},
    {0x0079, "Voxware TQ40"},
    {0x0080, "Softsound"},
    {0x0081, "Voxware TQ60"},
    {0x0082, "MSRT24"},
    {0x0083, "G729A"},
    {0x0084, "MVI MVI2"},
    {0x0085, "DF G726"},
    {0x0086, "DF GSM610"},
    {0x0088, "ISIAUDIO"},
    {0x0089, "ONLIVE"},
    {0x0091, "SBC24"},
    {0x0092, "Dolby AC3 SPDIF"},
    {0x0093, "MediaSonic G723"},
    {0x0094, "Prosody 8KBPS"},
    {0x0097, "Zyxel ADPCM"},
    {0x0098, "Philips LPCBB"},
    {0x0099, "PACKED"},
    {0x00a0, "Malden PhonyTalk"},
    {0x00ff, "AAC"},
    {0x0100, "Rhetorax ADPCM"},
    {0x0101, "IRAT"},
    {0x0102, "ALAW"},
    {0x0103, "ADPCM"},
    {0x0111, "Vivo G723"},
    {0x0112, "Vivo SIREN"},
    {0x0123, "DEC G723"},
    {0x0125, "Sanyo LD ADPCM"},
    {0x0130, "Sipro Lab ACEPLNET"},
    {0x0131, "Sipro Lab ACELP4800"},
    {0x0132, "Sipro Lab ACELP8V3"},
    {0x0133, "Sipro Lab G729"},
    {0x0134, "Sipro Lab G729A"},
    {0x0135, "Sipro Lab KELVIN"},
    {0x0140, "G726ADPCM"},
    {0x0150, "Qualcomm Purevoice"},
    {0x0151, "Qualcomm Halfrate"},
    {0x0155, "TUBGSM"},
    {0x0160, "DivX audio v1 (WMA v1)"},
    {0x0161, "DivX audio v2 (WMA v2)"},
    {0x0162, "Windows Media Audio 9 Professional"},
    {0x0163, "Windows Media Audio 9 Lossless"},
    {0x0170, "UNISYS NAP ADPCM"},
    {0x0171, "UNISYS NAP ULAW"},
    {0x0172, "UNISYS NAP ALAW"},
    {0x0173, "UNISYS NAP 16K"},
    {0x0200, "Creative ADPCM"},
    {0x0202, "Creative FASTSPEECH8"},
    {0x0203, "Creative FASTSPEECH10"},
    {0x0210, "UHER ADPCM"},
    {0x0215, "Ulead DV ACM"},
    {0x0216, "Ulead DV ACM"},
    {0x0220, "Quarterdeck"},
    {0x0230, "I-Link VC"},
    {0x0240, "RAW SPORT"},
    {0x0241, "ESST AC3"},
    {0x0250, "IPI HSX"},
    {0x0251, "IPI RPELP"},
    {0x0260, "CS2"},
    {0x0270, "Sony SCX"},
    {0x0300, "FM TOWNS SND"},
    {0x0400, "BTV DIGITAL"},
    {0x0401, "Intel Music Coder (IMC)"},
    {0x0402, "Ligos Indeo Audio"},
    {0x0450, "QDesign MUSIC"},
    {0x0680, "VME VMPCM"},
    {0x0681, "TPC"},
    {0x0700, "YMPEG Alpha (dummy for MPEG-2 compressor)"},
    {0x08ae, "Lightwave Lossless"},
    {0x1000, "OLIGSM"},
    {0x1001, "OLIADPCM"},
    {0x1002, "OLICELP"},
    {0x1003, "OLISBC"},
    {0x1004, "OLIOPR"},
    {0x1100, "LH CODEC"},
    {0x1101, "L & H CELP codec"},
    {0x1102, "L & H SBC codec"},
    {0x1103, "L & H SBC codec"},
    {0x1104, "L & H SBC codec"},
    {0x1400, "NORRIS"},
    {0x1401, "ISIAUDIO"},
    {0x1500, "Soundspace Musicompress"},
    {0x181c, "VoxWare RT24 speech codec"},
    {0x181e, "Lucent elemedia AX24000P Music codec"},
    {0x1c07, "Lucent SX8300P speech codec"},
    {0x1c0c, "Lucent SX5363S G.723 compliant codec"},
    {0x1f03, "CUseeMe DigiTalk (ex-Rocwell)"},
    {0x1fc4, "NCT ALF2CD codec"},
    {0x2000, "AC3"},
    {0x2001, "DTS"},
    {0x2002, "RealAudio 1 / 2 14.4"},
    {0x2003, "RealAudio 1 / 2 28.8"},
    {0x2004, "RealAudio G2 / 8 Cook (low bitrate)"},
    {0x2005, "RealAudio 3 / 4 / 5 Music (DNET)"},
    {0x2006, "RealAudio 10 AAC (RAAC)"},
    {0x2007, "RealAudio 10 AAC+ (RACP)"},
    {0x3313, "makeAVIS (ffvfw fake AVI sound from AviSynth scripts)"},
    {0x4143, "Divio MPEG-4 AAC audio"},
    {0x434c, "LEAD Speech"},
    {0x564c, "LEAD Vorbis"},
    {0x674f, "Ogg Vorbis 1"},
    {0x6750, "Ogg Vorbis 2"},
    {0x6751, "Ogg Vorbis 3"},
    {0x676f, "Ogg Vorbis 1 PLUS"},
    {0x6770, "Ogg Vorbis 2 PLUS"},
    {0x6771, "Ogg Vorbis 3 PLUS"},
    {0x7a21, "GSM-AMR (CBR, no SID)"},
    {0x7a22, "GSM-AMR (VBR, including SID)"},
    {0xdfac, "DebugMode SonicFoundry Vegas FrameServer ACM Codec"},
    {0xf1ac, "Free Lossless Audio Codec FLAC"},
    {0xfffe, "Extensible wave format"},
    {0xffff, "development use"},
};

// For MP3, the text is "MPEG-" followed by the rounded version, or nothing after the dash when
// there is no version. An integer layer adds that many 'I's, so layer 3 gives "Layer III", and a
// negative layer adds none. For AAC, a text layer is appended. Any other format is returned
// unchanged.
std::string bitstream_type(const Aud& aud, const std::string& format, const ReportContext& ctx) {
    if (format == "MP3") {
        std::string text = "MPEG-" + (aud.version() ? ctx.round(*aud.version()) : std::string());
        if (auto layer = aud.layer(); layer && std::holds_alternative<int>(*layer))
            text += " Layer " + std::string(static_cast<size_t>(std::max(0, std::get<int>(*layer))), 'I');
        return text;
    }
    if (format == "AAC") {
        auto layer = aud.layer();
        if (layer && std::holds_alternative<std::string>(*layer))
            return "AAC " + std::get<std::string>(*layer);
        return "AAC";
    }
    return format;
}

// The bitstream's format as the report states it: known once the stream
// object has counted a frame. A walker opens the object with the format
// its container names, but until a frame is counted the header behind the
// other accessors is all zeros, or a single frame's that no second one
// confirmed (a zlib-compressed track, the samples of movie fragments, an
// ordinary analysis that stopped at a track's first block or tag).
std::optional<std::string> found_format(const Aud* aud) {
    // Returns nullopt when there is no object or it has counted no frame.
    if (!aud || aud->frames() == 0)
        return std::nullopt;
    return aud->format();
}

std::string section_title(int slot, int64_t k, int64_t count) {
    // A single track gets the plain title. Track 2 of 3 gets the title followed by " nr. 2".
    std::string title = msg(slot);
    if (count > 1)
        title += " nr. " + std::to_string(k);
    return title;
}

// The sampling frequency a container stores as a number, shown in Hz when
// it is whole.
std::optional<int64_t> whole_hz(const std::optional<Rational>& x) {
    return x ? x->to_int64() : std::nullopt;
}

// round(seconds x 1000), halves up, and " ms".
std::string milliseconds(const Rational& seconds) {
    // For example, 81/2000 s is 40.5 ms, which rounds up to "41 ms".
    return num_round_to(seconds * Rational(1000), 1).to_string() + " ms";
}

// ---- AVI ----

void report_avi_audio(ReportContext& ctx, const FileinfoAvi& f, int64_t k, bool complete) {
    // k counts from 1, but stream_of_type takes the 0-based index among the "auds" streams.
    const AviStreamEntry* entry = f.stream_of_type("auds", k - 1);
    if (!entry)
        return;
    // The chunk count and stream size come from the reader's index of the
    // same stream: the track whose chunks carry the stream's number. A
    // stream the reader holds no track of (it refused the file, as it
    // refuses an AVI of audio alone; the stream comes after the eight audio
    // streams it keeps; it read a damaged header list otherwise) still has
    // its stream header and its stream object: only the index's lines are
    // left out then.
    const AviTrack* track = nullptr;
    if (f.avi && f.avi->has_index())
        track = f.avi->audio_track_of_stream(static_cast<int64_t>(entry - f.streams->data()));
    const AviStreamFields& fields = entry->fields;
    const Aud* aud = entry->aud.get();
    // known decides which declared fields repeat a bitstream value, and whether the lines that
    // depend on the bitstream appear at all.
    const bool known = found_format(aud).has_value();

    if (fields.tag)
        report_field(ctx, "Audio tag",
                     num_hex(static_cast<uint64_t>(*fields.tag)) + " (" + std::string(wave_format_name(*fields.tag)) +
                         ")");
    if (fields.channels)
        report_field(ctx, msg(label::channels), *fields.channels);
    const bool vbr = fields.vbr.value_or(false);
    auto rounded = [&ctx](const std::optional<Rational>& x) {
        return x ? std::optional<std::string>(ctx.round(*x)) : std::nullopt;
    };
    // When known is false, aud may be null, and the || stops before aud is used. The bitrates are
    // compared after rounding, so two values that print alike do not produce a second line.
    if (!known || rounded(fields.bitrate) != rounded(aud->bitrate()) || vbr != aud->is_vbr())
        report_kbps_note(ctx, "Bitrate", fields.bitrate, vbr ? "VBR" : "CBR");
    // The header's frequency is shown only when no bitstream rate is known or the two rates
    // differ.
    if (!known || fields.frequency != aud->sample_rate())
        report_hz(ctx, msg(label::sampling_frequency), fields.frequency);
    // Both index lines appear only when a track was found and it holds bytes.
    if (track && track->total_bytes > 0) {
        report_field(ctx, "Chunks", num_thousands(track->chunks));
        report_size(ctx, msg(label::stream_size), track->total_bytes);
    }
    report_audio_bitstream(ctx, aud, complete, true);
    // Preload and Max A/V diff appear only when the bitstream has counted a frame.
    if (known) {
        if (fields.preload) {
            std::string preload = milliseconds(*fields.preload);
            // A zero preload is shown in frames instead, for example "0 ms (3 video frames)". A
            // missing frame count shows as 0.
            if (fields.preload->is_zero())
                preload += " (" + std::to_string(fields.preload_frames.value_or(0)) + " video frames)";
            report_field(ctx, "Preload", preload);
        }
        report_field(ctx, "Max A/V diff", milliseconds(entry->max_av_diff));
    }
    // Without a stream rate the delay is undefined and left out.
    if (fields.delay)
        report_field(ctx, msg(label::delay), milliseconds(*fields.delay));
}

// ---- Matroska ----

const MkvTrack* nth_track(const FileinfoMkv& f, std::string_view type, int64_t n) {
    // The post-decrement tests n before lowering it. With n = 1, the first matching track only
    // lowers n to 0, and the second matching track is returned.
    for (const MkvTrack& t : f.tracks)
        if (t.track_type == type && n-- == 0)
            return &t;
    return nullptr;
}

void report_mkv_audio(ReportContext& ctx, const FileinfoMkv& f, int64_t k, bool complete) {
    const MkvTrack* t = nth_track(f, "audio", k - 1);
    if (!t)
        return;
    if (t->codec_id)
        report_field(ctx, "Codec ID", *t->codec_id);
    report_hz(ctx, msg(label::sampling_frequency), whole_hz(t->sampling_frequency));
    // The output frequency gets a line only when it is present and differs from the sampling
    // frequency.
    if (t->output_sampling_frequency && *t->output_sampling_frequency != t->sampling_frequency)
        report_hz(ctx, msg(label::output_sampling_frequency), whole_hz(t->output_sampling_frequency));
    report_field(ctx, msg(label::channels), t->channels);
    if (t->bit_depth)
        report_field(ctx, msg(label::sample_size), std::to_string(*t->bit_depth) + "-bit");
    if (ctx.settings().enabled_debug && t->codec_private)
        report_size(ctx, "[debug] codec private", t->codec_private->size);
    report_content_encodings(ctx, *t);
    // The stream size appears only after a complete analysis of a track that has a low-level
    // object.
    if (complete && t->low)
        report_size(ctx, msg(label::stream_size), t->low->bytes);
    // Without a low-level object, nullptr is passed and report_audio_bitstream writes nothing.
    report_audio_bitstream(ctx, t->low ? t->low->aud.get() : nullptr, complete, true);
}

// ---- MP4 ----

void report_mp4_audio(ReportContext& ctx, const FileinfoMp4& f, int64_t k, bool complete) {
    int64_t n = k - 1;
    for (const Mp4Track& t : f.tracks) {
        // Because of short-circuiting, n is lowered only on "soun" tracks, so this finds the k-th
        // sound track. If there is no such track, nothing is written.
        if (t.type != "soun" || n-- != 0)
            continue;
        if (t.codingname)
            report_field(ctx, "Codec", report_raw_text(*t.codingname));
        report_kbps(ctx, "Bitrate", t.bitrate);
        report_audio_bitstream(ctx, t.aud.get(), complete, true);
        return;
    }
}

// ---- FLV ----

void report_flv_audio(ReportContext& ctx, const FileinfoFlv& f, bool complete) {
    if (f.acodec)
        report_field(ctx, "Codec", *f.acodec);
    if (f.achan)
        report_field(ctx, msg(label::channels), *f.achan);
    report_kbps(ctx, "Bitrate", f.audiodatarate);
    // The abits value wins over the audiosamplesize metadata, and likewise afreq wins over
    // audiosamplerate below.
    std::optional<Rational> bits = f.abits ? std::optional<Rational>(*f.abits) : f.audiosamplesize;
    if (bits)
        report_field(ctx, "Sample size", ctx.round(*bits) + "-bit");
    const std::optional<Rational> declared = f.afreq ? f.afreq : f.audiosamplerate;
    const Aud* aud = f.aud.get();
    std::optional<int64_t> bitstream_rate;
    // A bitstream rate is used only once a frame has been counted. Before that, the declared rate
    // is always shown.
    if (found_format(aud))
        bitstream_rate = aud->sample_rate();
    // (5512.5 Hz, the lowest FLV rate, is not whole and so has no line.)
    if (declared && (!bitstream_rate || Rational(*bitstream_rate) != *declared))
        report_hz(ctx, msg(label::sampling_frequency), whole_hz(declared));
    report_audio_bitstream(ctx, aud, complete, true);
}

}  // namespace

void report_avi_audio_track(ReportContext& ctx, const FileinfoAvi& f, int64_t k, bool complete) {
    report_avi_audio(ctx, f, k, complete);
}

std::string_view wave_format_name(int64_t tag) {
    for (const WaveFormat& row : kWaveFormats)
        if (row.tag == tag)
            return row.name;
    return "???";
}

void report_audio_bitstream(ReportContext& ctx, const Aud* aud, bool complete, bool chunked) {
    // With no object, or an object opened without a format, nothing is written at all.
    if (!aud || !aud->format())
        return;
    const std::optional<std::string> format = found_format(aud);
    if (!format) {
        // Opened with a format but no frame found: the count is all there
        // is to say.
        if (complete)
            report_field(ctx, "Frames (bs)", num_thousands(aud->frames()));
        return;
    }
    report_field(ctx, msg(label::bitstream_type_bs), bitstream_type(*aud, *format, ctx));
    if (aud->encoder()) {
        const std::string encoder = str_trim(*aud->encoder());
        if (!encoder.empty())
            report_field(ctx, "Encoder (bs)", encoder);
    }
    if (complete) {
        report_field(ctx, "Frames (bs)", num_thousands(aud->frames()));
        report_duration(ctx, msg(label::duration_bs), aud->duration());
    }
    // Only chunked containers get this line. A partial analysis shows it only after a straddle has
    // been seen, because a later straddle could still turn a yes into a no.
    if (chunked && (complete || aud->straddles()))
        report_yes_no(ctx, "Chunk-aligned (bs)", !aud->straddles());
    // A partial analysis shows only a CBR bitrate; a VBR bitrate waits for a complete analysis.
    if (complete || !aud->is_vbr())
        report_kbps_note(ctx, "Bitrate (bs)", aud->bitrate(), aud->is_vbr() ? "VBR" : "CBR");
    report_hz(ctx, msg(label::sampling_frequency_bs), aud->sample_rate());
    if (auto mode = aud->channel_mode())
        report_field(ctx, msg(label::mode_bs), *mode);
    // The Padding line is written only for MP3.
    if (*format == "MP3")
        report_yes_no(ctx, "Padding (bs)", aud->padding());
    if (auto emphasis = aud->emphasis())
        report_field(ctx, "Emphasis (bs)", *emphasis);
    if (aud->initial_skip() > 0)
        report_size(ctx, "Initial skip (bs)", aud->initial_skip());
    if (aud->internal_skip() > 0)
        report_size(ctx, "Internal skip (bs)", aud->internal_skip());
    // The final skip appears only after a complete analysis.
    if (complete && aud->final_skip() > 0)
        report_size(ctx, "Final skip (bs)", aud->final_skip());
}

bool report_audio(ReportContext& ctx, const AnalysisState& state) {
    for (int64_t k = 1; k <= state.audio; ++k) {
        report_section(ctx, section_title(label::audio_track, k, state.audio));
        std::visit(
            [&]<class T>(const T& f) {
                // A bare audio file is always reported as complete and not chunked, whatever
                // state.complete says. Container types that have no branch here write only the
                // section title.
                if constexpr (std::is_same_v<T, FileinfoAud>)
                    report_audio_bitstream(ctx, f.aud.get(), true, false);
                else if constexpr (std::is_same_v<T, FileinfoAvi>)
                    report_avi_audio(ctx, f, k, state.complete);
                else if constexpr (std::is_same_v<T, FileinfoMkv>)
                    report_mkv_audio(ctx, f, k, state.complete);
                else if constexpr (std::is_same_v<T, FileinfoMp4>)
                    report_mp4_audio(ctx, f, k, state.complete);
                else if constexpr (std::is_same_v<T, FileinfoFlv>)
                    report_flv_audio(ctx, f, state.complete);
            },
            state.fileinfo);
    }
    // Always reports success.
    return true;
}

}  // namespace quarvelin
