/*
 * Checks the first video stream that has a video object against the selected playback profile and
 * writes the result as report fields. report_profile_compliancy picks the stream and the profile,
 * then prints the resolution and frame-rate verdicts, using framerate_fits for the rate. Only
 * after a complete analysis with a profile in range does it run simulate_decoder_buffer over the
 * stream's frame records. The simulation turns the profile's bit values into whole bytes and
 * returns the underflow indexes and the lowest fill, which the section prints as times and a
 * percentage.
 */
#include "report/profile_section.h"

#include "report/emitters.h"
#include "report/labels.h"
#include "settings/messages.h"

#include <string>

namespace quarvelin {

namespace {

// How an undefined value prints: the fields of a profile index outside the
// table.
constexpr std::string_view kUndefined = "#undef#";

// floor(x + 1/2).
mpz_class round_half_up(const Rational& x) { return num_round_to(x, Rational(1)).floor(); }

// Takes a pointer to member so one helper prints the width, the height or the fps; without a
// profile it gives the undefined marker instead of reading through null.
std::string field_text(const ProfileEntry* profile, int64_t ProfileEntry::*field) {
    return profile ? std::to_string(profile->*field) : std::string(kUndefined);
}

}  // namespace

bool framerate_fits(const Rational& fps, int64_t profile_fps) {
    if (profile_fps == 0)
        return true;
    // Example: a 30 fps profile and a stream of 30000/1001 fps differ by 30/1001, about 0.03,
    // which is within 1/25, so it fits; a 25 fps profile accepts exactly 25 only.
    const Rational tolerance = profile_fps == 25 ? Rational(0) : Rational(1, 25);
    Rational difference = Rational(profile_fps) - fps;
    if (difference.sign() < 0)
        difference = -difference;
    return difference <= tolerance;
}

std::optional<BufferCheck> simulate_decoder_buffer(std::span<const FrameStat> records, const ProfileEntry& profile,
                                                   const Rational& fps) {
    if (fps.sign() <= 0)
        return std::nullopt;
    // Bytes, exactly: the profile's values are bits, and a hand-edited
    // profile may hold any 64-bit number.
    const mpz_class size = round_half_up(Rational(profile.buffer_size) / Rational(8));
    const mpz_class initial = round_half_up(Rational(profile.buffer_init) / Rational(8));
    // The bytes that come in per frame: a max_rate of 4,854,000 bits at 25 fps is 194,160 bits,
    // which is 24,270 bytes.
    const mpz_class budget = round_half_up(Rational(profile.max_rate) / fps / Rational(8));

    BufferCheck check;
    mpz_class level = initial;
    std::optional<mpz_class> minimum;
    int64_t walked = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        // A chunk without a start code holds no picture a decoder takes;
        // dropped frames still take their place in the stream.
        if (records[i].type > kFrameTypeDropped)
            continue;
        ++walked;
        const mpz_class frame = static_cast<unsigned long>(records[i].size);
        // The buffer is refilled before it is drained, and it is clipped to its size only after
        // the frame leaves, so a frame may use up to one budget more than the buffer holds.
        level += budget;
        if (level < frame) {
            // The index counts every record, skipped chunks included. An underflowing frame does
            // not lower the minimum, and the buffer restarts from the initial fill.
            check.underflows.push_back(static_cast<int64_t>(i));
            level = initial;
            if (check.too_many_violations())
                break;
            continue;
        }
        level -= frame;
        if (level > size)
            level = size;
        if (!minimum || level < *minimum)
            minimum = level;
    }
    if (walked == 0)
        return std::nullopt;
    // Example: a lowest fill of 57,344 bytes in a 229,376-byte buffer gives 25 percent; any
    // underflow leaves the percentage out.
    if (check.underflows.empty() && minimum && sgn(size) > 0)
        check.min_fill_percent = round_half_up(Rational(mpz_class(*minimum * 100)) / Rational(size)).get_si();
    return check;
}

bool report_profile_compliancy(ReportContext& ctx, std::span<const VideoStreamEntry> streams, bool complete) {
    const ReportSettings& settings = ctx.settings();
    if (!settings.enabled_profile_compliancy)
        return false;
    // The first stream the queries find; a failed query passes over it.
    const VideoStream* stream = nullptr;
    for (const VideoStreamEntry& entry : streams) {
        // Only the first entry with both a stream and a video object counts; if that one lacks a
        // picture size, later streams are not tried.
        if (entry.stream && entry.stream->vid != nullptr) {
            stream = &*entry.stream;
            break;
        }
    }
    if (stream == nullptr || !stream->width || !stream->height)
        return false;
    const int64_t width = *stream->width;
    const int64_t height = *stream->height;

    // A selection outside the table leaves profile null: the name and the profile's fields print
    // as the undefined marker, and both checks fail.
    const ProfileEntry* profile = settings.profile >= 0 && settings.profile < static_cast<int64_t>(settings.profiles.size())
                                      ? &settings.profiles[static_cast<size_t>(settings.profile)]
                                      : nullptr;
    report_section(ctx, msg(label::profile_compliancy));
    report_field(ctx, msg(label::selected_profile), profile ? profile->name : std::string(kUndefined));

    // A profile dimension of 0 accepts any size. Example: 720 x 576 against 640 x 480 prints "720
    // x 576 > 640 x 480".
    const bool resolution_ok = profile && (height <= profile->height || profile->height == 0) &&
                               (width <= profile->width || profile->width == 0);
    report_field(ctx, msg(label::resolution),
                 resolution_ok ? std::string("Ok")
                               : std::to_string(width) + " x " + std::to_string(height) + " > " +
                                     field_text(profile, &ProfileEntry::width) + " x " +
                                     field_text(profile, &ProfileEntry::height));
    const bool framerate_ok = profile && framerate_fits(stream->fps, profile->fps);
    report_field(ctx, "Framerate",
                 framerate_ok ? std::string("Ok")
                              : ctx.round(stream->fps) + " <> " + field_text(profile, &ProfileEntry::fps));

    // From here on, true means the section was written, even when no buffer lines follow.
    if (!complete)
        return false;
    if (profile == nullptr)
        return true;
    const auto check = simulate_decoder_buffer(stream->vid->frame_records(), *profile, stream->fps);
    if (!check)
        return true;
    for (int64_t frame : check->underflows) {
        // The time is the record index divided by the frame rate; when report_hms gives nothing,
        // only the frame number shows.
        const auto hms = report_hms(Rational(frame) / stream->fps);
        report_field(ctx, "Buffer underflow", hms.value_or("") + " (frame " + std::to_string(frame) + ")");
    }
    if (check->too_many_violations())
        report_field(ctx, msg(label::error), msg(label::too_many_violations));
    if (check->min_fill_percent)
        report_field(ctx, msg(label::min_buffer_fill), std::to_string(*check->min_fill_percent) + "%");
    return true;
}

}  // namespace quarvelin
