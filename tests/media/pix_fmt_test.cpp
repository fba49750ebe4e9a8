/*
 * Runs a table of pixel format names through media::is_deep_pix_fmt and prints the name of a
 * failing entry.
 */
#include <gtest/gtest.h>

#include "engine/media/media.hpp"

namespace {

TEST(DeepPixelFormat, Table) {
    struct Case {
        const char* name;
        bool deep;
    };
    // The endian suffix is optional: rgb48 and p16 count as deep without one, while a bare "le" or
    // "16" does not. The number in p99999999999 does not fit 32 bits.
    const Case cases[] = {
        {"p010le", true},   {"yuv420p10le", true}, {"yuv444p12", true}, {"gray16le", true}, {"ya16be", true},
        {"rgb48le", true},  {"bgra64le", true},    {"p16", true},       {"rgb48", true},    {"nv12", false},
        {"yuv420p", false}, {"rgb24", false},      {"bgr0", false},     {"gray", false},    {"le", false},
        {"rgb30", false},   {"x2rgb10le", false},  {"nv20", false},     {"y210", false},    {"x2rgb10", false},
        {"p99999999999", false}, {"16", false},    {"gray8", false},    {"yuvj420p", false},
    };
    for (const auto& c : cases) EXPECT_EQ(media::is_deep_pix_fmt(c.name), c.deep) << c.name;
}

}  // namespace
