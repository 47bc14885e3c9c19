#include "streams/credits.h"

#include <algorithm>
#include <vector>

namespace quarvelin {

std::optional<int64_t> vid_search(bool backward, const Vid& vid, const FrameSearch& s) {
    const std::vector<FrameStat>& records = vid.frame_records();
    const int64_t n = vid.is_open() ? static_cast<int64_t>(records.size()) : 0;
    if (s.from < 0 || s.size_lo < 0 || s.size_hi < 0 || s.window < 0 || s.quant_lo < 0 || s.quant_hi < 0 ||
        (s.type && *s.type < 0) || s.from >= n)
        return std::nullopt;
    const int64_t w = std::min(s.window, n);  // a wider window covers every frame anyway

    // The running window over i - w .. i + w, clipped to the records.
    int64_t lo = 0, hi = -1;  // the frames summed: lo .. hi
    int64_t sum = 0;
    auto tested_size = [&](int64_t i) -> int64_t {
        if (w == 0)
            return records[static_cast<size_t>(i)].size;
        int64_t want_lo = std::max<int64_t>(0, i - w), want_hi = std::min(n - 1, i + w);
        if (want_lo > hi || want_hi < lo) {  // first test: sum the window afresh
            lo = want_lo;
            hi = lo - 1;
            sum = 0;
        }
        while (hi < want_hi)
            sum += records[static_cast<size_t>(++hi)].size;
        while (lo > want_lo)
            sum += records[static_cast<size_t>(--lo)].size;
        while (lo < want_lo)
            sum -= records[static_cast<size_t>(lo++)].size;
        while (hi > want_hi)
            sum -= records[static_cast<size_t>(hi--)].size;
        return sum / (hi - lo + 1);
    };

    const int64_t step = backward ? -1 : 1;
    for (int64_t i = s.from + step; i >= 0 && i < n; i += step) {
        const FrameStat& r = records[static_cast<size_t>(i)];
        int64_t size = tested_size(i);
        if ((!s.type || r.type == *s.type) && s.size_lo <= size && size <= s.size_hi && s.quant_lo <= r.quant &&
            r.quant <= s.quant_hi)
            return i;
    }
    return std::nullopt;
}

namespace {

constexpr int64_t kMinCountedFrames = 4500;
constexpr int64_t kReferenceRun = 500;
constexpr int64_t kWindow = 50;

// The film-wide numbers the two detections compare against. Every threshold
// is a comparison of exact fractions, made in integers by cross-multiplying:
// mean = q_sum / counted, ref = ref_sum / 500, a = window_sum / 50. Products
// stay far inside 64 bits: quantisers are at most 255 and the record count
// is bounded by memory.
struct CreditsBasis {
    int64_t counted = 0;  // T
    int64_t q_sum = 0;    // Q
    int64_t ref_sum = 0;  // S

    // ref < mean + 3: no credits.
    bool too_flat() const { return ref_sum * counted < (q_sum + 3 * counted) * kReferenceRun; }
    // a + 3 <= min(ref, mean + 5), each side of the minimum tested on its own.
    bool window_ends_credits(int64_t window_sum) const {
        bool below_ref = 10 * window_sum + 1500 <= ref_sum;                     // W/50 + 3 <= S/500
        bool below_mean = window_sum * counted <= 50 * q_sum + 100 * counted;  // W/50 + 3 <= Q/T + 5
        return below_ref && below_mean;
    }
};

// T and Q over the counted frame types; nullopt when credits cannot be
// looked for.
std::optional<CreditsBasis> credits_basis(const Vid& vid) {
    if (!vid.is_open())
        return std::nullopt;
    int last_type;
    switch (vid.codec()) {
        case VidCodec::mpeg4:
        case VidCodec::msmpeg4:
            last_type = 3;
            break;
        case VidCodec::h264:
            last_type = 4;
            break;
        default:
            return std::nullopt;
    }
    CreditsBasis basis;
    const QuantTotals& totals = vid.quant_totals();
    for (int type = 0; type <= last_type; ++type) {
        basis.counted += totals.count[static_cast<size_t>(type)];
        basis.q_sum += totals.sum[static_cast<size_t>(type)];
    }
    if (basis.counted < kMinCountedFrames)
        return std::nullopt;
    return basis;
}

int64_t window_sum(const std::vector<FrameStat>& records, int64_t first) {
    int64_t sum = 0;
    for (int64_t j = first; j < first + kWindow; ++j)
        sum += records[static_cast<size_t>(j)].quant;
    return sum;
}

}  // namespace

int64_t vid_credits_start(const Vid& vid) {
    auto basis = credits_basis(vid);
    if (!basis)
        return 0;
    const std::vector<FrameStat>& records = vid.frame_records();
    const int64_t n = static_cast<int64_t>(records.size());

    // The reference: the first 500 frames with a quantiser (dropped frames
    // have none), among the records 0 .. n - 101.
    int64_t taken = 0, i = 0;
    for (; i <= n - 101 && taken < kReferenceRun; ++i)
        if (records[static_cast<size_t>(i)].quant != 0) {
            basis->ref_sum += records[static_cast<size_t>(i)].quant;
            ++taken;
        }
    if (taken < kReferenceRun || basis->too_flat())
        return 0;

    // i is the record after the reference run. The window i .. i + 49 moves
    // on while 8 i < n, so it always lies inside the records (n >= 4500).
    int64_t sum = window_sum(records, i);
    for (;;) {
        if (basis->window_ends_credits(sum))
            return i + kWindow;
        if (8 * i >= n)
            return 0;
        sum += records[static_cast<size_t>(i + kWindow)].quant;
        sum -= records[static_cast<size_t>(i)].quant;
        ++i;
    }
}

int64_t vid_credits_end(const Vid& vid) {
    const std::vector<FrameStat>& records = vid.frame_records();
    const int64_t n = static_cast<int64_t>(records.size());
    if (n <= 100)
        return 0;
    auto basis = credits_basis(vid);
    if (!basis)
        return 0;

    // The reference: the last 500 frames with a quantiser, down to record
    // 100; e is the 500th of them.
    int64_t taken = 0, e = n - 1;
    for (; e >= 100; --e)
        if (records[static_cast<size_t>(e)].quant != 0) {
            basis->ref_sum += records[static_cast<size_t>(e)].quant;
            if (++taken == kReferenceRun)
                break;
        }
    if (taken < kReferenceRun || basis->too_flat())
        return 0;

    // The window s .. s + 49 ends just before e and moves back while
    // 8 s > 7 n; e >= 100 keeps it inside the records.
    int64_t s = e - kWindow;
    int64_t sum = window_sum(records, s);
    for (;;) {
        if (basis->window_ends_credits(sum))
            return n - s;
        if (8 * s <= 7 * n)
            return 0;
        --s;
        sum += records[static_cast<size_t>(s)].quant;
        sum -= records[static_cast<size_t>(s + kWindow)].quant;
    }
}

}  // namespace quarvelin
