// The whole complete analysis of a file: probes, every format attempt and
// the credits proposal, as the program runs it on the file a user opens.
#include "analysis/driver.h"
#include "analysis/stream_queries.h"
#include "fuzz_input.h"
#include "settings/db.h"

using namespace quarvelin;

namespace {
struct QuietMessages final : MessageOut {
    void warning(std::string_view) override {}
    void error(std::string_view) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::ScratchFile scratch("input.bin");
    static bool started = (probe_magic_init(), true);
    (void)started;
    static std::unique_ptr<Db> db = Db::open(":memory:");
    static Settings settings(*db);
    static bool table = settings.create_table();
    (void)table;
    HeadlessProgress progress;
    QuietMessages messages;
    AnalysisServices services{settings, progress, messages};

    AnalysisState state;
    state.path = scratch.write(data, size);
    (void)parse_file(state, true, services);
    for (const auto& track : stream_audio_list(state))
        (void)track.format;
    (void)stream_has_avc(state);
    return 0;
}
