// A file analysed by the driver as the program would, with the built-in
// settings and no message boxes: the state the report sections read.
#pragma once

#include "analysis/driver.h"
#include "settings/db.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace quarvelin::test {

struct QuietMessages final : MessageOut {
    void warning(std::string_view) override {}
    void error(std::string_view) override {}
};

inline AnalysisState analysed_file(const std::string& path, bool complete) {
    auto db = Db::open(":memory:");
    Settings settings(*db);
    EXPECT_TRUE(settings.create_table());
    HeadlessProgress progress;
    QuietMessages messages;
    AnalysisServices services{settings, progress, messages};
    AnalysisState state;
    state.path = path;
    EXPECT_TRUE(parse_file(state, complete, services)) << path;
    return state;
}

}  // namespace quarvelin::test
