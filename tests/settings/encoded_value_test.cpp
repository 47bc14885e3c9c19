/*
 * Tests the encoding that turns a SettingValue into column text and back: encode_value adds a
 * marker and header to the serialized bytes, decode_column reads such text back or keeps other
 * text as a plain string, and serialize_value/deserialize_value handle the bare form. The cases
 * pin known byte forms, round-trip each value type, check that the text never holds a NUL or an
 * apostrophe and that large values shrink, and feed malformed and random bytes that must read as
 * Undefined or be refused without crashing.
 */
#include "settings/encoded_value.h"

#include <gtest/gtest.h>

#include <random>

using namespace quarvelin;

namespace {

// Builds a string from byte values; each int is narrowed to char, keeping its low eight bits.
std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list)
        s.push_back(static_cast<char>(b));
    return s;
}

// Writes each byte as two uppercase hex digits separated by single spaces, so a failure shows the
// exact bytes.
std::string hex(std::string_view s) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (!out.empty())
            out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

}  // namespace

TEST(EncodedValue, TrueHasTheKnownBytes) {
    auto encoded = encode_value(true);
    ASSERT_TRUE(encoded);
    // Fixed bytes pin the stored form, so any change to the encoding shows up here.
    EXPECT_EQ(hex(*encoded), "9B 9B 98 0D 03 FE FD FD FD FF FD FD FD FF FD FD FD 03 FD FF");
    EXPECT_EQ(decode_column(*encoded), SettingValue(true));
}

TEST(EncodedValue, ColourSerializedForm) {
    std::string out;
    ASSERT_TRUE(serialize_value(Color::from8(255, 255, 255), out));
    EXPECT_EQ(hex(out), "14 01 FF FF FF FF FF FF FF FF");
}

TEST(EncodedValue, EmptyRawBufferIsOneX) {
    RawBuffer empty;
    auto encoded = encode_value(empty);
    ASSERT_TRUE(encoded);
    // marker, kind, header length, 13 header bytes, then the payload "x"
    ASSERT_EQ(encoded->size(), 4u + 13u + 1u);
    EXPECT_EQ(encoded->back(), 'x');
    EXPECT_EQ(decode_column(*encoded), SettingValue(empty));
}

TEST(EncodedValue, NeverHoldsNulOrApostrophe) {
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    // Every byte value from 0 to 255, alone and inside a nested list, must encode to text free of
    // both bytes.
    for (const SettingValue& v : {SettingValue(all), SettingValue(make_list({all, all, 39}))}) {
        auto encoded = encode_value(v);
        ASSERT_TRUE(encoded);
        EXPECT_EQ(encoded->find('\0'), std::string::npos);
        EXPECT_EQ(encoded->find('\''), std::string::npos);
        EXPECT_EQ(decode_column(*encoded), v);
    }
}

TEST(EncodedValue, RoundTripsEveryType) {
    Date date = build_date_value();
    date.fraction = Rational(1, 3);
    Image image{2, 1, {1, 2, 3, 4, 5, 6, 7, 8}};
    Array profile;
    // A row shaped like an entry of the profile table: a name and six integers.
    profile.items = {std::string("MTK PAL 6000"), 720, 576, 25, 4718592, 3538944, 7281300};
    Array table;
    // Thirty copies of the row make a large nested array.
    for (int i = 0; i < 30; ++i)
        table.items.push_back(profile);
    RawBuffer raw{2, 13, 9, 3, 7, bytes({0, 1, 39})};
    const SettingValue values[] = {
        Undefined{},
        Nil{},
        true,
        false,
        Character{'a'},
        date,
        int64_t{-5},
        int64_t{INT64_MIN},
        BigInteger{mpz_class("123456789012345678901234567890")},
        BigInteger{mpz_class("-123456789012345678901234567890")},
        Rational(-30000, 1001),
        make_list({1, std::string("two"), make_list({3})}),
        make_pair(10, 20),  // a window position (x . y)
        table,
        std::string(),
        std::string("it's"),
        Color{14392, 46774, 3855, 65535},
        image,
        raw,
    };
    for (const auto& v : values) {
        auto encoded = encode_value(v);
        ASSERT_TRUE(encoded) << printed(v);
        EXPECT_EQ(decode_column(*encoded), v) << printed(v);
    }
}

TEST(EncodedValue, LargeValuesAreCompressed) {
    std::string big(1000, 'a');
    auto encoded = encode_value(big);
    ASSERT_TRUE(encoded);
    // 1000 repeats of one letter come out under 100 bytes, so compression is in use.
    EXPECT_LT(encoded->size(), 100u);
    EXPECT_EQ(decode_column(*encoded), SettingValue(big));
}

