#include "image/png_file.h"

#include <png.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace quarvelin {

namespace {

// libpng reports errors by a long jump back to the setjmp of the running
// step. Those steps are the plain functions below: they hold only plain data
// (no object with a destructor, no exception can be in flight), so the jump
// skips nothing that needed cleaning up. Their callers own every resource.

[[noreturn]] void png_error_jump(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void png_warning_ignore(png_structp, png_const_charp) {}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

File open_file(const std::string& path, const char* mode) { return File(std::fopen(path.c_str(), mode)); }

constexpr png_alloc_size_t kMaxChunkBytes = png_alloc_size_t{1} << 22;

// The read structures, destroyed however the read ends.
class PngReadHandle {
public:
    PngReadHandle() {
        png_ = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_error_jump, png_warning_ignore);
        if (!png_)
            return;
        info_ = png_create_info_struct(png_);
        // The ancillary chunks (text, profiles, ...) mean nothing here: skip
        // them unread, so that a damaged length in one is never allocated.
        // libpng still handles IHDR, PLTE, tRNS, IDAT and IEND.
        png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
        png_set_chunk_malloc_max(png_, kMaxChunkBytes);
    }
    ~PngReadHandle() {
        if (png_)
            png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr);
    }
    PngReadHandle(const PngReadHandle&) = delete;
    PngReadHandle& operator=(const PngReadHandle&) = delete;
    bool ok() const { return png_ && info_; }
    png_structp png() const { return png_; }
    png_infop info() const { return info_; }

private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

[[nodiscard]] bool has_png_signature(FILE* file) {
    png_byte signature[8];
    return std::fread(signature, 1, 8, file) == 8 && png_sig_cmp(signature, 0, 8) == 0;
}

struct PngHeader {
    png_uint_32 width;
    png_uint_32 height;
    int color_type;  // as in the file, before the transformations
    int bits_per_pixel;  // as in the file: bit depth x channels
    int interlace;
};

// Deflate expands its input at most 1032 times, so a file's image data can
// never inflate to more than that many times the file's size. A header that
// asks for more is damaged: libpng would fail for want of image data, but
// only after the whole pixel buffer (up to 1 GiB for a 69-byte file) was
// allocated and cleared.
constexpr uint64_t kMaxInflateRatio = 1033;

bool image_data_fits(const PngHeader& header, FILE* file) {
    struct stat st {};
    if (::fstat(::fileno(file), &st) != 0 || st.st_size < 0)
        return false;
    // The least the filtered rows take, interlaced or not: a filter byte
    // per row and the pixels' bits. The pixel count is at most kMaxPixels
    // and a pixel at most 64 bits, so nothing overflows.
    const uint64_t least = uint64_t{header.height} +
                           uint64_t{header.width} * header.height * static_cast<uint64_t>(header.bits_per_pixel) / 8;
    return least <= kMaxInflateRatio * static_cast<uint64_t>(st.st_size);
}

// Reads the header after the 8 signature bytes.
bool png_read_header_step(png_structp png, png_infop info, FILE* file, PngHeader* header) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    int bit_depth = 0;
    png_get_IHDR(png, info, &header->width, &header->height, &bit_depth, &header->color_type,
                 &header->interlace, nullptr, nullptr);
    header->bits_per_pixel = bit_depth * png_get_channels(png, info);
    return true;
}

// Sets up the conversion to 8-bit RGBA and checks the row size it gives.
// Without combine_passes an interlaced image is read as its seven
// sub-images, each pixel once.
bool png_transform_step(png_structp png, png_infop info, const PngHeader* header, bool combine_passes) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_strip_16(png);
    switch (header->color_type & ~PNG_COLOR_MASK_ALPHA) {
    case PNG_COLOR_TYPE_RGB:
        break;
    case PNG_COLOR_TYPE_PALETTE:
        png_set_palette_to_rgb(png);
        break;
    case PNG_COLOR_TYPE_GRAY:
        png_set_expand_gray_1_2_4_to_8(png);
        png_set_gray_to_rgb(png);
        break;
    default:
        return false;
    }
    if (!(header->color_type & PNG_COLOR_MASK_ALPHA))
        png_set_filler(png, 255, PNG_FILLER_AFTER);
    if (combine_passes)
        png_set_interlace_handling(png);
    png_read_update_info(png, info);
    return png_get_rowbytes(png, info) == size_t{header->width} * 4;
}

bool png_read_pixels_step(png_structp png, png_infop info, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_image(png, rows);
    png_read_end(png, info);
    return true;
}

