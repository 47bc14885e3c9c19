/*
 * Runs the update check: update_wait_seconds turns the stored time of the last check into a wait,
 * and only without one does check_for_updates fetch the release page from update_site_url within
 * the FetchLimits, read its date with release_date_in_page and show both dates through
 * version_date_text. A successful check stores its time, which the next call reads back as the
 * start of its hour; every failure on the way ends in the same warning.
 */
#include "ui/update_check.h"

#include "settings/messages.h"
#include "ui/http.h"

#include <array>
#include <cstdio>

namespace quarvelin {

namespace {

constexpr int kMsgWait = 105;          // "Sorry, you have to wait "
constexpr int kMsgSeconds = 106;       // " seconds"
constexpr int kMsgThisVersion = 107;   // "this version: "
constexpr int kMsgSiteVersion = 108;   // "site version: "
constexpr int kMsgFailed = 99;         // "operation failed"
constexpr int64_t kMaxRedirections = 10;
constexpr size_t kTagOffset = 11;  // from the marker's start to its final "20"
// YYYYMMDD; substr gives fewer characters when the page ends first.
constexpr size_t kTagLength = 8;

// A part of the tag: one or more decimal digits.
std::optional<int> decimal(std::string_view text) {
    // An empty part, where the tag ran out, is no number, so the tag is no date.
    if (text.empty())
        return std::nullopt;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // Parts have at most 4 digits, so n stays within 9999.
        n = n * 10 + (c - '0');
    }
    return n;
}

bool leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
    static constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Callers pass a month of 1..12.
    return month == 2 && leap_year(year) ? 29 : kDays[static_cast<size_t>(month - 1)];
}

}  // namespace

std::string update_site_url(const Settings& settings) {
    std::optional<std::string> stored = settings.get_string("update-url");
    // An empty stored address counts as none.
    return stored && !stored->empty() ? *stored : std::string(kDefaultUpdateUrl);
}

std::optional<std::string> fetch_page(const std::string& url, const FetchLimits& limits) {
    std::unique_ptr<Http> http = Http::make();
    if (!http)
        return std::nullopt;
    std::string page;
    bool too_long = false;
    // page.size() never exceeds max_body, so the subtraction cannot wrap. With max_body 1,048,576
    // and 1,048,000 bytes held, a 1,000-byte block finds room for only 576, so it is refused and
    // too_long is set.
    auto append = [&page, &too_long, &limits](std::span<const uint8_t> block) {
        if (block.size() > limits.max_body - page.size()) {
            too_long = true;
            return false;
        }
        page.append(reinterpret_cast<const char*>(block.data()), block.size());
        return true;
    };
    // The first setter that fails ends the chain, and the fetch gives nullopt without perform
    // being called.
    bool set_up = http->set_follow_location(true) && http->set_max_redirs(kMaxRedirections) &&
                  http->set_error_buffer(true) && http->set_filetime(false) && http->set_progress(nullptr) &&
                  http->set_protocols("http,https") && http->set_connect_timeout_ms(limits.connect_timeout_ms) &&
                  http->set_timeout_ms(limits.total_timeout_ms) && http->set_url(url) &&
                  http->set_download(append);
    if (!set_up)
        return std::nullopt;
    if (!http->perform()) {
        std::string text = http->error_text().value_or("");
        // When the size bound refused a block, the reason is added to the text.
        if (too_long)
            text += " (the page is longer than " + std::to_string(limits.max_body) + " bytes)";
        std::fprintf(stderr, "curl error: %s\n", text.c_str());
        std::fflush(stderr);
        return std::nullopt;
    }
    return page;
}

