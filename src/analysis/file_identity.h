// Which file a path named when it was read, and how it stood then. Device
// and inode say which file it is: two paths name the same file exactly when
// these are equal, however they are spelled (links, "./", "sub/.."), and a
// path whose file was replaced (saved anew, renamed over) names another one.
// Size and modification time say whether that file was written since: a
// program that copies over it in place keeps the inode but not these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct stat;

namespace quarvelin {

struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modified_seconds = 0;
    int64_t modified_nanoseconds = 0;

    // The same file, whatever was written to it since.
    bool same_file(const FileIdentity& other) const { return device == other.device && inode == other.inode; }
    // The same file, as it was.
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

FileIdentity file_identity(const struct stat& st);
// The identity of the file at path now; nullopt when nothing is there.
std::optional<FileIdentity> file_identity_of(const std::string& path);

}  // namespace quarvelin
