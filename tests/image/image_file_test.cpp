/*
 * Tests image loading, probing, measuring and writing through pix_load, pix_probe_file,
 * pix_file_info and the pix_save_* writers, along with pix_from_jpeg_bytes and
 * JpegCodec::open_file. Fixtures come from the folder named by QUARVELIN_FIXTURES, and scratch
 * files go into a TempDir that removes itself with a shell command when destroyed. The tests
 * compare measured figures with a stored table, check the pixel layout of each PNG and JPEG kind,
 * and show that non-images and oversized headers are refused. They also check that damaged files
 * do not crash the readers and that files written by the writers read back as expected. The
 * header-forging helpers patch a real fixture so that only the claimed size differs.
 */
#include "image/image_file.h"
#include "image/jpeg_codec.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace quarvelin;

namespace {

std::string fixture(const std::string& name) { return std::string(QUARVELIN_FIXTURES) + "/image/" + name; }

// Reads the whole file through its stream buffer; a file that cannot be opened gives an empty
// string rather than an error.
std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class TempDir {
public:
    TempDir() {
        // mkdtemp overwrites the six trailing X characters inside this writable array, and path_
        // takes the resulting name.
        char name[] = "/tmp/quarvelin-image-XXXXXX";
        path_ = mkdtemp(name);
    }
    ~TempDir() {
        // The path is put in single quotes so the shell keeps it as one word; the folder goes with
        // every file the test wrote.
        std::string command = "rm -rf '" + path_ + "'";
        (void)std::system(command.c_str());
    }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Stream insertion writes the string by its length, so embedded zero bytes reach the file;
    // returning the path lets a case be built in one expression.
    std::string write(const std::string& name, const std::string& bytes) const {
        std::ofstream out(file(name), std::ios::binary);
        out << bytes;
        return file(name);
    }

private:
    std::string path_;
};

// stat succeeds only for a path that exists; used to show that a refused write left no file
// behind.
bool exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

}  // namespace

// The expected figures come from ImageMagick's decoding of each fixture
// (tests/fixtures/make_images.sh).
TEST(ImageFile, FixturesMatchTheIndependentFigures) {
    std::ifstream expected(fixture("expected.txt"));
    ASSERT_TRUE(expected);
    std::string line;
    int checked = 0;
    while (std::getline(expected, line)) {
        std::istringstream fields(line);
        std::string name, format, mean, deviation;
        uint32_t width = 0, height = 0;
        // Each table line holds name, format, width, height, the mean as exact fraction text and
        // the deviation as decimal text.
        fields >> name >> format >> width >> height >> mean >> deviation;
        auto info = pix_file_info(fixture(name));
        ASSERT_TRUE(info) << name;
        EXPECT_EQ(info->format, format) << name;
        EXPECT_EQ(info->width, width) << name;
        EXPECT_EQ(info->height, height) << name;
        ASSERT_TRUE(info->mean_luminance && info->luminance_deviation) << name;
        // The mean is compared exactly as a rational, while the deviation is compared as its text
        // with 40 digits after the point.
        EXPECT_EQ(*info->mean_luminance, Rational(mpq_class(mean))) << name;
        EXPECT_EQ(info->luminance_deviation->to_fixed(40), deviation) << name;
        ++checked;
    }
    // Guards against an empty or cut table passing with nothing checked.
    EXPECT_GE(checked, 15);
}

TEST(ImageFile, PngKinds) {
    struct Case {
        const char* name;
        uint32_t width, height;
        bool all_opaque;
    } cases[] = {
        {"rgb8.png", 9, 7, true},        {"rgba8.png", 6, 5, false},  {"palette_trns.png", 8, 8, true},
        {"rgb16.png", 5, 4, true},       {"rgba16.png", 5, 4, false}, {"grey1.png", 12, 6, true},
        {"interlaced.png", 16, 16, true},
    };
    for (const auto& c : cases) {
        auto pix = pix_load(fixture(c.name));
        ASSERT_TRUE(pix) << c.name;
        EXPECT_EQ(pix_format_name(pix->format()), "png");
        EXPECT_EQ(pix->width(), c.width) << c.name;
        EXPECT_EQ(pix->height(), c.height) << c.name;
        bool opaque = true;
        // Alpha is every fourth byte starting at index 3; the palette file with transparency data
        // is still expected to be fully opaque.
        for (size_t i = 3; i < pix->rgba().size(); i += 4)
            opaque = opaque && pix->rgba()[i] == 255;
        EXPECT_EQ(opaque, c.all_opaque) << c.name;
        auto probe = pix_probe_file(fixture(c.name));
        ASSERT_TRUE(probe);
        EXPECT_EQ(probe->width, c.width);
        EXPECT_EQ(probe->format, PixFormat::png);
    }
    // A 16-bit alpha of 0.5 is stripped to its high byte.
    auto rgba16 = pix_load(fixture("rgba16.png"));
    // Keeping the high byte turns a 16-bit value v into v >> 8, so 32767 becomes 127.
    EXPECT_EQ(rgba16->rgba()[3], 127);
    // 1-bit grey: black and white only.
    auto grey = pix_load(fixture("grey1.png"));
    for (size_t i = 0; i < grey->rgba().size(); i += 4) {
        uint8_t v = grey->rgba()[i];
        EXPECT_TRUE(v == 0 || v == 255);
        // Grey is expanded into equal channels, so green must match red.
        EXPECT_EQ(grey->rgba()[i + 1], v);
    }
}

