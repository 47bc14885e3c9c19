/*
 * Reads one FLV audio tag. On the first audio tag only, the format in the high nibble of the first
 * byte names the codec and fills the result's sampling fields, and for MP3 or AAC it opens the Aud
 * that this and later tags feed. An AAC packet of type 0 carries an AudioSpecificConfig that is
 * handed to the Aud, not fed as a sample. Every other tag of an opened stream is fed through
 * feed_audio_sample.
 */
#include "analysis/flv_audio.h"

#include "analysis/bounded_read.h"

#include <array>

namespace quarvelin {
namespace {

constexpr int kSoundFormatMp3 = 2;
constexpr int kSoundFormatAac = 10;
constexpr int kSoundFormatMp3At8k = 14;
constexpr uint8_t kAacPacketConfig = 0;

// The sampling parameters of a sound format: the header's, or fixed ones
// where the format has them; AAC's come from its AudioSpecificConfig only.
struct SoundParameters {
    std::optional<Rational> rate;
    std::optional<int64_t> bits;
    std::optional<int64_t> channels;
};

SoundParameters sound_parameters(uint8_t first) {
    const int format = first >> 4;
    // Indexed by bits 3 and 2 of the first byte, so index 0 is 5512.5 Hz.
    static const std::array<Rational, 4> kRates = {Rational(11025, 2), Rational(11025), Rational(22050),
                                                   Rational(44100)};
    // For example, 0x2F gives format 2, rate index 3 (44100 Hz), 16 bits (bit 1) and stereo (bit
    // 0).
    SoundParameters p{kRates[(first >> 2) & 3], (first & 2) ? 16 : 8, (first & 1) ? 2 : 1};
    switch (format) {
        case 4:  // Nellymoser at 16 kHz
            return {Rational(16000), p.bits, 1};
        case 5:  // Nellymoser at 8 kHz
            return {Rational(8000), p.bits, 1};
        case kSoundFormatAac:
            return {};
        case 11:  // Speex
            return {Rational(16000), 16, 1};
        case kSoundFormatMp3At8k:
            return {Rational(8000), p.bits, p.channels};
        default:
            return p;
    }
}

}  // namespace

std::string flv_sound_format_name(int format) {
    switch (format) {
        case 0: return "PCM";
        case 1: return "ADPCM";
        case kSoundFormatMp3: return "MP3";
        case 3: return "PCM (le)";
        case 4:
        case 5:
        case 6: return "Nellymoser";
        case 7: return "G.711 A-law logarithmic PCM";
        case 8: return "G.711 mu-law logarithmic PCM";
        case kSoundFormatAac: return "AAC";
        case 11: return "Speex";
        case kSoundFormatMp3At8k: return "MP3";
        case 15: return "device specific sound";
        default: return "unknown";
    }
}

bool parse_flv_audio(FlvAudioTag& tag, FileinfoFlv& info) {
    // A reference, so each byte consumed here shrinks tag.size, and the feed sees only the payload
    // left.
    int64_t& left = tag.size;
    if (!parse_consume(left, 1))
        return false;
    const auto first = tag.file.read_u8();
    if (!first)
        return false;
    const int format = *first >> 4;
    if (!tag.audio_seen) {
        const std::string name = flv_sound_format_name(format);
        // Formats 2 and 14 both map to "MP3", so MP3 at 8 kHz also opens an MPEG Aud.
        if (name == "MP3" || name == "AAC") {
            // The container names the format, so the stream is locked to it.
            info.aud = std::make_unique<Aud>(nullptr, name == "MP3" ? AudFormat::mpeg : AudFormat::aac, true);
            if (tag.output && !info.aud->set_output(*tag.output, tag.skip_garbage))
                return false;
        }
        const SoundParameters p = sound_parameters(*first);
        info.acodec = name;
        info.afreq = p.rate;
        info.abits = p.bits;
        info.achan = p.channels;
        tag.audio_seen = true;
    }
    // Formats without an Aud are named only; their payload is left unread for the walker to seek
    // past.
    if (!info.aud)
        return true;
    if (format == kSoundFormatAac) {
        if (!parse_consume(left, 1))
            return false;
        const auto packet_type = tag.file.read_u8();
        if (!packet_type)
            return false;
        if (*packet_type == kAacPacketConfig)
            return tag.file.read_into(tag.config, static_cast<uint64_t>(left)) && info.aud->aac_config(tag.config);
    }
    return feed_audio_sample(tag.file, left, *info.aud, tag.feed);
}

}  // namespace quarvelin
