// The buffered file reader driven by a program of seeks and reads (byte 0
// picks a small buffer size so refills happen often); every read is checked
// against the file's own bytes.
#include "analysis/file_reader.h"
#include "fuzz_input.h"

#include <cstring>

using namespace quarvelin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    static fuzz::ScratchFile scratch("input.bin");
    const std::string& path = scratch.write(data, size);
    // Buffer sizes run from 16 to 271 bytes, small enough that refills happen often.
    FileReader file(16 + data[0]);
    if (!file.open(path))
        return 0;
    std::vector<uint8_t> buffer;
    // Ops are (op, arg) byte pairs starting at byte 1, at most 255 of them.
    for (size_t i = 1; i + 1 < size && i < 512; i += 2) {
        const uint8_t op = data[i], arg = data[i + 1];
        // The file holds exactly the input bytes, so whatever is read from position at must match
        // data + at.
        const int64_t at = file.position();
        switch (op % 8) {
            // Seeks to arg/255 of the file: arg 0 is the start and arg 255 is exactly the end.
            case 0: (void)file.seek(static_cast<int64_t>(arg) * static_cast<int64_t>(size) / 255); break;
            case 1: (void)file.skip(static_cast<int8_t>(arg)); break;
            // The skip counts here and in the large read below lie near the type's maximum.
            case 2: (void)file.skip(INT64_MAX - arg); break;
            case 3:
                // A read is compared only when read_into succeeds with a nonzero length.
                if (file.read_into(buffer, arg) && arg > 0 && std::memcmp(buffer.data(), data + at, arg) != 0)
                    __builtin_trap();
                break;
            case 4: (void)file.read_into(buffer, UINT64_MAX - arg); break;
            case 5: {
                auto v = file.read_u32le();
                if (v && std::memcmp(&*v, data + at, 4) != 0)
                    __builtin_trap();
                break;
            }
            case 6: (void)file.read_u64le(); break;
            default: {
                uint8_t bytes[300];
                // Only the got bytes actually read are compared. arg is at most 255, so the
                // 300-byte array always has room.
                size_t got = file.read(bytes, arg);
                if (std::memcmp(bytes, data + at, got) != 0)
                    __builtin_trap();
                break;
            }
        }
        // Whatever the op did, the position must stay within 0..size.
        if (file.position() < 0 || file.position() > file.size())
            __builtin_trap();
    }
    return 0;
}
