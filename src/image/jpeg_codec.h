// A JPEG image through libjpeg: opened from a file or from memory, its header
// and its comment and thumbnail markers read, decoded reduced toward a
// requested size (DCT scaling, then nearest-neighbour reduction) into pixel
// blocks of several layouts, and encoded again (scaled or trimmed) into a
// file or a memory block, optionally with thumbnail markers.
//
// Decoding is reproducible: the slow integer DCT, no fancy upsampling and no
// block smoothing, and DCT reductions only by 1/2, 1/4 and 1/8.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarvelin {

// How decoded pixels are laid out in a block.
enum class JpegColor : uint8_t {
    grey = 0,   // 1 byte a pixel
    ycbcr = 1,  // Y, Cb, Cr
    rgb = 2,    // R, G, B
    bgr = 3,    // B, G, R
    rgba = 4,   // R, G, B, 255
    abgr = 5,   // 255, B, G, R
    argb32 = 6, // one 32-bit word in machine order: 0xFF000000 + R << 16 + G << 8 + B
    cmyk = 7,   // the first three components and 255; only for a CMYK file
};
// libjpeg decodes a CMYK (or YCCK) file only to CMYK: asked for one of the
// RGB layouts, such a file gives each of R, G, B as component x K / 255.

// What the "Thumb::" APP7 markers of a file said.
struct JpegThumbnailInfo {
    std::string uri;
    uint64_t mtime = 0;
    int width = 0;
    int height = 0;
    std::string mime_type;
};

enum class JpegScaleResult { ok = 0, reduce_failed = 1, encode_failed = 2, decode_failed = 3,
                             decode_library_error = 4 };

struct JpegCodecState;

// Huffman coding spends at least one bit on every 8 x 8 block of the largest
// component, so a Huffman-coded file of n bytes codes at most 512 n pixels.
// Arithmetic coding has no such floor; there only kMaxPixels holds.
inline constexpr uint64_t kMaxPixelsPerByte = 8 * 64;

class JpegCodec {
public:
    // nullopt when the file cannot be read, is no JPEG, is narrower or lower
    // than 2 pixels or holds more than kMaxPixels pixels, or, Huffman-coded,
    // declares more pixels than its bytes can code (kMaxPixelsPerByte).
    static std::unique_ptr<JpegCodec> open_file(const std::string& path);
    // The codec keeps its own copy of the bytes. Data missing at the end
    // reads as an end of image.
    static std::unique_ptr<JpegCodec> open_memory(const uint8_t* bytes, size_t length);
    ~JpegCodec();
    JpegCodec(const JpegCodec&) = delete;
    JpegCodec& operator=(const JpegCodec&) = delete;

    int source_width() const;
    int source_height() const;
    JpegColor colorspace() const;

    // The requested size, each side 1..the source's; the region corner
    // returns to (0, 0). Ignored once pixels are decoded.
    void set_size(int width, int height);
    // The part that trimming keeps. Ignored once pixels are decoded.
    void set_region(int x, int y, int width, int height);
    // Only grey..argb32 and only before decoding.
    [[nodiscard]] bool set_colorspace(JpegColor color);
    void set_quality(int quality);  // clamped to 0..100
    void set_comment(std::optional<std::string> comment);
    void set_output_file(std::optional<std::string> path);
    // Encoding fills *block; it is cleared first. Clears the output file.
    void set_output_memory(std::vector<uint8_t>* block);
    void set_thumbnail_markers(bool write);

    // The last COM marker's text.
    const std::string& comment() const;
    const JpegThumbnailInfo& thumbnail_info() const;

    // A width x height block in the layout of the colour, of the requested
    // (reduced) image from (x, y); parts outside the image are 0. Decodes
    // and reduces first when needed. nullopt when the region misses the
    // image or decoding fails.
    std::optional<std::vector<uint8_t>> pixels(int x, int y, int width, int height);
    // The same as R, G, B from a grey, RGB or CMYK decode (each of R, G, B =
    // component x K / 255); nullopt otherwise.
    std::optional<std::vector<uint8_t>> pixels_rgb(int x, int y, int width, int height);

    // The full-size image decoded as R, G, B (exactly the pixels that
    // pixels() gives in the rgba layout), handed over row by row:
    // row(context, bytes, width) for each row from the top. Only a few rows
    // are held at a time, whatever the size. Fails when the file does not
    // decode to the end or pixels were decoded already.
    using RowSink = void (*)(void* context, const uint8_t* rgb, int width);
    [[nodiscard]] bool decode_rows(RowSink row, void* context);

    // Decode, reduce and encode to the output.
    JpegScaleResult scale();
    // Crop by re-encoding: the region of the full-size image. Fails when the
    // requested size is the source's.
    [[nodiscard]] bool trim();

private:
    JpegCodec();
    bool read_header();
    bool decode(bool full);  // false: library error or allocation failure
    bool reduce();
    bool encode(const uint8_t* first_row, size_t row_stride);
    // A width x height block of bytes per pixel, put(decoded, block) for
    // each pixel of the region inside the image.
    template <class PutPixel>
    std::optional<std::vector<uint8_t>> region_block(int x, int y, int width, int height, int bytes,
                                                     PutPixel put);
    // A block in one of the RGB layouts, to_rgb(decoded, rgb) giving each
    // pixel's R, G, B.
    template <class ToRgb>
    std::optional<std::vector<uint8_t>> rgb_block(int x, int y, int width, int height, JpegColor layout,
                                                  ToRgb to_rgb);

    std::unique_ptr<JpegCodecState> s_;
};

}  // namespace quarvelin
