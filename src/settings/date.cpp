/*
 * Converts between Date fields and exact seconds since 1970-01-01 UTC, using day-count helpers on
 * a calendar whose years start in March so the leap day falls last. now() reads the clock and the
 * local zone. from_unix() splits a seconds value into a day count and a second of the day.
 * unix_seconds() reverses that by removing the zone offset, and valid() bounds every field.
 */
#include "settings/date.h"

#include <cstdio>
#include <ctime>

namespace quarvelin {

namespace {

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
int64_t days_from_civil(int64_t y, int64_t m, int64_t d) {
    // Counting years from March puts February last, so the leap day needs no special case. Worked:
    // 1970-01-01 gives y 1969, era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 -
    // 719468 = 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Inverse of days_from_civil: z is shifted so day 0 is 0000-03-01, then split into 400-year eras;
// months run March = 0 through February = 11 before being mapped back.
void civil_from_days(int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = yoe + era * 400;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(y + (month <= 2));
}

int days_in_month(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

}  // namespace

Date Date::now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    Date d;
    d.year = local.tm_year + 1900;
    d.month = local.tm_mon + 1;
    d.day = local.tm_mday;
    d.hour = local.tm_hour;
    d.minute = local.tm_min;
    // A leap second (tm_sec 60) is held at 59 so valid() still accepts the date.
    d.second = local.tm_sec > 59 ? 59 : local.tm_sec;
    d.fraction = Rational(static_cast<int64_t>(ts.tv_nsec), 1000000000);
    d.zone_offset = static_cast<int32_t>(local.tm_gmtoff);
    return d;
}

Date Date::from_unix(const Rational& seconds, int32_t zone_offset) {
    Rational local = seconds + Rational(zone_offset);
    mpz_class whole = local.floor();
    Date d;
    d.fraction = local - Rational(whole);
    d.zone_offset = zone_offset;
    long total = whole.get_si();
    // Floor division, so times before 1970 land on the previous day: total -1 gives days -1 and
    // rest 86399, which is 1969-12-31 23:59:59.
    long days = total >= 0 ? total / 86400 : -((-total + 86399) / 86400);
    long rest = total - days * 86400;
    civil_from_days(days, d.year, d.month, d.day);
    d.hour = static_cast<int>(rest / 3600);
    d.minute = static_cast<int>(rest % 3600 / 60);
    d.second = static_cast<int>(rest % 60);
    return d;
}

bool Date::valid() const {
    // days_in_month only runs once month is known to be 1..12, through the short-circuit of &&;
    // the year bound matches the 16-bit year field that serialization writes.
    return year >= 0 && year <= 65535 && month >= 1 && month <= 12 && day >= 1 &&
           day <= days_in_month(year, month) && hour >= 0 && hour < 24 && minute >= 0 &&
           minute < 60 && second >= 0 && second < 60 && fraction >= Rational(0) &&
           fraction < Rational(1);
}

Rational Date::unix_seconds() const {
    int64_t days = days_from_civil(year, month, day);
    // Subtracting zone_offset turns local time into UTC: 11:41:46 at offset 3600 counts as
    // 10:41:46 UTC.
    int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second - zone_offset;
    return Rational(seconds) + fraction;
}

std::string Date::to_string() const {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute,
                  second);
    std::string out = buf;
    if (!fraction.is_zero()) {
        std::string f = fraction.to_string();  // "0.xxx"
        out += f.substr(1);
    }
    return out;
}

Rational seconds_between(const Date& a, const Date& b) { return b.unix_seconds() - a.unix_seconds(); }

Date build_date_value() {
    Date d;
    d.year = 2011;
    d.month = 12;
    d.day = 18;
    d.hour = 11;
    d.minute = 41;
    d.second = 46;
    d.zone_offset = 3600;
    return d;
}

}  // namespace quarvelin
