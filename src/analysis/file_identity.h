// Which file a path named when it was read: its device and inode. Two paths
// name the same file exactly when their identities are equal, however they
// are spelled (links, "./", "sub/.."), and a path whose file was replaced
// (saved anew, renamed over) has a new identity.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct stat;

namespace quarvelin {

struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

FileIdentity file_identity(const struct stat& st);
// The identity of the file at path now; nullopt when nothing is there.
std::optional<FileIdentity> file_identity_of(const std::string& path);

}  // namespace quarvelin
