/*
 * Checks the x264 log reader: x264_log_summary turns log text into a map from frame type to frame
 * count, average QP and size, and parse_x264_log does the same for a file with its own extra
 * refusals. RealEncoderLog compares a committed log with figures stored beside it, SummaryLines
 * walks text cases through the summary rules, and FileRules covers line endings, the two-type
 * minimum, bad paths and the byte limit.
 */
#include "analysis/x264_log.h"

#include "analysis/test_files.h"

#include <gtest/gtest.h>

#include <sstream>

namespace quarvelin {
namespace {

using test::fixture;
using test::TempDir;

// The QP text is parsed as an exact rational and dereferenced unchecked, so every literal passed
// here must parse; "21.50" and "21.5" then compare equal.
X264LogLine line(int64_t frames, const char* qp, int64_t size) { return {frames, *Rational::parse(qp), size}; }

TEST(X264Log, RealEncoderLog) {
    // The summary lines of the committed encode, as the fixture script
    // copied them out of the log.
    X264Log expected;
    std::istringstream lines(test::read_file(fixture("credits/x264.expected")));
    std::string type, qp;
    int64_t frames, size;
    // Each expected line holds type, frame count, QP text and size; reading stops at the first
    // line that does not yield all four, and the size check catches an empty or misread fixture.
    while (lines >> type >> frames >> qp >> size)
        expected[type] = line(frames, qp.c_str(), size);
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_EQ(parse_x264_log(fixture("credits/x264.log")), expected);
}

TEST(X264Log, SummaryLines) {
    struct Case {
        const char* what;
        std::string text;
        X264Log expected;
    };
    const std::string i_line = "x264 [info]: frame I:12    Avg QP:18.23  size: 45678\n";
    const std::string p_line = "x264 [info]: frame P:300   Avg QP:21.50  size:  4567\n";
    // Spaces after the size are accepted.
    const std::string b_line = "x264 [info]: frame B:700   Avg QP:23.00  size:   456  \n";
    // Matching ignores case, a repeated frame type keeps its last values, and text after a size
    // stops all reading, so the B line after the PSNR line is lost.
    std::vector<Case> cases = {
        {"three frame types", "encoding...\n" + i_line + p_line + b_line,
         {{"I", line(12, "18.23", 45678)}, {"P", line(300, "21.5", 4567)}, {"B", line(700, "23", 456)}}},
        {"any case", "X264 [INFO]: FRAME I:12 AVG QP:18.23 SIZE: 45678\nx264 [info]: Frame P:3 avg qp:20 Size:9\n",
         {{"I", line(12, "18.23", 45678)}, {"P", line(3, "20", 9)}}},
        {"a later line replaces an earlier one", i_line + p_line + "x264 [info]: frame I:13 Avg QP:17 size: 40000\n",
         {{"I", line(13, "17", 40000)}, {"P", line(300, "21.5", 4567)}}},
        // PSNR after the size: the size field is no number and reading ends.
        {"PSNR values end the reading", i_line + "x264 [info]: frame P:300 Avg QP:21.50 size: 4567 PSNR Mean Y:40\n" + b_line,
         {{"I", line(12, "18.23", 45678)}}},
        {"nothing before the first info line counts", "frame I:1 Avg QP:1 size: 1\n" + p_line,
         {{"P", line(300, "21.5", 4567)}}},
        {"a frame word inside another line is passed over",
         "x264 [info]: using frame threads: 4\n" + i_line + p_line,
         {{"I", line(12, "18.23", 45678)}, {"P", line(300, "21.5", 4567)}}},
        {"a line without its end is dropped", i_line + "x264 [info]: frame P:300 Avg QP:21.50 size: 4567",
         {{"I", line(12, "18.23", 45678)}}},
        {"no info line", "frame I:12 Avg QP:18 size: 1\n", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(x264_log_summary(c.text), c.expected) << c.what;
}

TEST(X264Log, FileRules) {
    TempDir dir;
    const std::string two = "x264 [info]: frame I:1 Avg QP:20.00 size: 100\rx264 [info]: frame P:2 Avg QP:22.00 size: 50\r";
    EXPECT_TRUE(parse_x264_log(dir.write("cr.log", two))) << "carriage returns end lines";
    EXPECT_FALSE(parse_x264_log(dir.write("one.log", "x264 [info]: frame I:1 Avg QP:20.00 size: 100\n")))
        << "one frame type is not a summary";
    EXPECT_FALSE(parse_x264_log(dir.path() + "/missing.log"));
    EXPECT_FALSE(parse_x264_log(dir.path())) << "a folder";
    std::string big = two;
    // Padded with spaces to exactly kX264LogMaxBytes bytes the file is refused, while one byte
    // fewer is read, so a file must stay below the limit.
    big.resize(kX264LogMaxBytes, ' ');
    EXPECT_FALSE(parse_x264_log(dir.write("big.log", big)));
    big.resize(kX264LogMaxBytes - 1);
    EXPECT_TRUE(parse_x264_log(dir.write("big.log", big)));
}

}  // namespace
}  // namespace quarvelin
