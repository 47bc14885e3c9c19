#include "analysis/demux.h"

#include "analysis/file_reader.h"
#include "settings/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

namespace quarvelin {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

std::string folder_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path an existing target really names, so that replacing it through a
// symbolic link replaces the file the link points to, not the link.
std::string resolved(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (!real)
        return path;
    std::string out = real;
    std::free(real);
    return out;
}

}  // namespace

std::optional<SaveTarget> SaveTarget::create(const std::string& target, const std::string& source) {
    if (target.empty())
        return std::nullopt;
    const std::optional<FileIdentity> source_file = file_identity_of(source);
    struct stat target_stat {};
    if (::stat(target.c_str(), &target_stat) == 0) {
        // Truncating the analysed file would destroy what is being copied.
        if (source_file && source_file->same_file(file_identity(target_stat)))
            return std::nullopt;
        if (!S_ISREG(target_stat.st_mode) || ::access(target.c_str(), W_OK) != 0)
            return std::nullopt;
        std::string real = resolved(target);
        std::string temp = folder_of(real) + "/." + name_of(real) + ".XXXXXX";
        int fd = ::mkstemp(temp.data());
        if (fd < 0)
            return std::nullopt;
        // The replacement keeps the permissions of the file it replaces.
        (void)::fchmod(fd, target_stat.st_mode & 07777);
        ::close(fd);
        return SaveTarget(std::move(real), std::move(temp));
    }
    if (errno != ENOENT)
        return std::nullopt;
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return std::nullopt;
    ::close(fd);
    return SaveTarget(target, target);
}

SaveTarget::SaveTarget(SaveTarget&& other) noexcept
    : target_(std::move(other.target_)), write_path_(std::move(other.write_path_)), done_(other.done_) {
    other.done_ = true;
}

SaveTarget::~SaveTarget() { abandon(); }

void SaveTarget::abandon() {
    if (done_)
        return;
    (void)::unlink(write_path_.c_str());
    done_ = true;
}

bool SaveTarget::commit() {
    if (done_)
        return false;
    if (write_path_ != target_ && ::rename(write_path_.c_str(), target_.c_str()) != 0)
        return false;
    done_ = true;
    return true;
}

std::optional<SaveSource> analysed_file(const AnalysisState& state) {
    if (!state.path || !state.file_id)
        return std::nullopt;
    return SaveSource{*state.path, *state.file_id};
}

namespace {

// Whether the file found at the source's path (nullopt: none) is the one the
// analysis read, as it was.
std::optional<SaveOutcome> refusal_of(const std::optional<FileIdentity>& found, const SaveSource& source) {
    if (!found)
        return SaveOutcome::source_not_found;
    if (*found != source.identity)
        return SaveOutcome::source_changed;
    return std::nullopt;
}

// Opens the source for a copy. The file read is the one checked: its
// descriptor, not the path again.
std::optional<SaveOutcome> open_source(FileReader& file, const SaveSource& source) {
    const bool opened = file.open(source.path);
    return refusal_of(opened ? file.identity() : std::nullopt, source);
}

}  // namespace

std::optional<SaveOutcome> source_file_refusal(const SaveSource& source) {
    return refusal_of(file_identity_of(source.path), source);
}

std::optional<SaveOutcome> source_refusal(const AnalysisState& state, const SaveSource& source) {
    if (state.path != source.path || state.file_id != source.identity)
        return SaveOutcome::analysis_replaced;
    return source_file_refusal(source);
}

SaveOutcome extract_audio_track(const SaveSource& source, int64_t track, SaveTarget& target,
                                AnalysisServices& services) {
    // The track number was chosen in the file analysed before; the same
    // number in another file, or in that file written anew, is another
    // track. Checked before the analysis, which would warn of a missing file
    // on its own, and after it, for a file changed meanwhile.
    if (std::optional<SaveOutcome> refused = source_file_refusal(source)) {
        target.abandon();
        return *refused;
    }
    // A state of its own: the current analysis and its report stay as they are.
    AnalysisState extraction;
    extraction.path = source.path;
    extraction.audio_demux = track;
    extraction.audio_fpout = target.write_path();
    const bool analysed = parse_file(extraction, true, services);
    const bool aborted = extraction.aborted;
    const bool same_source = extraction.file_id == source.identity;
    // A track whose stream object counted no frame (samples the walker does
    // not reach, a compressed track it cannot read) has written nothing that
    // is that track: the save fails rather than leave an empty file.
    const bool written = analysed && !aborted && same_source && extraction.audio_aud &&
                         extraction.audio_aud->frames() > 0 && extraction.audio_aud->flush_output();
    parse_run_cleaner(extraction);
    if (written && target.commit())
        return SaveOutcome::saved;
    target.abandon();
    if (aborted)
        return SaveOutcome::aborted;
    // An analysis that could not open the file has said so itself.
    return extraction.file_id && !same_source ? SaveOutcome::source_changed : SaveOutcome::failed;
}

