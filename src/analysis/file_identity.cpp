/*
 * Builds a FileIdentity from a stat result, keeping modification time to the nanosecond.
 * file_identity_of stats the path first and gives nullopt for an empty path or a failed stat.
 */
#include "analysis/file_identity.h"

#include <sys/stat.h>

namespace quarvelin {

FileIdentity file_identity(const struct stat& st) {
    return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
                        static_cast<int64_t>(st.st_size), static_cast<int64_t>(st.st_mtim.tv_sec),
                        static_cast<int64_t>(st.st_mtim.tv_nsec)};
}

std::optional<FileIdentity> file_identity_of(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return file_identity(st);
}

}  // namespace quarvelin
