/*
 * Runs the analysis from the interface behind a scoped flag: gui_parse_file sets
 * AppState::analysing for as long as parse_file runs, and analysis_replaceable reads that same
 * flag.
 */
#include "ui/analysis_run.h"

#include "analysis/driver.h"
#include "widgets/primitives.h"

namespace quarvelin {

namespace {

// Marks the analysis as running for as long as it lives.
class Running {
public:
    explicit Running(AppState& app) : app_(app) { app_.analysing = true; }
    ~Running() { app_.analysing = false; }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

private:
    AppState& app_;
};

}  // namespace

bool analysis_replaceable(const AppState& app) { return !app.analysing && !modal_window_shown(); }

bool gui_parse_file(AppState& app, bool complete) {
    if (app.analysing || !app.settings || !app.progress || !app.messages)
        return false;
    // The guard clears the flag on every way out of this function.
    Running running(app);
    // Closed first, because the DRF window draws from the stream objects that a new analysis
    // replaces.
    app.drf_window.close();
    AnalysisServices services{*app.settings, *app.progress, *app.messages};
    return parse_file(app.analysis, complete, services);
}

void gui_parse_file_quiet(AppState& app) { (void)gui_parse_file(app, false); }

}  // namespace quarvelin