TEST(ImageFile, JpegKinds) {
    struct Case {
        const char* name;
        uint32_t width, height;
    } cases[] = {
        {"baseline.jpg", 24, 16}, {"progressive.jpg", 24, 16}, {"grey.jpg", 17, 11},
        {"yuv444.jpg", 24, 16},   {"tiny2x2.jpg", 2, 2},       {"truncated.jpg", 24, 16},
        {"ffmpeg_testsrc.jpg", 32, 24}, {"cmyk.jpg", 8, 8},     {"cmyk_gradient.jpg", 24, 16},
    };
    for (const auto& c : cases) {
        auto pix = pix_load(fixture(c.name));
        ASSERT_TRUE(pix) << c.name;
        EXPECT_EQ(pix_format_name(pix->format()), "jpeg");
        EXPECT_EQ(pix->width(), c.width) << c.name;
        EXPECT_EQ(pix->height(), c.height) << c.name;
        // A JPEG has no alpha, so every alpha byte must be 255; ASSERT stops at the first bad
        // pixel.
        for (size_t i = 3; i < pix->rgba().size(); i += 4)
            ASSERT_EQ(pix->rgba()[i], 255) << c.name;
    }
    // The loaded pixels of a CMYK file are the ones its figures were
    // measured from (ImageMagick's components, expected.txt).
    for (const char* name : {"cmyk.jpg", "cmyk_gradient.jpg"}) {
        auto pix = pix_load(fixture(name));
        ASSERT_TRUE(pix) << name;
        // Both sides are optionals, so a missing measurement on both sides would also compare
        // equal.
        EXPECT_EQ(pix_mean_luminance(*pix), pix_file_info(fixture(name))->mean_luminance) << name;
    }
    // A grey JPEG loads with R = G = B.
    auto grey = pix_load(fixture("grey.jpg"));
    for (size_t i = 0; i < grey->rgba().size(); i += 4)
        ASSERT_TRUE(grey->rgba()[i] == grey->rgba()[i + 1] && grey->rgba()[i] == grey->rgba()[i + 2]);
    // The format does not survive serialization.
    auto jpeg = pix_load(fixture("tiny2x2.jpg"));
    // After a round trip through pix_serialize and pix_deserialize the pixels come back, but the
    // reported format is png.
    auto back = pix_deserialize(*pix_serialize(*jpeg));
    ASSERT_TRUE(back);
    EXPECT_EQ(pix_format_name(back->format()), "png");
}

