// Help > Check for updates: the release page is fetched from the program's
// web site, the release date of the newest version read from a marker in it
// and shown beside this program's build date, at most once an hour. The
// rules and the transfer live here without GTK; the menu handler only shows
// the boxes.
#pragma once

#include "settings/date.h"
#include "settings/settings.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quarvelin {

// The web site's address when the setting "update-url" holds none. The
// project has no site yet: a reserved example domain, where nothing answers
// with a release page.
inline constexpr std::string_view kDefaultUpdateUrl = "http://www.example.org";
// Where the release page lies on the site.
inline constexpr std::string_view kReleasePagePath = "/code/quarvelin/index.html";
// The text that introduces the release tag in the page.
inline constexpr std::string_view kReleaseMarker = "quarvelin2-20";
// Checks closer together than this are refused.
inline constexpr int64_t kUpdateCheckInterval = 3600;  // seconds

// The web site's address: setting "update-url" (not in the Preferences),
// else kDefaultUpdateUrl. The About box shows it too.
std::string update_site_url(const Settings& settings);

// The bounds of the transfer. A site that never answers, or a page that
// never ends, fails the check like any other failed transfer. The transfer
// holds up the whole program (nothing repaints meanwhile), and one small page
// needs far less than these.
struct FetchLimits {
    int64_t connect_timeout_ms = 10'000;
    int64_t total_timeout_ms = 20'000;
    size_t max_body = size_t{1} << 20;  // 1 MiB
};

// The page at url: one GET, at most 10 redirections, http and https only,
// no user agent. The body whatever the HTTP status. nullopt when the
// transfer fails; libcurl's text then goes to standard error after
// "curl error: ".
std::optional<std::string> fetch_page(const std::string& url, const FetchLimits& limits = {});

// A release date as the check shows it: the year, and the month and day
// when known.
struct VersionDate {
    int year = 0;
    std::optional<int> month;  // 1..12
    std::optional<int> day;    // 1..31, only with a month
    friend bool operator==(const VersionDate&, const VersionDate&) = default;
};

// The release date in a page: the 8 characters from the "20" at the end of
// the first marker (fewer when the page ends sooner), read as YYYY (4
// characters), YYYYMM (6) or YYYYMMDD (any other length); a month or day of
// 00 is absent. nullopt without a marker, or when the tag is no date.
std::optional<VersionDate> release_date_in_page(std::string_view page);
// The running program's version: its build date's day.
VersionDate this_version();
// "18 dic 2011", "gen 2012", "2012": the day right-aligned in two
// characters, the month's three-letter Italian abbreviation, the year in
// four digits, each part only when present.
std::string version_date_text(const VersionDate& date);

// Seconds to wait before the next check: 3600 - (now - last), rounded half
// up; nullopt when a check may run (never checked, or the hour is over).
std::optional<int64_t> update_wait_seconds(const std::optional<Date>& last, const Date& now);

// What the check tells the user.
enum class UpdateBox { Warning, Info };
using ShowUpdateBox = std::function<void(UpdateBox kind, const std::string& text)>;

// The whole check at time now: the waiting warning within the hour;
// otherwise the page is fetched from the site of settings and the
// information box shows both versions, after which "last-check-for-updates"
// := now. Any failure is the warning "operation failed" and stores nothing.
void check_for_updates(Settings& settings, const Date& now, const ShowUpdateBox& show,
                       const FetchLimits& limits = {});

}  // namespace quarvelin
