// The names the report gives to AC3 channel modes, DTS channel arrangements
// and AAC channel configurations and object types.
#include "streams/audio.h"

#include <array>
#include <string_view>

namespace quarvelin {

namespace {

// Returns the table entry at index as an owned string, or nullopt when index is negative or at
// least N; with the 16-entry AC3 table, index 2 gives "stereo" and index 16 gives nullopt.
template <size_t N>
std::optional<std::string> lookup(const std::array<std::string_view, N>& table, int32_t index) {
    // The sign test comes first, so a negative index never reaches the cast to size_t.
    if (index < 0 || static_cast<size_t>(index) >= N)
        return std::nullopt;
    return std::string(table[static_cast<size_t>(index)]);
}

// Indexed by the AC3 channel mode: acmod 0 to 7, or 10 for stereo with Dolby Surround; entries 11
// to 15 read "unknown". A mode with 16 added for an LFE channel lies past the table and gets
// nullopt.
constexpr std::array<std::string_view, 16> ac3_modes = {
    "channel", "mono", "stereo", "3 front", "2 front, 1 rear", "3 front, 1 rear", "2 front, 2 rear",
    "3 front, 2 rear", "channel1", "channel2", "dolby", "unknown", "unknown", "unknown", "unknown",
    "unknown"};

// Indexed by the DTS AMODE, 0 to 15; any other value gets nullopt.
constexpr std::array<std::string_view, 16> dts_arrangements = {
    "A",
    "A + B (dual mono)",
    "L + R (stereo)",
    "(L+R) + (L-R) (sum-difference)",
    "LT +RT (left and right total)",
    "C+L+R",
    "L + R+ S",
    "C + L + R+ S",
    "L + R+ SL+SR",
    "C + L + R+ SL+SR",
    "CL + CR + L + R + SL + SR",
    "C + L + R+ LR + RR + OV",
    "CF+ CR+LF+ RF+LR + RR",
    "CL + C + CR + L + R + SL + SR",
    "CL + CR + L + R + SL1 + SL2+ SR1 + SR2",
    "CL + C+ CR + L + R + SL + S+ S"};

// Entry 0 is never returned, because aac_channel_configuration_name turns away configurations
// below 1. Entry 7 names eight channels, and configurations above 7 get nullopt.
constexpr std::array<std::string_view, 8> aac_channel_configurations = {
    "",
    "1: front-center",
    "2: front-left, front-right",
    "3: front-center, front-left, front-right",
    "4: front-center, front-left, front-right, back-center",
    "5: front-center, front-left, front-right, back-left, back-right",
    "6: front-center, front-left, front-right, back-left, back-right, LFE-channel",
    "8: front-center, front-left, front-right, side-left, side-right, back-left, back-right, LFE-channel"};

// Indexed by the AAC object type, 0 to 45, so 46 and beyond get nullopt.
constexpr std::array<std::string_view, 46> aac_object_types = {
    "Null",
    "Main",
    "LC (Low Complexity)",
    "SSR (Scalable Sample Rate)",
    "LTP (Long Term Prediction)",
    "SBR (Spectral Band Replication)",
    "Scalable",
    "TwinVQ",
    "CELP (Code Excited Linear Prediction)",
    "HXVC (Harmonic Vector eXcitation Coding)",
    "Reserved",
    "Reserved",
    "TTSI (Text-To-Speech Interface)",
    "Main Synthesis",
    "Wavetable Synthesis",
    "General MIDI",
    "Algorithmic Synthesis and Audio Effects",
    "ER (Error Resilient) AAC LC",
    "Reserved",
    "ER AAC LTP",
    "ER AAC Scalable",
    "ER TwinVQ",
    "ER BSAC (Bit-Sliced Arithmetic Coding)",
    "ER AAC LD (Low Delay)",
    "ER CELP",
    "ER HVXC",
    "ER HILN (Harmonic and Individual Lines plus Noise)",
    "ER Parametric",
    "SSC (SinuSoidal Coding)",
    "PS (Parametric Stereo)",
    "MPEG Surround",
    "(Escape value)",
    "Layer-1",
    "Layer-2",
    "Layer-3",
    "DST (Direct Stream Transfer)",
    "ALS (Audio Lossless)",
    "SLS (Scalable LosslesS)",
    "SLS non-core",
    "ER AAC ELD (Enhanced Low Delay)",
    "SMR (Symbolic Music Representation) Simple",
    "SMR Main",
    "USAC (Unified Speech and Audio Coding) (no SBR)",
    "SAOC (Spatial Audio Object Coding)",
    "LD MPEG Surround",
    "USAC"};

}  // namespace

std::optional<std::string> ac3_mode_name(int32_t mode) { return lookup(ac3_modes, mode); }

std::optional<std::string> dts_arrangement_name(int32_t amode) { return lookup(dts_arrangements, amode); }

std::optional<std::string> aac_channel_configuration_name(int32_t configuration) {
    // Configuration 0 gives nullopt instead of the empty entry at index 0.
    if (configuration < 1)
        return std::nullopt;
    return lookup(aac_channel_configurations, configuration);
}

// The object type indexes the table directly, so type 2 names "LC (Low Complexity)".
std::optional<std::string> aac_object_type_name(int32_t object_type) {
    return lookup(aac_object_types, object_type);
}

}  // namespace quarvelin