TEST(ImageFile, NotImages) {
    TempDir dir;
    std::string png = read_bytes(fixture("rgb8.png"));
    std::string wrong_signature = png;
    // Byte 1 lies inside the eight-byte PNG signature, so the file matches neither PNG nor JPEG.
    wrong_signature[1] = 'Q';
    struct Case {
        std::string path;
        const char* why;
    } cases[] = {
        {fixture("narrow1x16.jpg"), "a JPEG 1 pixel wide"},
        {dir.file("missing.png"), "no such file"},
        {dir.write("empty", ""), "an empty file"},
        {dir.write("bad.png", wrong_signature), "a PNG with a wrong signature (not a JPEG either)"},
        {dir.write("short.png", png.substr(0, 40)), "a PNG cut inside its header"},
        {dir.write("text.txt", "just some text, not an image\n"), "text"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(pix_load(c.path)) << c.why;
        EXPECT_FALSE(pix_file_info(c.path)) << c.why;
    }
    // The probe refuses the one-pixel-wide JPEG as well, not only the loaders.
    EXPECT_FALSE(pix_probe_file(fixture("narrow1x16.jpg")));
}

namespace {

// Writes v big-endian into four existing bytes starting at at, without resizing s; 20000 =
// 0x00004E20 gives the bytes 00 00 4E 20.
void put_be32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        s[at + i] = static_cast<char>(v >> (24 - 8 * i));
}

// A PNG whose header claims width x height, with a valid CRC.
std::string png_claiming(uint32_t width, uint32_t height) {
    std::string png = read_bytes(fixture("rgb8.png"));
    // Signature (8), IHDR length (4), "IHDR" (4), width, height, ..., CRC at 29.
    put_be32(png, 16, width);
    put_be32(png, 20, height);
    // The CRC covers the chunk type and data: 4 bytes of type starting at offset 12 plus 13 bytes
    // of header data makes 17 bytes, so the CRC sits at 12 + 17 = 29.
    uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17);
    put_be32(png, 29, crc);
    return png;
}

// A JPEG whose frame header claims width x height.
std::string jpeg_claiming(uint16_t width, uint16_t height) {
    std::string jpeg = read_bytes(fixture("tiny2x2.jpg"));
    // The fixture must contain a baseline frame marker; the EXPECT reports it if the search fails.
    size_t sof = jpeg.find("\xFF\xC0");
    EXPECT_NE(sof, std::string::npos);
    // FF C0, length (2), precision (1), height (2), width (2)
    jpeg[sof + 5] = static_cast<char>(height >> 8);
    jpeg[sof + 6] = static_cast<char>(height);
    jpeg[sof + 7] = static_cast<char>(width >> 8);
    jpeg[sof + 8] = static_cast<char>(width);
    return jpeg;
}

}  // namespace

TEST(ImageFile, HugeHeadersAreRefusedBeforeAllocation) {
    TempDir dir;
    // 2^28 + a bit more pixels: beyond the limit; the probes still read them.
    std::string huge_png = dir.write("huge.png", png_claiming(20000, 20000));
    EXPECT_FALSE(pix_load(huge_png));
    auto probe = pix_probe_file(huge_png);
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->width, 20000u);
    // 65000 x 65000 = 4,225,000,000 pixels; the codec refuses this at open, before any decoding.
    std::string huge_jpeg = dir.write("huge.jpg", jpeg_claiming(65000, 65000));
    EXPECT_FALSE(pix_load(huge_jpeg));
    EXPECT_FALSE(JpegCodec::open_file(huge_jpeg));
    // Within the limit but with no data behind it: the PNG fails, the JPEG
    // decodes its missing part as grey.
    EXPECT_FALSE(pix_load(dir.write("big.png", png_claiming(300, 200))));
    auto big = pix_load(dir.write("big.jpg", jpeg_claiming(300, 200)));
    ASSERT_TRUE(big);
    EXPECT_EQ(big->width(), 300u);
}

// Damaged copies of every fixture: cut at many lengths and with bytes
// changed at random. None may crash (the sanitizers watch); some load.
TEST(ImageFile, DamagedFilesNeverCrash) {
    TempDir dir;
    const char* names[] = {"rgb8.png",     "rgba16.png",   "palette_trns.png", "grey1.png",
                           "interlaced.png", "baseline.jpg", "progressive.jpg",  "grey.jpg",
                           "cmyk.jpg",     "comment.jpg"};
    // A fixed seed damages the same bytes on every run, so a failure can be reproduced.
    std::mt19937 random(20240601);
    int loaded = 0, tried = 0;
    for (const char* name : names) {
        const std::string original = read_bytes(fixture(name));
        // A step of 1 + size / 40 gives about 40 cuts per file, starting with the empty file; a
        // 1000-byte file steps by 26 and is cut at 0, 26, ..., 988, which makes 39 cuts.
        for (size_t cut = 0; cut < original.size(); cut += 1 + original.size() / 40) {
            std::string path = dir.write("cut", original.substr(0, cut));
            loaded += pix_load(path).has_value();
            (void)pix_probe_file(path);
            ++tried;
        }
        for (int round = 0; round < 40; ++round) {
            std::string damaged = original;
            // Between one and eight bytes get random values at random places, and the same place
            // may be hit twice.
            int changes = 1 + static_cast<int>(random() % 8);
            for (int k = 0; k < changes; ++k)
                damaged[random() % damaged.size()] = static_cast<char>(random());
            std::string path = dir.write("damaged", damaged);
            if (auto info = pix_file_info(path))
                ++loaded;
            // Every damaged copy, PNG files included, also goes through the in-memory JPEG path;
            // only the absence of a crash matters there, so the result is not counted.
            auto memory = pix_from_jpeg_bytes(std::vector<uint8_t>(damaged.begin(), damaged.end()));
            (void)memory;
            ++tried;
        }
    }
    // Some cut or damaged files must still load and some must be refused, so the test covers both
    // outcomes.
    EXPECT_GT(loaded, 0);
    EXPECT_GT(tried, loaded);
}

