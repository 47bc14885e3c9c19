// The FLV walker over a file (the file's first bytes are its header, so the
// mode comes from its last byte: bit 0 asks for an ordinary analysis, bit 1
// for the extraction of the audio track).
#include "analysis/flv_walker.h"
#include "fuzz_input.h"

using namespace quarvelin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    static fuzz::ScratchFile scratch("input.flv");
    static fuzz::ScratchFile out("track.out");
    const uint8_t mode = data[size - 1];
    FileReader file;
    if (!file.open(scratch.write(data, size)))
        return 0;
    FlvWalkOptions options;
    options.complete = !(mode & 1);
    if (mode & 2) {
        options.extraction = true;
        options.audio_output = out.path();
    }
    int reports = 0;
    options.progress = [&reports](FileReader&) { return ++reports < 1000; };
    FileinfoFlv info;
    (void)parse_flv(file, options, info);
    if (info.aud && info.aud->has_output())
        (void)info.aud->flush_output();
    (void)parse_flv_clean(info);
    return 0;
}