// Reads every row into row (room for a full-width row) and adds its pixels
// to sums: the image's rows, or an interlaced image's passes one after the
// other (libpng skips the passes that hold no pixel).
bool png_measure_rows_step(png_structp png, png_infop info, const PngHeader* header, png_bytep row,
                           LuminanceSums* sums) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    const bool adam7 = header->interlace == PNG_INTERLACE_ADAM7;
    for (int pass = 0; pass < (adam7 ? 7 : 1); ++pass) {
        const png_uint_32 columns = adam7 ? PNG_PASS_COLS(header->width, pass) : header->width;
        const png_uint_32 rows = adam7 ? PNG_PASS_ROWS(header->height, pass) : header->height;
        if (columns == 0 || rows == 0)
            continue;
        for (png_uint_32 y = 0; y < rows; ++y) {
            png_read_row(png, row, nullptr);
            sums->add_row(row, columns, 4);
        }
    }
    png_read_end(png, info);
    return true;
}

struct PngWriteHandle {
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngWriteHandle() {
        png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, png_error_jump, png_warning_ignore);
        if (png)
            info = png_create_info_struct(png);
    }
    ~PngWriteHandle() {
        if (png)
            png_destroy_write_struct(&png, info ? &info : nullptr);
    }
    PngWriteHandle(const PngWriteHandle&) = delete;
    PngWriteHandle& operator=(const PngWriteHandle&) = delete;
};

bool png_write_step(png_structp png, png_infop info, FILE* file, png_uint_32 width, png_uint_32 height,
                    png_bytepp rows) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, info);
    return true;
}

// The header of an open PNG file whose signature is yet to be read.
std::optional<PngHeader> read_header(FILE* file, const PngReadHandle& handle) {
    if (!has_png_signature(file) || !handle.ok())
        return std::nullopt;
    PngHeader header{};
    if (!png_read_header_step(handle.png(), handle.info(), file, &header))
        return std::nullopt;
    return header;
}

// The header of a file that png_load and png_measure both accept: a hostile
// header is refused before anything of its size is allocated.
std::optional<PngHeader> read_accepted_header(FILE* file, const PngReadHandle& handle) {
    auto header = read_header(file, handle);
    if (!header || header->width == 0 || header->height == 0)
        return std::nullopt;
    if (uint64_t{header->width} * header->height > kMaxPixels || !image_data_fits(*header, file))
        return std::nullopt;
    return header;
}

}  // namespace

std::optional<Pix> png_load(const std::string& path) {
    File file = open_file(path, "rb");
    if (!file)
        return std::nullopt;
    PngReadHandle handle;
    auto header = read_accepted_header(file.get(), handle);
    if (!header)
        return std::nullopt;
    if (!png_transform_step(handle.png(), handle.info(), &*header, true))
        return std::nullopt;
    auto pixels = pix_allocate(header->width, header->height);
    if (!pixels)
        return std::nullopt;
    std::vector<png_bytep> rows;
    try {
        rows.resize(header->height);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    for (png_uint_32 y = 0; y < header->height; ++y)
        rows[y] = pixels->data() + size_t{y} * header->width * 4;
    if (!png_read_pixels_step(handle.png(), handle.info(), rows.data()))
        return std::nullopt;
    // Palette and grey images keep no transparency.
    if (!(header->color_type & PNG_COLOR_MASK_ALPHA))
        for (size_t i = 3; i < pixels->size(); i += 4)
            (*pixels)[i] = 255;
    return Pix::from_rgba(header->width, header->height, std::move(*pixels), PixFormat::png);
}

std::optional<PixMeasure> png_measure(const std::string& path) {
    File file = open_file(path, "rb");
    if (!file)
        return std::nullopt;
    PngReadHandle handle;
    auto header = read_accepted_header(file.get(), handle);
    if (!header)
        return std::nullopt;
    if (!png_transform_step(handle.png(), handle.info(), &*header, false))
        return std::nullopt;
    std::vector<png_byte> row;
    try {
        row.resize(size_t{header->width} * 4);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    PixMeasure measure{header->width, header->height, PixFormat::png, {}};
    if (!png_measure_rows_step(handle.png(), handle.info(), &*header, row.data(), &measure.sums))
        return std::nullopt;
    return measure;
}

std::optional<PixProbe> png_probe(const std::string& path) {
    File file = open_file(path, "rb");
    if (!file)
        return std::nullopt;
    PngReadHandle handle;
    auto header = read_header(file.get(), handle);
    if (!header)
        return std::nullopt;
    return PixProbe{header->width, header->height, PixFormat::png};
}

bool png_save(const Pix& pix, const std::string& path) {
    if (!pix.is_open() || pix.pixel_count() == 0)
        return false;
    File file = open_file(path, "wb");
    if (!file)
        return false;
    PngWriteHandle handle;
    if (!handle.png || !handle.info)
        return false;
    std::vector<png_bytep> rows(pix.height());
    for (uint32_t y = 0; y < pix.height(); ++y)
        rows[y] = const_cast<png_bytep>(pix.row(y));  // libpng only reads them
    bool ok = png_write_step(handle.png, handle.info, file.get(), pix.width(), pix.height(), rows.data());
    // A failed flush at the close is a failed write too.
    return std::fclose(file.release()) == 0 && ok;
}

}  // namespace quarvelin
