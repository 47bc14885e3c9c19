// Comparing what two video objects recorded of the same stream.
#pragma once

#include "streams/vid.h"

#include <gtest/gtest.h>

namespace quarvelin::test {

// The frame records, one by one.
inline void expect_same_frame_records(const Vid& whole, const Vid& reduced) {
    const auto& x = whole.frame_records();
    const auto& y = reduced.frame_records();
    ASSERT_EQ(y.size(), x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        EXPECT_EQ(y[i].size, x[i].size) << i;
        EXPECT_EQ(y[i].type, x[i].type) << i;
        EXPECT_EQ(y[i].quant, x[i].quant) << i;
    }
}

}  // namespace quarvelin::test
