/*
 * Loads, probes and measures JPEG files through JpegCodec, and writes RGBA images as JPEG through
 * libjpeg's compressor directly. Loading opens a codec, asks for the rgba layout and takes the
 * whole source-size block as a Pix. Measuring instead streams decoded rows into luminance sums.
 * Saving builds a Compressor whose error manager long-jumps back into write_step on any library
 * error, then closes the file and fails if either step failed.
 */
#include "image/jpeg_file.h"

#include "image/jpeg_codec.h"

#include <csetjmp>
#include <cstdio>
#include <memory>

extern "C" {
#include <jpeglib.h>
}

namespace quarvelin {

namespace {

// A null codec passes straight through, so every open failure ends in the same nullopt. The layout
// must be set before pixels() decodes, because set_colorspace is refused afterwards.
std::optional<Pix> decode_full(std::unique_ptr<JpegCodec> codec) {
    if (!codec || !codec->set_colorspace(JpegColor::rgba))
        return std::nullopt;
    const int width = codec->source_width(), height = codec->source_height();
    auto block = codec->pixels(0, 0, width, height);
    if (!block)
        return std::nullopt;
    return Pix::from_rgba(static_cast<uint32_t>(width), static_cast<uint32_t>(height), std::move(*block),
                          PixFormat::jpeg);
}

// The writer's long jump lands in write_step, which holds only plain data
// (see the codec for the pattern).
struct WriterError {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

[[noreturn]] void writer_error_jump(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<WriterError*>(cinfo->err)->jump, 1);
}
void writer_output_nothing(j_common_ptr) {}

// setjmp comes before jpeg_create_compress, so an error raised by any later call returns false
// here. The frame holds only plain data, so the long jump skips no destructor, and the Compressor
// outside still destroys the struct.
bool write_step(j_compress_ptr c, WriterError* error, FILE* file, const uint8_t* rgba, JDIMENSION width,
                JDIMENSION height, int quality, JSAMPLE* row) {
    if (setjmp(error->jump))
        return false;
    jpeg_create_compress(c);
    jpeg_stdio_dest(c, file);
    c->image_width = width;
    c->image_height = height;
    c->input_components = 3;
    c->in_color_space = JCS_RGB;
    jpeg_set_defaults(c);
    jpeg_set_quality(c, quality, TRUE);
    c->optimize_coding = TRUE;
    jpeg_start_compress(c, TRUE);
    // Each scanline drops the alpha byte. For width 2, source bytes 0..2 and 4..6 become row bytes
    // 0..5. The size_t start keeps next_scanline * width * 4 from overflowing.
    while (c->next_scanline < height) {
        const uint8_t* from = rgba + size_t{c->next_scanline} * width * 4;
        for (JDIMENSION x = 0; x < width; ++x) {
            row[x * 3] = from[x * 4];
            row[x * 3 + 1] = from[x * 4 + 1];
            row[x * 3 + 2] = from[x * 4 + 2];
        }
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(c, rows, 1);
    }
    jpeg_finish_compress(c);
    return true;
}

// The error manager is installed before any libjpeg call and prints nothing. Its destructor runs
// after write_step has returned, even after a long jump.
struct Compressor {
    WriterError error{};
    jpeg_compress_struct cinfo{};
    Compressor() {
        jpeg_std_error(&error.pub);
        error.pub.error_exit = writer_error_jump;
        error.pub.output_message = writer_output_nothing;
        cinfo.err = &error.pub;
    }
    ~Compressor() { jpeg_destroy_compress(&cinfo); }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;
};

}  // namespace

std::optional<Pix> jpeg_load(const std::string& path) { return decode_full(JpegCodec::open_file(path)); }

std::optional<Pix> jpeg_load_memory(const uint8_t* bytes, size_t length) {
    return decode_full(JpegCodec::open_memory(bytes, length));
}

std::optional<PixProbe> jpeg_probe(const std::string& path) {
    auto codec = JpegCodec::open_file(path);
    if (!codec)
        return std::nullopt;
    return PixProbe{static_cast<uint32_t>(codec->source_width()), static_cast<uint32_t>(codec->source_height()),
                    PixFormat::jpeg};
}

std::optional<PixMeasure> jpeg_measure(const std::string& path) {
    auto codec = JpegCodec::open_file(path);
    if (!codec)
        return std::nullopt;
    PixMeasure measure{static_cast<uint32_t>(codec->source_width()), static_cast<uint32_t>(codec->source_height()),
                       PixFormat::jpeg, {}};
    // A lambda without captures converts to the RowSink function pointer, and the sums travel as
    // the context. A step of 3 is used because rows arrive as R, G, B.
    auto add = [](void* sums, const uint8_t* rgb, int width) {
        static_cast<LuminanceSums*>(sums)->add_row(rgb, static_cast<size_t>(width), 3);
    };
    if (!codec->decode_rows(add, &measure.sums))
        return std::nullopt;
    return measure;
}

bool jpeg_save(const Pix& pix, const std::string& path, int quality) {
    // Quality is refused outside 0..100 here rather than clamped.
    if (quality < 0 || quality > 100 || !pix.is_open() || pix.pixel_count() == 0)
        return false;
    // libjpeg's limit on a side.
    if (pix.width() > JPEG_MAX_DIMENSION || pix.height() > JPEG_MAX_DIMENSION)
        return false;
    std::vector<JSAMPLE> row(size_t{pix.width()} * 3);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool ok;
    {
        Compressor compressor;
        ok = write_step(&compressor.cinfo, &compressor.error, file, pix.data(), pix.width(), pix.height(),
                        quality, row.data());
    }
    // A failing fclose also fails the save, since buffered bytes may not have reached the file.
    if (std::fclose(file) != 0)
        ok = false;
    return ok;
}

}  // namespace quarvelin
