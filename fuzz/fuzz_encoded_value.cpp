// The settings codec: a column's text decoded, the bytes as a serialized
// value and as an offset-encoded section; what decodes is encoded again.
#include "fuzz_input.h"
#include "settings/encoded_value.h"

using namespace quarvelin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    SettingValue value = decode_column(text);
    (void)encode_value(value);
    if (auto v = deserialize_value(text)) {
        std::string out;
        (void)serialize_value(*v, out);
    }
    (void)offset_decode(text, 1 << 16);
    return 0;
}