TEST(ImageFile, JpegFromMemory) {
    std::string bytes = read_bytes(fixture("baseline.jpg"));
    std::vector<uint8_t> buffer(bytes.begin(), bytes.end());
    auto from_memory = pix_from_jpeg_bytes(buffer);
    auto from_file = pix_load(fixture("baseline.jpg"));
    ASSERT_TRUE(from_memory && from_file);
    // Decoding from memory and decoding from the file must give identical pixels.
    EXPECT_TRUE(*from_memory == *from_file);
    EXPECT_EQ(pix_format_name(from_memory->format()), "jpeg");
    // The second argument caps the bytes read: above the buffer size it changes nothing, zero
    // refuses the data, and a value below the size acts as a cut.
    EXPECT_TRUE(pix_from_jpeg_bytes(buffer, buffer.size() * 10));
    EXPECT_FALSE(pix_from_jpeg_bytes(buffer, 0));
    EXPECT_FALSE(pix_from_jpeg_bytes({}));
    // Cut short: the missing part reads as the end of the image.
    auto cut = pix_from_jpeg_bytes(buffer, buffer.size() * 2 / 3);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->width(), 24u);
    // Cut inside the header: no image.
    EXPECT_FALSE(pix_from_jpeg_bytes(buffer, 100));
}

TEST(ImageFile, Writers) {
    TempDir dir;
    // A 6 x 5 image with some alpha below 255, so the PNG round trip shows that alpha is kept.
    Pix pix = *pix_load(fixture("rgba8.png"));

    ASSERT_TRUE(pix_save_png(pix, dir.file("out.png")));
    auto png = pix_load(dir.file("out.png"));
    ASSERT_TRUE(png);
    EXPECT_TRUE(*png == pix);  // lossless, alpha kept

    ASSERT_TRUE(pix_save_ppm(pix, dir.file("out.ppm")));
    std::string ppm = read_bytes(dir.file("out.ppm"));
    std::string header = "P6\n6 5\n255\n";
    // A binary PPM drops alpha: 6 x 5 pixels x 3 bytes = 90 bytes follow the header.
    ASSERT_EQ(ppm.size(), header.size() + 6 * 5 * 3);
    EXPECT_EQ(ppm.substr(0, header.size()), header);
    // The second pixel starts at byte 3 of the PPM body (1 x 3) but at byte 4 of the RGBA data (1
    // x 4).
    EXPECT_EQ(static_cast<uint8_t>(ppm[header.size() + 3]), pix.rgba()[4]);  // second pixel's R

    ASSERT_TRUE(pix_save_jpeg(pix, dir.file("out.jpg"), 100));
    auto jpeg = pix_load(dir.file("out.jpg"));
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->width(), 6u);
    EXPECT_EQ(pix_format_name(jpeg->format()), "jpeg");
    ASSERT_TRUE(pix_save_jpeg(pix, dir.file("default.jpg")));

    // Quality 101 is out of range and is refused before the file is created.
    EXPECT_FALSE(pix_save_jpeg(pix, dir.file("q101.jpg"), 101));
    EXPECT_FALSE(exists(dir.file("q101.jpg")));
    EXPECT_FALSE(pix_save_png(pix, dir.file("no/such/folder.png")));
    EXPECT_FALSE(pix_save_jpeg(pix, dir.file("no/such/folder.jpg")));
    EXPECT_FALSE(pix_save_ppm(pix, dir.file("no/such/folder.ppm")));
    // Once the image is closed, every writer refuses it.
    pix.close();
    EXPECT_FALSE(pix_save_png(pix, dir.file("closed.png")));
    EXPECT_FALSE(pix_save_ppm(pix, dir.file("closed.ppm")));
    EXPECT_FALSE(pix_save_jpeg(pix, dir.file("closed.jpg")));
}