TEST(EncodedValue, PlainTextStaysText) {
    EXPECT_EQ(decode_column(std::string_view("hello")), SettingValue("hello"));
    // Starts like the marker but differs in its third byte, so it is kept as ordinary text.
    std::string near = bytes({0x9B, 0x9B, 0x97, 'a'});
    EXPECT_EQ(decode_column(std::string_view(near)), SettingValue(near));
    // A missing column (SQL NULL) reads as Undefined.
    EXPECT_EQ(decode_column(std::nullopt), SettingValue(Undefined{}));
}

TEST(EncodedValue, MalformedInputsReadAsUndefined) {
    std::string good = *encode_value(make_list({1, 2, 3}));
    std::string header = offset_encode(bytes({1, 9, 0, 0, 200, 0, 0, 0, 200, 0, 0, 0}));
    // Puts a header and payload after the three marker bytes, with one byte giving the header's
    // length.
    auto with_header = [&](std::string h, std::string payload) {
        std::string s = bytes({0x9B, 0x9B, 0x98});
        s.push_back(static_cast<char>(h.size()));
        return s + h + payload;
    };
    // The 12-byte header above is well formed; headers of 11 and 13 bytes, lengths pointing past
    // the data, an escape with nothing after it and lengths that cannot be met must all be
    // rejected.
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"marker only", bytes({0x9B, 0x9B, 0x98})},
        {"header length past the end", bytes({0x9B, 0x9B, 0x98, 0x40, 3})},
        {"header too long", with_header(offset_encode(std::string(13, 'h')), "x")},
        {"header too short", with_header(offset_encode(std::string(11, 'h')), "x")},
        {"truncated payload", good.substr(0, good.size() - 1)},
        {"payload longer than stored", good + "\x05"},
        {"escape at end of header", with_header(bytes({3, 1}), "x")},
        {"escape at end of payload", good + "\x01"},
        {"stored length beyond payload", with_header(header, "\x03\x05")},
        {"huge unpacked length",
         with_header(offset_encode(bytes({2, 13, 9, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F})),
                     offset_encode("z"))},
        {"packing 0 for a value",
         with_header(offset_encode(bytes({0, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0})),
                     offset_encode(bytes({0, 2})))},
    };
    // decode_column never fails here: malformed encoded text reads as Undefined, not as plain
    // text.
    for (const auto& c : cases)
        EXPECT_EQ(decode_column(std::string_view(c.text)), SettingValue(Undefined{})) << c.name;
}

TEST(EncodedValue, MalformedSerializedValues) {
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"unknown type", bytes({0x42})},
        {"bad special", bytes({0, 9})},
        {"short integer", bytes({5, 1, 2})},
        {"string longer than data", bytes({0x0D, 10, 0, 0, 0, 'a'})},
        {"string length 4 GiB", bytes({0x0D, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"big integer count past end", bytes({6, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1})},
        {"rational with zero denominator", bytes({7, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0})},
        {"array count huge", bytes({0x0A, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0})},
        {"image larger than data", bytes({0x14, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0, 1, 2})},
        {"image 4*w*h overflow", bytes({0x14, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"trailing bytes", bytes({0, 2, 0})},
        {"unterminated list", bytes({9, 0, 2})},
        {"bad date", bytes({3, 0xDB, 0x07, 13, 1, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
    };
    // deserialize_value gives an empty result for each case, from unknown type bytes to sizes that
    // overflow or exceed the data.
    for (const auto& c : cases)
        EXPECT_FALSE(deserialize_value(c.bytes)) << c.name;

    std::string deep;
    for (int i = 0; i < 10000; ++i)
        deep += bytes({9});
    // A nesting this deep is refused.
    EXPECT_FALSE(deserialize_value(deep)) << "deep nesting";
}

TEST(EncodedValue, RandomBytesNeverCrash) {
    // A fixed seed makes each run feed the same inputs.
    std::mt19937 rng(42);
    std::string good = *encode_value(make_list({std::string(300, 'q'), Color{1, 2, 3, 4}, 7}));
    for (int round = 0; round < 3000; ++round) {
        std::string s = good;
        int flips = 1 + static_cast<int>(rng() % 4);
        for (int f = 0; f < flips; ++f)
            s[3 + rng() % (s.size() - 3)] = static_cast<char>(rng());
        if (rng() % 3 == 0)
            s.resize(rng() % s.size());
        (void)decode_column(std::string_view(s));
        std::string raw(rng() % 40, '\0');
        for (auto& ch : raw)
            ch = static_cast<char>(rng());
        (void)deserialize_value(raw);
    }
    // The test passes by reaching here; what it checks is that no call crashes.
    SUCCEED();
}
