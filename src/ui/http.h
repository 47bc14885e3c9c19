// The program's one way onto the network: an HTTP transfer over a libcurl
// easy handle, run synchronously. Received bytes reach the caller through a
// download handler called for every block libcurl delivers. No GTK here, so
// the transfers test headless against a server on 127.0.0.1.
#pragma once

#include "settings/rational.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

typedef void CURL;

namespace quarvelin {

// libcurl's global set-up with all its subsystems; on failure writes
// "Initialization of libcurl failed\n" to standard error.
[[nodiscard]] bool http_init();
// libcurl's global clean-up.
void http_exit();
// libcurl's own version text, e.g. "libcurl/7.88.1 OpenSSL/3.0.11 ...".
std::string http_version();

// The text in an error buffer of size bytes, up to its first zero byte,
// without trailing blanks, tabs and line ends; the new end is written into
// the buffer too.
std::string error_buffer_text(char* buffer, size_t size);

// Called with every received block. The bytes belong to libcurl and are
// valid only during the call: copy what is needed. Failure stops the
// transfer with libcurl's write error.
using HttpDownloadHandler = std::function<bool(std::span<const uint8_t> block)>;
// Called while the transfer runs with (total, done) of the download (of the
// upload for an upload); failure aborts the transfer. Not called while the
// total is unknown.
using HttpProgressHandler = std::function<bool(const Rational& total, const Rational& done)>;

// One easy handle with what libcurl reads from it while it is set up: the
// URL, the error buffer and the handlers. Every setter reports failure
// (false) when the handle is closed or libcurl refuses the option.
class Http {
public:
    // nullptr when libcurl cannot make an easy handle.
    static std::unique_ptr<Http> make();

    Http(const Http&) = delete;
    Http& operator=(const Http&) = delete;
    ~Http() { close(); }

    // Releases the easy handle and what it used; a second close does
    // nothing.
    void close();
    bool is_open() const { return easy_ != nullptr; }
    // "#curl#", or "#curl (closed)#" after close.
    std::string print() const;

    [[nodiscard]] bool set_follow_location(bool follow);
    [[nodiscard]] bool set_max_redirs(int64_t count);
    // On: a 256-byte buffer (zero-filled) that libcurl writes its error text
    // into; off: the buffer is taken from libcurl, then freed.
    [[nodiscard]] bool set_error_buffer(bool on);
    [[nodiscard]] bool set_filetime(bool on);
    // No handler turns the progress reports off.
    [[nodiscard]] bool set_progress(HttpProgressHandler handler);
    [[nodiscard]] bool set_url(std::string_view url);
    [[nodiscard]] bool set_download(HttpDownloadHandler handler);
    // The time allowed to connect and for the whole transfer, in
    // milliseconds (0: no limit). A transfer past either fails.
    [[nodiscard]] bool set_connect_timeout_ms(int64_t ms);
    [[nodiscard]] bool set_timeout_ms(int64_t ms);
    // The schemes the transfer may use, also when a redirection leads
    // elsewhere: a comma-separated list such as "http,https".
    [[nodiscard]] bool set_protocols(std::string_view schemes);

    // Runs the whole transfer; false on any libcurl error.
    [[nodiscard]] bool perform();
    // The error text libcurl left in the error buffer, without trailing
    // blanks, tabs and line ends; nullopt when closed or without a buffer.
    std::optional<std::string> error_text();

private:
    explicit Http(CURL* easy) : easy_(easy) {}

    friend struct HttpRelays;  // libcurl's callbacks into the handlers

    CURL* easy_ = nullptr;
    std::unique_ptr<char[]> error_buffer_;
    std::string url_;  // kept for as long as libcurl may read it
    HttpDownloadHandler download_;
    HttpProgressHandler progress_;
};

}  // namespace quarvelin