std::vector<AttachmentPlace> attachment_places(const AnalysisState& state) {
    std::vector<AttachmentPlace> places;
    std::visit(
        [&places]<class T>(const T& info) {
            if constexpr (requires { info.attachments.front().data->offset; })
                for (const auto& a : info.attachments) {
                    // An AttachedFile without FileData has no bytes: it is
                    // saved as an empty file, keeping its place in the list.
                    AttachmentPlace place{a.file_name, 0, 0};
                    if (a.data) {
                        place.offset = a.data->offset;
                        place.size = a.data->size;
                    }
                    places.push_back(std::move(place));
                }
        },
        state.fileinfo);
    return places;
}

std::string attachment_safe_name(const std::optional<std::string>& file_name, int64_t index) {
    std::string name = file_name ? str_trim(*file_name) : std::string();
    std::replace(name.begin(), name.end(), '/', '-');
    std::replace(name.begin(), name.end(), '\\', '-');
    if (name.empty() || name == "." || name == "..")
        return "attachment-" + std::to_string(index);
    return name;
}

bool copy_bytes(const ByteSource& source, const ByteSink& sink, int64_t count, std::span<uint8_t> buffer) {
    while (count > 0) {
        if (buffer.empty())
            return false;
        const size_t want = static_cast<size_t>(std::min<int64_t>(count, static_cast<int64_t>(buffer.size())));
        const size_t got = source(buffer.data(), want);
        if (got == 0 || got > want)
            return false;
        if (sink(buffer.data(), got) < got)
            return false;
        count -= static_cast<int64_t>(got);
    }
    return true;
}

namespace {

// The attachment's bytes from the open source into the target's file.
bool copy_attachment(FileReader& source, const AttachmentPlace& attachment, const SaveTarget& target,
                     std::vector<uint8_t>& buffer) {
    File out(std::fopen(target.write_path().c_str(), "wb"));
    if (!out)
        return false;
    if (attachment.offset < 0 || attachment.size < 0 || !source.seek(attachment.offset))
        return false;
    bool copied = copy_bytes([&source](uint8_t* into, size_t n) { return source.read(into, n); },
                             [&out](const uint8_t* from, size_t n) { return std::fwrite(from, 1, n, out.get()); },
                             attachment.size, buffer);
    return std::fclose(out.release()) == 0 && copied;
}

}  // namespace

SaveOutcome save_attachment(const SaveSource& source, const AttachmentPlace& attachment, SaveTarget& target) {
    // The attachment's place was found in the file analysed; in another
    // file, or in that file written anew, it holds other bytes.
    FileReader file;
    if (std::optional<SaveOutcome> refused = open_source(file, source)) {
        target.abandon();
        return *refused;
    }
    std::vector<uint8_t> buffer(kCopyBufferSize);
    if (copy_attachment(file, attachment, target, buffer) && target.commit())
        return SaveOutcome::saved;
    target.abandon();
    return SaveOutcome::failed;
}

SaveOutcome save_attachments_in(const SaveSource& source, std::span<const AttachmentPlace> attachments,
                                const std::string& folder, const std::function<void(int64_t)>& on_failed) {
    FileReader file;
    if (std::optional<SaveOutcome> refused = open_source(file, source))
        return *refused;
    std::vector<uint8_t> buffer(kCopyBufferSize);
    int64_t index = 0;
    for (const AttachmentPlace& attachment : attachments) {
        ++index;
        auto target = SaveTarget::create(folder + "/" + attachment_safe_name(attachment.file_name, index), source.path);
        if (!target)
            return SaveOutcome::cannot_create;
        if (!copy_attachment(file, attachment, *target, buffer) || !target->commit()) {
            target->abandon();
            on_failed(index);
        }
    }
    return SaveOutcome::saved;
}

}  // namespace quarvelin
