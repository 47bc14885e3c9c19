// The HTTP binding against a server on 127.0.0.1 that the test starts.
#include "ui/http.h"

#include "loopback_server.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace quarvelin;
using quarvelin::test::HttpReply;
using quarvelin::test::HttpRequest;
using quarvelin::test::LoopbackServer;

namespace {

// libcurl's global set-up, once for the test program as start-up does it.
class HttpTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(http_init()); }
    static void TearDownTestSuite() { http_exit(); }
};

// A handle set up as the update check sets one up, with a short time limit
// so that a test never waits long.
std::unique_ptr<Http> handle_for(const std::string& url, HttpDownloadHandler download) {
    // EXPECT_* is used here because gtest's ASSERT_* can only return from void functions. A failed
    // step is recorded, and the test still goes on with the handle.
    std::unique_ptr<Http> http = Http::make();
    EXPECT_TRUE(http);
    EXPECT_TRUE(http->set_error_buffer(true));
    EXPECT_TRUE(http->set_progress(nullptr));
    // A 5000 ms limit bounds every transfer made through this helper, so a server that stops
    // answering fails the test instead of hanging it.
    EXPECT_TRUE(http->set_timeout_ms(5000));
    EXPECT_TRUE(http->set_url(url));
    EXPECT_TRUE(http->set_download(std::move(download)));
    return http;
}

}  // namespace

TEST_F(HttpTest, PrintsAndClosesOnce) {
    std::unique_ptr<Http> http = Http::make();
    ASSERT_TRUE(http);
    // print shows whether the handle is closed. The second close finds nothing left to close and
    // leaves the handle as it was.
    EXPECT_EQ(http->print(), "#curl#");
    http->close();
    EXPECT_EQ(http->print(), "#curl (closed)#");
    http->close();  // nothing
    EXPECT_FALSE(http->is_open());
    // Every setter and the transfer refuse a closed handle.
    EXPECT_FALSE(http->set_url("http://127.0.0.1/"));
    EXPECT_FALSE(http->set_follow_location(true));
    EXPECT_FALSE(http->set_error_buffer(true));
    // Once closed, perform fails and error_text gives no value at all, not an empty text.
    EXPECT_FALSE(http->perform());
    EXPECT_FALSE(http->error_text());
}

TEST_F(HttpTest, DownloadNeedsAHandler) {
    std::unique_ptr<Http> http = Http::make();
    ASSERT_TRUE(http);
    // A null handler is refused, so a handle with a download set always has something to pass the
    // blocks to.
    EXPECT_FALSE(http->set_download(nullptr));
    EXPECT_TRUE(http->set_download([](std::span<const uint8_t>) { return true; }));
}

