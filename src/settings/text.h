// Small helpers on texts, paths and numbers shared by the analysis, the
// report and the windows. Strings are bytes (UTF-8 by convention); lengths
// and positions count bytes.
#pragma once

#include "settings/rational.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarvelin {

// Blanks, tabs and NUL bytes removed at both ends; a rest that is not valid
// UTF-8 is taken as Latin-1 and converted.
std::string str_trim(std::string_view text);
bool utf8_valid(std::string_view text);
std::string latin1_to_utf8(std::string_view text);

// text, with fill repeated cyclically in front of it up to width bytes.
std::string str_pad_left(std::string_view text, size_t width, std::string_view fill);
std::string str_pad_left(int64_t number, size_t width, std::string_view fill);

// "18-12-2011": the build date as day-month-year.
std::string build_date();

std::optional<int> hex_digit_value(char c);
// The lower-case hex digit of n mod 16; a blank for nullopt.
char hex_digit(std::optional<int64_t> n);
// "0x" and the lower-case hex digits of n without leading zeros.
std::string num_hex(uint64_t n);
// The character for codes 32..126, "." for any other code, a blank for nullopt.
char char_printable(std::optional<int64_t> code);
// 1234567 -> "1,234,567".
std::string num_thousands(int64_t n);
std::string num_thousands(const mpz_class& n);

// (x >> shift) mod 2^width.
uint64_t num_bits(uint64_t x, unsigned shift, unsigned width);
// The first of m, m/2, m/4 ... that divides n (m for n = 0).
int64_t num_alignment(int64_t n, int64_t m);
// The bytes of n from the most significant, leading NULs removed, trimmed:
// four-character codes read as big-endian integers become text.
std::string num_to_chars(uint64_t n);

// The text after the last "/".
std::string path_basename(std::string_view path);
// The path with the extension ext: an extension of the last path component
// other than ext is replaced, otherwise "." ext is appended.
std::string path_set_extension(std::string_view path, std::string_view ext);

// Every occurrence of old replaced by replacement, left to right, without
// overlaps; an empty old leaves the text unchanged.
std::string str_replace_all(std::string_view text, std::string_view old, std::string_view replacement);
void str_replace_all_in_place(std::string& text, std::string_view old, std::string_view replacement);

// "%XX" decoded once; a "%" without two hex digits after it, and "%00",
// stay as they are.
std::string uri_unescape(std::string_view text);

}  // namespace quarvelin
