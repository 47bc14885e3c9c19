/*
 * Wraps libjpeg to read a JPEG from a file or a memory block and write one back to a file or
 * memory. A JpegCodec is created by open_file or open_memory, which read the header into a shared
 * JpegCodecState: size limits, colour space, the COM comment and "Thumb::" APP7 markers. Setters
 * choose the target size or region, layout, quality and output before decoding. decode() fills a
 * whole block at a power-of-two reduction, or decode_rows() streams full-size rows to a sink.
 * reduce(), pixels() and pixels_rgb() then work from the block, and scale() or trim() re-encode it
 * through encode(). Every libjpeg call runs inside one of the long-jump steps.
 */
#include "image/jpeg_codec.h"

#include "image/pix.h"

#include <sys/stat.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

extern "C" {
#include <jerror.h>
#include <jpeglib.h>
}

namespace quarvelin {

namespace {

// libjpeg leaves a fatal error by a long jump to the setjmp of the step
// that was running. The steps are the plain functions marked "long-jump
// step" below: they hold only plain data, so the jump never skips a
// destructor. Their C++ callers own every resource and release it.

struct ErrorManager {
    // The library is given &pub as cinfo->err; pub being the first member lets error_jump cast
    // that pointer back to the whole ErrorManager and reach the jump buffer.
    jpeg_error_mgr pub;
    jmp_buf jump;
};

// Installed as error_exit, so it takes the place of the library's exit on any fatal error. setjmp
// in the running step then returns 1, and that step reports failure.
[[noreturn]] void error_jump(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}
// Warnings (a damaged or truncated file) let decoding go on and are not shown.
void output_nothing(j_common_ptr) {}

// A file with thousands of tiny progressive scans takes a very long time to
// decode; no encoder writes more than a few dozen.
constexpr int kMaxScans = 1000;

// Installed as the decompressor's progress monitor in the constructor. The is_decompressor test
// guards the cast. Once the scan counter passes kMaxScans, ERREXIT goes through error_jump, and
// the decode step that is running returns kStepLibraryError.
void limit_scans(j_common_ptr cinfo) {
    if (cinfo->is_decompressor) {
        auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
        if (d->input_scan_number > kMaxScans)
            ERREXIT(cinfo, JERR_NOT_COMPILED);
    }
}

// The memory source: the library's premature-end warning and an end of
// image when it asks for more than there is; skipping past the end is an
// error.
struct MemorySource {
    jpeg_source_mgr pub;
    const uint8_t* bytes;
    size_t length;
};

// Handed to the library once the block is used up, so it meets an end-of-image marker instead of
// reading past the copy.
const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void memory_init(j_decompress_ptr) {}
// The whole block is given to the library in open_memory, so this is only called when the data ran
// out early. The warning is swallowed by output_nothing, and the two-byte end marker lets decoding
// finish on what it has.
boolean memory_fill(j_decompress_ptr cinfo) {
    WARNMS(cinfo, JWRN_JPEG_EOF);
    cinfo->src->next_input_byte = kEndOfImage;
    cinfo->src->bytes_in_buffer = 2;
    return TRUE;
}
// A zero or negative count is ignored. A count larger than what remains is fatal: with 10 bytes
// left, skipping 12 long-jumps out of the current step.
void memory_skip(j_decompress_ptr cinfo, long count) {
    if (count <= 0)
        return;
    if (static_cast<unsigned long>(count) > cinfo->src->bytes_in_buffer)
        ERREXIT(cinfo, JERR_INPUT_EOF);
    cinfo->src->next_input_byte += count;
    cinfo->src->bytes_in_buffer -= static_cast<size_t>(count);
}
void memory_term(j_decompress_ptr) {}

// The memory destination: a 64 KiB buffer appended to a growing block
// (malloc'd, since it grows inside the library's calls).
constexpr size_t kDestinationBuffer = 65536;

// block and size hold the output written so far. buffer is where the library writes next. The
// struct holds 64 KiB, so encode() allocates it on the heap.
struct MemoryDestination {
    jpeg_destination_mgr pub;
    uint8_t* block;
    size_t size;
    JOCTET buffer[kDestinationBuffer];
};

// Grows block by count bytes and copies that many bytes from the start of buffer. When realloc
// fails, the old block and size are left as they were and false is returned. encode() frees block
// with std::free, whatever the outcome.
bool append(MemoryDestination* dest, size_t count) {
    if (count == 0)
        return true;
    auto* grown = static_cast<uint8_t*>(std::realloc(dest->block, dest->size + count));
    if (!grown)
        return false;
    std::memcpy(grown + dest->size, dest->buffer, count);
    dest->block = grown;
    dest->size += count;
    return true;
}

// Also called after each flush, so the library always writes again from the start of a fully free
// buffer.
void destination_init(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kDestinationBuffer;
}
// Called when the buffer is full, so the whole 64 KiB is appended. Running out of memory
// long-jumps out of compress_step.
boolean destination_empty(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    if (!append(dest, kDestinationBuffer))
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    destination_init(cinfo);
    return TRUE;
}
// Appends only the used part: after 1000 bytes in a fresh buffer, free_in_buffer is 64536 and 1000
// bytes are appended.
void destination_term(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<MemoryDestination*>(cinfo->dest);
    if (!append(dest, kDestinationBuffer - dest->pub.free_in_buffer))
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
}

// jpeg_std_error fills in the library's defaults. Only the exit and message handlers are replaced
// afterwards.
void install_error_manager(ErrorManager* error) {
    jpeg_std_error(&error->pub);
    error->pub.error_exit = error_jump;
    error->pub.output_message = output_nothing;
}

// Long-jump step: creates the decompressor and reads the header.
bool header_step(j_decompress_ptr d, ErrorManager* error, jpeg_progress_mgr* progress, FILE* file,
                 MemorySource* memory) {
    // setjmp returns 0 when called and nonzero after error_jump. The manager has a single jmp_buf,
    // so every step sets it again before calling the library.
    if (setjmp(error->jump))
        return false;
    // The progress monitor is attached before any scan is read, so limit_scans also watches
    // reading of the header.
    jpeg_create_decompress(d);
    d->progress = progress;
    // APP7 markers are kept up to 1024 bytes each and COM markers up to 65535, on d->marker_list,
    // where read_header finds them.
    jpeg_save_markers(d, JPEG_APP0 + 7, 1024);
    jpeg_save_markers(d, JPEG_COM, 65535);
    // A null file means open_memory has already filled in the memory source's callbacks and
    // pointers.
    if (file) {
        jpeg_stdio_src(d, file);
    } else {
        d->src = &memory->pub;
    }
    // With TRUE, a stream that holds only tables and no image is a fatal error instead of a
    // result.
    return jpeg_read_header(d, TRUE) == JPEG_HEADER_OK;
}

struct OutputShape {
    JDIMENSION width;
    JDIMENSION height;
    int components;
};

// Long-jump step: the output size for a scale and colour space.
bool prepare_step(j_decompress_ptr d, ErrorManager* error, unsigned denominator, J_COLOR_SPACE space,
                  OutputShape* shape) {
    // Scale 1/denominator. Upsampling, smoothing and the DCT are set explicitly, not left to the
    // library's defaults. jpeg_calc_output_dimensions gives the size without starting to decode:
    // 1000x750 at denominator 4 comes out as 250x188, rounded up.
    if (setjmp(error->jump))
        return false;
    d->scale_num = 1;
    d->scale_denom = denominator;
    d->do_fancy_upsampling = FALSE;
    d->do_block_smoothing = FALSE;
    d->dct_method = JDCT_ISLOW;
    d->out_color_space = space;
    jpeg_calc_output_dimensions(d);
    shape->width = d->output_width;
    shape->height = d->output_height;
    shape->components = d->out_color_components;
    return true;
}

// kStepFailed means the step itself refused: a shape mismatch or a read that made no progress.
// kStepLibraryError means a long jump. Callers record only the second in decode_library_error.
enum StepResult { kStepOk, kStepFailed, kStepLibraryError };

// Starts decompressing and checks that the library gives the shape the
// caller sized its rows for. Called only inside a long-jump step (it holds
// nothing that a long jump out of it would leak).
bool start_with_shape(j_decompress_ptr d, const OutputShape* shape) {
    // The caller allocated its rows for the shape from prepare_step. A different width, height or
    // component count would not fit them, so the decompressor is aborted instead.
    if (!jpeg_start_decompress(d))
        return false;
    if (d->output_width != shape->width || d->output_height != shape->height ||
        d->output_components != shape->components) {
        jpeg_abort_decompress(d);
        return false;
    }
    return true;
}

// Long-jump step: decodes every row into rows[].
StepResult decompress_step(j_decompress_ptr d, ErrorManager* error, const OutputShape* shape,
                           JSAMPARRAY rows) {
    if (setjmp(error->jump))
        return kStepLibraryError;
    if (!start_with_shape(d, shape))
        return kStepFailed;
    // Each call writes straight into the final rows of the block, starting at output_scanline.
    // With rec_outbuf_height 2 and a height of 5, it reads 2, 2 and then 1 rows. A call that
    // returns no rows would loop forever, so it aborts.
    while (d->output_scanline < d->output_height) {
        JDIMENSION wanted = std::min<JDIMENSION>(std::max(d->rec_outbuf_height, 1),
                                                 d->output_height - d->output_scanline);
        if (jpeg_read_scanlines(d, rows + d->output_scanline, wanted) == 0) {
            jpeg_abort_decompress(d);
            return kStepFailed;
        }
    }
    // Reads the rest of the stream up to the end marker; an error there still long-jumps to
    // kStepLibraryError.
    jpeg_finish_decompress(d);
    return kStepOk;
}

// Long-jump step: decodes the rows a few at a time into rows[] (room for
// rec_outbuf_height of them) and hands each to sink.
StepResult decompress_rows_step(j_decompress_ptr d, ErrorManager* error, const OutputShape* shape,
                                JSAMPARRAY rows, JpegCodec::RowSink sink, void* context) {
    if (setjmp(error->jump))
        return kStepLibraryError;
    if (!start_with_shape(d, shape))
        return kStepFailed;
    while (d->output_scanline < d->output_height) {
        JDIMENSION wanted = std::min<JDIMENSION>(std::max(d->rec_outbuf_height, 1),
                                                 d->output_height - d->output_scanline);
        // Every group lands in the same few buffer rows, so each row handed to sink is only valid
        // during that call. Width is given in pixels, not bytes.
        JDIMENSION got = jpeg_read_scanlines(d, rows, wanted);
        if (got == 0) {
            jpeg_abort_decompress(d);
            return kStepFailed;
        }
        for (JDIMENSION i = 0; i < got; ++i)
            sink(context, rows[i], static_cast<int>(shape->width));
    }
    jpeg_finish_decompress(d);
    return kStepOk;
}

// One marker for jpeg_write_marker. text is not owned: it points into strings that encode() keeps
// alive until compress_step returns.
struct Marker {
    int code;
    const char* text;
    unsigned length;
};

// Everything compress_step needs, as plain data. encode() sets exactly one of file and memory.
struct EncodeJob {
    JDIMENSION width;
    JDIMENSION height;
    int components;
    J_COLOR_SPACE space;
    int quality;
    const uint8_t* first_row;
    size_t row_stride;
    const Marker* markers;
    size_t marker_count;
    FILE* file;                     // or
    MemoryDestination* memory;
};

// Long-jump step: creates the compressor and writes the whole image.
bool compress_step(j_compress_ptr c, ErrorManager* error, const EncodeJob* job) {
    if (setjmp(error->jump))
        return false;
    // The memory callbacks are installed for each encode, before the library can call them.
    jpeg_create_compress(c);
    if (job->file) {
        jpeg_stdio_dest(c, job->file);
    } else {
        job->memory->pub.init_destination = destination_init;
        job->memory->pub.empty_output_buffer = destination_empty;
        job->memory->pub.term_destination = destination_term;
        c->dest = &job->memory->pub;
    }
    c->image_width = job->width;
    c->image_height = job->height;
    c->input_components = job->components;
    c->in_color_space = job->space;
    // in_color_space must already be set: jpeg_set_defaults chooses the stored colour space from
    // it and resets dct_method, so the DCT is set after it. With TRUE, jpeg_set_quality keeps the
    // quantisation tables within baseline limits.
    jpeg_set_defaults(c);
    c->dct_method = JDCT_ISLOW;
    jpeg_set_quality(c, job->quality, TRUE);
    // From quality 90, the first three components get sampling factors of 1, so colour is stored
    // at full resolution instead of the default halved chroma.
    if (job->quality >= 90)
        for (int i = 0; i < std::min(3, c->num_components); ++i)
            c->comp_info[i].h_samp_factor = c->comp_info[i].v_samp_factor = 1;
    // TRUE writes complete tables. Markers can only be written between starting and the first
    // scanline, hence their place here.
    jpeg_start_compress(c, TRUE);
    for (size_t i = 0; i < job->marker_count; ++i)
        jpeg_write_marker(c, job->markers[i].code, reinterpret_cast<const JOCTET*>(job->markers[i].text),
                          job->markers[i].length);
    while (c->next_scanline < c->image_height) {
        // Row n starts at first_row + n * row_stride, so trim() can pass a pointer inside a wider
        // block. The cast only satisfies the library's non-const row type.
        JSAMPROW row = const_cast<JSAMPROW>(job->first_row + c->next_scanline * job->row_stride);
        jpeg_write_scanlines(c, &row, 1);
    }
    jpeg_finish_compress(c);
    return true;
}

// Bytes per decoded pixel: every layout other than grey and CMYK decodes as three-component RGB or
// YCbCr.
int components_of(JpegColor color) {
    switch (color) {
    case JpegColor::grey:
        return 1;
    case JpegColor::cmyk:
        return 4;
    default:
        return 3;
    }
}

// All the RGB layouts decode as JCS_RGB; rgb_block then arranges the three bytes into the
// requested order.
J_COLOR_SPACE decode_space(JpegColor color) {
    switch (color) {
    case JpegColor::grey:
        return JCS_GRAYSCALE;
    case JpegColor::ycbcr:
        return JCS_YCbCr;
    case JpegColor::cmyk:
        return JCS_CMYK;
    default:
        return JCS_RGB;
    }
}

bool is_rgb_layout(JpegColor color) {
    switch (color) {
    case JpegColor::rgb:
    case JpegColor::bgr:
    case JpegColor::rgba:
    case JpegColor::abgr:
    case JpegColor::argb32:
        return true;
    default:
        return false;
    }
}

// The layout libjpeg decodes into for the requested one: libjpeg has no
// conversion from CMYK to RGB, so a CMYK file that is asked for RGB decodes
// as CMYK and its pixels are converted here.
JpegColor decoded_layout(JpegColor requested, bool cmyk_source) {
    return cmyk_source && is_rgb_layout(requested) ? JpegColor::cmyk : requested;
}

// R, G, B of a decoded CMYK pixel: each of C, M, Y scaled by K.
void rgb_of_cmyk(const uint8_t* cmyk, uint8_t* rgb) {
    for (int k = 0; k < 3; ++k)
        rgb[k] = static_cast<uint8_t>(cmyk[k] * cmyk[3] / 255);
}

void rgb_of_rgb(const uint8_t* from, uint8_t* rgb) { std::memcpy(rgb, from, 3); }

// Decimal digits at the start of text, as strtoull would read them, without
// its locale or errno.
uint64_t leading_decimal(std::string_view text) {
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        v = v * 10 + static_cast<uint64_t>(c - '0');
    }
    return v;
}

// One leading sign, then digits, with the magnitude held at INT32_MAX. "-99999999999" gives
// -2147483647, "+12px" gives 12, and "" gives 0.
int leading_int(std::string_view text) {
    bool negative = !text.empty() && text[0] == '-';
    if (negative || (!text.empty() && text[0] == '+'))
        text.remove_prefix(1);
    int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        v = std::min<int64_t>(v * 10 + (c - '0'), INT32_MAX);
    }
    return static_cast<int>(negative ? -v : v);
}