TEST_F(HttpTest, BlocksReachTheHandler) {
    // 300 000 bytes is larger than one libcurl write call delivers, so the handler is called many
    // times. It must append each block rather than replace what it holds.
    const std::string body(300'000, 'x');  // several blocks
    LoopbackServer server([&body](const HttpRequest&) { return HttpReply{.body = body}; });
    ASSERT_TRUE(server.running());
    std::string got;
    auto http = handle_for(server.base_url() + "/a", [&got](std::span<const uint8_t> block) {
        got.append(reinterpret_cast<const char*>(block.data()), block.size());
        return true;
    });
    ASSERT_TRUE(http->perform());
    EXPECT_EQ(got, body);
    // The error buffer was set but nothing failed, so the text is present and empty.
    EXPECT_EQ(http->error_text(), "");
    // The same handle runs again.
    got.clear();
    ASSERT_TRUE(http->perform());
    EXPECT_EQ(got, body);
    // Every answer closes its connection, so the second perform makes a new connection and the
    // server records two requests.
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(HttpTest, AFailingHandlerStopsTheTransferWithAWriteError) {
    LoopbackServer server([](const HttpRequest&) { return HttpReply{.body = "page"}; });
    ASSERT_TRUE(server.running());
    int calls = 0;
    auto http = handle_for(server.base_url() + "/", [&calls](std::span<const uint8_t>) {
        ++calls;
        return false;
    });
    EXPECT_FALSE(http->perform());
    // Returning false from the first block stops the transfer at once, so calls stays 1. libcurl
    // reports a write error, and its text contains "writing".
    EXPECT_EQ(calls, 1);
    std::optional<std::string> text = http->error_text();
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("writing"), std::string::npos) << *text;
}

TEST_F(HttpTest, ErrorTextWithoutABufferIsUndefined) {
    LoopbackServer server([](const HttpRequest&) { return HttpReply{.body = "page"}; });
    ASSERT_TRUE(server.running());
    auto http = handle_for(server.base_url() + "/", [](std::span<const uint8_t>) { return false; });
    // Taken away before the transfer: libcurl must not write into freed
    // memory when it fails (the sanitizer build would see it).
    ASSERT_TRUE(http->set_error_buffer(false));
    EXPECT_FALSE(http->perform());
    // With the buffer removed, error_text has no value even though the transfer failed. After the
    // buffer is set again, the same failure gives a text.
    EXPECT_FALSE(http->error_text());
    ASSERT_TRUE(http->set_error_buffer(true));
    EXPECT_FALSE(http->perform());
    EXPECT_TRUE(http->error_text());
}

TEST_F(HttpTest, ErrorBufferTextIsTrimmedAtTheEnd) {
    struct Case {
        const char* buffer;
        const char* text;
    } cases[] = {
        {"Could not resolve host\n", "Could not resolve host"},
        {"timed out \t\r\n", "timed out"},
        {"  inner  blanks stay", "  inner  blanks stay"},
        {" \n\t", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        // The buffer starts zeroed, so the copied text is always followed by a zero byte.
        char buffer[256] = {};
        std::strcpy(buffer, c.buffer);
        EXPECT_EQ(error_buffer_text(buffer, sizeof buffer), c.text) << c.buffer;
        // Trimming writes a zero byte at the new end inside the buffer itself. For "timed out
        // \t\r\n", strlen then gives 9.
        EXPECT_EQ(std::strlen(buffer), std::strlen(c.text)) << "the end is written into the buffer";
    }
    // A buffer without a zero byte ends at its last byte.
    char full[4] = {'a', 'b', 'c', 'd'};
    // With no zero byte among the 4, the last byte counts as the end, so only "abc" is read.
    EXPECT_EQ(error_buffer_text(full, sizeof full), "abc");
}

TEST_F(HttpTest, NoUserAgentIsSent) {
    LoopbackServer server([](const HttpRequest&) { return HttpReply{.body = "page"}; });
    ASSERT_TRUE(server.running());
    auto http = handle_for(server.base_url() + "/x", [](std::span<const uint8_t>) { return true; });
    ASSERT_TRUE(http->perform());
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/x");
    // The server lower-cases header names as it parses them, so a User-Agent header sent in any
    // case would be counted here.
    EXPECT_EQ(requests[0].headers.count("user-agent"), 0u);
}

TEST_F(HttpTest, ProgressReportsTotalAndDone) {
    const std::string body(200'000, 'y');
    LoopbackServer server([&body](const HttpRequest&) { return HttpReply{.body = body}; });
    ASSERT_TRUE(server.running());
    auto http = handle_for(server.base_url() + "/", [](std::span<const uint8_t>) { return true; });
    Rational last_total, last_done;
    ASSERT_TRUE(http->set_progress([&](const Rational& total, const Rational& done) {
        // Each call must have done at most total. After the transfer, total equals the 200 000
        // bytes of the body, the length the server announces in Content-Length.
        EXPECT_LE(done, total);
        last_total = total;
        last_done = done;
        return true;
    }));
    ASSERT_TRUE(http->perform());
    EXPECT_EQ(last_total, Rational(int64_t(body.size())));

    // A progress handler that fails aborts the transfer.
    ASSERT_TRUE(http->set_progress([](const Rational&, const Rational&) { return false; }));
    // The same handle is reused. The only change is a progress handler that answers false, and
    // that alone makes perform fail.
    EXPECT_FALSE(http->perform());
}

TEST_F(HttpTest, OnlyTheAllowedSchemesAreUsed) {
    auto http = handle_for("file:///etc/hostname", [](std::span<const uint8_t>) { return true; });
    ASSERT_TRUE(http->set_protocols("http,https"));
    EXPECT_FALSE(http->perform());
}
