// quarvelin-dump: the analysis and the report without the GUI, for tests
// and benchmarks. Writes to standard output exactly the bytes that saving
// the report (or exporting it as BBcode or HTML) would write.
//
//     quarvelin-dump [--complete] [--read-all] [--stats] [--mode=file|bbcode|html] [--cfg=PATH] FILE
//
// --read-all reads every container sample whole instead of only the bytes
// the stream parsers look at (the report is the same; the benchmarks measure
// what the reduced reads save). --stats writes to standard error how many
// bytes the process read (rchar of /proc/self/io) when it ends.
//
// Settings come from PATH, else from a fresh in-memory settings database
// (the defaults); a PATH that is missing or holds no readable settings
// table is an error. Nothing is stored in PATH: the analysis records the last
// file in the settings, and that change is rolled back. Message boxes go to
// standard error. Exit status 0 when the file was analysed and its report
// written; 1 otherwise, with the reason on standard error (a report that
// cannot be rendered writes nothing to standard output, as saving it writes
// no file).
#include "analysis/driver.h"
#include "analysis/messages_out.h"
#include "analysis/progress.h"
#include "analysis/probes.h"
#include "analysis/sample_feed.h"
#include "report/analysis_input.h"
#include "report/output.h"
#include "settings/db.h"
#include "settings/messages.h"
#include "settings/settings.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

using namespace quarvelin;

namespace {

int usage() {
    std::fputs("usage: quarvelin-dump [--complete] [--read-all] [--stats] [--mode=file|bbcode|html] [--cfg=PATH] FILE\n",
               stderr);
    return 1;
}

std::optional<DisplayMode> mode_named(std::string_view name) {
    if (name == "file")
        return DisplayMode::File;
    if (name == "bbcode")
        return DisplayMode::Bbcode;
    if (name == "html")
        return DisplayMode::Html;
    return std::nullopt;
}

// The bytes this process read through read() and its relatives so far.
std::optional<int64_t> bytes_read() {
    std::FILE* io = std::fopen("/proc/self/io", "r");
    if (io == nullptr)
        return std::nullopt;
    std::optional<int64_t> rchar;
    long long value = 0;
    if (std::fscanf(io, "rchar: %lld", &value) == 1)
        rchar = value;
    std::fclose(io);
    return rchar;
}

// Prints the bytes read when main returns, whichever way it does.
struct ReadStats {
    bool enabled = false;
    ~ReadStats() {
        if (!enabled)
            return;
        if (const auto n = bytes_read())
            std::fprintf(stderr, "bytes read: %lld\n", static_cast<long long>(*n));
    }
};

struct MagicSession {
    MagicSession() { probe_magic_init(); }
    ~MagicSession() { probe_magic_exit(); }
};

}  // namespace

int main(int argc, char** argv) {
    bool complete = false;
    ReadStats stats;
    DisplayMode mode = DisplayMode::File;
    std::optional<std::string> cfg_path, file;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--complete") {
            complete = true;
        } else if (arg == "--read-all") {
            set_read_whole_samples(true);
        } else if (arg == "--stats") {
            stats.enabled = true;
        } else if (arg.starts_with("--mode=")) {
            auto m = mode_named(arg.substr(7));
            if (!m)
                return usage();
            mode = *m;
        } else if (arg.starts_with("--cfg=")) {
            cfg_path = std::string(arg.substr(6));
        } else if (arg.starts_with("--") || file) {
            return usage();
        } else {
            file = std::string(arg);
        }
    }
    if (!file)
        return usage();

    // A named settings file is only read: one that is not there is not
    // created, and one without a readable table (a text file, another
    // program's database) is refused rather than taken for the defaults.
    // An empty file, like the fresh in-memory database, holds no settings.
    const SettingsFileState cfg_state =
        cfg_path ? settings_file_state(*cfg_path) : SettingsFileState::Empty;
    std::unique_ptr<Db> db;
    if (cfg_state != SettingsFileState::Missing)
        db = Db::open(cfg_path.value_or(":memory:"));
    if (!db || !db->is_open() ||
        (cfg_state == SettingsFileState::Present && !Settings(*db).table_readable())) {
        std::fprintf(stderr, "%s: cannot open the settings\n", cfg_path.value_or(":memory:").c_str());
        return 1;
    }
    Settings settings(*db);
    if (!cfg_path && !settings.create_table()) {
        std::fputs("cannot create the settings table\n", stderr);
        return 1;
    }
    // The interface language is a stored setting; without one, English.
    if (auto language = choose_language(Language::English, settings.cfg_get("lang")))
        set_current_language(*language);

    MagicSession magic;
    HeadlessProgress progress;
    StderrMessages messages;
    AnalysisServices services{settings, progress, messages};
    AnalysisState state;
    state.path = *file;

    const bool in_transaction = db->begin();
    (void)parse_file(state, complete, services);
    if (in_transaction)
        (void)db->rollback();
    // The analysis ran when the file could be opened (its time is then set),
    // even if recording it in the settings failed.
    if (!state.time)
        return 1;

    AnalysisSections sections(state);
    ReportSettings report_settings = load_report_settings(settings);
    return print_report(report_input(state), sections, report_settings, mode, stdout, stderr) ? 0 : 1;
}