// Deleter that lets unique_ptr close a FILE.
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

}  // namespace

// Shared by every JpegCodec method. The libjpeg structures, the source and the decoded block live
// here for the codec's lifetime.
struct JpegCodecState {
    ErrorManager error{};
    jpeg_progress_mgr progress{};
    jpeg_decompress_struct decompressor{};
    jpeg_compress_struct compressor{};
    MemorySource memory{};
    // The memory source's pointers point into this copy, so it must not be changed after
    // open_memory.
    std::vector<uint8_t> source_bytes;
    std::unique_ptr<FILE, FileCloser> source_file;
    std::string source_path;
    int64_t source_mtime = 0;
    uint64_t source_size = 0;  // bytes of the file or the memory block
    int source_width = 0;
    int source_height = 0;
    JpegColor color = JpegColor::rgb;
    // A CMYK or YCCK file: libjpeg decodes it only to CMYK, so the RGB
    // layouts are computed from the decoded C, M, Y and K.
    bool cmyk_source = false;

    std::vector<uint8_t> block;  // decoded rows, block_width * components bytes each
    bool decoded = false;
    bool spent = false;  // decode_rows() used the decompressor up
    // The block is already at the target size, so reduce() does nothing more.
    bool reduced = false;
    int block_width = 0;
    int block_height = 0;
    int block_components = 0;

