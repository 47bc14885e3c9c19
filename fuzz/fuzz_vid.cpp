// The video bitstream object fed frame by frame from a file, as a container
// walker feeds it, then every accessor and the credits detection. Byte 0:
// bit 0 feeds the first chunk uncounted (an MPEG-4 VOL, an avcC record), bit
// 1 passes each chunk's first 4 bytes as a prefix (bytes a container
// stripped), bit 2 feeds the frames from memory (feed_frame) as the AVI
// walker does, bit 3 opens the object as a container naming Microsoft MPEG-4
// (FourCC DIV3) would. The chunks follow, separated by the chunk marker.
#include "fuzz_input.h"
#include "streams/credits.h"
#include "streams/vid.h"

#include <memory>

using namespace quarvelin;

namespace {
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    std::span<const uint8_t> body{data + 1, size - 1};
    auto chunks = fuzz::split_chunks(body);
    std::unique_ptr<std::FILE, FileCloser> file(
        fmemopen(const_cast<uint8_t*>(body.data()), std::max<size_t>(body.size(), 1), "rb"));
    if (!file)
        return 0;
    const bool in_memory = mode & 4;
    const std::string_view fourcc = (mode & 8) ? "DIV3" : "";
    auto vid = in_memory ? Vid::open_unbound(fourcc) : Vid::open(file.get(), fourcc);
    for (size_t i = 0; i < chunks.size(); ++i) {
        auto chunk = chunks[i];
        std::span<const uint8_t> prefix;
        if ((mode & 2) && chunk.size() >= 4) {
            prefix = chunk.first(4);
            chunk = chunk.subspan(4);
        }
        if (in_memory) {
            (void)vid->feed_frame(chunks[i]);
            continue;
        }
        if (fseeko(file.get(), static_cast<off_t>(chunk.data() - body.data()), SEEK_SET) != 0)
            break;
        if (i == 0 && (mode & 1))
            (void)vid->feed_uncounted(static_cast<int64_t>(chunk.size()));
        else
            (void)vid->feed(static_cast<int64_t>(chunk.size()), prefix);
    }
    // A length past the end of the input must fail without reading.
    (void)vid->feed(int64_t{1} << 40);

    (void)vid->length();
    (void)vid->width();
    (void)vid->height();
    (void)vid->error();
    (void)vid->user_data();
    (void)vid->max_frame_size();
    (void)vid->avg_frame_size();
    const int64_t frames = vid->frames().value_or(0);
    for (int64_t i = -1; i <= frames && i < 64; ++i) {
        (void)vid->frame_size(i);
        (void)vid->frame_type(i);
        (void)vid->frame_quant(i);
    }
    for (int type = -1; type <= kFrameTypeCount; ++type) {
        (void)vid->type_count(type, 1, 1);
        (void)vid->type_max_quant(type, 0, frames);
        (void)vid->type_quant_sum(type, frames, 0);
        (void)vid->type_quant_sumsq(type, 2, 3);
        for (int bucket = -1; bucket <= kQuantBucketCount; bucket += 7)
            (void)vid->quant_histogram(bucket, type, 0, 0);
    }
    const int64_t sps = vid->sps_count().value_or(0), pps = vid->pps_count().value_or(0);
    for (int64_t i = -1; i <= std::max(sps, pps); ++i) {
        (void)vid->aspect_info(i);
        (void)vid->par_width(i);
        (void)vid->par_height(i);
        (void)vid->sps_at(i);
        (void)vid->pps_at(i);
        for (int which = -1; which <= 24; which += 5)
            for (int index : {-1, 0, 15, 16, 63, 64})
                (void)vid->quant_matrix(which, index, i);
    }
    for (int n = -1; n <= 9; ++n) {
        (void)vid->b_run_count(n);
        (void)vid->warp_count(n);
    }
    (void)vid->divx_version();
    (void)vid->divx_build();
    (void)vid_credits_start(*vid);
    (void)vid_credits_end(*vid);
    FrameSearch search{0, 0, 1 << 20, 3, 0, 255, std::nullopt};
    (void)vid_search_forward(*vid, search);
    search.from = std::max<int64_t>(frames - 1, 0);
    (void)vid_search_backward(*vid, search);
    return 0;
}
