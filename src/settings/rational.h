// Exact numbers. Frame rates, durations, aspect ratios and averages are kept
// as rationals and rounded only when they are shown.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarvelin {

class Rational {
public:
    Rational() = default;
    Rational(int v) : q_(static_cast<long>(v)) {}                  // NOLINT: implicit from integers
    Rational(long v) : q_(v) {}                                     // NOLINT
    Rational(long long v) : q_(static_cast<long>(v)) {}             // NOLINT
    Rational(unsigned v) : q_(static_cast<unsigned long>(v)) {}     // NOLINT
    Rational(unsigned long v) : q_(v) {}                            // NOLINT
    Rational(unsigned long long v) : q_(static_cast<unsigned long>(v)) {}  // NOLINT
    // numerator / denominator; the denominator must not be 0.
    Rational(int64_t numerator, int64_t denominator);
    explicit Rational(const mpz_class& integer) : q_(integer) {}
    explicit Rational(mpq_class q) : q_(std::move(q)) { q_.canonicalize(); }

    // Decimal text: optional sign, digits, optional "." and fraction, optional
    // e/E exponent. The whole text must be the number. Exponents beyond
    // +-4096 are refused so a hostile settings value cannot ask for a
    // gigantic power of ten.
    static std::optional<Rational> parse(std::string_view text);

    const mpq_class& value() const { return q_; }
    mpz_class numerator() const { return q_.get_num(); }
    mpz_class denominator() const { return q_.get_den(); }

    bool is_integer() const { return q_.get_den() == 1; }
    bool is_zero() const { return sgn(q_) == 0; }
    int sign() const { return sgn(q_); }
    // The value when it is an integer that fits in 64 bits.
    std::optional<int64_t> to_int64() const;
    // floor(x), as an integer.
    mpz_class floor() const;
    double to_double() const { return q_.get_d(); }

    // The printed form: an exact decimal with at most 60 fractional digits,
    // rounded half up at the 60th, without trailing zeros, with "&"
    // appended when digits were cut.
    std::string to_string() const;
    // Exactly `decimals` fractional digits after rounding half up
    // (floor(x * 10^n + 1/2)); no "&", no stripping.
    std::string to_fixed(unsigned decimals) const;

    Rational& operator+=(const Rational& o) { q_ += o.q_; return *this; }
    Rational& operator-=(const Rational& o) { q_ -= o.q_; return *this; }
    Rational& operator*=(const Rational& o) { q_ *= o.q_; return *this; }
    // Division by zero is the caller's fault: check is_zero() first.
    Rational& operator/=(const Rational& o) { q_ /= o.q_; return *this; }

    friend Rational operator+(Rational a, const Rational& b) { return a += b; }
    friend Rational operator-(Rational a, const Rational& b) { return a -= b; }
    friend Rational operator*(Rational a, const Rational& b) { return a *= b; }
    friend Rational operator/(Rational a, const Rational& b) { return a /= b; }
    friend Rational operator-(const Rational& a) { return Rational(mpq_class(-a.q_)); }

    friend bool operator==(const Rational& a, const Rational& b) { return a.q_ == b.q_; }
    friend bool operator!=(const Rational& a, const Rational& b) { return a.q_ != b.q_; }
    friend bool operator<(const Rational& a, const Rational& b) { return a.q_ < b.q_; }
    friend bool operator<=(const Rational& a, const Rational& b) { return a.q_ <= b.q_; }
    friend bool operator>(const Rational& a, const Rational& b) { return a.q_ > b.q_; }
    friend bool operator>=(const Rational& a, const Rational& b) { return a.q_ >= b.q_; }

private:
    mpq_class q_;
};

// floor(x * q + 1/2) / q: x rounded to a multiple of 1/q; halves go towards
// +infinity, for negative numbers too. q must be positive.
Rational num_round_to(const Rational& x, const Rational& q);
// x rounded to n decimal places, exactly.
Rational num_round_decimals(const Rational& x, unsigned n);
// c + (x - a) * (d - c) / (b - a); undefined when a = b.
std::optional<Rational> num_map_range(const Rational& x, const Rational& a, const Rational& b,
                                      const Rational& c, const Rational& d);

std::string to_string(const mpz_class& integer);

}  // namespace quarvelin
