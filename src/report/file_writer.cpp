/*
 * Replaces a file's contents without losing the old file on failure. The bytes are written to a
 * temporary file made by mkstemp in the target's folder, which gets the target's permissions and
 * is then renamed over the target. The TemporaryFile guard closes and unlinks the temporary file
 * on every early return. Only keep(), called after the rename succeeds, stops the unlink.
 */
#include "report/file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace quarvelin {

namespace {

// A temporary file that is removed again unless it was handed over to its
// target.
class TemporaryFile {
public:
    // mkstemp replaces the X characters in place, which is why the pattern goes into a writable,
    // NUL-terminated buffer. The name is recorded only on success, so a failed creation unlinks
    // nothing.
    explicit TemporaryFile(const std::string& pattern) {
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        fd_ = mkstemp(buffer.data());
        if (fd_ >= 0)
            name_.assign(buffer.data());
    }
    ~TemporaryFile() {
        if (fd_ >= 0)
            ::close(fd_);
        if (!name_.empty() && !kept_)
            ::unlink(name_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int fd() const { return fd_; }
    const std::string& name() const { return name_; }

    // fd_ is cleared before closing, so the destructor never closes the descriptor a second time,
    // even when this close fails.
    [[nodiscard]] bool close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }
    // Must be called only after the file has been renamed away; otherwise the destructor unlinks
    // it.
    void keep() { kept_ = true; }

private:
    std::string name_;
    int fd_ = -1;
    bool kept_ = false;
};

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // A short write leaves the rest of the bytes for the next round. EINTR is retried, and any
        // other error gives up.
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

bool write_file_replacing(const std::string& path, std::string_view bytes) {
    if (path.empty())
        return false;
    const size_t slash = path.rfind('/');
    // The folder keeps its trailing slash. A bare file name gives an empty folder, so the
    // temporary file is made in the current directory, the same directory as the target. This
    // keeps the rename within one file system.
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    TemporaryFile temp(folder + ".quarvelin-XXXXXX");
    if (temp.fd() < 0)
        return false;
    // mkstemp makes the file readable by its owner only; a report is an
    // ordinary document, so give it the permissions a new file would get.
    mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat existing {};
    // An existing target keeps its permission bits. A new one gets 0666 less the umask: a umask of
    // 022 gives 0644.
    mode_t mode = ::stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : (0666 & ~mask);
    if (::fchmod(temp.fd(), mode) != 0)
        return false;
    if (!write_all(temp.fd(), bytes))
        return false;
    if (!temp.close())
        return false;
    if (std::rename(temp.name().c_str(), path.c_str()) != 0)
        return false;
    // After the rename the temporary name no longer exists, and this stops the destructor from
    // unlinking it.
    temp.keep();
    return true;
}

}  // namespace quarvelin
