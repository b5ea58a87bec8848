// The build's check that the processor's fast path knows the kernel it
// runs: every primitive pattern of host/cpu/primitive_patterns.hpp is
// compared with the bytes that the kernel's map points at. A kernel word
// rewritten without its pattern fails the build here, by the primitive's
// name, instead of silently leaving the fast path.
//
//   cpu-check-primitives KERNEL.BIN KERNEL.MAP
#include <exception>
#include <iostream>

#include "kernel_image.hpp"

int main(int argc, char* argv[]) {
    if (argc != 3) {
        std::cerr << "usage: cpu-check-primitives KERNEL.BIN KERNEL.MAP\n";
        return 2;
    }
    try {
        const auto kernel = vorne::testing::KernelImage::read(argv[1], argv[2]);
        unsigned faults = 0;
        for (const vorne::PrimitivePattern& pattern : vorne::primitive_patterns()) {
            for (const std::string& fault : vorne::testing::check_pattern(kernel, pattern)) {
                std::cerr << argv[1] << ": " << fault << '\n';
                ++faults;
            }
        }
        if (faults != 0) {
            std::cerr << "the processor's primitive patterns (host/cpu/primitive_patterns.hpp) "
                         "no longer match the kernel: change them with the kernel's code\n";
            return 1;
        }
    } catch (const std::exception& error) {
        std::cerr << "cpu-check-primitives: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
