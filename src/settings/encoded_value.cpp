/*
 * Converts setting values to and from the text stored in database columns. serialize() writes a
 * tagged little-endian byte form, and read_value() and read_typed() parse it back through a
 * bounds-checked Reader, both limited by kMaxDepth. encode_value() deflates that form when it gets
 * smaller. assemble() then prefixes two marker bytes, a kind byte and the header length, and
 * offset-encodes a 12-byte header and the payload. decode_column() undoes each step, yields
 * Undefined for any damaged layer, returns text without the marker prefix as a plain string, and
 * hands raw buffers back with their stored header fields.
 */
#include "settings/encoded_value.h"

#include <zlib.h>

#include <array>
#include <cstring>

namespace quarvelin {

namespace {

// Serialized type bytes.
enum : uint8_t {
    kSpecial = 0x00,
    kCharacter = 0x02,
    kDate = 0x03,
    kInteger = 0x05,
    kBigInteger = 0x06,
    kRational = 0x07,
    kPair = 0x09,
    kArray = 0x0A,
    kString = 0x0D,
    kColorOrImage = 0x14,
};

constexpr uint8_t kMarker = 0x9B;
constexpr uint8_t kKindValue = 0x98;
constexpr uint8_t kKindRaw = 0x99;
// An encoded header is this long: packing, type, level, a zero byte, then stored and unpacked
// lengths as 32-bit little-endian values.
constexpr size_t kHeaderSize = 12;
// Nesting of lists and arrays inside one another; settings hold two levels.
constexpr int kMaxDepth = 64;
// A stored setting is small; this bounds what a damaged header can ask for.
constexpr uint32_t kMaxUnpacked = 64u << 20;
constexpr uint64_t kMaxInflateRatio = 1032;

// All multi-byte fields are little-endian: put_u16(out, 0x1234) appends 0x34 then 0x12.
void put_u16(std::string& out, uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put_u32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put_u64(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The absolute value as big-endian bytes with no leading zeros; zero gives an empty string.
// Example: 256 gives 0x01 0x00.
std::string magnitude_bytes(const mpz_class& v) {
    mpz_class m = abs(v);
    size_t count = 0;
    std::string out;
    if (m == 0)
        return out;
    count = (mpz_sizeinbase(m.get_mpz_t(), 2) + 7) / 8;
    out.resize(count);
    mpz_export(out.data(), &count, 1, 1, 1, 0, m.get_mpz_t());
    out.resize(count);
    return out;
}

// A 32-bit byte count followed by the bytes; the sign travels separately.
[[nodiscard]] bool put_magnitude(std::string& out, const mpz_class& v) {
    std::string bytes = magnitude_bytes(v);
    if (bytes.size() > UINT32_MAX)
        return false;
    put_u32(out, static_cast<uint32_t>(bytes.size()));
    out += bytes;
    return true;
}

[[nodiscard]] bool serialize_number(const Rational& r, std::string& out) {
    // Integers that fit 64 bits use the fixed 8-byte form; larger ones get a sign byte and a
    // magnitude, and a non-integer gets a sign byte, then numerator and denominator magnitudes.
    // Example: -1/2 becomes 07 01, length 1 with byte 01, then length 1 with byte 02.
    if (r.is_integer()) {
        if (auto i = r.to_int64()) {
            out.push_back(static_cast<char>(kInteger));
            put_u64(out, static_cast<uint64_t>(*i));
            return true;
        }
        out.push_back(static_cast<char>(kBigInteger));
        out.push_back(r.sign() < 0 ? 1 : 0);
        return put_magnitude(out, r.numerator());
    }
    out.push_back(static_cast<char>(kRational));
    out.push_back(r.sign() < 0 ? 1 : 0);
    return put_magnitude(out, r.numerator()) && put_magnitude(out, r.denominator());
}

[[nodiscard]] bool serialize(const SettingValue& value, std::string& out, int depth);

[[nodiscard]] bool serialize_items(const std::vector<SettingValue>& items, std::string& out,
                                   int depth) {
    for (const auto& item : items)
        if (!serialize(item, out, depth + 1))
            return false;
    return true;
}

bool serialize(const SettingValue& value, std::string& out, int depth) {
    // Refusing past kMaxDepth bounds the recursion for deeply nested lists and arrays.
    if (depth > kMaxDepth)
        return false;
    struct Visitor {
        std::string& out;
        int depth;
        // Undefined, Nil, true and false are type 0x00 followed by code 0, 1, 2 or 3.
        bool special(uint8_t code) {
            out.push_back(static_cast<char>(kSpecial));
            out.push_back(static_cast<char>(code));
            return true;
        }
        bool operator()(Undefined) { return special(0); }
        bool operator()(Nil) { return special(1); }
        bool operator()(bool b) { return special(b ? 2 : 3); }
        bool operator()(Character c) {
            out.push_back(static_cast<char>(kCharacter));
            out.push_back(static_cast<char>(c.code));
            return true;
        }
        bool operator()(const Date& d) {
            // valid() first ensures the year fits the 16-bit field and each other part fits a
            // byte.
            if (!d.valid())
                return false;
            out.push_back(static_cast<char>(kDate));
            put_u16(out, static_cast<uint32_t>(d.year));
            for (int part : {d.month, d.day, d.hour, d.minute, d.second})
                out.push_back(static_cast<char>(part));
            if (!serialize_number(d.fraction, out))
                return false;
            // The signed offset is stored as its 32-bit two's-complement bit pattern; the reader
            // casts it back.
            put_u32(out, static_cast<uint32_t>(d.zone_offset));
            return true;
        }
        bool operator()(int64_t i) {
            out.push_back(static_cast<char>(kInteger));
            put_u64(out, static_cast<uint64_t>(i));
            return true;
        }
        bool operator()(const BigInteger& b) { return serialize_number(Rational(b.value), out); }
        bool operator()(const Rational& r) { return serialize_number(r, out); }
        bool operator()(const List& l) {
            // Each item is preceded by a pair byte, and the chain ends with Nil when there is no
            // tail. Example: a two-item list without tail is 09 item 09 item 00 01.
            for (const auto& item : l.items) {
                out.push_back(static_cast<char>(kPair));
                if (!serialize(item, out, depth + 1))
                    return false;
            }
            if (!l.tail)
                return special(1);
            return serialize(*l.tail, out, depth + 1);
        }
        bool operator()(const Array& a) {
            if (a.items.size() > UINT32_MAX)
                return false;
            out.push_back(static_cast<char>(kArray));
            // The growth quantum is an allocation hint of the writer; we
            // write the element count there and ignore it when reading.
            put_u32(out, static_cast<uint32_t>(a.items.size()));
            put_u32(out, static_cast<uint32_t>(a.items.size()));
            return serialize_items(a.items, out, depth);
        }
        bool operator()(const std::string& s) {
            if (s.size() > UINT32_MAX)
                return false;
            out.push_back(static_cast<char>(kString));
            put_u32(out, static_cast<uint32_t>(s.size()));
            out += s;
            return true;
        }
        bool operator()(const Color& c) {
            // Kind byte 1 marks a colour; components are written alpha first, then red, green and
            // blue, the order the reader expects.
            out.push_back(static_cast<char>(kColorOrImage));
            out.push_back(1);
            put_u16(out, c.alpha);
            put_u16(out, c.red);
            put_u16(out, c.green);
            put_u16(out, c.blue);
            return true;
        }
        bool operator()(const Image& img) {
            // Computed in 64 bits so width * height * 4 cannot wrap; the pixel buffer must match
            // it exactly.
            uint64_t expected = uint64_t{img.width} * img.height * 4;
            if (img.rgba.size() != expected || expected > UINT32_MAX)
                return false;
            out.push_back(static_cast<char>(kColorOrImage));
            out.push_back(0);
            put_u32(out, img.width);
            put_u32(out, img.height);
            out.append(reinterpret_cast<const char*>(img.rgba.data()), img.rgba.size());
            return true;
        }
        bool operator()(const RawBuffer&) { return false; }  // a raw buffer is never nested
    };
    return std::visit(Visitor{out, depth}, value.v);
}

// Reads serialized bytes, charging every field to what remains.
class Reader {
public:
    // Every read checks remaining() first and returns nullopt without moving pos_, so a truncated
    // input never reads past the view.
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    bool at_end() const { return pos_ == bytes_.size(); }
    size_t remaining() const { return bytes_.size() - pos_; }
    std::optional<uint8_t> u8() {
        if (remaining() < 1)
            return std::nullopt;
        return static_cast<uint8_t>(bytes_[pos_++]);
    }
    // Little-endian: the first byte is the least significant.
    std::optional<uint64_t> le(size_t n) {
        if (remaining() < n)
            return std::nullopt;
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i)
            v |= uint64_t{static_cast<uint8_t>(bytes_[pos_ + i])} << (8 * i);
        pos_ += n;
        return v;
    }
    std::optional<std::string_view> take(uint64_t n) {
        if (remaining() < n)
            return std::nullopt;
        auto s = bytes_.substr(pos_, n);
        pos_ += n;
        return s;
    }

private:
    std::string_view bytes_;
    size_t pos_ = 0;
};

// A zero count yields zero, matching magnitude_bytes for a zero value.
std::optional<mpz_class> read_magnitude(Reader& r) {
    auto count = r.le(4);
    if (!count)
        return std::nullopt;
    auto bytes = r.take(*count);
    if (!bytes)
        return std::nullopt;
    mpz_class m;
    if (!bytes->empty())
        mpz_import(m.get_mpz_t(), bytes->size(), 1, 1, 1, 0, bytes->data());
    return m;
}

std::optional<SettingValue> read_value(Reader& r, int depth);

std::optional<SettingValue> read_typed(Reader& r, uint8_t type, int depth) {
    switch (type) {
    case kSpecial: {
        auto code = r.u8();
        if (!code)
            return std::nullopt;
        switch (*code) {
        case 0: return SettingValue(Undefined{});
        case 1: return SettingValue(Nil{});
        case 2: return SettingValue(true);
        case 3: return SettingValue(false);
        default: return std::nullopt;
        }
    }
    case kCharacter: {
        auto code = r.u8();
        if (!code)
            return std::nullopt;
        return SettingValue(Character{*code});
    }
    case kDate: {
        Date d;
        auto year = r.le(2);
        if (!year)
            return std::nullopt;
        d.year = static_cast<int>(*year);
        int* parts[] = {&d.month, &d.day, &d.hour, &d.minute, &d.second};
        for (int* part : parts) {
            auto b = r.u8();
            if (!b)
                return std::nullopt;
            *part = *b;
        }
        // The fraction is a nested serialized number, read one level deeper.
        auto fraction = read_value(r, depth + 1);
        if (!fraction)
            return std::nullopt;
        auto number = fraction->number();
        if (!number)
            return std::nullopt;
        d.fraction = *number;
        auto zone = r.le(4);
        if (!zone)
            return std::nullopt;
        // Reinterpreting through uint32_t restores negative offsets: 0xFFFFF1F0 becomes -3600.
        d.zone_offset = static_cast<int32_t>(static_cast<uint32_t>(*zone));
        // Rejects out-of-range fields such as month 13, or a fraction outside [0, 1).
        if (!d.valid())
            return std::nullopt;
        return SettingValue(std::move(d));
    }
    case kInteger: {
        auto v = r.le(8);
        if (!v)
            return std::nullopt;
        return SettingValue(static_cast<int64_t>(*v));
    }
    case kBigInteger: {
        auto sign = r.u8();
        if (!sign)
            return std::nullopt;
        auto m = read_magnitude(r);
        if (!m)
            return std::nullopt;
        if (*sign)
            *m = -*m;
        return SettingValue(BigInteger{*m});
    }
    case kRational: {
        auto sign = r.u8();
        if (!sign)
            return std::nullopt;
        auto num = read_magnitude(r);
        if (!num)
            return std::nullopt;
        auto den = read_magnitude(r);
        // A zero denominator is refused before it reaches mpq_class.
        if (!den || *den == 0)
            return std::nullopt;
        if (*sign)
            *num = -*num;
        return SettingValue(Rational(mpq_class(*num, *den)));
    }
    case kPair: {
        // A list is a chain of pairs; walk it iteratively so that a long
        // list costs no stack.
        List list;
        // Item reads always pass depth + 1 and never grow with the list's length, so only nesting
        // counts toward kMaxDepth. The byte after an item either continues the chain or starts the
        // tail value, and a Nil tail leaves tail empty.
        for (;;) {
            auto first = read_value(r, depth + 1);
            if (!first)
                return std::nullopt;
            list.items.push_back(std::move(*first));
            auto next = r.u8();
            if (!next)
                return std::nullopt;
            if (*next == kPair)
                continue;
            auto rest = read_typed(r, *next, depth + 1);
            if (!rest)
                return std::nullopt;
            if (!rest->is<Nil>())
                list.tail = std::make_shared<SettingValue>(std::move(*rest));
            return SettingValue(std::move(list));
        }
    }
    case kArray: {
        // The quantum is read only to step past it.
        auto quantum = r.le(4);
        auto count = r.le(4);
        if (!quantum || !count)
            return std::nullopt;
        // Every element takes at least two bytes.
        if (*count > r.remaining() / 2)
            return std::nullopt;
        Array a;
        // Example: with 10 bytes left, a count above 5 has already been refused, so a damaged
        // count cannot reserve a huge vector.
        a.items.reserve(*count);
        for (uint64_t i = 0; i < *count; ++i) {
            auto item = read_value(r, depth + 1);
            if (!item)
                return std::nullopt;
            a.items.push_back(std::move(*item));
        }
        return SettingValue(std::move(a));
    }
    case kString: {
        auto length = r.le(4);
        if (!length)
            return std::nullopt;
        auto bytes = r.take(*length);
        if (!bytes)
            return std::nullopt;
        return SettingValue(std::string(*bytes));
    }
    case kColorOrImage: {
        auto kind = r.u8();
        if (!kind)
            return std::nullopt;
        if (*kind != 0) {
            // Any nonzero kind byte means a colour, read alpha first as the writer puts it.
            auto a = r.le(2), red = r.le(2), g = r.le(2), b = r.le(2);
            if (!a || !red || !g || !b)
                return std::nullopt;
            return SettingValue(Color{static_cast<uint16_t>(*red), static_cast<uint16_t>(*g),
                                      static_cast<uint16_t>(*b), static_cast<uint16_t>(*a)});
        }
        auto w = r.le(4), h = r.le(4);
        if (!w || !h)
            return std::nullopt;
        uint64_t size = *w * *h * 4;  // both below 2^32: no overflow in 64 bits
        if (*w != 0 && size / 4 / *w != *h)
            return std::nullopt;
        // take() fails unless all size bytes are present, so the pixel buffer is never short.
        auto bytes = r.take(size);
        if (!bytes)
            return std::nullopt;
        Image img;
        img.width = static_cast<uint32_t>(*w);
        img.height = static_cast<uint32_t>(*h);
        img.rgba.assign(bytes->begin(), bytes->end());
        return SettingValue(std::move(img));
    }
    default:
        return std::nullopt;
    }
}

std::optional<SettingValue> read_value(Reader& r, int depth) {
    // Reading shares serialize's kMaxDepth limit, so deeply nested input cannot exhaust the stack.
    if (depth > kMaxDepth)
        return std::nullopt;
    auto type = r.u8();
    if (!type)
        return std::nullopt;
    return read_typed(r, *type, depth);
}

// Builds the 12-byte header; its fourth byte is always zero.
std::string header_bytes(uint8_t packing, uint8_t type, uint8_t level, uint32_t stored,
                         uint32_t unpacked) {
    std::string h;
    h.push_back(static_cast<char>(packing));
    h.push_back(static_cast<char>(type));
    h.push_back(static_cast<char>(level));
    h.push_back(0);
    put_u32(h, stored);
    put_u32(h, unpacked);
    return h;
}

// Layout: two marker bytes, the kind, the encoded header's length, the encoded header, then the
// encoded payload running to the end. The encoded header is at most 25 bytes (offset byte plus 12
// bytes, each escaped at worst into two), so its length fits the single length byte.
std::string assemble(uint8_t kind, const std::string& header, std::string_view payload) {
    std::string encoded_header = offset_encode(header);
    std::string out;
    out.push_back(static_cast<char>(kMarker));
    out.push_back(static_cast<char>(kMarker));
    out.push_back(static_cast<char>(kind));
    out.push_back(static_cast<char>(encoded_header.size()));
    out += encoded_header;
    out += offset_encode(payload);
    return out;
}

// The caller must supply four bytes at at; decode_column uses it only on the 12-byte header.
uint32_t le32(std::string_view s, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i)
        v |= uint32_t{static_cast<uint8_t>(s[at + i])} << (8 * i);
    return v;
}

}  // namespace

bool serialize_value(const SettingValue& value, std::string& out) { return serialize(value, out, 0); }

// Trailing bytes after one complete value make the whole input invalid.
std::optional<SettingValue> deserialize_value(std::string_view bytes) {
    Reader r(bytes);
    auto v = read_value(r, 0);
    if (!v || !r.at_end())
        return std::nullopt;
    return v;
}

std::string offset_encode(std::string_view input) {
    // An empty input is written as the single character x, which no non-empty encoding can equal,
    // since those are at least two bytes long.
    if (input.empty())
        return "x";
    std::array<size_t, 256> count{};
    for (unsigned char b : input)
        ++count[b];
    // Chooses the offset e that leaves the fewest bytes needing escape: a byte b needs one when b
    // - e is 0, 1 or 39, which count[e], count[e + 1] and count[e + 39] tally. Offset 39 is never
    // chosen and e starts at 1, so together with the escapes the output holds no byte 0 or 39. The
    // search stops at the first offset needing no escapes.
    unsigned best = 1;
    size_t best_sum = SIZE_MAX;
    for (unsigned e = 1; e <= 255; ++e) {
        if (e == 39)
            continue;
        size_t sum = count[e] + count[(e + 1) % 256] + count[(e + 39) % 256];
        if (sum < best_sum) {
            best_sum = sum;
            best = e;
            if (sum == 0)
                break;
        }
    }
    std::string out;
    out.reserve(input.size() + best_sum + 1);
    out.push_back(static_cast<char>(best));
    for (unsigned char b : input) {
        auto x = static_cast<uint8_t>(b - best);
        // Escaped values become byte 1 followed by x + 1, so 0, 1 and 39 are written as bytes 1 1,
        // 1 2 and 1 40. Example: with offset 5, input byte 5 gives x 0 and is written as 1, 1.
        if (x == 0 || x == 1 || x == 39) {
            out.push_back(1);
            out.push_back(static_cast<char>(x + 1));
        } else {
            out.push_back(static_cast<char>(x));
        }
    }
    return out;
}

// Reverses offset_encode: the first byte is the offset, and each later byte (or, after an escape
// byte 1, the next byte minus one) is added back to it modulo 256. max_output caps the result, so
// a long section cannot produce more than the caller allows.
std::optional<std::string> offset_decode(std::string_view section, size_t max_output) {
    std::string out;
    if (section.empty())
        return out;
    if (section.size() == 1 && section[0] == 'x')
        return out;
    auto e = static_cast<uint8_t>(section[0]);
    out.reserve(std::min(section.size(), max_output));
    for (size_t i = 1; i < section.size(); ++i) {
        auto x = static_cast<uint8_t>(section[i]);
        if (x == 1) {
            if (++i >= section.size())
                return std::nullopt;  // escape at the end of the section
            x = static_cast<uint8_t>(static_cast<uint8_t>(section[i]) - 1);
        }
        if (out.size() == max_output)
            return std::nullopt;
        out.push_back(static_cast<char>(static_cast<uint8_t>(e + x)));
    }
    return out;
}

std::optional<std::string> encode_value(const SettingValue& value) {
    // A raw buffer is written with the packing, tag, level and lengths it was decoded with, so an
    // undecoded value is stored back with the same header and payload.
    if (const auto* raw = value.get<RawBuffer>()) {
        if (raw->bytes.size() > UINT32_MAX)
            return std::nullopt;
        return assemble(kKindRaw,
                        header_bytes(raw->packing, raw->tag, raw->level, raw->stored_length,
                                     raw->unpacked_length),
                        raw->bytes);
    }
    std::string serialized;
    if (!serialize_value(value, serialized) || serialized.size() > kMaxUnpacked)
        return std::nullopt;
    // The header records the first serialized byte, which is the value's type byte.
    auto type = static_cast<uint8_t>(serialized[0]);
    auto size = static_cast<uint32_t>(serialized.size());
    uLongf packed_size = compressBound(serialized.size());
    std::string packed(packed_size, '\0');
    // Level 9 deflate is kept only when strictly smaller than the plain form; otherwise the plain
    // bytes go out with packing 1, level 0, and equal stored and unpacked lengths.
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
                  reinterpret_cast<const Bytef*>(serialized.data()), serialized.size(),
                  9) == Z_OK &&
        packed_size < serialized.size()) {
        packed.resize(packed_size);
        return assemble(kKindValue,
                        header_bytes(2, type, 9, static_cast<uint32_t>(packed_size), size), packed);
    }
    return assemble(kKindValue, header_bytes(1, type, 0, size, size), serialized);
}