std::optional<VersionDate> release_date_in_page(std::string_view page) {
    size_t at = page.find(kReleaseMarker);
    if (at == std::string_view::npos)
        return std::nullopt;
    // The 13-character marker keeps at + 11 inside the page. "quarvelin2-20111218" gives the tag
    // "20111218"; a page ending in "quarvelin2-2012" gives "2012".
    std::string_view tag = page.substr(at + kTagOffset, kTagLength);
    std::optional<int> year, month, day;
    // Month and day 0 stand for absent.
    if (tag.size() == 4) {
        year = decimal(tag);
        month = day = 0;
    } else if (tag.size() == 6) {
        year = decimal(tag.substr(0, 4));
        month = decimal(tag.substr(4, 2));
        day = 0;
    } else {
        year = decimal(tag.substr(0, 4));
        // Offsets are clamped to the tag's end: "2011121" gives month 12 and day 1; "20111" gives
        // month 1 and an empty day, so no date.
        month = decimal(tag.substr(4 < tag.size() ? 4 : tag.size(), 2));
        day = decimal(tag.substr(6 < tag.size() ? 6 : tag.size(), 2));
    }
    // Month 0 passes here and means no month.
    if (!year || !month || !day || *month > 12)
        return std::nullopt;
    VersionDate date{*year, std::nullopt, std::nullopt};
    if (*month > 0)
        date.month = *month;
    if (*day > 0) {
        // A day without its month names no date.
        if (!date.month || *day > days_in_month(*year, *month))
            return std::nullopt;
        date.day = *day;
    }
    return date;
}

VersionDate this_version() {
    Date built = build_date_value();
    return VersionDate{built.year, built.month, built.day};
}

std::string version_date_text(const VersionDate& date) {
    static constexpr std::array<const char*, 12> kMonths{"gen", "feb", "mar", "apr", "mag", "giu",
                                                         "lug", "ago", "set", "ott", "nov", "dic"};
    char text[32];
    std::string out;
    if (date.day) {
        // Day 5 becomes " 5 ".
        std::snprintf(text, sizeof text, "%2d ", *date.day);
        out += text;
    }
    if (date.month && *date.month >= 1 && *date.month <= 12)
        out += std::string(kMonths[static_cast<size_t>(*date.month - 1)]) + " ";
    // Year 987 becomes "0987".
    std::snprintf(text, sizeof text, "%04d", date.year);
    return out + text;
}

std::optional<int64_t> update_wait_seconds(const std::optional<Date>& last, const Date& now) {
    if (!last)
        return std::nullopt;
    // A check 1200.4 seconds ago leaves 2399.6; adding 1/2 gives 2400.1, floored to 2400.
    Rational remaining = Rational(kUpdateCheckInterval) - seconds_between(*last, now);
    std::optional<int64_t> seconds = Rational((remaining + Rational(1, 2)).floor()).to_int64();
    if (!seconds)  // a stored date beyond any sensible range
        return std::nullopt;
    // Zero or less: the hour is over.
    return *seconds > 0 ? seconds : std::nullopt;
}

void check_for_updates(Settings& settings, const Date& now, const ShowUpdateBox& show, const FetchLimits& limits) {
    if (std::optional<int64_t> wait = update_wait_seconds(settings.get_date("last-check-for-updates"), now)) {
        show(UpdateBox::Warning, msg(kMsgWait) + std::to_string(*wait) + msg(kMsgSeconds));
        return;
    }
    std::string url = update_site_url(settings);
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    std::optional<std::string> page = fetch_page(url + std::string(kReleasePagePath), limits);
    // A failed fetch and a page without a readable date give the same warning.
    std::optional<VersionDate> site = page ? release_date_in_page(*page) : std::nullopt;
    if (!site) {
        show(UpdateBox::Warning, msg(kMsgFailed));
        return;
    }
    show(UpdateBox::Info, msg(kMsgThisVersion) + version_date_text(this_version()) + "\n" + msg(kMsgSiteVersion) +
                              version_date_text(*site) + "\n");
    // A date that cannot be stored only means the next check may run at
    // once; the user has the answer already.
    (void)settings.cfg_set("last-check-for-updates", now);
}

}  // namespace quarvelin
