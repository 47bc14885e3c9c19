// The progress window of a long analysis: a bar with the percentage read, an
// estimate of the time left and an Abort button. It opens on the walk's
// first progress report, is modal over the main window and cannot be closed
// from its title bar, so during an analysis only Abort responds.
#pragma once

#include "analysis/progress.h"
#include "analysis/state.h"
#include "settings/rational.h"
#include "widgets/widget.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quarvelin {

// What the time label shows before an estimate exists, and the longest
// estimate it shows.
inline constexpr std::string_view kProgressTimeUnknown = "99:59:59";
inline constexpr int64_t kProgressTimeMaxSeconds = 99 * 3600 + 59 * 60 + 59;

// The time left when reading went from start_pos to pos in elapsed
// seconds, at the same speed until filesize: "HH:MM:SS", rounded to the
// second, from 0 up to kProgressTimeMaxSeconds. None when nothing was read
// since the start (no speed to go by).
std::optional<std::string> progress_remaining_text(const Rational& elapsed, int64_t filesize, int64_t pos,
                                                   int64_t start_pos);
// pos / filesize within 0..1; none for an empty file.
std::optional<Rational> progress_fraction(int64_t filesize, int64_t pos);
// The bar's text: the fraction in percent, rounded half up, then "%".
std::string progress_percent_text(const Rational& fraction);

class GuiProgress final : public AnalysisProgress {
public:
    // parent: the main window, or none (the window is then transient for
    // nothing).
    explicit GuiProgress(Widget parent) : parent_(std::move(parent)) {}
    ~GuiProgress() override { close(); }
    GuiProgress(const GuiProgress&) = delete;
    GuiProgress& operator=(const GuiProgress&) = delete;

    [[nodiscard]] bool report(AnalysisState& state, int64_t position) override;
    void close() override;
    void drain_events() override;

    // The open window, empty while none is shown.
    const Widget& window() const { return window_; }

private:
    void open(AnalysisState& state);
    // The Abort button: asks, and on OK marks the analysis aborted; on
    // Cancel the time the question was open does not count in the estimate.
    void ask_abort();

    Widget parent_;
    Widget window_;
    Widget bar_;
    Widget time_;
    AnalysisState* state_ = nullptr;  // the analysis the window belongs to
    Rational start_time_;  // seconds since 1970 at the first report
    int64_t start_pos_ = 0;
};

}  // namespace quarvelin