SettingValue decode_column(std::optional<std::string_view> text) {
    if (!text)
        return Undefined{};
    std::string_view t = *text;
    // Anything lacking the two marker bytes and a known kind is ordinary column text and comes
    // back as an unchanged string.
    if (t.size() < 3 || static_cast<uint8_t>(t[0]) != kMarker ||
        static_cast<uint8_t>(t[1]) != kMarker ||
        (static_cast<uint8_t>(t[2]) != kKindValue && static_cast<uint8_t>(t[2]) != kKindRaw))
        return std::string(t);
    auto kind = static_cast<uint8_t>(t[2]);
    // Marker and kind with no length byte are damaged rather than plain text, so they decode as
    // Undefined.
    if (t.size() < 4)
        return Undefined{};
    size_t header_length = static_cast<uint8_t>(t[3]);
    if (4 + header_length > t.size())
        return Undefined{};
    auto header = offset_decode(t.substr(4, header_length), kHeaderSize);
    // The header must decode to exactly 12 bytes; kHeaderSize caps decoding, and the size check
    // rejects a short header.
    if (!header || header->size() != kHeaderSize)
        return Undefined{};
    auto packing = static_cast<uint8_t>((*header)[0]);
    auto type = static_cast<uint8_t>((*header)[1]);
    auto level = static_cast<uint8_t>((*header)[2]);
    uint32_t stored = le32(*header, 4);
    uint32_t unpacked = le32(*header, 8);
    std::string_view payload_section = t.substr(4 + header_length);
    // The section holds at least one byte per decoded byte after the offset.
    if (stored > payload_section.size())
        return Undefined{};
    // stored is the payload's decoded length, whether deflated or plain; any other length is
    // treated as damage.
    auto payload = offset_decode(payload_section, stored);
    if (!payload || payload->size() != stored)
        return Undefined{};
    // Raw buffers keep their payload undecoded, together with the header fields, for encode_value
    // to write back.
    if (kind == kKindRaw)
        return RawBuffer{packing, type, level, stored, unpacked, std::move(*payload)};
    std::string serialized;
    if (packing == 2) {
        // Deflate expands at most 1032 times, so a header that promises more
        // than that is damaged: refuse it before sizing the buffer by it.
        if (unpacked > kMaxUnpacked || unpacked > uint64_t{stored} * kMaxInflateRatio + 64)
            return Undefined{};
        // The buffer is sized from the header only after the bounds above; inflating must fill it
        // exactly or the value is refused.
        serialized.resize(unpacked);
        uLongf out_size = unpacked;
        if (uncompress(reinterpret_cast<Bytef*>(serialized.data()), &out_size,
                       reinterpret_cast<const Bytef*>(payload->data()), payload->size()) != Z_OK ||
            out_size != unpacked)
            return Undefined{};
    } else if (packing == 1) {
        serialized = std::move(*payload);
    } else {
        return Undefined{};
    }
    // Any parse failure, including trailing bytes, yields Undefined rather than an error.
    auto value = deserialize_value(serialized);
    return value ? std::move(*value) : SettingValue(Undefined{});
}

}  // namespace quarvelin
