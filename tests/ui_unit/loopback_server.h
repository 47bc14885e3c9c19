// A small HTTP server on 127.0.0.1 for the transfer tests: it answers each
// request from a routing function on a thread of its own and records what
// it was asked. One connection per request (the answers close it). A route
// may also hold the connection without ever answering, to show that the
// client's timeout ends the wait.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quarvelin::test {

// The method and path come from the request line. headers is keyed by the lower-cased name, so a
// header sent twice keeps only its last value.
struct HttpRequest {
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers;  // names in lower case
};

// By default a reply is 200 with no extra headers and an empty body. never_answer keeps the
// connection open and sends nothing.
struct HttpReply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers{};
    std::string body{};
    bool never_answer = false;
};

class LoopbackServer {
public:
    using Route = std::function<HttpReply(const HttpRequest&)>;

    // Port 0 lets the kernel pick a free port, which getsockname then reads back. If any step
    // fails, port_ stays 0, running() is false and no thread is started.
    explicit LoopbackServer(Route route) : route_(std::move(route)) {
        listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        socklen_t len = sizeof addr;
        if (listen_fd_ < 0 || ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listen_fd_, 16) != 0 || ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // The serve loop polls in 20 ms steps, so it sees stop_ soon after the current connection is
    // handled. Held connections are closed only after the join, so a client waiting on one is
    // ended by its own timeout.
    ~LoopbackServer() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        for (int fd : held_)
            ::close(fd);
        if (listen_fd_ >= 0)
            ::close(listen_fd_);
    }

    bool running() const { return port_ != 0; }
    std::string base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::vector<HttpRequest> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    // Connections are taken one at a time on the server thread, and the route runs there too.
    // Anything a route captures by reference, such as a test's body, must outlive the server.
    void serve() {
        while (!stop_) {
            pollfd p{listen_fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            int fd = ::accept(listen_fd_, nullptr, nullptr);
            if (fd >= 0)
                answer(fd);
        }
    }

    // Reads up to the blank line that ends the head; 2 s at most.
    static bool read_head(int fd, std::string& head) {
        char buf[4096];
        // The head is read in polls of 100 ms, and 20 empty polls (2 s) give up. A closed
        // connection, or a head already past 64 KiB, also ends the read with false.
        for (int waited = 0; head.find("\r\n\r\n") == std::string::npos; ) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) {
                if ((waited += 100) >= 2000)
                    return false;
                continue;
            }
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0 || head.size() > 65536)
                return false;
            head.append(buf, static_cast<size_t>(n));
        }
        return true;
    }

    static HttpRequest parse(const std::string& head) {
        HttpRequest r;
        size_t eol = head.find("\r\n");
        std::string first = head.substr(0, eol);
        // The request line is split at its first two spaces, so "GET /x HTTP/1.1" gives method
        // "GET" and path "/x".
        size_t a = first.find(' '), b = first.find(' ', a + 1);
        r.method = first.substr(0, a);
        r.path = first.substr(a + 1, b - a - 1);
        for (size_t at = eol + 2; at < head.size();) {
            size_t end = head.find("\r\n", at);
            // Headers end at the blank line (end == at) or where no further CRLF is found.
            if (end == std::string::npos || end == at)
                break;
            std::string line = head.substr(at, end - at);
            size_t colon = line.find(':');
            if (colon != std::string::npos) {
                std::string name = line.substr(0, colon);
                for (char& c : name)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                // Spaces after the colon are skipped, and trailing spaces stay in the value. A
                // line with no colon is skipped.
                size_t v = line.find_first_not_of(' ', colon + 1);
                r.headers[name] = v == std::string::npos ? "" : line.substr(v);
            }
            at = end + 2;
        }
        return r;
    }

    void answer(int fd) {
        std::string head;
        if (!read_head(fd, head)) {
            ::close(fd);
            return;
        }
        HttpRequest request = parse(head);
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        // The request is recorded before the route runs, so a request that is never answered still
        // shows up in requests().
        HttpReply reply = route_(request);
        if (reply.never_answer) {
            held_.push_back(fd);
            return;
        }
        std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\n";
        for (const auto& [name, value] : reply.headers)
            out += name + ": " + value + "\r\n";
        // Each answer states its length and closes the connection. The client reads the body by
        // its length, and every request needs a connection of its own.
        out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n" + reply.body;
        for (size_t at = 0; at < out.size();) {
            // MSG_NOSIGNAL makes a client that has already hung up give an error here instead of a
            // SIGPIPE that would end the test program. The loop resends whatever a partial send
            // left.
            ssize_t n = ::send(fd, out.data() + at, out.size() - at, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            at += static_cast<size_t>(n);
        }
        ::close(fd);
    }

    Route route_;
    int listen_fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::vector<int> held_;  // connections that get no answer, closed at the end
    // The mutex guards only requests_, which the test thread reads while the server thread
    // appends. It is mutable so that the const requests() can lock it.
    mutable std::mutex mutex_;
    std::vector<HttpRequest> requests_;
};

}  // namespace quarvelin::test
