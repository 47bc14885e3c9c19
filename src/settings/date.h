// A calendar date with time of day, an exact fraction of a second and the
// zone offset it was taken in. Run dates and the update check store these.
#pragma once

#include "settings/rational.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quarvelin {

struct Date {
    int year = 1970;
    int month = 1;   // 1..12
    int day = 1;     // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    Rational fraction;         // 0 <= fraction < 1
    int32_t zone_offset = 0;   // seconds east of UTC

    // The current local time.
    static Date now();
    // A date from seconds since 1970-01-01 UTC, shown in the given zone.
    static Date from_unix(const Rational& seconds, int32_t zone_offset);

    bool valid() const;
    // Exact seconds since 1970-01-01 00:00:00 UTC.
    Rational unix_seconds() const;
    // "YYYY-MM-DD hh:mm:ss" with the fraction when there is one.
    std::string to_string() const;

    friend bool operator==(const Date& a, const Date& b) {
        return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
               a.minute == b.minute && a.second == b.second && a.fraction == b.fraction &&
               a.zone_offset == b.zone_offset;
    }
};

// b - a in exact seconds.
Rational seconds_between(const Date& a, const Date& b);

// The program's build date: 18 December 2011 11:41:46, UTC+1.
Date build_date_value();

}  // namespace quarvelin
