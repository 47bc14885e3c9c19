// The update check: the rules on their own, then the whole check against a
// server on 127.0.0.1 that the test starts.
#include "ui/update_check.h"

#include "loopback_server.h"
#include "settings/db.h"
#include "settings/messages.h"
#include "ui/http.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace quarvelin;
using quarvelin::test::HttpReply;
using quarvelin::test::HttpRequest;
using quarvelin::test::LoopbackServer;

namespace {

// Wraps the text after the marker in a small HTML page, so the marker is found inside mark-up and
// not only at the page start.
std::string page_with(const std::string& after_marker) {
    return "<html><body><a href=\"quarvelin2-" + after_marker + "\">download</a></body></html>";
}

// The marker must match "quarvelin2-" exactly, including case. At most 8 characters follow it,
// read as year, month and day. A 00 month or day counts as absent, a day needs a month, and any
// non-digit inside the part that is read makes the whole date fail.
TEST(ReleaseDate, ReadFromTheMarker) {
    using V = std::optional<VersionDate>;
    struct Case {
        const char* what;
        std::string page;
        V expected;
    } cases[] = {
        {"year, month and day", page_with("20120115.tar.gz"), VersionDate{2012, 1, 15}},
        {"8 characters cut, the rest ignored", "quarvelin2-2012011599", VersionDate{2012, 1, 15}},
        {"page ends after the year", "x quarvelin2-2012", VersionDate{2012, {}, {}}},
        {"page ends after the month", "quarvelin2-201203", VersionDate{2012, 3, {}}},
        {"month and day of 00 are absent", "quarvelin2-20120000", VersionDate{2012, {}, {}}},
        {"day of 00 is absent", "quarvelin2-20120300", VersionDate{2012, 3, {}}},
        {"29 February of a leap year", "quarvelin2-20120229", VersionDate{2012, 2, 29}},
        {"the first marker counts", "quarvelin2-20111218 quarvelin2-20130101", VersionDate{2011, 12, 18}},
        {"a mark-up tag after the year", page_with("12</a>"), std::nullopt},
        {"a mark-up tag in the day", "<p>quarvelin2-201201</p>", std::nullopt},
        {"no marker", "<html>quarvelin-20120115</html>", std::nullopt},
        {"marker in capitals", "QUARVELIN2-20120115", std::nullopt},
        {"page ends at the marker", "quarvelin2-20", std::nullopt},
        {"month 13", "quarvelin2-20121301", std::nullopt},
        {"31 April", "quarvelin2-20120431", std::nullopt},
        {"29 February of a common year", "quarvelin2-20130229", std::nullopt},
        {"a day without a month", "quarvelin2-20120015", std::nullopt},
        {"a sign is no digit", "quarvelin2-2012+1+1", std::nullopt},
        {"empty page", "", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(release_date_in_page(c.page), c.expected) << c.what;
}

// Dates are shown as a two-wide day padded with a space, an Italian month abbreviation and the
// year. For example 2012-01-05 becomes " 5 gen 2012", and missing parts are simply left out.
TEST(ReleaseDate, ShownInTheDefaultDateForm) {
    struct Case {
        VersionDate date;
        const char* text;
    } cases[] = {
        {{2011, 12, 18}, "18 dic 2011"},
        {{2012, 1, {}}, "gen 2012"},
        {{2012, {}, {}}, "2012"},
        {{2012, 1, 5}, " 5 gen 2012"},
        {{2013, 8, 1}, " 1 ago 2013"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(version_date_text(c.date), c.text);
    // this_version() is pinned here, and the check tests below rely on that text ("this version:
    // 18 dic 2011").
    EXPECT_EQ(version_date_text(this_version()), "18 dic 2011");
}

// Every time is on the same date with the same last field, so two calls differ only in the time of
// day.
Date at(int hour, int minute, int second, Rational fraction = Rational(0)) {
    Date d{2024, 5, 6, hour, minute, second, fraction, 3600};
    return d;
}

// The wait is 3600 s minus the seconds elapsed, rounded up, or nullopt once a full hour has
// passed. For example 10:00 to 10:49:59.5 is 2999.5 s elapsed, which leaves 600.5 and rounds to
// 601. A stored time in the future gives more than an hour: 11:00 against 10:30 leaves 3600 + 1800
// = 5400.
TEST(UpdateWait, OneCheckAnHour) {
    struct Case {
        const char* what;
        std::optional<Date> last;
        Date now;
        std::optional<int64_t> wait;
    } cases[] = {
        {"never checked", std::nullopt, at(10, 0, 0), std::nullopt},
        {"ten minutes later", at(10, 0, 0), at(10, 10, 0), 3000},
        {"ten minutes left", at(10, 0, 0), at(10, 50, 0), 600},
        {"at once", at(10, 0, 0), at(10, 0, 0), 3600},
        {"half a second rounds up", at(10, 0, 0), at(10, 49, 59, Rational(1, 2)), 601},
        {"just under an hour", at(10, 0, 0), at(10, 59, 59, Rational(1, 2)), 1},
        {"the hour is over", at(10, 0, 0), at(11, 0, 0), std::nullopt},
        {"long ago", at(10, 0, 0), at(23, 0, 0), std::nullopt},
        {"stored in the future", at(11, 0, 0), at(10, 30, 0), 5400},
    };
    for (const Case& c : cases)
        EXPECT_EQ(update_wait_seconds(c.last, c.now), c.wait) << c.what;
}

// A box the check showed.
struct Box {
    // Each Box is one call of the check's display callback, its kind and text kept in order.
    UpdateBox kind;
    std::string text;
    friend bool operator==(const Box&, const Box&) = default;
    // Gives gtest a readable form of a Box for failure messages, instead of raw bytes.
    friend void PrintTo(const Box& b, std::ostream* os) {
        *os << (b.kind == UpdateBox::Info ? "info " : "warning ") << testing::PrintToString(b.text);
    }
};

// The whole check over a fresh settings database whose site is the test's
// server.
class UpdateCheckTest : public ::testing::Test {
protected:
    // http_init runs once for the whole suite, before any check, and http_exit runs once after the
    // last one.
    static void SetUpTestSuite() { ASSERT_TRUE(http_init()); }
    static void TearDownTestSuite() { http_exit(); }

    void SetUp() override {
        set_current_language(Language::English);
        // Each test gets a fresh in-memory database, so no test sees another test's last-check
        // date.
        db_ = Db::open(":memory:");
        ASSERT_TRUE(db_);
        settings_ = std::make_unique<Settings>(*db_);
        ASSERT_TRUE(settings_->create_table());
    }

    // Runs the check at `now` against `server` and returns the boxes shown.
    std::vector<Box> check(const LoopbackServer& server, const Date& now, FetchLimits limits = {}) {
        // update-url is set again on every call, because each test case may start a new server on
        // a different port.
        EXPECT_TRUE(settings_->cfg_set("update-url", server.base_url()));
        std::vector<Box> boxes;
        check_for_updates(*settings_, now, [&boxes](UpdateBox kind, const std::string& text) {
            boxes.push_back({kind, text});
        }, limits);
        return boxes;
    }
    // Reads the date the check stores after a successful fetch; the failure tests expect it to
    // stay empty.
    std::optional<Date> stored() const { return settings_->get_date("last-check-for-updates"); }

    std::unique_ptr<Db> db_;
    std::unique_ptr<Settings> settings_;
};

// This is the path the check requests under the site's base URL; the tests assert it on the first
// request.
const std::string kPagePath = "/code/quarvelin/index.html";
// Every failure case below expects exactly this one warning box and nothing else.
const std::vector<Box> kFailed = {{UpdateBox::Warning, "operation failed"}};

HttpReply release_page(const std::string& tag) { return HttpReply{.body = page_with(tag)}; }

TEST_F(UpdateCheckTest, ShowsBothVersionsAndWaitsAnHour) {
    LoopbackServer server([](const HttpRequest&) { return release_page("20120115.zip"); });
    ASSERT_TRUE(server.running());
    Date first = at(10, 0, 0);
    EXPECT_EQ(check(server, first), (std::vector<Box>{{UpdateBox::Info,
                                                       "this version: 18 dic 2011\nsite version: 15 gen 2012\n"}}));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, kPagePath);
    // The check sends no User-Agent header at all.
    EXPECT_EQ(requests[0].headers.count("user-agent"), 0u);
    EXPECT_EQ(stored(), first);

    // Ten minutes on, and fifty: the wait, no transfer, the date kept.
    EXPECT_EQ(check(server, at(10, 10, 0)), (std::vector<Box>{{UpdateBox::Warning,
                                                              "Sorry, you have to wait 3000 seconds"}}));
    // Neither blocked call reaches the server or changes the stored date, as the two lines after
    // them confirm.
    EXPECT_EQ(check(server, at(10, 50, 0)), (std::vector<Box>{{UpdateBox::Warning,
                                                              "Sorry, you have to wait 600 seconds"}}));
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(stored(), first);

    // An hour on, a check runs again.
    Date later = at(11, 0, 0);
    EXPECT_EQ(check(server, later).at(0).kind, UpdateBox::Info);
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(stored(), later);
}

TEST_F(UpdateCheckTest, WaitTextInItalian) {
    ASSERT_TRUE(settings_->cfg_set("last-check-for-updates", at(10, 0, 0)));
    LoopbackServer server([](const HttpRequest&) { return release_page("2012"); });
    // The language is restored before any assertion, so a failing ASSERT cannot leave Italian set
    // for the tests that follow.
    set_current_language(Language::Italian);
    auto boxes = check(server, at(10, 10, 0));
    set_current_language(Language::English);
    ASSERT_EQ(boxes.size(), 1u);
    // The wait text is built from two catalogue messages with the number of seconds between them,
    // here 600 s after 10:00 plus ten minutes.
    EXPECT_EQ(boxes[0].text, msg(Language::Italian, 105) + "3000" + msg(Language::Italian, 106));
}

TEST_F(UpdateCheckTest, SiteVersionOfYearOrMonthOnly) {
    struct Case {
        std::string body;
        const char* site;
    } cases[] = {
        {"release quarvelin2-2012", "2012"},
        {"<p>release</p>quarvelin2-201201", "gen 2012"},
        {page_with("20120105"), " 5 gen 2012"},
    };
    for (const Case& c : cases) {
        // Storing an empty value clears the last check, so each case is not blocked by the hour
        // wait the previous case started.
        ASSERT_TRUE(settings_->cfg_set("last-check-for-updates", SettingValue()));
        LoopbackServer server([&c](const HttpRequest&) { return HttpReply{.body = c.body}; });
        ASSERT_TRUE(server.running());
        EXPECT_EQ(check(server, at(10, 0, 0)),
                  (std::vector<Box>{{UpdateBox::Info, std::string("this version: 18 dic 2011\nsite version: ") +
                                                          c.site + "\n"}}));
    }
}

TEST_F(UpdateCheckTest, FailuresStoreNothing) {
    struct Case {
        const char* what;
        LoopbackServer::Route route;
    } cases[] = {
        {"no marker", [](const HttpRequest&) { return HttpReply{.body = "<html>no release here</html>"}; }},
        {"a tag that is no date", [](const HttpRequest&) { return release_page("12</a>"); }},
        {"month 13", [](const HttpRequest&) { return release_page("20121301"); }},
        {"a redirection to a file", [](const HttpRequest&) {
             // A redirection to a file URL ends in a failure, not in reading a local file.
             return HttpReply{.status = 302, .headers = {{"Location", "file:///etc/hostname"}}};
         }},
        {"a page over 1 MiB", [](const HttpRequest&) {
             // The body is the page plus 1 MiB of spaces, one byte past the 1 << 20 cap, so the
             // whole fetch fails even though the marker comes first.
             return HttpReply{.body = page_with("20120115") + std::string(1 << 20, ' ')};
         }},
    };
    for (const Case& c : cases) {
        LoopbackServer server(c.route);
        ASSERT_TRUE(server.running());
        // stderr is captured only to keep the failure messages out of the test output; the
        // captured text is thrown away.
        testing::internal::CaptureStderr();
        EXPECT_EQ(check(server, at(10, 0, 0)), kFailed) << c.what;
        testing::internal::GetCapturedStderr();
        EXPECT_FALSE(stored()) << c.what;
    }
}

TEST_F(UpdateCheckTest, TheHttpStatusIsNotLookedAt) {
    // A 404 reply is still parsed, so a valid marker in its body counts as a successful check.
    LoopbackServer server([](const HttpRequest&) { return HttpReply{.status = 404, .body = page_with("20120115")}; });
    ASSERT_TRUE(server.running());
    EXPECT_EQ(check(server, at(10, 0, 0)).at(0).kind, UpdateBox::Info);
}

TEST_F(UpdateCheckTest, APageOfExactlyTheCapIsRead) {
    std::string body = page_with("20120115");
    // Padding to exactly 1 << 20 bytes succeeds, so the size cap is inclusive.
    body.resize(size_t{1} << 20, ' ');
    LoopbackServer server([&body](const HttpRequest&) { return HttpReply{.body = body}; });
    ASSERT_TRUE(server.running());
    EXPECT_EQ(check(server, at(10, 0, 0)).at(0).kind, UpdateBox::Info);
}

// The page redirects `hops` times: /code/quarvelin/index.html to /r/1,
// /r/1 to /r/2 ... and /r/hops serves the page.
LoopbackServer::Route redirections(int hops) {
    return [hops](const HttpRequest& r) {
        // The page path maps to hop 0, and "/r/N" maps to N by skipping its three-character
        // prefix.
        int at = r.path == kPagePath ? 0 : std::stoi(r.path.substr(3));
        if (at == hops)
            return release_page("20120115");
        return HttpReply{.status = 302, .headers = {{"Location", "/r/" + std::to_string(at + 1)}}};
    };
}

TEST_F(UpdateCheckTest, TenRedirectionsAreFollowedNotEleven) {
    {
        LoopbackServer server(redirections(10));
        ASSERT_TRUE(server.running());
        EXPECT_EQ(check(server, at(10, 0, 0)).at(0).kind, UpdateBox::Info);
        // With 10 hops there are 11 requests: the page plus /r/1 to /r/10, and the last one serves
        // the page.
        EXPECT_EQ(server.requests().size(), 11u);
    }
    ASSERT_TRUE(settings_->cfg_set("last-check-for-updates", SettingValue()));
    LoopbackServer server(redirections(11));
    ASSERT_TRUE(server.running());
    testing::internal::CaptureStderr();
    EXPECT_EQ(check(server, at(10, 0, 0)), kFailed);
    std::string err = testing::internal::GetCapturedStderr();
    // rfind with position 0 only matches at the start, so this asserts that the message begins
    // with "curl error: ".
    EXPECT_EQ(err.rfind("curl error: ", 0), 0u) << err;
    EXPECT_NE(err.find("redirect"), std::string::npos) << err;
    EXPECT_EQ(err.back(), '\n');
    // With 11 hops the check stops at /r/10's redirection without requesting /r/11, so there are
    // still 11 requests.
    EXPECT_EQ(server.requests().size(), 11u);
    EXPECT_FALSE(stored());
}

TEST_F(UpdateCheckTest, ASiteThatNeverAnswersEndsInTheTimeout) {
    LoopbackServer server([](const HttpRequest&) { return HttpReply{.never_answer = true}; });
    ASSERT_TRUE(server.running());
    testing::internal::CaptureStderr();
    // Short limits of 500 ms keep this test quick; with the built-in limits it would wait up to 20
    // s.
    EXPECT_EQ(check(server, at(10, 0, 0), FetchLimits{.connect_timeout_ms = 500, .total_timeout_ms = 500}), kFailed);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("timed out"), std::string::npos) << err;
    EXPECT_FALSE(stored());
}

// The check the menu runs holds the program up for as long as the site
// takes: at most 10 s to connect and 20 s in all. (The loopback checks pass
// shorter ones.)
TEST(UpdateLimits, TheMenusCheckWaitsAtMostTwentySeconds) {
    const FetchLimits built_in;
    EXPECT_EQ(built_in.connect_timeout_ms, 10'000);
    EXPECT_EQ(built_in.total_timeout_ms, 20'000);
    EXPECT_EQ(built_in.max_body, size_t{1} << 20);
}

TEST_F(UpdateCheckTest, NoServerAtTheAddress) {
    uint16_t port;
    {
        LoopbackServer gone([](const HttpRequest&) { return HttpReply{}; });
        ASSERT_TRUE(gone.running());
        // The port comes from the text after the last ':' of the base URL. The server is destroyed
        // when the block ends, so the check later targets a port whose test server has already
        // stopped.
        port = static_cast<uint16_t>(std::stoi(gone.base_url().substr(gone.base_url().rfind(':') + 1)));
    }
    // check_for_updates is called directly, since the check() helper would point update-url back
    // at a live server.
    ASSERT_TRUE(settings_->cfg_set("update-url", "http://127.0.0.1:" + std::to_string(port) + "/"));
    std::vector<Box> boxes;
    testing::internal::CaptureStderr();
    check_for_updates(*settings_, at(10, 0, 0), [&boxes](UpdateBox kind, const std::string& text) {
        boxes.push_back({kind, text});
    });
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(boxes, kFailed);
    EXPECT_EQ(err.rfind("curl error: ", 0), 0u) << err;
    EXPECT_FALSE(stored());
}

TEST(UpdateSite, SettingOrTheBuiltInAddress) {
    std::unique_ptr<Db> db = Db::open(":memory:");
    Settings settings(*db);
    ASSERT_TRUE(settings.create_table());
    // With the table empty, update_site_url falls back to its built-in address.
    EXPECT_EQ(update_site_url(settings), "http://www.example.org");
    ASSERT_TRUE(settings.cfg_set("update-url", "http://127.0.0.1:8080"));
    EXPECT_EQ(update_site_url(settings), "http://127.0.0.1:8080");
}

}  // namespace
