// A report sink that keeps every piece with its role and colour.
#pragma once

#include "report/sink.h"

#include <string>
#include <vector>

namespace quarvelin::testing {

// Keeps each appended piece with its role and colour, and counts calls to clear. A clear also
// drops the pieces collected so far. text() joins the pieces in order.
struct RecordingSink : ReportSink {
    struct Piece {
        TextRole role;
        std::optional<Color> color;
        std::string text;
    };
    std::vector<Piece> pieces;
    int clears = 0;

    void append(TextRole role, const std::optional<Color>& color, std::string_view text) override {
        pieces.push_back({role, color, std::string(text)});
    }
    void clear() override {
        pieces.clear();
        ++clears;
    }
    std::string text() const {
        std::string out;
        for (const auto& p : pieces)
            out += p.text;
        return out;
    }
};

}  // namespace quarvelin::testing
