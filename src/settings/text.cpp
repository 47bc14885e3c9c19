/*
 * Byte-level helpers for text, numbers and paths: trimming that falls back to Latin-1 when the
 * rest is not valid UTF-8, left padding, hex and thousands formatting, bit extraction, path edits,
 * substring replacement and percent-decoding. Each function is a pure transformation of its
 * arguments. str_trim relies on utf8_valid and latin1_to_utf8, num_to_chars relies on str_trim,
 * and uri_unescape relies on hex_digit_value.
 */
#include "settings/text.h"

namespace quarvelin {

// Walks lead bytes and rejects any sequence that is overlong, truncated, a surrogate or above
// U+10FFFF. Lead bytes 0xC0, 0xC1 and 0xF5 upward fail at once, which rules out overlong two-byte
// forms without a code-point check.
bool utf8_valid(std::string_view s) {
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        uint32_t cp;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n)
            return false;
        for (size_t k = 1; k < len; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Example: E0 80 80 decodes to 0, which is below 0x800, so the three-byte form is overlong
        // and rejected. ED A0 80 decodes to 0xD800 and fails as a surrogate.
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

// Each byte is taken as the code point of the same value, so bytes below 0x80 stay as they are and
// others become two bytes: 0xE9 gives 0xC0|3 = C3, then 0x80|0x29 = A9. The reserve covers the
// worst case of every byte doubling.
std::string latin1_to_utf8(std::string_view s) {
    std::string out;
    out.reserve(s.size() * 2);
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out.push_back(ch);
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::string str_trim(std::string_view text) {
    // NUL is trimmed like space and tab; num_to_chars relies on this for codes whose low bytes are
    // zero.
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\0'; };
    size_t b = 0, e = text.size();
    while (b < e && blank(text[b]))
        ++b;
    while (e > b && blank(text[e - 1]))
        --e;
    std::string_view rest = text.substr(b, e - b);
    // Validity is judged on the trimmed rest only, so the removed blanks never affect the choice
    // of encoding.
    return utf8_valid(rest) ? std::string(rest) : latin1_to_utf8(rest);
}

std::string str_pad_left(std::string_view text, size_t width, std::string_view fill) {
    // An empty fill would make the modulo below divide by zero, so it returns the text unchanged,
    // as does a text already at or over width.
    if (text.size() >= width || fill.empty())
        return std::string(text);
    size_t missing = width - text.size();
    std::string out;
    out.reserve(width);
    // Example: text "x", width 5, fill "ab" gives missing 4 and the prefix "abab", so "ababx". The
    // fill is cut off mid-way when its length does not divide the gap.
    for (size_t i = 0; i < missing; ++i)
        out.push_back(fill[i % fill.size()]);
    out += text;
    return out;
}

std::string str_pad_left(int64_t number, size_t width, std::string_view fill) {
    return str_pad_left(std::to_string(number), width, fill);
}

std::string build_date() { return "18-12-2011"; }

std::optional<int> hex_digit_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return std::nullopt;
}

// The double modulo keeps negatives in range: -1 gives (-1 + 16) % 16 = 15, so 'f'.
char hex_digit(std::optional<int64_t> n) {
    if (!n)
        return ' ';
    int64_t d = ((*n % 16) + 16) % 16;
    return "0123456789abcdef"[d];
}

std::string num_hex(uint64_t n) {
    std::string digits;
    // A do-while, so that zero still yields one digit: num_hex(0) is "0x0". Digits are prepended,
    // so the most significant comes first.
    do {
        digits.insert(digits.begin(), "0123456789abcdef"[n % 16]);
        n /= 16;
    } while (n);
    return "0x" + digits;
}

char char_printable(std::optional<int64_t> code) {
    if (!code)
        return ' ';
    return *code >= 32 && *code <= 126 ? static_cast<char>(*code) : '.';
}

// Negative values recurse on the magnitude with a minus in front, so commas count only digits. The
// first group takes size % 3 digits, or 3 when that is 0: "1234567" gives "1", then ",234" and
// ",567".
std::string num_thousands(const mpz_class& n) {
    if (n < 0)
        return "-" + num_thousands(mpz_class(-n));
    std::string digits = n.get_str();
    std::string out;
    size_t lead = digits.size() % 3;
    if (lead == 0)
        lead = 3;
    out += digits.substr(0, lead);
    for (size_t i = lead; i < digits.size(); i += 3) {
        out += ',';
        out += digits.substr(i, 3);
    }
    return out;
}

std::string num_thousands(int64_t n) { return num_thousands(mpz_class(static_cast<long>(n))); }

// Both guards avoid shifting a 64-bit value by 64 or more. A shift of 64 or more returns 0, and a
// width of 64 or more keeps every remaining bit. Example: x 0xABCD, shift 4, width 8 gives 0xBC.
uint64_t num_bits(uint64_t x, unsigned shift, unsigned width) {
    if (shift >= 64)
        return 0;
    x >>= shift;
    return width >= 64 ? x : x & ((uint64_t{1} << width) - 1);
}

// Halves d from m while d > 1. With n = 24 and m = 16 it tries 16 (remainder 8), then 8, and
// returns 8. When no candidate divides n, or m is at most 1, the result is 1.
int64_t num_alignment(int64_t n, int64_t m) {
    for (int64_t d = m; d > 1; d /= 2)
        if (n % d == 0)
            return d;
    return 1;
}

// Emits the eight bytes most significant first and drops leading NULs; zero gives the empty
// string. The rest goes to str_trim, which strips trailing NULs and blanks and converts non-UTF-8
// bytes as Latin-1.
std::string num_to_chars(uint64_t n) {
    std::string bytes;
    for (int shift = 56; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<char>((n >> shift) & 0xFF));
    size_t first = bytes.find_first_not_of('\0');
    if (first == std::string::npos)
        return "";
    return str_trim(std::string_view(bytes).substr(first));
}

std::string path_basename(std::string_view path) {
    size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string path_set_extension(std::string_view path, std::string_view ext) {
    // Only the last component may carry the extension: a dot in a folder
    // name must not send the file into another folder.
    size_t slash = path.rfind('/');
    // name_start is 0 when there is no slash, so a dot anywhere in a plain file name counts.
    size_t name_start = slash == std::string_view::npos ? 0 : slash + 1;
    size_t dot = path.rfind('.');
    std::string out(path);
    // Example: "a.wav" with "mp3" cuts at the dot and gives "a.mp3". "dir.v1/name" with "txt"
    // finds the dot at 3, before name_start 7, so nothing is cut and the result is
    // "dir.v1/name.txt".
    if (dot != std::string_view::npos && dot >= name_start && path.substr(dot + 1) != ext)
        out.resize(dot);
    out += '.';
    out += ext;
    return out;
}

// An empty old is rejected first, since find would match it at every position and pos would never
// advance. Matches are consumed left to right without overlap: "aaa" with "aa" replaced by "b"
// gives "ba".
std::string str_replace_all(std::string_view text, std::string_view old, std::string_view replacement) {
    if (old.empty())
        return std::string(text);
    std::string out;
    size_t pos = 0;
    for (;;) {
        size_t hit = text.find(old, pos);
        if (hit == std::string_view::npos)
            break;
        out += text.substr(pos, hit - pos);
        out += replacement;
        pos = hit + old.size();
    }
    out += text.substr(pos);
    return out;
}

// text is assigned only after the full result is built, so old and replacement may be views into
// text itself.
void str_replace_all_in_place(std::string& text, std::string_view old, std::string_view replacement) {
    text = str_replace_all(text, old, replacement);
}

// Decoded bytes are never scanned again because i skips both hex digits, so "%2541" yields "%41".
// A "%" whose next two bytes are not both hex digits is copied as it is.
std::string uri_unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            auto hi = hex_digit_value(text[i + 1]);
            auto lo = hex_digit_value(text[i + 2]);
            // (*hi | *lo) is zero only when both digits are 0, so "%00" never produces a NUL byte.
            if (hi && lo && (*hi | *lo) != 0) {
                out.push_back(static_cast<char>(*hi * 16 + *lo));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

}  // namespace quarvelin
