// The AVI reader and the AVI handle over a file: the header list, idx1,
// the OpenDML indexes and the movi rescan, then every accessor, and the
// JUNK text reader at every offset of the first bytes.
#include "analysis/avi.h"
#include "fuzz_input.h"

using namespace quarvelin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::ScratchFile scratch("input.avi");
    const std::string& path = scratch.write(data, size);
    // The same file is opened with and without its index, so both ways of building the chunk
    // tables run.
    for (bool read_index : {true, false}) {
        auto avi = Avi::open(path, read_index);
        if (!avi)
            continue;
        (void)avi->width();
        (void)avi->height();
        (void)avi->has_index();
        (void)avi->video_fourcc();
        (void)avi->video_delay();
        (void)avi->video_bytes();
        (void)avi->video_fps();
        (void)avi->video_kbps();
        (void)avi->keyframe_count();
        (void)avi->keyint_min();
        (void)avi->keyint_max();
        // Indices run from -1 to one past the last frame, so both out-of-range sides are queried.
        // The cap of 4096 bounds the work: 10 frames give 12 calls.
        const int64_t frames = avi->video_frames().value_or(0);
        for (int64_t i = -1; i <= frames && i < 4096; ++i) {
            (void)avi->video_chunk_position(i);
            (void)avi->video_chunk_size(i);
            (void)avi->is_keyframe(i);
        }
        const int64_t tracks = avi->audio_tracks().value_or(0);
        // The track numbers also include -1 and one past the end. A track that set_audio_track
        // refuses skips its accessors.
        for (int64_t t = -1; t <= tracks; ++t) {
            if (!avi->set_audio_track(t))
                continue;
            (void)avi->audio_format();
            (void)avi->audio_delay();
            (void)avi->audio_bytes();
            (void)avi->audio_channels();
            (void)avi->audio_rate();
            (void)avi->audio_vbr();
            (void)avi->audio_stream_fps();
            (void)avi->audio_kbps();
            (void)avi->audio_stream_rate();
            // Same bounds as the video loop: both out-of-range ends, capped at 4096.
            const int64_t chunks = avi->audio_chunks().value_or(0);
            for (int64_t i = -1; i <= chunks && i < 4096; ++i) {
                (void)avi->audio_chunk_position(i);
                (void)avi->audio_chunk_size(i);
            }
        }
        // The reader may be absent, for example after an open without the index.
        if (avi->reader())
            (void)avilib_keyframe_stats(*avi->reader());
    }
    FileReader file;
    if (file.open(path)) {
        // Offsets 0, 4, …, 60 below the file size. Each read is allowed everything from the offset
        // to the end of the file.
        for (int64_t at = 0; at < 64 && at < file.size(); at += 4) {
            if (!file.seek(at))
                break;
            (void)avi_read_text(file, static_cast<uint64_t>(file.size() - at));
        }
    }
    return 0;
}
