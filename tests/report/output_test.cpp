/*
 * Drives the report's output paths with one fixed ReportInput and a SampleSections that fills only
 * the container section. render_report returns the collected text for file, BBCode and HTML modes,
 * and the HTML page is checked by a small well-formedness scan. report_file_bytes turns collected
 * text into file bytes with CRLF line ends and an optional byte order mark. dump_report writes
 * those bytes to a path, print_report writes them to a stream and reports failure in one line on
 * another, and show_report draws into a RecordingSink. Files go into a TempDir, and streams go
 * into temporary files that are read back.
 */
#include "report/emitters.h"
#include "report/output.h"
#include "recording_sink.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

using namespace quarvelin;
using quarvelin::testing::RecordingSink;

namespace {

// Fills the sections with what a file might carry, including text that would
// break an HTML page if it were not escaped.
struct SampleSections : ReportSections {
    // Returns true so the report goes on. The values hold <, > and &, which the HTML page must
    // escape, and an accented letter in UTF-8, which makes the byte order mark due in the dump
    // test.
    bool container(ReportContext& ctx) override {
        report_section(ctx, "Generic infos");
        report_field(ctx, "Container", "AVI <OpenDML> & more");
        report_field(ctx, "Track nr. 0", "video {caf\xC3\xA9}");
        return true;
    }
};

// Sets only what the report's opening section needs. The default short path holds < and > so the
// HTML title must be escaped. A test that clears path gets no rendered report, as
// CollectedModesHaveBareLineEnds shows.
ReportInput sample(std::string short_path = "a<b>.avi") {
    ReportInput in;
    in.path = "/v/" + short_path;
    in.short_path = short_path;
    in.filesize = 4096;
    in.filetype = FileType::Avi;
    in.complete = true;
    in.relevant_video = {720, 576, std::nullopt};
    return in;
}

// Checks that every element is closed in order and no text holds a bare
// "<", ">" or an "&" that does not start a character reference.
::testing::AssertionResult well_formed(const std::string& page) {
    // Names of the elements still open, innermost last; each closing tag must match the top one.
    std::vector<std::string> open;
    for (size_t i = 0; i < page.size(); ++i) {
        char c = page[i];
        // The > that ends a tag is skipped by the jump to it further down, so any > met here
        // stands bare in text.
        if (c == '>')
            return ::testing::AssertionFailure() << "bare > at " << i;
        // An & passes only if one of the four references starts at it. The scan then goes on with
        // the next character, whose letters are ordinary text.
        if (c == '&') {
            bool ok = false;
            for (const char* ref : {"&amp;", "&lt;", "&gt;", "&quot;"})
                ok = ok || page.compare(i, std::strlen(ref), ref) == 0;
            if (!ok)
                return ::testing::AssertionFailure() << "bare & at " << i;
            continue;
        }
        if (c != '<')
            continue;
        // A < with no > anywhere after it can never close its tag.
        size_t end = page.find('>', i);
        if (end == std::string::npos)
            return ::testing::AssertionFailure() << "unclosed tag at " << i;
        std::string tag = page.substr(i + 1, end - i - 1);
        if (tag.find('<') != std::string::npos)
            return ::testing::AssertionFailure() << "< inside a tag at " << i;
        // Jumps to the tag's >; the loop's ++i resumes just after it.
        i = end;
        // A tag ending in / opens nothing and needs no closing tag.
        if (!tag.empty() && tag.back() == '/')
            continue;
        if (!tag.empty() && tag.front() == '/') {
            if (open.empty() || open.back() != tag.substr(1))
                return ::testing::AssertionFailure() << "</" << tag.substr(1) << "> does not close "
                                                     << (open.empty() ? "anything" : open.back());
            open.pop_back();
            continue;
        }
        // Only the name before the first blank is kept, so <body bgcolor=...> is closed by
        // </body>.
        open.push_back(tag.substr(0, tag.find(' ')));
    }
    if (!open.empty())
        return ::testing::AssertionFailure() << "<" << open.back() << "> never closed";
    return ::testing::AssertionSuccess();
}

class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/quarvelin-output-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempDir() {
        // A test may stop while the folder is still read-only, for example between the two chmod
        // calls of FailedDumpsKeepTheOldFile. Owner rights are given back first so that remove_all
        // can delete the folder's entries.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all);
        std::filesystem::remove_all(path_);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

TEST(Output, HtmlPage) {
    SampleSections sections;
    auto page = render_report(sample(), sections, ReportSettings{}, DisplayMode::Html);
    ASSERT_TRUE(page);
    EXPECT_TRUE(well_formed(*page));
    // rfind from position 0 matches only at the start, so the page must begin with this head, with
    // the short path escaped in the title.
    EXPECT_EQ(page->rfind("<html>\n<head>\n<title>a&lt;b&gt;.avi</title>\n", 0), 0u);
    EXPECT_NE(page->find("<body bgcolor=\"#FFEBCD\" text=\"#000000\">\n<pre>\n"), std::string::npos);
    EXPECT_NE(page->find("AVI &lt;OpenDML&gt; &amp; more"), std::string::npos);
    const std::string tail(kHtmlPageTail);
    // The page must end with kHtmlPageTail, byte for byte.
    EXPECT_EQ(page->compare(page->size() - tail.size(), tail.size(), tail), 0);
}

TEST(Output, CollectedModesHaveBareLineEnds) {
    SampleSections sections;
    for (DisplayMode mode : {DisplayMode::File, DisplayMode::Bbcode, DisplayMode::Html}) {
        auto text = render_report(sample(), sections, ReportSettings{}, mode);
        ASSERT_TRUE(text);
        // Collected text keeps bare \n line ends and has no mark in front. report_file_bytes adds
        // both when the text goes to a file, as the next tests show.
        EXPECT_EQ(text->find('\r'), std::string::npos);
        EXPECT_NE(text->rfind("\xEF\xBB\xBF", 0), 0u);
    }
    ReportInput none = sample();
    none.path.clear();
    // A path that is empty gives no text at all, not an empty report.
    EXPECT_EQ(render_report(none, sections, ReportSettings{}, DisplayMode::File), std::nullopt);
}

TEST(Output, ByteOrderMarkOnlyForNonAscii) {
    // Each \n becomes \r\n. The mark goes in front only when the setting is on and a byte above
    // 0x7F occurs, valid UTF-8 or not. An empty text stays empty, with no mark.
    struct Case {
        std::string text;
        bool enabled;
        std::string bytes;
    } cases[] = {
        {"a\nb\n", true, "a\r\nb\r\n"},
        {"caf\xC3\xA9\n", true, "\xEF\xBB\xBF" "caf\xC3\xA9\r\n"},
        {"caf\xC3\xA9\n", false, "caf\xC3\xA9\r\n"},
        {"\xFF\n", true, "\xEF\xBB\xBF\xFF\r\n"},  // not UTF-8 is not plain ASCII
        {"", true, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(report_file_bytes(c.text, c.enabled), c.bytes);
}

TEST(Output, DumpWritesTheFile) {
    TempDir dir;
    SampleSections sections;
    ReportInput ascii = sample("movie.avi");
    const std::string path = dir.path() + "/movie.txt";

    // The sample's track name holds an accented letter: the mark is due.
    ASSERT_EQ(dump_report(ascii, sections, ReportSettings{}, DisplayMode::File, path), DumpResult::Written);
    std::string bytes = read(path);
    // The file starts with the mark and then a CRLF before the first heading. The next check finds
    // no \n\n left, so every line end was converted.
    EXPECT_EQ(bytes.rfind("\xEF\xBB\xBF\r\n[ About file ]\r\n\r\nName: movie.avi\r\n", 0), 0u);
    EXPECT_EQ(bytes.find("\n\n"), std::string::npos);

    // Plain ASCII: no mark even with the setting on.
    ReportSections plain;
    ASSERT_EQ(dump_report(ascii, plain, ReportSettings{}, DisplayMode::Bbcode, path), DumpResult::Written);
    bytes = read(path);
    // BBCode wraps the heading in colour, underline and bold tags. A match at position 0 also
    // shows that no mark precedes it.
    EXPECT_EQ(bytes.rfind("\r\n[color=#38b60f][u][b][ About file ][/b][/u][/color]\r\n", 0), 0u);
}

TEST(Output, FailedDumpsKeepTheOldFile) {
    TempDir dir;
    const std::string path = dir.path() + "/movie.txt";
    { std::ofstream(path) << "old"; }
    SampleSections sections;

    ReportInput none = sample();
    none.path.clear();
    // Not rendering is told apart from not writing, and in both cases the file keeps its old
    // contents.
    EXPECT_EQ(dump_report(none, sections, ReportSettings{}, DisplayMode::File, path), DumpResult::NotRendered);
    EXPECT_EQ(read(path), "old");

    if (geteuid() != 0) {  // root writes into any folder
        // A folder without write rights makes the write fail. Afterwards the old text must still
        // be there, and the folder must hold only the one file, so no temporary file was left in
        // it.
        ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
        EXPECT_EQ(dump_report(sample(), sections, ReportSettings{}, DisplayMode::Html, path), DumpResult::NotWritten);
        EXPECT_EQ(read(path), "old");
        ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
    }
    // The message gives the path on a line of its own after the text.
    EXPECT_EQ(report_write_error("/x/y.txt"), "fallita la generazione del file\n/x/y.txt");
}

// A section that fails, as an AVI audio track the reader does not have does.
struct FailingAudio : SampleSections {
    bool audio(ReportContext&) override { return false; }
};

// The whole of a stream written to a temporary file.
std::string contents(std::FILE* f) {
    std::string out;
    // After writing, the stream's position is at its end, so it is rewound first. fgetc returns an
    // int, so EOF stays distinct from a byte 0xFF.
    std::rewind(f);
    for (int c; (c = std::fgetc(f)) != EOF;)
        out += static_cast<char>(c);
    return out;
}

TEST(Output, PrintedReportOrOneLineSayingWhyNot) {
    struct Case {
        const char* name;
        bool fails;            // a section fails
        const char* out_path;  // nullptr: a temporary file
        bool printed;
        std::string message;
    };
    // /dev/full opens for writing but every write to it fails, so the report is rendered yet
    // cannot be written. Each error line starts with the input's full path.
    const Case cases[] = {
        {"rendered and written", false, nullptr, true, ""},
        {"a section failed", true, nullptr, false, "/v/a<b>.avi: the report cannot be rendered\n"},
        {"a full disk", false, "/dev/full", false, "/v/a<b>.avi: the report cannot be written\n"},
    };
    for (const Case& c : cases) {
        SampleSections whole;
        FailingAudio failing;
        // The cast gives both branches of the conditional the same base type; without it they
        // would be two unrelated derived types.
        ReportSections& sections = c.fails ? static_cast<ReportSections&>(failing) : whole;
        // fclose is the deleter, so both streams are closed at the end of each pass, even when an
        // ASSERT returns early.
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(c.out_path ? std::fopen(c.out_path, "w") : std::tmpfile(),
                                                            std::fclose);
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> err(std::tmpfile(), std::fclose);
        ASSERT_TRUE(out && err) << c.name;
        const bool printed = print_report(sample(), sections, ReportSettings{}, DisplayMode::File, out.get(), err.get());
        EXPECT_EQ(printed, c.printed) << c.name;
        EXPECT_EQ(contents(err.get()), c.message) << c.name;
        // The /dev/full stream cannot be read back, so only its error line is compared.
        if (c.out_path)
            continue;
        const auto text = render_report(sample(), sections, ReportSettings{}, DisplayMode::File);
        // Nothing of a report that failed half-way.
        const std::string bytes = text ? report_file_bytes(*text, ReportSettings{}.enabled_utf8bom) : "";
        EXPECT_EQ(contents(out.get()), bytes) << c.name;
    }
}

TEST(Output, ShowReportDrawsIntoTheView) {
    RecordingSink view;
    // Text already in the view must be cleared exactly once before the report is drawn.
    view.append(TextRole::Plain, std::nullopt, "old report");
    SampleSections sections;
    show_report(sample(), sections, ReportSettings{}, view);
    EXPECT_EQ(view.clears, 1);
    ASSERT_FALSE(view.pieces.empty());
    EXPECT_EQ(view.pieces.front().role, TextRole::Section);
    // In the view, the heading carries its Section role and none of the brackets that file mode
    // writes around it.
    EXPECT_EQ(view.pieces.front().text, "\nAbout file\n\n");
    EXPECT_EQ(view.pieces.back().role, TextRole::Signature);
}