    // Set by set_region. trim() may shrink them to fit the image, and encode() writes an image of
    // exactly this size.
    int target_width = 0;
    int target_height = 0;
    int region_x = 0;
    int region_y = 0;
    int quality = 75;
    std::optional<std::string> comment_to_write;
    std::optional<std::string> output_path;
    // Not owned; it receives the encoded bytes in encode().
    std::vector<uint8_t>* output_memory = nullptr;
    bool thumbnail_markers = false;
    // Set when encode() fails to open, write or close its output.
    bool error_flag = false;
    bool decode_library_error = false;

    std::string comment;
    JpegThumbnailInfo thumbnail;

    // encode() has usually destroyed both structures already; destroying them again here finds
    // nothing left to free.
    ~JpegCodecState() {
        jpeg_destroy_decompress(&decompressor);  // safe on a structure never created
        jpeg_destroy_compress(&compressor);
    }
};

// Both structures share one error manager, and so one jmp_buf, which suits a codec that only runs
// one step at a time.
JpegCodec::JpegCodec() : s_(std::make_unique<JpegCodecState>()) {
    install_error_manager(&s_->error);
    s_->decompressor.err = &s_->error.pub;
    s_->compressor.err = &s_->error.pub;
    s_->progress.progress_monitor = limit_scans;
}

