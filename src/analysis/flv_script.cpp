#include "analysis/flv_script.h"

#include "settings/text.h"

#include <array>
#include <bit>
#include <cmath>
#include <string_view>

namespace quarvelin {
namespace {

// AMF0 type markers.
enum AmfMarker : uint8_t {
    kAmfNumber = 0,
    kAmfBoolean = 1,
    kAmfString = 2,
    kAmfObject = 3,
    kAmfMovieClip = 4,
    kAmfNull = 5,
    kAmfUndefined = 6,
    kAmfReference = 7,
    kAmfEcmaArray = 8,
    kAmfObjectEnd = 9,
    kAmfStrictArray = 10,
    kAmfDate = 11,
    kAmfLongString = 12,
};

// The 3 bytes that close an ECMA array: an empty name and the end marker.
constexpr uint32_t kAmfArrayEnd = 0x000009;
// What a long string is shown as: its text is not kept.
constexpr std::string_view kLongStringText = "[<-long string->]";
// ECMAScript's time range, which AMF dates share: 10^8 days either side of
// 1970, in milliseconds.
constexpr double kMaxDateMilliseconds = 8.64e15;

// The well-known properties that have fields of their own. A 0 stands for
// "not known" in files of many writers, so it is dropped, except for the
// codec ids where 0 names a codec.
struct WellKnown {
    std::string_view name;
    std::optional<Rational> FileinfoFlv::*field;
    bool zero_dropped;
};
constexpr std::array<WellKnown, 13> kWellKnown = {{
    {"duration", &FileinfoFlv::duration, true},
    {"width", &FileinfoFlv::width, true},
    {"height", &FileinfoFlv::height, true},
    {"totaldatarate", &FileinfoFlv::totaldatarate, true},
    {"audiodatarate", &FileinfoFlv::audiodatarate, true},
    {"audiosamplerate", &FileinfoFlv::audiosamplerate, true},
    {"audiosamplesize", &FileinfoFlv::audiosamplesize, true},
    {"videodatarate", &FileinfoFlv::videodatarate, true},
    {"framerate", &FileinfoFlv::framerate, true},
    {"totalduration", &FileinfoFlv::totalduration, true},
    {"bytelength", &FileinfoFlv::bytelength, true},
    {"videocodecid", &FileinfoFlv::videocodecid, false},
    {"audiocodecid", &FileinfoFlv::audiocodecid, false},
}};

const WellKnown* well_known(const std::string& name) {
    for (const WellKnown& w : kWellKnown)
        if (w.name == name)
            return &w;
    return nullptr;
}

std::optional<double> read_double(SpanReader& in) {
    auto bits = in.u64be();
    if (!bits)
        return std::nullopt;
    return std::bit_cast<double>(*bits);
}

// A string without marker: 16-bit length and the bytes. raw_length tells an
// empty name (the end of an object) from a name that trims to nothing.
std::optional<std::string> read_string(SpanReader& in, size_t* raw_length = nullptr) {
    auto n = in.u16be();
    if (!n)
        return std::nullopt;
    auto text = in.text(*n);
    if (!text)
        return std::nullopt;
    if (raw_length)
        *raw_length = *n;
    return str_trim(*text);
}

bool read_property(SpanReader& in, FileinfoFlv& info, bool& done, int depth);

// Members up to the empty name and the end marker.
bool read_object(SpanReader& in, FileinfoFlv& info, int depth) {
    // Every member takes at least 3 bytes, so the loop ends with the tag.
    for (bool done = false; !done;)
        if (!read_property(in, info, done, depth))
            return false;
    return true;
}

// count properties, then the 3-byte end. The end is charged with the count,
// so the properties cannot use its bytes.
bool read_ecma_array(SpanReader& in, FileinfoFlv& info, int depth) {
    if (in.remaining() < 7)
        return false;
    const uint32_t count = *in.u32be();
    SpanReader properties(in.rest().first(in.remaining() - 3));
    bool done = false;
    // Each property takes at least 3 bytes, so a huge count runs out of tag.
    for (uint32_t i = 0; i < count && !done; ++i) {
        if (!read_property(properties, info, done, depth)) {
            (void)in.skip(properties.position());
            return false;
        }
    }
    (void)in.skip(properties.position());
    auto end = in.u24be();
    return end && *end == kAmfArrayEnd;
}

bool read_strict_array(SpanReader& in, FileinfoFlv& info, int depth) {
    auto count = in.u32be();
    if (!count)
        return false;
    std::optional<FlvScriptValue> dropped;
    // Each value takes at least its marker byte.
    for (uint32_t i = 0; i < *count; ++i)
        if (!amf_read_value(in, info, dropped, depth))
            return false;
    return true;
}

// A name and its value, stored; an empty name must be followed by the end
// marker and sets done.
bool read_property(SpanReader& in, FileinfoFlv& info, bool& done, int depth) {
    size_t raw_length = 0;
    auto name = read_string(in, &raw_length);
    if (!name)
        return false;
    if (raw_length == 0) {
        auto marker = in.u8();
        done = true;
        return marker && *marker == kAmfObjectEnd;
    }
    std::optional<FlvScriptValue> value;
    if (!amf_read_value(in, info, value, depth))
        return false;
    parse_flv_metadata(info, *name, value);
    done = false;
    return true;
}

}  // namespace

bool amf_read_value(SpanReader& in, FileinfoFlv& info, std::optional<FlvScriptValue>& result, int depth) {
    result.reset();
    auto marker = in.u8();
    if (!marker)
        return false;
    switch (*marker) {
        case kAmfNumber: {
            auto d = read_double(in);
            if (!d)
                return false;
            // A NaN or an infinity has no exact value: nothing is kept.
            if (std::isfinite(*d))
                result = Rational(mpq_class(*d));
            return true;
        }
        case kAmfBoolean: {
            auto b = in.u8();
            if (!b)
                return false;
            result = *b != 0;
            return true;
        }
        case kAmfString:
        case kAmfMovieClip: {
            auto text = read_string(in);
            if (!text)
                return false;
            result = std::move(*text);
            return true;
        }
        case kAmfNull:
        case kAmfUndefined:
            return true;
        case kAmfReference: {
            auto index = in.u16be();
            if (!index)
                return false;
            result = int64_t{*index};
            return true;
        }
        case kAmfObject:
        case kAmfEcmaArray:
        case kAmfStrictArray: {
            if (depth >= kMaxAmfDepth)
                return false;
            if (*marker == kAmfObject)
                return read_object(in, info, depth + 1);
            if (*marker == kAmfEcmaArray)
                return read_ecma_array(in, info, depth + 1);
            return read_strict_array(in, info, depth + 1);
        }
        case kAmfDate: {
            auto ms = read_double(in);
            if (!ms || !in.skip(2))  // the time zone is not used
                return false;
            if (std::isfinite(*ms) && std::fabs(*ms) <= kMaxDateMilliseconds) {
                Date date = Date::from_unix(Rational(mpq_class(*ms)) / Rational(1000), 0);
                if (date.valid())
                    result = date;
            }
            return true;
        }
        case kAmfLongString: {
            auto n = in.u32be();
            if (!n || !in.skip(*n))
                return false;
            result = std::string(kLongStringText);
            return true;
        }
        default:  // the end marker out of place, or an unknown type
            return false;
    }
}

bool amf_read_named_value(SpanReader& in, FileinfoFlv& info) {
    auto marker = in.u8();
    if (!marker || *marker != kAmfString)
        return false;
    bool done = false;
    return read_property(in, info, done, 0);
}

void parse_flv_metadata(FileinfoFlv& info, const std::string& name, const std::optional<FlvScriptValue>& value) {
    const WellKnown* known = well_known(name);
    if (value) {
        if (auto* text = std::get_if<std::string>(&*value); text && text->empty())
            return;
        if (auto* number = std::get_if<Rational>(&*value); number && number->is_zero() && known && known->zero_dropped)
            return;
    }
    if (!value) {
        if (known)
            (info.*(known->field)).reset();
        info.script.erase(name);
        return;
    }
    if (known) {
        // Only a number is used as one: a text "duration" is shown as text.
        if (auto* number = std::get_if<Rational>(&*value)) {
            info.*(known->field) = *number;
            info.script.erase(name);
            return;
        }
        (info.*(known->field)).reset();
    }
    info.script.insert_or_assign(name, *value);
}

}  // namespace quarvelin
