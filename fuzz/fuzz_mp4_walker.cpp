// The MP4 walker over a file (byte 0 of the file is part of the first box
// header, so the mode comes from the file's last byte: bit 0 asks for an
// ordinary analysis, bit 1 for the extraction of audio track 1).
#include "analysis/mp4_walker.h"
#include "fuzz_input.h"

using namespace quarvelin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    static fuzz::ScratchFile scratch("input.mp4");
    static fuzz::ScratchFile out("track.out");
    const uint8_t mode = data[size - 1];
    FileReader file;
    if (!file.open(scratch.write(data, size)))
        return 0;
    Mp4WalkOptions options;
    options.complete = !(mode & 1);
    if (mode & 2) {
        options.audio_demux = 1;
        options.audio_output = out.path();
    }
    int reports = 0;
    options.progress = [&reports](FileReader&) { return ++reports < 1000; };
    FileinfoMp4 info;
    (void)parse_mp4(file, options, info);
    if (info.extraction)
        (void)info.extraction->flush_output();
    (void)parse_mp4_clean(info);
    return 0;
}
