#include "ui/http.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstring>

namespace quarvelin {

namespace {

constexpr size_t kErrorBufferSize = 256;
static_assert(kErrorBufferSize >= CURL_ERROR_SIZE, "libcurl writes up to CURL_ERROR_SIZE bytes");

}  // namespace

bool http_init() {
    // libcurl's default allocator is the C library's malloc, the program's
    // own heap, so there are no allocation functions to hand over.
    if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK) {
        std::fputs("Initialization of libcurl failed\n", stderr);
        return false;
    }
    return true;
}

void http_exit() { curl_global_cleanup(); }

std::string http_version() {
    const char* text = curl_version();
    return text ? text : "";
}

// libcurl calls these with the handle as its user pointer. Nothing may
// leave them by an exception: libcurl is C.
struct HttpRelays {
    static size_t write(char* data, size_t size, size_t count, void* user) {
        Http& http = *static_cast<Http*>(user);
        const size_t n = size * count;  // libcurl passes size 1
        bool ok = false;
        try {
            ok = http.download_ && http.download_(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data), n));
        } catch (...) {
            ok = false;
        }
        // Anything but n is a write error to libcurl.
        return ok ? n : (n == 0 ? 1 : 0);
    }

    static int progress(void* user, curl_off_t down_total, curl_off_t down_done, curl_off_t, curl_off_t) {
        Http& http = *static_cast<Http*>(user);
        if (!http.progress_ || down_done > down_total || down_total == 0 || down_done < 0)
            return 0;
        try {
            return http.progress_(Rational(static_cast<int64_t>(down_total)),
                                  Rational(static_cast<int64_t>(down_done)))
                       ? 0
                       : 1;
        } catch (...) {
            return 1;
        }
    }
};

std::string error_buffer_text(char* buffer, size_t size) {
    if (size == 0)
        return "";
    size_t n = strnlen(buffer, size);
    if (n == size)  // no zero byte: the last one becomes the end
        --n;
    while (n > 0 && std::strchr(" \t\r\n", buffer[n - 1]))
        --n;
    buffer[n] = '\0';
    return std::string(buffer, n);
}

std::unique_ptr<Http> Http::make() {
    CURL* easy = curl_easy_init();
    if (!easy)
        return nullptr;
    return std::unique_ptr<Http>(new Http(easy));
}

void Http::close() {
    if (!easy_)
        return;
    // The buffer is taken from libcurl before it is freed, so the handle
    // never points at freed memory, not even during its own clean-up.
    if (error_buffer_)
        (void)curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr));
    curl_easy_cleanup(easy_);
    easy_ = nullptr;
    error_buffer_.reset();
    url_.clear();
    download_ = nullptr;
    progress_ = nullptr;
}

std::string Http::print() const { return easy_ ? "#curl#" : "#curl (closed)#"; }

bool Http::set_follow_location(bool follow) {
    return easy_ && curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, follow ? 1L : 0L) == CURLE_OK;
}

bool Http::set_max_redirs(int64_t count) {
    return easy_ && curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, static_cast<long>(count)) == CURLE_OK;
}

bool Http::set_error_buffer(bool on) {
    if (!easy_)
        return false;
    if (!on) {
        if (curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr)) != CURLE_OK)
            return false;
        error_buffer_.reset();
        return true;
    }
    if (!error_buffer_)
        error_buffer_ = std::make_unique<char[]>(kErrorBufferSize);  // zero-filled
    return curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, error_buffer_.get()) == CURLE_OK;
}

bool Http::set_filetime(bool on) {
    return easy_ && curl_easy_setopt(easy_, CURLOPT_FILETIME, on ? 1L : 0L) == CURLE_OK;
}

bool Http::set_progress(HttpProgressHandler handler) {
    if (!easy_)
        return false;
    if (!handler) {
        progress_ = nullptr;
        return curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 1L) == CURLE_OK;
    }
    progress_ = std::move(handler);
    return curl_easy_setopt(easy_, CURLOPT_XFERINFODATA, this) == CURLE_OK &&
           curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, &HttpRelays::progress) == CURLE_OK &&
           curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
}

bool Http::set_url(std::string_view url) {
    if (!easy_)
        return false;
    // Current libcurl copies the text, but the handle keeps its own copy
    // for as long as it lives, whatever the library version does.
    url_.assign(url);
    if (curl_easy_setopt(easy_, CURLOPT_URL, url_.c_str()) == CURLE_OK)
        return true;
    (void)curl_easy_setopt(easy_, CURLOPT_URL, static_cast<char*>(nullptr));
    url_.clear();
    return false;
}

bool Http::set_download(HttpDownloadHandler handler) {
    if (!easy_ || !handler)
        return false;
    download_ = std::move(handler);
    return curl_easy_setopt(easy_, CURLOPT_UPLOAD, 0L) == CURLE_OK &&
           curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this) == CURLE_OK &&
           curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &HttpRelays::write) == CURLE_OK;
}

bool Http::set_connect_timeout_ms(int64_t ms) {
    return easy_ && ms >= 0 && curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(ms)) == CURLE_OK;
}

bool Http::set_timeout_ms(int64_t ms) {
    return easy_ && ms >= 0 && curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, static_cast<long>(ms)) == CURLE_OK;
}

bool Http::set_protocols(std::string_view schemes) {
    if (!easy_)
        return false;
    std::string list(schemes);  // libcurl parses it at once and keeps no pointer
    return curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, list.c_str()) == CURLE_OK &&
           curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, list.c_str()) == CURLE_OK;
}

bool Http::perform() {
    if (!easy_)
        return false;
    if (error_buffer_)
        error_buffer_[0] = '\0';
    return curl_easy_perform(easy_) == CURLE_OK;
}

std::optional<std::string> Http::error_text() {
    if (!easy_ || !error_buffer_)
        return std::nullopt;
    return error_buffer_text(error_buffer_.get(), kErrorBufferSize);
}

}  // namespace quarvelin
