/*
 * Checks amf_read_named_value, which reads a script-data body (a name string, then one AMF0 value)
 * into a FileinfoFlv. Numbers under well-known names such as width fill typed fields, and other
 * values go into the script table under their property names. read_body runs the reader over a
 * SpanReader on the bytes and keeps both the result and whatever was stored. read_metadata wraps
 * properties in an onMetaData ECMA array with a given count.
 */
#include "analysis/flv_script.h"

#include "analysis/flv_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <span>

using namespace quarvelin;
using namespace flv_test;

namespace {

// info keeps what the reader stored even when ok is false, which the malformed-input test
// inspects.
struct Read {
    bool ok = false;
    FileinfoFlv info;
};

// The span views body's bytes as uint8_t in place; body outlives the call because it is a
// parameter.
Read read_body(const std::string& body) {
    Read r;
    SpanReader in(std::span(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
    r.ok = amf_read_named_value(in, r.info);
    return r;
}

// count is written as given, so tests can make it disagree with how many properties follow.
Read read_metadata(const std::string& properties, uint32_t count) { return read_body(on_metadata(amf_ecma(count, properties))); }

// The double's exact binary value, so that 29.97 compares equal to the Rational the reader stores.
Rational exact(double d) { return Rational(mpq_class(d)); }

// Nested objects, levels deep, around one property.
std::string nested(int levels) {
    // Each pass makes the current property the only member of an object named level, so nested(2)
    // is level → level → deep = 7.
    std::string value = amf_number(7);
    std::string inner = amf_property("deep", value);
    for (int i = 0; i < levels; ++i)
        inner = amf_property("level", amf_object(inner));
    return inner;
}

}  // namespace

// A duration of 0 sets no duration, but an audiocodecid of 0 is kept. width goes to its field and
// gets no table entry. Text is trimmed of blanks, and empty text stores nothing.
TEST(FlvScript, StoringRule) {
    Read r = read_metadata(amf_property("duration", amf_number(0)) + amf_property("width", amf_number(640)) +
                               amf_property("framerate", amf_number(25)) + amf_property("videocodecid", amf_number(7)) +
                               amf_property("audiocodecid", amf_number(0)) + amf_property("stereo", amf_bool(true)) +
                               amf_property("encoder", amf_string("  Lavf  ")) + amf_property("title", amf_string("")),
                           8);
    ASSERT_TRUE(r.ok);
    EXPECT_FALSE(r.info.duration);  // a 0 is "not known"
    EXPECT_EQ(r.info.width, Rational(640));
    EXPECT_EQ(r.info.framerate, Rational(25));
    EXPECT_EQ(r.info.videocodecid, Rational(7));
    EXPECT_EQ(r.info.audiocodecid, Rational(0));  // 0 names a codec (PCM)
    EXPECT_EQ(r.info.script.at("stereo"), FlvScriptValue(true));
    EXPECT_EQ(r.info.script.at("encoder"), FlvScriptValue(std::string("Lavf")));
    EXPECT_FALSE(r.info.script.contains("title"));  // empty text dropped
    EXPECT_FALSE(r.info.script.contains("width"));
    EXPECT_FALSE(r.info.script.contains("onMetaData"));  // the compound value leaves no entry
}

// 04 is followed by a name that is read as text, 07 by a two-byte reference (01 02 = 258), and 0C
// stores only a placeholder. A date of 86,401,500 ms is 86401.5 s after the Unix epoch in time
// zone 0; -7e13 ms is about 2218 years before 1970.
TEST(FlvScript, Values) {
    struct Case {
        const char* what;
        std::string value;
        std::optional<FlvScriptValue> stored;  // under "x" in the script table
    };
    const Case cases[] = {
        {"number, exact", amf_number(29.97), exact(29.97)},
        {"boolean false", amf_bool(false), false},
        {"text, Latin-1 made UTF-8", amf_string("caf\xE9"), std::string("caf\xC3\xA9")},
        {"movie clip read as text", std::string(1, '\x04') + amf_name("clip"), std::string("clip")},
        {"reference", std::string("\x07\x01\x02", 3), int64_t{258}},
        {"long string", amf_long_string("a long text"), std::string("[<-long string->]")},
        {"date", amf_date(86400000.0 + 1500), Date::from_unix(Rational(86401) + Rational(1, 2), 0)},
        {"null", amf_null(), std::nullopt},
        {"undefined", std::string(1, '\x06'), std::nullopt},
        {"NaN stores nothing", amf_number(std::numeric_limits<double>::quiet_NaN()), std::nullopt},
        {"infinity stores nothing", amf_number(std::numeric_limits<double>::infinity()), std::nullopt},
        {"date beyond ECMAScript's range", amf_date(9e15), std::nullopt},
        {"date before year 0", amf_date(-7e13), std::nullopt},
        {"date NaN", amf_date(std::numeric_limits<double>::quiet_NaN()), std::nullopt},
    };
    // Null, NaN and out-of-range cases still read successfully; they just leave no x.
    for (const Case& c : cases) {
        Read r = read_metadata(amf_property("x", c.value), 1);
        ASSERT_TRUE(r.ok) << c.what;
        if (c.stored)
            EXPECT_EQ(r.info.script.at("x"), *c.stored) << c.what;
        else
            EXPECT_FALSE(r.info.script.contains("x")) << c.what;
    }
}

// No value removes what an earlier property of the same name stored; a
// later value replaces it.
TEST(FlvScript, LaterPropertiesReplaceAndRemove) {
    // width 320 followed by infinity leaves width empty, just as null removes the earlier x.
    Read r = read_metadata(amf_property("x", amf_number(1)) + amf_property("x", amf_null()) +
                               amf_property("y", amf_number(1)) + amf_property("y", amf_string("two")) +
                               amf_property("width", amf_number(320)) +
                               amf_property("width", amf_number(std::numeric_limits<double>::infinity())),
                           6);
    ASSERT_TRUE(r.ok);
    EXPECT_FALSE(r.info.script.contains("x"));
    EXPECT_EQ(r.info.script.at("y"), FlvScriptValue(std::string("two")));
    EXPECT_FALSE(r.info.width);
}

// A well-known name whose value is not a number is kept as what it is and
// never used as a number.
TEST(FlvScript, WellKnownNamesThatAreNotNumbers) {
    // A later "tall" clears height even though the number 48 came first.
    Read r = read_metadata(amf_property("duration", amf_string("1:23")) + amf_property("width", amf_bool(true)) +
                               amf_property("height", amf_number(48)) + amf_property("height", amf_string("tall")),
                           4);
    ASSERT_TRUE(r.ok);
    EXPECT_FALSE(r.info.duration);
    EXPECT_EQ(r.info.script.at("duration"), FlvScriptValue(std::string("1:23")));
    EXPECT_FALSE(r.info.width);
    EXPECT_EQ(r.info.script.at("width"), FlvScriptValue(true));
    EXPECT_FALSE(r.info.height);
    EXPECT_EQ(r.info.script.at("height"), FlvScriptValue(std::string("tall")));
}

TEST(FlvScript, NestedValuesAreFlattened) {
    // An object whose two members are strict arrays of numbers, between two
    // properties of the array.
    const std::string object = amf_object(amf_property("times", amf_strict(2, amf_number(0) + amf_number(1))) +
                                          amf_property("filepositions", amf_strict(2, amf_number(9) + amf_number(99))));
    // Neither the object's name nor its members' names are stored, and unnamed array elements
    // store nothing, so only before and after remain.
    Read r = read_metadata(amf_property("before", amf_number(1)) + amf_property("keyframes", object) +
                               amf_property("after", amf_string("yes")),
                           3);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.info.script.at("before"), FlvScriptValue(Rational(1)));
    EXPECT_EQ(r.info.script.at("after"), FlvScriptValue(std::string("yes")));
    EXPECT_FALSE(r.info.script.contains("keyframes"));
    EXPECT_FALSE(r.info.script.contains("times"));
    EXPECT_FALSE(r.info.script.contains("filepositions"));
    EXPECT_EQ(r.info.script.size(), 2u);

    // Properties of an object in a strict array are stored under their names.
    Read s = read_metadata(amf_property("list", amf_strict(1, amf_object(amf_property("inner", amf_number(5))))), 1);
    // Flattening reaches through the array: inner's number lands in the top-level table.
    ASSERT_TRUE(s.ok);
    EXPECT_EQ(s.info.script.at("inner"), FlvScriptValue(Rational(5)));
}

// Each body must fail, and stored lists the names kept before the failure, so properties are
// stored as they are read rather than all at the end. Counts of 0xFFFFFFFF or 4 over three
// properties still keep all three, while a text length of 0xFFFF or 0xFFFFFFFF past the few bytes
// present fails before anything is stored.
TEST(FlvScript, MalformedValuesFailKeepingWhatWasStored) {
    struct Case {
        const char* what;
        std::string body;
        std::vector<std::string> stored;
    };
    const std::string three = amf_property("a", amf_number(1)) + amf_property("b", amf_number(2)) +
                              amf_property("c", amf_number(3));
    const Case cases[] = {
        {"ECMA array end other than 0x000009", on_metadata(amf_ecma(3, three, std::string("\0\0\x08", 3))), {"a", "b", "c"}},
        {"ECMA array without its end", on_metadata(amf_ecma(3, three, "")), {"a", "b"}},
        {"object without its end", on_metadata(std::string(1, '\x03') + amf_property("a", amf_number(1))), {"a"}},
        {"end marker as a value", on_metadata(amf_ecma(2, amf_property("a", amf_number(1)) + amf_property("b", "\x09"))),
         {"a"}},
        {"unknown marker", on_metadata(amf_ecma(2, amf_property("a", amf_number(1)) + amf_property("b", "\x0D"))),
         {"a"}},
        {"number cut short", on_metadata(amf_ecma(1, amf_property("a", amf_number(1).substr(0, 5)), "")), {}},
        {"text longer than the tag", on_metadata(amf_ecma(1, amf_property("a", "\x02\xFF\xFF" "abc"))), {}},
        {"long string longer than the tag", on_metadata(amf_ecma(1, amf_property("a", "\x0C\xFF\xFF\xFF\xFF" "abc"))),
         {}},
        {"a huge count over a few bytes", on_metadata(amf_ecma(0xFFFFFFFF, three)), {"a", "b", "c"}},
        {"a count above the properties", on_metadata(amf_ecma(4, three)), {"a", "b", "c"}},
        {"a huge strict array count", on_metadata(amf_strict(0xFFFFFFFF, amf_number(1) + amf_number(2))), {}},
        {"first value not a string", amf_number(1) + amf_number(2), {}},
        {"empty body", "", {}},
    };
    for (const Case& c : cases) {
        Read r = read_body(c.body);
        EXPECT_FALSE(r.ok) << c.what;
        std::vector<std::string> keys;
        // Keys are collected in the table's iteration order and compared with the expected lists.
        for (const auto& [name, value] : r.info.script)
            keys.push_back(name);
        EXPECT_EQ(keys, c.stored) << c.what;
    }
}

TEST(FlvScript, NestingDepthIsBounded) {
    // onMetaData's array is the first level.
    Read deepest = read_metadata(nested(kMaxAmfDepth - 1), 1);
    // kMaxAmfDepth − 1 objects under the onMetaData array make kMaxAmfDepth levels, which are
    // accepted; one more object makes the read fail and drops deep.
    EXPECT_TRUE(deepest.ok);
    EXPECT_EQ(deepest.info.script.at("deep"), FlvScriptValue(Rational(7)));
    Read too_deep = read_metadata(nested(kMaxAmfDepth), 1);
    EXPECT_FALSE(too_deep.ok);
    EXPECT_FALSE(too_deep.info.script.contains("deep"));

    // Thousands of levels fail without exhausting the stack.
    std::string body = on_metadata("");
    // Each 0A 00 00 00 01 opens a strict array of one element, and that element is the next array,
    // so the arrays nest 100,000 deep.
    for (int i = 0; i < 100000; ++i)
        body += std::string(1, '\x0A') + be(1, 4);
    EXPECT_FALSE(read_body(body).ok);
}
