// The AMF0 script-data reader over a tag body in memory, as the FLV walker
// hands it over.
#include "analysis/flv_script.h"

#include <span>

using namespace quarvelin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FileinfoFlv info;
    SpanReader body(std::span(data, size));
    (void)amf_read_named_value(body, info);
    // A value read on its own, as inside an array.
    SpanReader value(std::span(data, size));
    std::optional<FlvScriptValue> result;
    (void)amf_read_value(value, info, result);
    return 0;
}
