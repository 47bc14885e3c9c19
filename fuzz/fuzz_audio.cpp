// The audio stream object fed chunk by chunk, as a walker or the raw-audio
// analysis feeds it. Byte 0 picks the first format, whether it is locked,
// whether every chunk goes in as a prefix, the extraction mode and whether
// the ID3 tags of the chunks put together are marked, as the raw-audio
// analysis marks a file's; the chunks follow, separated by the chunk marker.
#include "analysis/audio_tags.h"
#include "fuzz_input.h"
#include "streams/audio.h"
#include "streams/dts.h"

#include <cstdio>
#include <vector>

using namespace quarvelin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    static fuzz::ScratchFile out("track.out");
    const uint8_t mode = data[0];
    const AudFormat start = static_cast<AudFormat>((mode & 3) * 2);
    const bool locked = mode & 4;
    const bool as_prefix = mode & 8;
    const bool extract = mode & 16;
    const bool aac_config = mode & 32;
    auto chunks = fuzz::split_chunks({data + 1, size - 1});

    std::span<const uint8_t> pending;
    AudInput input = [&pending](uint8_t* into, size_t n) {
        size_t take = std::min(n, pending.size());
        std::copy_n(pending.data(), take, into);
        pending = pending.subspan(take);
        return take;
    };
    Aud aud(input, start, locked);
    if (mode & 128) {
        std::vector<uint8_t> stream;
        for (auto chunk : chunks)
            stream.insert(stream.end(), chunk.begin(), chunk.end());
        if (!stream.empty()) {
            if (std::FILE* f = fmemopen(stream.data(), stream.size(), "rb")) {
                (void)aud.set_tags(raw_audio_tags(f, static_cast<int64_t>(stream.size())));
                std::fclose(f);
            }
        }
    }
    size_t first = 0;
    if (aac_config && !chunks.empty()) {
        (void)aud.aac_config(chunks[0]);
        first = 1;
    }
    if (extract)
        (void)aud.set_output(out.path(), mode & 64);
    for (size_t i = first; i < chunks.size(); ++i) {
        if (as_prefix) {
            pending = {};
            (void)aud.feed(0, chunks[i]);
        } else {
            pending = chunks[i];
            (void)aud.feed(static_cast<int64_t>(chunks[i].size()));
        }
    }
    (void)aud.format();
    (void)aud.version();
    (void)aud.layer();
    (void)aud.duration();
    (void)aud.bitrate();
    (void)aud.sample_rate();
    (void)aud.emphasis();
    (void)aud.channel_mode();
    (void)aud.tag_bytes();
    if (extract)
        (void)aud.flush_output();

    // The validators and the DTS parser on their own, at every offset of
    // the first chunk.
    if (!chunks.empty()) {
        auto bytes = chunks[0];
        for (size_t at = 0; at < bytes.size() && at < 256; ++at) {
            AudHeader h, first_header;
            (void)aud_check_mpeg(bytes.data() + at, bytes.size() - at, h, nullptr);
            (void)aud_check_mpeg(bytes.data() + at, bytes.size() - at, h, &first_header);
            (void)aud_check_ac3(bytes.data() + at, bytes.size() - at, h, nullptr);
            DtsParser dts;
            DtsSyncInfo info;
            if (dts.find_sync(bytes.data() + at, bytes.size() - at, info) > 0)
                dts.frame_header(bytes.data() + at, bytes.size() - at);
            (void)aud_adts_header(h, bytes.size());
        }
    }
    return 0;
}
