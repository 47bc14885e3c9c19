// The Exp-Golomb reader and the MPEG-4 bit reader: the first half of the
// input is a program of reads, the second half the bits read.
#include "fuzz_input.h"
#include "streams/exp_golomb.h"
#include "streams/h264.h"
#include "streams/mpeg4.h"

#include <vector>

using namespace quarvelin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An odd size gives the bits the extra byte: a size of 5 gives 2 program bytes and 3 bits
    // bytes.
    const size_t half = size / 2;
    std::span<const uint8_t> program{data, half}, bits{data + half, size - half};

    std::vector<uint8_t> buffer;
    // The lazy reader takes its bytes through the unescaper into buffer, while the fixed one reads
    // bits directly. Each op is applied to both.
    H264Unescaper unescaper(bits, buffer);
    BitReader fixed(bits), lazy(unescaper);
    Mpeg4BitReader mpeg4(bits, 0);
    for (uint8_t op : program) {
        for (BitReader* r : {&fixed, &lazy}) {
            // The low three bits pick the read, and the upper five give a count from 0 to 31.
            switch (op & 7) {
                case 0: (void)r->u(op >> 3); break;
                case 1: (void)r->flag(); break;
                case 2: (void)r->ue(); break;
                case 3: (void)r->se(); break;
                case 4: (void)r->skip(op >> 3); break;
                case 5: (void)r->more_rbsp_data(); break;
                // A count of op << 40 bits, far beyond any input.
                case 6: (void)r->skip(uint64_t{op} << 40); break;
                default: (void)r->u(32); break;
            }
        }
        uint32_t v;
        // The MPEG-4 reader uses only the low two bits. For example, op 0x85 gives peek with (133
        // >> 2) % 32 + 1 = 2 bits, so widths run from 1 to 32.
        switch (op & 3) {
            case 0: (void)mpeg4.get((op >> 2) % 32 + 1, v); break;
            case 1: (void)mpeg4.peek((op >> 2) % 32 + 1, v); break;
            case 2: (void)mpeg4.skip(op >> 2); break;
            default: (void)mpeg4.byte_position(); break;
        }
    }
    (void)h264_rbsp_length(bits);
    (void)find_start_code(bits, program.size() % (bits.size() + 1));
    (void)h264_find_start_code(bits, program.size() % (bits.size() + 1));
    size_t total = 0;
    (void)h264_for_each_start_code_nal(bits, [&](std::span<const uint8_t> nal) { total += nal.size(); });
    return 0;
}
