// What the Demux menu writes: one audio track of the analysed file, or its
// Matroska attachments, each to a file of its own. The dialogs choose the
// track and the names; everything that touches the files is here, so it runs
// and is tested without a display.
//
// A target is never the analysed file itself (however its path is spelled),
// and a save that cannot be completed never costs the user a file: a new
// target is deleted again, and an existing one that the user chose to
// overwrite is written under a temporary name beside it and put in its place
// only once complete.
#pragma once

#include "analysis/driver.h"
#include "analysis/file_identity.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quarvelin {

// The file a save writes to, prepared before the save starts.
class SaveTarget {
public:
    // Prepares target for writing the copy of something read from source.
    // Fails (the dialogs say "can't create file") when target is the source
    // file, is not a writable regular file, or cannot be created.
    static std::optional<SaveTarget> create(const std::string& target, const std::string& source);

    SaveTarget(SaveTarget&& other) noexcept;
    SaveTarget& operator=(SaveTarget&&) = delete;
    SaveTarget(const SaveTarget&) = delete;
    SaveTarget& operator=(const SaveTarget&) = delete;
    // A target that was not committed is removed: the file this save made,
    // never one that was there before.
    ~SaveTarget();

    const std::string& target() const { return target_; }
    // Where the bytes go until commit(): the target itself when it is new,
    // a temporary file beside it otherwise. It exists and is empty.
    const std::string& write_path() const { return write_path_; }
    // The written file becomes the target.
    [[nodiscard]] bool commit();
    // The save failed: what it wrote goes now (the destructor would do it
    // later). The target is left as it was before the save.
    void abandon();

private:
    SaveTarget(std::string target, std::string write_path)
        : target_(std::move(target)), write_path_(std::move(write_path)) {}
    std::string target_;
    std::string write_path_;
    bool done_ = false;
};

enum class SaveOutcome {
    saved,
    aborted,            // the user stopped the analysis: nothing is said
    failed,             // "operation failed"
    cannot_create,      // "can't create file"
    source_not_found,   // nothing is at the analysed file's path
    source_changed,     // the path names another file than the one analysed, or
                        // that file was written since the analysis read it
    analysis_replaced,  // the current analysis is no longer the one the save was
                        // chosen in
};

// The file a save copies from: the analysed file, as the analysis read it.
// What a save copies (a track's number, an attachment's place) was found in
// that file as it was then, so a save refuses to read anything else from the
// same path: another file, or the same one written over in place.
struct SaveSource {
    std::string path;
    FileIdentity identity;
};
// The analysed file of state; nullopt without an analysed file.
std::optional<SaveSource> analysed_file(const AnalysisState& state);
// Why a save from source, chosen in an analysis that may since have been
// replaced, must not read it now: analysis_replaced when state describes
// another analysis, source_not_found when nothing is at the path, and
// source_changed when the path names another file or the file changed.
// nullopt when the save may go on.
std::optional<SaveOutcome> source_refusal(const AnalysisState& state, const SaveSource& source);
// The same for the file alone: whether the path still names the file of
// source as it was read.
std::optional<SaveOutcome> source_file_refusal(const SaveSource& source);

// Writes audio track `track` (numbered as stream_audio_list numbers the
// tracks, from 1) of the file at source into target: a complete analysis of
// its own, in which the walker feeds only that track and its stream object
// writes every frame. The analysis shows its progress through services. A
// source gone or changed meanwhile fails the save (source_not_found,
// source_changed), and so does a track that yielded no frame: a stream
// object that never synchronised has written nothing that is that track.
SaveOutcome extract_audio_track(const SaveSource& source, int64_t track, SaveTarget& target,
                                AnalysisServices& services);

// ---- Attachments. ----

// Where an attachment of a Matroska file lies, as the walker recorded it.
struct AttachmentPlace {
    std::optional<std::string> file_name;
    int64_t offset = 0;  // of the data in the analysed file
    int64_t size = 0;
};

// The attachments of a Matroska result, in file order; none for any other.
std::vector<AttachmentPlace> attachment_places(const AnalysisState& state);

// The name an attachment is saved under: its stored name trimmed, with "/"
// and "\" made "-" so it stays in the chosen folder; "attachment-<index>"
// (index from 1) when it has none, or one that names no file ("." or "..").
std::string attachment_safe_name(const std::optional<std::string>& file_name, int64_t index);

// Reads up to n bytes into `into`, returning how many arrived; writes n
// bytes, returning how many were written.
using ByteSource = std::function<size_t(uint8_t* into, size_t n)>;
using ByteSink = std::function<size_t(const uint8_t* from, size_t n)>;
// Copies count bytes through buffer, in reads of at most its size. Fails
// when the source ends early or the sink takes fewer bytes than it was given.
[[nodiscard]] bool copy_bytes(const ByteSource& source, const ByteSink& sink, int64_t count,
                              std::span<uint8_t> buffer);

// The size of the buffer attachments are copied through.
constexpr size_t kCopyBufferSize = 65536;

// One attachment of the file at source into target; source_not_found or
// source_changed, and the target left as it was, when the path no longer
// names that file as it was read.
SaveOutcome save_attachment(const SaveSource& source, const AttachmentPlace& attachment, SaveTarget& target);

// Every attachment into folder under its safe name, overwriting files of the
// same name. A copy that fails deletes its target, is reported to
// on_failed(index from 1) and the saving goes on; a target that cannot be
// created stops the saving (cannot_create), keeping what was written. When
// the path no longer names the file of source as it was read, nothing is
// written (source_not_found, source_changed).
SaveOutcome save_attachments_in(const SaveSource& source, std::span<const AttachmentPlace> attachments,
                                const std::string& folder, const std::function<void(int64_t)>& on_failed);

}  // namespace quarvelin
