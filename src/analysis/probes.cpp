/*
 * Wraps three C libraries for file probing: libmagic gives a one-line type description, libid3tag
 * turns a file's ID3 frames into string lists, and libexif parses EXIF data. One libmagic handle
 * is shared by every caller under a mutex. probe_magic_init must run before probe_magic can return
 * a description, and probe_magic_exit drops the handle. For ID3, probe_id3 walks the tag's frames,
 * and frame_values picks which fields to read from each frame's id and field count.
 */
#include "analysis/probes.h"

#include "settings/text.h"

#include <fcntl.h>
#include <id3tag.h>
#include <libexif/exif-data.h>
#include <magic.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>

namespace quarvelin {
namespace {

// Lets unique_ptr release the libmagic handle with magic_close.
struct MagicCloser {
    void operator()(magic_t m) const { magic_close(m); }
};

// Held for every use of magic_handle, including the whole magic_descriptor call, so probes from
// several threads run one at a time.
std::mutex magic_mutex;
std::unique_ptr<magic_set, MagicCloser> magic_handle;

// Closes the descriptor when it goes out of scope, but not a negative one from a failed open.
// Copying is deleted so that no descriptor is closed twice.
struct FdCloser {
    int fd;
    explicit FdCloser(int f) : fd(f) {}
    ~FdCloser() {
        if (fd >= 0)
            ::close(fd);
    }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;
};

// Removes only trailing spaces, tabs, CR and LF, so "ASCII text\n" becomes "ASCII text" while
// leading blanks stay.
std::string trim_trailing(std::string_view text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n'))
        text.remove_suffix(1);
    return std::string(text);
}

// Case-sensitive: "a.klv" matches ".klv" because 5 >= 4 and substr(1) is ".klv", but "a.KLV" does
// not.
bool ends_with(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

}  // namespace

void probe_magic_init() {
    std::lock_guard lock(magic_mutex);
    magic_handle.reset(magic_open(MAGIC_CONTINUE));
    if (!magic_handle)
        return;
    // libmagic reads 7 MiB of every file by default; the descriptions of
    // media files come from their first bytes, and the rest would cost a
    // complete analysis more than its own walk.
    const size_t bytes_max = magic_bytes_max;
    (void)magic_setparam(magic_handle.get(), MAGIC_PARAM_BYTES_MAX, &bytes_max);
    // Tries the default database first, then "magic.mgc" resolved against the working directory.
    // If both fail, the handle is dropped and probe_magic_available reports false.
    if (magic_load(magic_handle.get(), nullptr) != 0 && magic_load(magic_handle.get(), "magic.mgc") != 0)
        magic_handle.reset();
}

bool probe_magic_available() {
    std::lock_guard lock(magic_mutex);
    return magic_handle != nullptr;
}

void probe_magic_exit() {
    std::lock_guard lock(magic_mutex);
    magic_handle.reset();
}

std::optional<std::string> probe_magic(const std::string& path) {
    std::lock_guard lock(magic_mutex);
    if (!magic_handle)
        return std::nullopt;
    // Checked before the file is opened, so these names get a fixed description even when the file
    // can't be read, provided the handle exists.
    if (ends_with(path, ".klv") || ends_with(path, ".klh"))
        return "Kalvo source code text";
    if (ends_with(path, ".lyx"))
        return "LyX source code text";
    FdCloser file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.fd < 0)
        return std::nullopt;
    const char* description = magic_descriptor(magic_handle.get(), file.fd);
    if (!description)
        return std::nullopt;
    std::string text = trim_trailing(description);
    // A description made only of blanks is reported as "data".
    if (text.empty())
        return "data";
    return text;
}

namespace {

struct Id3FileCloser {
    void operator()(id3_file* f) const { id3_file_close(f); }
};

// UTF-8 of an ID3 string, trailing blanks and line ends removed.
std::string utf8_cleaned(const id3_ucs4_t* ucs4) {
    if (!ucs4)
        return {};
    std::unique_ptr<id3_utf8_t, decltype(&std::free)> utf8(id3_ucs4_utf8duplicate(ucs4), &std::free);
    if (!utf8)
        return {};
    return trim_trailing(reinterpret_cast<const char*>(utf8.get()));
}

std::string latin1_cleaned(const id3_latin1_t* latin1) {
    if (!latin1)
        return {};
    return trim_trailing(latin1_to_utf8(reinterpret_cast<const char*>(latin1)));
}

std::vector<std::string> text_frame_values(const id3_frame* frame, bool genre) {
    std::vector<std::string> values;
    // Field 1 of a text frame holds its list of strings.
    const id3_field* field = id3_frame_field(frame, 1);
    unsigned n = id3_field_getnstrings(field);
    for (unsigned i = 0; i < n; ++i) {
        const id3_ucs4_t* s = id3_field_getstrings(field, i);
        if (genre && s) {
            // A genre given as its number in the ID3 genre list shows the
            // genre's name.
            int number = id3_genre_number(s);
            // A negative number means the string is no genre number, and the text is kept as
            // written. Empty results are dropped below.
            if (number >= 0)
                if (const id3_ucs4_t* name = id3_genre_index(static_cast<unsigned>(number)))
                    s = name;
        }
        std::string text = utf8_cleaned(s);
        if (!text.empty())
            values.push_back(std::move(text));
    }
    return values;
}

std::vector<std::string> frame_values(const id3_frame* frame) {
    std::string_view id(frame->id);
    unsigned fields = frame->nfields;
    // Only frames whose id starts with 'T' and that have exactly two fields are read as text
    // frames. TCON also gets the genre lookup.
    if (!id.empty() && id.front() == 'T' && fields == 2)
        return text_frame_values(frame, id == "TCON");
    // Yields two values, description and text. One of them may be an empty string, and the frame
    // is dropped only when both are null.
    if (id == "COMM" && fields == 4) {
        const id3_ucs4_t* description = id3_field_getstring(id3_frame_field(frame, 2));
        const id3_ucs4_t* text = id3_field_getfullstring(id3_frame_field(frame, 3));
        if (!description && !text)
            return {};
        return {utf8_cleaned(description), utf8_cleaned(text)};
    }
    // Description and URL, with empty ones left out.
    if (id == "WXXX" && fields == 3) {
        std::vector<std::string> values;
        for (std::string s : {utf8_cleaned(id3_field_getstring(id3_frame_field(frame, 1))),
                              latin1_cleaned(id3_field_getlatin1(id3_frame_field(frame, 2)))})
            if (!s.empty())
                values.push_back(std::move(s));
        return values;
    }
    // Only the owner string is shown, not the frame's data.
    if ((id == "UFID" || id == "PRIV") && fields == 2) {
        const id3_latin1_t* owner = id3_field_getlatin1(id3_frame_field(frame, 0));
        if (!owner)
            return {};
        return {latin1_to_utf8(reinterpret_cast<const char*>(owner))};
    }
    // Shows the id of the frame this one holds.
    if (id == "ZOBS" && fields == 2) {
        const char* held = id3_field_getframeid(id3_frame_field(frame, 0));
        if (!held || !*held)
            return {};
        return {held};
    }
    // Any other frame still gets listed, with this placeholder as its value.
    return {"value not displayed"};
}

}  // namespace

std::optional<std::vector<Id3Frame>> probe_id3(const std::string& path) {
    FdCloser file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.fd < 0)
        return std::nullopt;
    // libid3tag closes the descriptor it is given; it gets a copy of its own
    // so that ours is closed exactly once.
    int copy = ::dup(file.fd);
    if (copy < 0)
        return std::nullopt;
    std::unique_ptr<id3_file, Id3FileCloser> id3(id3_file_fdopen(copy, ID3_FILE_MODE_READONLY));
    if (!id3) {
        ::close(copy);  // a failed id3_file_fdopen leaves the descriptor open
        return std::nullopt;
    }
    std::vector<Id3Frame> frames;
    const id3_tag* tag = id3_file_tag(id3.get());
    // A file without a tag yields an empty list, while a file that can't be opened yields nullopt.
    for (unsigned i = 0; tag && i < tag->nframes; ++i) {
        const id3_frame* frame = tag->frames[i];
        if (!frame)
            continue;
        std::vector<std::string> values = frame_values(frame);
        // Frames whose values all came out empty are left out of the result.
        if (values.empty())
            continue;
        frames.push_back({frame->id, frame->description ? frame->description : "", std::move(values)});
    }
    return frames;
}

// Parses the file's EXIF data and frees it at once; nothing is returned.
void probe_exif(const std::string& path) {
    if (ExifData* data = exif_data_new_from_file(path.c_str()))
        exif_data_free(data);
}

}  // namespace quarvelin
