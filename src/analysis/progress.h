// How a long walk reports its progress and learns of an abort. The GUI shows
// a progress window with an Abort button; a headless run only honours an
// abort set in the state.
#pragma once

#include "analysis/state.h"

#include <cstdint>

namespace quarvelin {

class AnalysisProgress {
public:
    virtual ~AnalysisProgress() = default;
    // The walk has read up to position (bytes from the file's start). False
    // when the analysis was aborted (state.aborted): the walk then stops.
    // An abort the user confirms while this call runs is seen by the next.
    [[nodiscard]] virtual bool report(AnalysisState& state, int64_t position) = 0;
    // The walk is over (or a stream kind was given up): the next report
    // starts a new estimate.
    virtual void close() {}
    // Lets the interface handle what is pending before the analysis starts.
    virtual void drain_events() {}
};

class HeadlessProgress final : public AnalysisProgress {
public:
    [[nodiscard]] bool report(AnalysisState& state, int64_t) override { return !state.aborted; }
};

// Walkers report every this many chunks, tags, elements or samples.
constexpr int64_t kProgressInterval = 300;

}  // namespace quarvelin