JpegCodec::~JpegCodec() = default;

// The file stays open, since the decompressor's stdio source reads from it until encode() closes
// it.
std::unique_ptr<JpegCodec> JpegCodec::open_file(const std::string& path) {
    std::unique_ptr<JpegCodec> codec(new JpegCodec());
    JpegCodecState& s = *codec->s_;
    s.source_path = path;
    s.source_file.reset(std::fopen(path.c_str(), "rb"));
    if (!s.source_file)
        return nullptr;
    struct stat status {};
    // When fstat fails, source_size stays 0, and read_header's bytes check then refuses every
    // image that is not arithmetic-coded.
    if (fstat(fileno(s.source_file.get()), &status) == 0) {
        s.source_mtime = static_cast<int32_t>(status.st_mtime);  // kept as 32 bits, sign-extended
        s.source_size = static_cast<uint64_t>(std::max<off_t>(status.st_size, 0));
    }
    if (!codec->read_header())
        return nullptr;
    return codec;
}

// The bytes are copied, so the caller's buffer need not outlive the codec. A failed copy gives
// nullptr before libjpeg is touched.
std::unique_ptr<JpegCodec> JpegCodec::open_memory(const uint8_t* bytes, size_t length) {
    std::unique_ptr<JpegCodec> codec(new JpegCodec());
    JpegCodecState& s = *codec->s_;
    try {
        s.source_bytes.assign(bytes, bytes + length);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    s.memory.bytes = s.source_bytes.data();
    s.memory.length = length;
    s.source_size = length;
    s.memory.pub.next_input_byte = s.source_bytes.data();
    s.memory.pub.bytes_in_buffer = length;
    s.memory.pub.init_source = memory_init;
    s.memory.pub.fill_input_buffer = memory_fill;
    s.memory.pub.skip_input_data = memory_skip;
    // Restart-marker recovery is left to the library's own routine.
    s.memory.pub.resync_to_restart = jpeg_resync_to_restart;
    s.memory.pub.term_source = memory_term;
    if (!codec->read_header())
        return nullptr;
    return codec;
}

// Sides below 2 pixels and more than kMaxPixels pixels are refused. Huffman-coded files may
// declare at most kMaxPixelsPerByte pixels per byte of source, so a 105-byte file is allowed 105 *
// kMaxPixelsPerByte pixels. Arithmetic-coded files skip that check.
bool JpegCodec::read_header() {
    JpegCodecState& s = *s_;
    if (!header_step(&s.decompressor, &s.error, &s.progress, s.source_file.get(), &s.memory))
        return false;
    const auto& d = s.decompressor;
    const uint64_t pixels = uint64_t{d.image_width} * d.image_height;
    if (d.image_width < 2 || d.image_height < 2 || pixels > kMaxPixels)
        return false;
    // A header that declares more pixels than the file's bytes can code is
    // refused before anything of its size is allocated (a 105-byte file
    // would otherwise cost 400 MB of pixels before it failed).
    if (!d.arith_code && pixels > kMaxPixelsPerByte * s.source_size)
        return false;
    s.source_width = static_cast<int>(d.image_width);
    s.source_height = static_cast<int>(d.image_height);
    s.target_width = s.source_width;
    s.target_height = s.source_height;
    // RGB, YCbCr and every other stored space start with the rgb layout. Only CMYK and YCCK set
    // cmyk_source.
    switch (d.jpeg_color_space) {
    case JCS_GRAYSCALE:
        s.color = JpegColor::grey;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        s.color = JpegColor::cmyk;
        s.cmyk_source = true;
        break;
    default:
        s.color = JpegColor::rgb;
    }
    // Each COM marker replaces the comment, so the last one wins. An APP7 marker counts only when
    // it starts with "Thumb::" and holds a line feed: the key comes before it and the value after,
    // so "Thumb::Image::Width\n640" sets width 640. A later marker with the same key overwrites an
    // earlier one.
    for (jpeg_saved_marker_ptr m = d.marker_list; m; m = m->next) {
        std::string_view data(reinterpret_cast<const char*>(m->data), m->data_length);
        if (m->marker == JPEG_COM) {
            s.comment.assign(data);
            continue;
        }
        if (m->marker != JPEG_APP0 + 7 || data.size() <= 7 || data.substr(0, 7) != "Thumb::")
            continue;
        size_t line_feed = data.find('\n');
        if (line_feed == std::string_view::npos)
            continue;
        std::string_view key = data.substr(0, line_feed), value = data.substr(line_feed + 1);
        // A marker read from the file may hold NULs; the value ends at the first.
        value = value.substr(0, value.find('\0'));
        if (key == "Thumb::URI")
            s.thumbnail.uri.assign(value);
        else if (key == "Thumb::MTime")
            s.thumbnail.mtime = leading_decimal(value);
        else if (key == "Thumb::Image::Width")
            s.thumbnail.width = leading_int(value);
        else if (key == "Thumb::Image::Height")
            s.thumbnail.height = leading_int(value);
        else if (key == "Thumb::Mimetype")
            s.thumbnail.mime_type.assign(value);
    }
    return true;
}

int JpegCodec::source_width() const { return s_->source_width; }
int JpegCodec::source_height() const { return s_->source_height; }
JpegColor JpegCodec::colorspace() const { return s_->color; }
const std::string& JpegCodec::comment() const { return s_->comment; }
const JpegThumbnailInfo& JpegCodec::thumbnail_info() const { return s_->thumbnail; }

void JpegCodec::set_size(int width, int height) {
    set_region(0, 0, width, height);
}

// Ignored once decoded. Sizes are clamped to 1..source, so a width of 5000 on a 4000-pixel image
// becomes 4000. Negative offsets become 0, and offsets past the image are only refused by trim().
void JpegCodec::set_region(int x, int y, int width, int height) {
    JpegCodecState& s = *s_;
    if (s.decoded)
        return;
    s.target_width = std::clamp(width, 1, s.source_width);
    s.target_height = std::clamp(height, 1, s.source_height);
    s.region_x = std::max(x, 0);
    s.region_y = std::max(y, 0);
}

// CMYK cannot be requested; a CMYK file already starts with that layout from read_header.
bool JpegCodec::set_colorspace(JpegColor color) {
    if (s_->decoded || color == JpegColor::cmyk)
        return false;
    s_->color = color;
    return true;
}

void JpegCodec::set_quality(int quality) { s_->quality = std::clamp(quality, 0, 100); }
void JpegCodec::set_comment(std::optional<std::string> comment) { s_->comment_to_write = std::move(comment); }
void JpegCodec::set_output_file(std::optional<std::string> path) { s_->output_path = std::move(path); }
// encode() prefers an output path over memory, so clearing the path is what lets this block
// receive the output.
void JpegCodec::set_output_memory(std::vector<uint8_t>* block) {
    s_->output_path.reset();
    s_->output_memory = block;
}
void JpegCodec::set_thumbnail_markers(bool write) { s_->thumbnail_markers = write; }

// Repeated calls return true without decoding again. With full false, d is the smaller
// whole-number ratio of source to target side, and the denominator is the largest power of two up
// to clamp(d, 1, 8). For example, 4000x3000 to 1000x700 gives d = 4, so the block decodes at
// 1000x750 and reduce() later shrinks it to 1000x700.
bool JpegCodec::decode(bool full) {
    JpegCodecState& s = *s_;
    if (s.decoded)
        return true;
    if (s.spent)
        return false;
    unsigned denominator = 1;
    if (!full) {
        int d = std::min(s.source_height / s.target_height, s.source_width / s.target_width);
        // The reductions every libjpeg has; newer ones offer more (M/8),
        // which would make the result depend on the library's version.
        while (denominator * 2 <= static_cast<unsigned>(std::clamp(d, 1, 8)))
            denominator *= 2;
    }
    OutputShape shape{};
    // A CMYK source asked for an RGB layout decodes as four-component CMYK here; the RGB values
    // come later, in pixels().
    const JpegColor layout = decoded_layout(s.color, s.cmyk_source);
    if (!prepare_step(&s.decompressor, &s.error, denominator, decode_space(layout), &shape)) {
        s.decode_library_error = true;
        return false;
    }
    // A component count other than the layout's, or an empty output, fails without counting as a
    // library error.
    if (shape.components != components_of(layout) || shape.width == 0 || shape.height == 0)
        return false;
    if (uint64_t{shape.width} * shape.height > kMaxPixels)
        return false;
    // The block is only moved into the state after a full decode, so a failure leaves s.block and
    // the decoded flag untouched. Each pointer in rows points at its own row of the block.
    std::optional<std::vector<uint8_t>> block;
    std::vector<JSAMPROW> rows;
    try {
        block.emplace(size_t{shape.width} * shape.height * static_cast<size_t>(shape.components));
        rows.resize(shape.height);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const size_t stride = size_t{shape.width} * static_cast<size_t>(shape.components);
    for (JDIMENSION y = 0; y < shape.height; ++y)
        rows[y] = block->data() + y * stride;
    StepResult result = decompress_step(&s.decompressor, &s.error, &shape, rows.data());
    if (result != kStepOk) {
        s.decode_library_error = result == kStepLibraryError;
        return false;
    }
    s.block = std::move(*block);
    s.block_width = static_cast<int>(shape.width);
    s.block_height = static_cast<int>(shape.height);
    s.block_components = shape.components;
    s.decoded = true;
    return true;
}

// Decodes at full size whatever the target is, as three-byte R, G, B rows (grey files are decoded
// to RGB by the library). Only one group of rec_outbuf_height rows is held at a time. Refused
// after decode(), and after a previous decode_rows() call.
bool JpegCodec::decode_rows(RowSink row, void* context) {
    JpegCodecState& s = *s_;
    if (s.decoded || s.spent)
        return false;
    OutputShape shape{};
    // The settings of decode(), so every pixel is the one pixels() gives.
    const JpegColor layout = decoded_layout(JpegColor::rgba, s.cmyk_source);
    if (!prepare_step(&s.decompressor, &s.error, 1, decode_space(layout), &shape)) {
        s.decode_library_error = true;
        return false;
    }
    if (shape.components != components_of(layout) || shape.width == 0 || shape.height == 0)
        return false;
    // Memory is group * stride bytes, not the whole image.
    const auto group = static_cast<size_t>(std::max(s.decompressor.rec_outbuf_height, 1));
    const size_t stride = size_t{shape.width} * static_cast<size_t>(shape.components);
    std::vector<uint8_t> buffer;
    std::vector<JSAMPROW> rows;
    try {
        buffer.resize(group * stride);
        rows.resize(group);
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (size_t i = 0; i < group; ++i)
        rows[i] = buffer.data() + i * stride;
    // CMYK rows reach the sink as R, G, B through one row of their own.
    struct CmykRows {
        RowSink row;
        void* context;
        uint8_t* rgb;
    };
    std::vector<uint8_t> rgb_row;
    CmykRows cmyk{row, context, nullptr};
    if (layout == JpegColor::cmyk) {
        try {
            rgb_row.resize(size_t{shape.width} * 3);
        } catch (const std::bad_alloc&) {
            return false;
        }
        cmyk.rgb = rgb_row.data();
        row = [](void* converter, const uint8_t* decoded, int width) {
            auto* to = static_cast<CmykRows*>(converter);
            for (int x = 0; x < width; ++x)
                rgb_of_cmyk(decoded + 4 * size_t(x), to->rgb + 3 * size_t(x));
            to->row(to->context, to->rgb, width);
        };
        context = &cmyk;
    }
    StepResult result = decompress_rows_step(&s.decompressor, &s.error, &shape, rows.data(), row, context);
    // The decompressor is spent either way.
    s.spent = true;
    if (result != kStepOk) {
        s.decode_library_error = result == kStepLibraryError;
        return false;
    }
    return true;
}

// Nearest-neighbour shrink of the block to the target size. Target row i takes block row i *
// block_height / target_height; with a 750-row block and a target of 700, row 699 takes row 748.
// The call does nothing when the target equals the source, and fails when the block is smaller
// than the target.
bool JpegCodec::reduce() {
    JpegCodecState& s = *s_;
    if (s.reduced || (s.target_width == s.source_width && s.target_height == s.source_height))
        return true;
    if (s.target_width > s.block_width || s.target_height > s.block_height)
        return false;
    const size_t c = static_cast<size_t>(s.block_components);
    const size_t from_stride = size_t(s.block_width) * c, to_stride = size_t(s.target_width) * c;
    // Rows and columns only move towards the start, so the copy works in place.
    for (int i = 0; i < s.target_height; ++i) {
        // Widened to 64 bits so the product cannot overflow int.
        const uint8_t* from = s.block.data() + size_t(int64_t{i} * s.block_height / s.target_height) * from_stride;
        uint8_t* to = s.block.data() + size_t(i) * to_stride;
        for (int j = 0; j < s.target_width; ++j)
            std::memmove(to + size_t(j) * c, from + size_t(int64_t{s.block_width} * j / s.target_width) * c, c);
    }
    // Only the first target_height rows remain in use.
    s.block.resize(size_t(s.target_height) * to_stride);
    s.block_width = s.target_width;
    s.block_height = s.target_height;
    s.reduced = true;
    return true;
}

// Builds a width x height result with bytes per pixel. put converts one pixel of the reduced
// block, and parts outside the image stay zero. On a 100x100 image, x = -10 with width 20 fills
// output columns 10..19 and leaves 0..9 at zero. The first call decodes and reduces, so
// coordinates refer to the target-size image.
template <class PutPixel>
std::optional<std::vector<uint8_t>> JpegCodec::region_block(int x, int y, int width, int height, int bytes,
                                                            PutPixel put) {
    JpegCodecState& s = *s_;
    // Checked before anything is decoded or allocated.
    if (width <= 0 || height <= 0 || uint64_t(width) * uint64_t(height) > kMaxPixels)
        return std::nullopt;
    if (!decode(false) || !reduce())
        return std::nullopt;
    // The part of the request inside the image.
    int64_t left = std::max<int64_t>(x, 0), top = std::max<int64_t>(y, 0);
    int64_t right = std::min<int64_t>(int64_t{x} + width, s.block_width);
    int64_t bottom = std::min<int64_t>(int64_t{y} + height, s.block_height);
    // A request that misses the image entirely gives nullopt instead of an all-zero block.
    if (left >= right || top >= bottom)
        return std::nullopt;
    std::vector<uint8_t> out;
    try {
        out.assign(size_t(width) * size_t(height) * size_t(bytes), 0);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    const size_t c = size_t(s.block_components);
    for (int64_t row = top; row < bottom; ++row) {
        const uint8_t* from = s.block.data() + (size_t(row) * size_t(s.block_width) + size_t(left)) * c;
        uint8_t* to = out.data() + (size_t(row - y) * size_t(width) + size_t(left - x)) * size_t(bytes);
        for (int64_t col = left; col < right; ++col, from += c, to += bytes)
            put(from, to);
    }
    return out;
}

// to_rgb gives R, G, B for one decoded pixel, and each layout arranges those bytes. argb32 stores
// one 32-bit word in the machine's byte order. Layouts that are not RGB give nullopt.
template <class ToRgb>
std::optional<std::vector<uint8_t>> JpegCodec::rgb_block(int x, int y, int width, int height, JpegColor layout,
                                                         ToRgb to_rgb) {
    switch (layout) {
    case JpegColor::rgb:
        return region_block(x, y, width, height, 3, [&](const uint8_t* from, uint8_t* to) { to_rgb(from, to); });
    case JpegColor::bgr:
        return region_block(x, y, width, height, 3, [&](const uint8_t* from, uint8_t* to) {
            uint8_t rgb[3];
            to_rgb(from, rgb);
            to[0] = rgb[2], to[1] = rgb[1], to[2] = rgb[0];
        });
    case JpegColor::rgba:
        return region_block(x, y, width, height, 4, [&](const uint8_t* from, uint8_t* to) {
            to_rgb(from, to);
            to[3] = 255;
        });
    case JpegColor::abgr:
        return region_block(x, y, width, height, 4, [&](const uint8_t* from, uint8_t* to) {
            uint8_t rgb[3];
            to_rgb(from, rgb);
            to[0] = 255, to[1] = rgb[2], to[2] = rgb[1], to[3] = rgb[0];
        });
    case JpegColor::argb32:
        return region_block(x, y, width, height, 4, [&](const uint8_t* from, uint8_t* to) {
            uint8_t rgb[3];
            to_rgb(from, rgb);
            uint32_t word = 0xFF000000u | uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2];
            std::memcpy(to, &word, 4);
        });
    default:
        return std::nullopt;
    }
}

// Pixels in the current layout. Grey gives one byte and YCbCr three bytes as decoded. A CMYK
// layout keeps C, M and Y and sets the fourth byte to 255. RGB layouts on a CMYK source are
// converted with rgb_of_cmyk.
std::optional<std::vector<uint8_t>> JpegCodec::pixels(int x, int y, int width, int height) {
    const JpegColor color = s_->color;
    switch (color) {
    case JpegColor::grey:
        return region_block(x, y, width, height, 1, [](const uint8_t* from, uint8_t* to) { to[0] = from[0]; });
    case JpegColor::ycbcr:
        return region_block(x, y, width, height, 3,
                            [](const uint8_t* from, uint8_t* to) { std::memcpy(to, from, 3); });
    case JpegColor::cmyk:
        return region_block(x, y, width, height, 4, [](const uint8_t* from, uint8_t* to) {
            to[0] = from[0], to[1] = from[1], to[2] = from[2], to[3] = 255;
        });
    default:
        if (decoded_layout(color, s_->cmyk_source) == JpegColor::cmyk)
            return rgb_block(x, y, width, height, color, rgb_of_cmyk);
        return rgb_block(x, y, width, height, color, rgb_of_rgb);
    }
}

// Always three bytes R, G, B: grey is repeated in all three, and CMYK is converted. Other layouts
// (bgr, ycbcr, rgba, ...) give nullopt.
std::optional<std::vector<uint8_t>> JpegCodec::pixels_rgb(int x, int y, int width, int height) {
    switch (s_->color) {
    case JpegColor::grey:
        return region_block(x, y, width, height, 3,
                            [](const uint8_t* from, uint8_t* to) { to[0] = to[1] = to[2] = from[0]; });
    case JpegColor::rgb:
        // A CMYK file switched to rgb by set_colorspace still decodes as CMYK, so its pixels are
        // converted.
        return rgb_block(x, y, width, height, JpegColor::rgb, s_->cmyk_source ? rgb_of_cmyk : rgb_of_rgb);
    case JpegColor::cmyk:
        return rgb_block(x, y, width, height, JpegColor::rgb, rgb_of_cmyk);
    default:
        return std::nullopt;
    }
}

// Writes a target_width x target_height image whose row n starts at first_row + n * row_stride.
// The output path comes first, then memory; with neither, the call fails. The memory block is
// cleared first, so a failed encode leaves it empty.
bool JpegCodec::encode(const uint8_t* first_row, size_t row_stride) {
    JpegCodecState& s = *s_;
    std::unique_ptr<FILE, FileCloser> file;
    std::unique_ptr<MemoryDestination> memory;
    if (s.output_path) {
        file.reset(std::fopen(s.output_path->c_str(), "wb"));
        if (!file) {
            s.error_flag = true;
            return false;
        }
    } else if (s.output_memory) {
        s.output_memory->clear();
        memory.reset(new (std::nothrow) MemoryDestination{});
        if (!memory)
            return false;
    } else {
        s.error_flag = true;
        return false;
    }
    // The marker texts, built before the library runs.
    std::vector<std::string> texts;
    std::vector<int> codes;
    if (s.comment_to_write) {
        texts.push_back(*s.comment_to_write);
        codes.push_back(JPEG_COM);
    }
    if (s.thumbnail_markers) {
        if (s.source_file) {
            texts.push_back("Thumb::URI\nfile://" + s.source_path);
            // The 32-bit sign-extended time is printed unsigned, so -1 is written as
            // 18446744073709551615.
            texts.push_back("Thumb::MTime\n" + std::to_string(static_cast<uint64_t>(s.source_mtime)));
        }
        texts.push_back("Thumb::Image::Width\n" + std::to_string(s.source_width));
        texts.push_back("Thumb::Image::Height\n" + std::to_string(s.source_height));
        texts.push_back("Thumb::Mimetype\nimage/jpeg");
        // The comment, if any, is entry 0 with code COM. resize gives every thumbnail text after
        // it the APP7 code.
        codes.resize(texts.size(), JPEG_APP0 + 7);
    }
    std::vector<Marker> markers;
    for (size_t i = 0; i < texts.size(); ++i)
        // A marker holds at most 65533 bytes.
        markers.push_back(Marker{codes[i], texts[i].data(),
                                 static_cast<unsigned>(std::min<size_t>(texts[i].size(), 65533))});
    // Chosen by the block's bytes per pixel: 1 is grey, 4 is CMYK, and 3 is YCbCr only when the
    // layout is ycbcr, otherwise RGB.
    J_COLOR_SPACE space = s.block_components == 1 ? JCS_GRAYSCALE
                          : s.block_components == 4 ? JCS_CMYK
                          : s.color == JpegColor::ycbcr ? JCS_YCbCr
                                                        : JCS_RGB;
    EncodeJob job{JDIMENSION(s.target_width), JDIMENSION(s.target_height), s.block_components, space,
                  s.quality, first_row, row_stride, markers.data(), markers.size(), file.get(),
                  memory.get()};
    bool ok = compress_step(&s.compressor, &s.error, &job);
    // Encoding ends the codec's work: the source is no longer needed.
    jpeg_destroy_decompress(&s.decompressor);
    s.source_file.reset();
    jpeg_destroy_compress(&s.compressor);
    if (memory) {
        // The bytes are copied out only on success; the malloc'd block is freed either way.
        if (ok && s.output_memory) {
            try {
                s.output_memory->assign(memory->block, memory->block + memory->size);
            } catch (const std::bad_alloc&) {
                ok = false;
            }
        }
        std::free(memory->block);
    }
    // A failed close counts as a failed encode, since buffered output may not have reached the
    // file.
    if (file && std::fclose(file.release()) != 0)
        ok = false;
    if (!ok)
        s.error_flag = true;
    return ok;
}

// Decodes at a reduced scale, shrinks to the target size and encodes the whole block. The result
// names the stage that failed.
JpegScaleResult JpegCodec::scale() {
    JpegCodecState& s = *s_;
    if (!decode(false))
        return s.decode_library_error ? JpegScaleResult::decode_library_error : JpegScaleResult::decode_failed;
    if (!reduce())
        return JpegScaleResult::reduce_failed;
    if (!encode(s.block.data(), size_t(s.block_width) * size_t(s.block_components)))
        return JpegScaleResult::encode_failed;
    return JpegScaleResult::ok;
}

// Crops instead of scaling, so it needs a target that differs from the source and a block not yet
// reduced. It decodes at full size, requires the region to start inside the image, and cuts the
// target to fit: a region at x = 700 with width 200 on an 800-pixel image gives width 100.
// encode() then reads the region's rows at the full row stride.
bool JpegCodec::trim() {
    JpegCodecState& s = *s_;
    if (s.reduced || (s.target_width == s.source_width && s.target_height == s.source_height))
        return false;
    if (!decode(true) || s.block_width != s.source_width || s.block_height != s.source_height)
        return false;
    if (s.region_x >= s.source_width || s.region_y >= s.source_height)
        return false;
    // The region keeps to the image.
    s.target_width = std::min(s.target_width, s.source_width - s.region_x);
    s.target_height = std::min(s.target_height, s.source_height - s.region_y);
    const size_t stride = size_t(s.block_width) * size_t(s.block_components);
    const uint8_t* first = s.block.data() + size_t(s.region_y) * stride + size_t(s.region_x) * size_t(s.block_components);
    return encode(first, stride);
}

}  // namespace quarvelin
