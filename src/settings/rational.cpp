/*
 * Exact rational arithmetic on GMP's mpq_class. parse turns decimal text into an exact fraction,
 * and to_string and to_fixed turn one back into decimal text. The free functions round a value and
 * rescale it. Every Rational is kept canonical (lowest terms, positive denominator), and
 * is_integer's test of the denominator against 1 relies on that. to_fixed rounds through
 * num_round_decimals, so both follow the same rule: halves go towards plus infinity.
 */
#include "settings/rational.h"

#include <cctype>

namespace quarvelin {

namespace {

constexpr unsigned kPrintedDigits = 60;
constexpr long kMaxExponent = 4096;

mpz_class power_of_ten(unsigned n) {
    mpz_class p;
    mpz_ui_pow_ui(p.get_mpz_t(), 10, n);
    return p;
}

}  // namespace

// canonicalize reduces the fraction and moves the sign to the numerator, so (4, -6) becomes -2/3.
Rational::Rational(int64_t numerator, int64_t denominator)
    : q_(mpz_class(static_cast<long>(numerator)), mpz_class(static_cast<long>(denominator))) {
    q_.canonicalize();
}

// The mantissa is every digit with the point removed, and scale is the exponent minus the count of
// fraction digits. "-1.25e2" gives 125, scale 0, so -125; "1.5e-3" gives 15, scale -4, so 3/2000.
std::optional<Rational> Rational::parse(std::string_view text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::string digits;
    size_t integer_digits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        digits.push_back(text[i++]);
        ++integer_digits;
    }
    long fraction_digits = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            digits.push_back(text[i++]);
            ++fraction_digits;
        }
    }
    if (digits.empty())
        return std::nullopt;
    long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool exponent_negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            exponent_negative = text[i] == '-';
            ++i;
        }
        size_t start = i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            // Tested before each digit is added, so exponent never passes 40969 and a long run of
            // exponent digits cannot overflow long; the test after the loop refuses what lies
            // above 4096.
            if (exponent > kMaxExponent)
                return std::nullopt;
            exponent = exponent * 10 + (text[i++] - '0');
        }
        if (i == start || exponent > kMaxExponent)
            return std::nullopt;
        if (exponent_negative)
            exponent = -exponent;
    }
    if (i != text.size())
        return std::nullopt;
    (void)integer_digits;
    mpz_class mantissa(digits, 10);
    if (negative)
        mantissa = -mantissa;
    long scale = exponent - fraction_digits;
    mpq_class q(mantissa);
    if (scale > 0)
        q *= power_of_ten(static_cast<unsigned>(scale));
    else if (scale < 0)
        q /= power_of_ten(static_cast<unsigned>(-scale));
    return Rational(std::move(q));
}

std::optional<int64_t> Rational::to_int64() const {
    if (!is_integer() || !q_.get_num().fits_slong_p())
        return std::nullopt;
    return static_cast<int64_t>(q_.get_num().get_si());
}

// mpz_fdiv_q rounds towards minus infinity, so -7/2 floors to -4, not -3.
mpz_class Rational::floor() const {
    mpz_class r;
    mpz_fdiv_q(r.get_mpz_t(), q_.get_num_mpz_t(), q_.get_den_mpz_t());
    return r;
}

std::string Rational::to_string() const {
    if (is_integer())
        return quarvelin::to_string(q_.get_num());
    mpz_class magnitude = abs(q_.get_num());
    const mpz_class& den = q_.get_den();
    mpz_class whole = magnitude / den;
    mpz_class rest = magnitude % den;
    // 10^60 times the remainder, divided by den, gives the first 60 fraction digits. For 2/3 these
    // are sixty 6s with remainder 2; 2*2 >= 3 rounds them up to end in 7, and the text ends "7&".
    mpz_class scaled = rest * power_of_ten(kPrintedDigits);
    mpz_class fraction = scaled / den;
    mpz_class remainder = scaled % den;
    bool cut = remainder != 0;
    if (cut && 2 * remainder >= den) {
        fraction += 1;
        // The round-up can carry into the whole part; fraction is then 0, so no point is printed
        // but "&" still is.
        if (fraction == power_of_ten(kPrintedDigits)) {
            fraction = 0;
            whole += 1;
        }
    }
    std::string out = q_ < 0 ? "-" : "";
    out += whole.get_str();
    std::string digits = fraction.get_str();
    if (fraction != 0) {
        digits.insert(0, kPrintedDigits - digits.size(), '0');
        while (!digits.empty() && digits.back() == '0')
            digits.pop_back();
        out += '.';
        out += digits;
    }
    if (cut)
        out += '&';
    return out;
}

std::string Rational::to_fixed(unsigned decimals) const {
    Rational rounded = num_round_decimals(*this, decimals);
    mpz_class scaled = mpq_class(rounded.q_ * power_of_ten(decimals)).get_num();
    // The sign is taken after rounding, so -0.004 with 2 decimals becomes 0 and prints "0.00", not
    // "-0.00".
    bool negative = scaled < 0;
    std::string digits = mpz_class(abs(scaled)).get_str();
    if (digits.size() <= decimals)
        digits.insert(0, decimals + 1 - digits.size(), '0');
    std::string out = negative ? "-" : "";
    out += digits.substr(0, digits.size() - decimals);
    if (decimals > 0) {
        out += '.';
        out += digits.substr(digits.size() - decimals);
    }
    return out;
}

Rational num_round_to(const Rational& x, const Rational& q) {
    // Halves go up: with q = 1, 2.5 becomes 3 and -2.5 becomes -2.
    Rational shifted = x * q + Rational(1, 2);
    return Rational(shifted.floor()) / q;
}

Rational num_round_decimals(const Rational& x, unsigned n) {
    return num_round_to(x, Rational(power_of_ten(n)));
}

std::optional<Rational> num_map_range(const Rational& x, const Rational& a, const Rational& b,
                                      const Rational& c, const Rational& d) {
    if (a == b)
        return std::nullopt;
    // For example, x = 5 mapped from 0..10 to 0..100 gives 0 + 5*100/10 = 50; reversed ranges are
    // accepted.
    return c + (x - a) * (d - c) / (b - a);
}

std::string to_string(const mpz_class& integer) { return integer.get_str(); }

}  // namespace quarvelin
