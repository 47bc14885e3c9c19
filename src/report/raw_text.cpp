/*
 * Turns raw byte fields into printable report text. report_raw_text escapes every byte outside 32
 * to 126, report_id_text trims padding first and then escapes, and report_hex_bytes prints the
 * bytes as one hexadecimal number.
 */
#include "report/raw_text.h"

#include "settings/text.h"

namespace quarvelin {

std::string report_raw_text(std::string_view bytes) {
    std::string out;
    // This is only a lower bound, because each escaped byte adds three more characters.
    out.reserve(bytes.size());
    for (char c : bytes) {
        const auto code = static_cast<unsigned char>(c);
        if (code >= 32 && code <= 126) {
            out += c;
        } else {
            out += "\\x";
            out += hex_digit(code >> 4);
            out += hex_digit(code & 15);
        }
    }
    return out;
}

std::string report_hex_bytes(std::string_view bytes) {
    std::string digits;
    for (char c : bytes) {
        const auto code = static_cast<unsigned char>(c);
        digits += hex_digit(code >> 4);
        digits += hex_digit(code & 15);
    }
    // Example: the bytes 00 12 34 give "001234", printed as 0x1234; no bytes, or only zero bytes,
    // give 0x0.
    const size_t first = digits.find_first_not_of('0');
    return "0x" + (first == std::string::npos ? std::string("0") : digits.substr(first));
}

std::string report_id_text(std::string_view bytes) {
    auto is_trimmed = [](char c) { return c == ' ' || c == '\t' || c == '\0'; };
    while (!bytes.empty() && is_trimmed(bytes.front()))
        bytes.remove_prefix(1);
    while (!bytes.empty() && is_trimmed(bytes.back()))
        bytes.remove_suffix(1);
    return report_raw_text(bytes);
}

}  // namespace quarvelin
