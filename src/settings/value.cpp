/*
 * Implements the non-inline parts of SettingValue: list equality with an optional tail, number
 * normalisation on construction, numeric access, list and pair builders, and the printed form. The
 * constructors normalise numbers: an integral Rational goes through the BigInteger constructor,
 * and a BigInteger that fits a signed long is stored as int64_t. Because of this, the variant's
 * operator== compares equal numbers in one representation.
 */
#include "settings/value.h"

#include <cstdio>

namespace quarvelin {

// Items are compared first. Tails then match only when both are null (nil) or both point to equal
// values, so a proper list never equals an improper one with the same items.
bool operator==(const List& a, const List& b) {
    if (a.items != b.items)
        return false;
    if (!a.tail || !b.tail)
        return !a.tail && !b.tail;
    return *a.tail == *b.tail;
}

bool operator==(const Array& a, const Array& b) { return a.items == b.items; }

// fits_slong_p tests against the platform's long, and the value is then stored as int64_t.
SettingValue::SettingValue(BigInteger x) {
    if (x.value.fits_slong_p())
        v = static_cast<int64_t>(x.value.get_si());
    else
        v = std::move(x);
}

// Routing through the BigInteger constructor can narrow further, so an integral rational can end
// up as int64_t.
SettingValue::SettingValue(Rational x) {
    if (x.is_integer())
        *this = SettingValue(BigInteger{x.numerator()});
    else
        v = std::move(x);
}

// Only the three numeric alternatives convert. Character, bool, strings and every other
// alternative give nullopt.
std::optional<Rational> SettingValue::number() const {
    if (const auto* i = get<int64_t>())
        return Rational(*i);
    if (const auto* b = get<BigInteger>())
        return Rational(b->value);
    if (const auto* r = get<Rational>())
        return *r;
    return std::nullopt;
}

// An empty vector yields Nil rather than an empty List, so nil stays the only empty list made
// here.
SettingValue make_list(std::vector<SettingValue> items) {
    if (items.empty())
        return Nil{};
    return List{std::move(items), nullptr};
}

// A List rest is flattened into one chain: make_pair(1, [2 3]) gives [1 2 3] and keeps the rest's
// tail. A Nil rest gives the proper list [1]. Any other rest becomes the tail, so make_pair(1, 2)
// prints as "[1 . 2]". rest is taken by value, so its items can be moved out.
SettingValue make_pair(SettingValue first, SettingValue rest) {
    List l;
    l.items.push_back(std::move(first));
    if (auto* tail = std::get_if<List>(&rest.v)) {
        for (auto& item : tail->items)
            l.items.push_back(std::move(item));
        l.tail = tail->tail;
    } else if (!rest.is<Nil>()) {
        l.tail = std::make_shared<SettingValue>(std::move(rest));
    }
    return l;
}

std::string printed(const SettingValue& value) {
    struct Visitor {
        std::string operator()(Undefined) const { return "#undef#"; }
        std::string operator()(Nil) const { return "#nil#"; }
        std::string operator()(bool b) const { return b ? "#true#" : "#false#"; }
        // A Character prints as its single raw byte, with no escaping.
        std::string operator()(Character c) const { return std::string(1, static_cast<char>(c.code)); }
        std::string operator()(const Date& d) const { return d.to_string(); }
        std::string operator()(int64_t i) const { return std::to_string(i); }
        std::string operator()(const BigInteger& b) const { return b.value.get_str(); }
        std::string operator()(const Rational& r) const { return r.to_string(); }
        std::string operator()(const List& l) const {
            std::string out = "[";
            for (size_t i = 0; i < l.items.size(); ++i) {
                if (i)
                    out += ' ';
                out += printed(l.items[i]);
            }
            if (l.tail)
                out += " . " + printed(*l.tail);
            return out + "]";
        }
        std::string operator()(const Array& a) const {
            std::string out = "[";
            for (size_t i = 0; i < a.items.size(); ++i) {
                if (i)
                    out += ' ';
                out += printed(a.items[i]);
            }
            return out + "]";
        }
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(const Color& c) const {
            char buf[64];
            // Each channel prints as its 8-bit value, zero-padded to at least three digits.
            std::snprintf(buf, sizeof buf, "#color r=%03d, g=%03d, b=%03d, a=%03d#", c.red8(),
                          c.green8(), c.blue8(), c.alpha8());
            return buf;
        }
        // An image with no pixel bytes prints as closed.
        std::string operator()(const Image& img) const { return img.rgba.empty() ? "#pix (closed)#" : "#pix#"; }
        // A raw buffer prints its stored bytes verbatim.
        std::string operator()(const RawBuffer& r) const { return r.bytes; }
    };
    return std::visit(Visitor{}, value.v);
}

}  // namespace quarvelin
