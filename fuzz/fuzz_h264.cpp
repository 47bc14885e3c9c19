// The H.264 parser on its own: byte 0 bit 0 marks the first chunk as a
// decoder configuration record, bit 1 says the stream is already known to
// be H.264. The chunks follow, separated by the chunk marker.
#include "fuzz_input.h"
#include "streams/h264.h"

using namespace quarvelin;

namespace {
struct Sink final : H264Sink {
    void add_picture(const H264Slice& slice) override { qp_sum += slice.qp; }
    void add_user_data(std::span<const uint8_t> bytes) override { user += bytes.size(); }
    void set_error(std::string_view) override {}
    int64_t qp_sum = 0;
    size_t user = 0;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    auto chunks = fuzz::split_chunks({data + 1, size - 1});
    H264Parser parser;
    Sink sink;
    for (size_t i = 0; i < chunks.size(); ++i)
        (void)parser.parse_chunk(chunks[i], i == 0 && (mode & 1), mode & 2, sink);
    for (const H264Sps& sps : parser.sps())
        for (int which = 0; which < 12; ++which)
            (void)sps.scaling_lists.entry(which, 0);
    return 0;
}
