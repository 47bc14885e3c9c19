// The Matroska walker over a file, complete (byte 0 of the file is part of
// the EBML header, so the mode comes from the file's last byte: bit 0 asks
// for an ordinary analysis, bit 1 for the extraction of audio track 1).
#include "analysis/mkv_walker.h"
#include "fuzz_input.h"

using namespace quarvelin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    static fuzz::ScratchFile scratch("input.mkv");
    static fuzz::ScratchFile out("track.out");
    const uint8_t mode = data[size - 1];
    FileReader file;
    if (!file.open(scratch.write(data, size)))
        return 0;
    MkvWalkOptions options;
    options.complete = !(mode & 1);
    if (mode & 2) {
        options.audio_demux = 1;
        options.audio_output = out.path();
    }
    int reports = 0;
    options.progress = [&reports](FileReader&) { return ++reports < 1000; };
    FileinfoMkv info;
    if (parse_mkv(file, options, info))
        mkv_finish(info);
    if (auto* aud = info.extraction_aud())
        (void)aud->flush_output();
    (void)parse_mkv_clean(info);
    return 0;
}
