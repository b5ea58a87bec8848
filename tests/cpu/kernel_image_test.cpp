// The check that ties the fast path's patterns to the kernel: the kernel
// as built passes it, and a kernel whose primitive changed fails it with
// the primitive's name.
#include <gtest/gtest.h>

#include <string>

#include "kernel_image.hpp"

namespace vorne::testing {
namespace {

KernelImage built_kernel() { return KernelImage::read(VORNE_KERNEL_IMAGE, VORNE_KERNEL_MAP); }

uint16_t address_of(const KernelImage& kernel, const std::string& name) {
    for (const MapEntry& e : kernel.entries()) {
        if (e.name == name) return e.address;
    }
    ADD_FAILURE() << "no " << name << " in the map";
    return 0;
}

std::string all_faults(const KernelImage& kernel) {
    std::string out;
    for (const PrimitivePattern& p : primitive_patterns()) {
        for (const std::string& fault : check_pattern(kernel, p)) out += fault + "\n";
    }
    return out;
}

TEST(PrimitivePatterns, MatchTheKernelAsBuilt) {
    const KernelImage kernel = built_kernel();
    EXPECT_EQ(all_faults(kernel), "");
    // Every pattern that names words finds each of them.
    for (const PrimitivePattern& p : primitive_patterns()) {
        if (p.site != PrimitivePattern::Site::None) {
            EXPECT_FALSE(sites_of(kernel, p).empty()) << p.title();
        }
    }
}

// Rewrites of the same length whose result is the same: only the check
// tells the fast path from the kernel.
struct Rewrite {
    const char* word;
    unsigned offset;
    std::vector<uint8_t> bytes;
    const char* named;  // what the fault must name
};

TEST(PrimitivePatterns, AChangedPrimitiveIsNamed) {
    const Rewrite rewrites[] = {
        // XCHG AX,SI; ADD SI,3 becomes ADD AX,3; MOV SI,AX
        {"DOCOL", 5, {0x05, 0x03, 0x00, 0x8B, 0xF0}, "DOCOL: DOCOL at "},
        // DEC BX in place of SUB BX,1 and a NOP: 0= in another spelling
        {"0=", 0, {0x4B, 0x90, 0x90, 0x90}, "0=: 0= at "},
        // R@ alone: I still matches
        {"R@", 1, {0x8B, 0x5E, 0x01}, "I R@: R@ at "},
        // a constant's code field pushing with another register pair
        {"TIB", 0, {0x50, 0xB8}, "CONSTANT's code field: TIB at "},
    };
    for (const Rewrite& r : rewrites) {
        KernelImage kernel = built_kernel();
        kernel.write(uint16_t(address_of(kernel, r.word) + r.offset), r.bytes);
        const std::string faults = all_faults(kernel);
        EXPECT_NE(faults.find(r.named), std::string::npos) << r.word << ":\n" << faults;
        EXPECT_EQ(faults.find('\n'), faults.size() - 1) << "one fault only, for " << r.word << ":\n" << faults;
    }
}

}  // namespace
}  // namespace vorne::testing
