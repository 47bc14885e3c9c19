// The one dynamic value of the program: what the settings database can hold.
// Everything else in the program is typed; settings are open-ended (any key,
// a list of profiles, a position pair, a colour), so they get a variant.
#pragma once

#include "settings/color.h"
#include "settings/date.h"
#include "settings/rational.h"

#include <gmpxx.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quarvelin {

struct SettingValue;

struct Undefined {
    friend bool operator==(Undefined, Undefined) { return true; }
};
struct Nil {
    friend bool operator==(Nil, Nil) { return true; }
};
struct Character {
    uint8_t code = 0;
    friend bool operator==(Character a, Character b) { return a.code == b.code; }
};
// An integer beyond 64 bits (a 64-bit one is held as int64_t).
struct BigInteger {
    mpz_class value;
    friend bool operator==(const BigInteger& a, const BigInteger& b) { return a.value == b.value; }
};
// A chain of pairs: items, then the tail the last pair points to (nil for a
// proper list). A window position is the improper pair (x . y).
struct List {
    std::vector<SettingValue> items;
    std::shared_ptr<SettingValue> tail;  // null means nil
    friend bool operator==(const List& a, const List& b);
};
struct Array {
    std::vector<SettingValue> items;
    friend bool operator==(const Array& a, const Array& b);
};
struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;  // width * height * 4 bytes, rows top to bottom
    friend bool operator==(const Image& a, const Image& b) {
        return a.width == b.width && a.height == b.height && a.rgba == b.rgba;
    }
};
// A byte buffer stored as it is (encoded-value kind 0x99), with its own
// packing, tag and level bytes and its two lengths.
struct RawBuffer {
    uint8_t packing = 0;
    uint8_t tag = 0;
    uint8_t level = 0;
    uint32_t stored_length = 0;
    uint32_t unpacked_length = 0;
    std::string bytes;
    friend bool operator==(const RawBuffer& a, const RawBuffer& b) {
        return a.packing == b.packing && a.tag == b.tag && a.level == b.level &&
               a.stored_length == b.stored_length && a.unpacked_length == b.unpacked_length &&
               a.bytes == b.bytes;
    }
};

using SettingVariant = std::variant<Undefined, Nil, bool, Character, Date, int64_t, BigInteger,
                                    Rational, List, Array, std::string, Color, Image, RawBuffer>;

struct SettingValue {
    SettingVariant v;

    SettingValue() = default;
    SettingValue(Undefined x) : v(x) {}                    // NOLINT: implicit by design
    SettingValue(Nil x) : v(x) {}                          // NOLINT
    SettingValue(bool x) : v(x) {}                         // NOLINT
    SettingValue(Character x) : v(x) {}                    // NOLINT
    SettingValue(Date x) : v(std::move(x)) {}              // NOLINT
    SettingValue(int x) : v(static_cast<int64_t>(x)) {}    // NOLINT
    SettingValue(int64_t x) : v(x) {}                      // NOLINT
    SettingValue(BigInteger x);                            // NOLINT: narrows to int64 when it fits
    SettingValue(Rational x);                              // NOLINT: an integral rational is an integer
    SettingValue(List x) : v(std::move(x)) {}              // NOLINT
    SettingValue(Array x) : v(std::move(x)) {}             // NOLINT
    SettingValue(std::string x) : v(std::move(x)) {}       // NOLINT
    SettingValue(const char* x) : v(std::string(x)) {}     // NOLINT
    SettingValue(Color x) : v(x) {}                        // NOLINT
    SettingValue(Image x) : v(std::move(x)) {}             // NOLINT
    SettingValue(RawBuffer x) : v(std::move(x)) {}         // NOLINT

    bool is_undefined() const { return std::holds_alternative<Undefined>(v); }
    template <class T> bool is() const { return std::holds_alternative<T>(v); }
    template <class T> const T* get() const { return std::get_if<T>(&v); }

    // An integer or rational as a number; undefined for anything else.
    std::optional<Rational> number() const;

    friend bool operator==(const SettingValue& a, const SettingValue& b) { return a.v == b.v; }
};

// A list of values (proper, ending in nil).
SettingValue make_list(std::vector<SettingValue> items);
// The pair (first . rest).
SettingValue make_pair(SettingValue first, SettingValue rest);

// The printed form: integers in decimal, rationals as exact decimals (see
// Rational::to_string), strings as their bytes, #undef# #nil# #true#
// #false#, lists as "[a b]" with " . tail" for an improper end.
std::string printed(const SettingValue& value);

}  // namespace quarvelin
