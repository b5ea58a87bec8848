// Bad input: a megabyte of random bytes executed from random states. Nothing
// the guest does may crash or hang the host, or reach outside the guest's
// 1 MB (the sanitizer build checks every access of the run). Each run() must
// return within its budget and say truthfully why it returned, and FLAGS
// must read as the 8086 keeps them.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>

#include "machine.hpp"

namespace vorne::testing {
namespace {

using Stop = Cpu::Stop;

constexpr uint64_t kSteps = 1'000'000;

// Ports that answer with noise and now and then raise an interrupt or ask
// the processor to stop, as a platform's devices might.
class NoisyPorts : public PortBus {
public:
    explicit NoisyPorts(std::mt19937& random) : random_(random) {}
    uint8_t in8(uint16_t) override {
        poke();
        return uint8_t(random_());
    }
    void out8(uint16_t, uint8_t) override { poke(); }

    Cpu* cpu = nullptr;
    uint64_t stops_requested = 0;

private:
    void poke() {
        uint32_t r = uint32_t(random_());
        if (cpu == nullptr) return;
        if (r % 64 == 0) cpu->raise_irq(uint8_t(r >> 8));
        if (r % 97 == 0) {
            cpu->request_stop();
            ++stops_requested;
        }
    }
    std::mt19937& random_;
};

class RandomCode : public ::testing::TestWithParam<uint32_t> {};

TEST_P(RandomCode, NeverHarmsTheHost) {
    std::mt19937 random(GetParam());
    Memory memory;
    uint8_t* bytes = memory.data();
    for (uint32_t a = 0; a < kMemorySize; ++a) bytes[a] = uint8_t(random());
    // Some vectors lead to service stubs, so the service path runs too.
    for (unsigned v = 0; v < 256; v += 3) {
        const uint16_t off = uint16_t(v * kServiceStride);
        memory.write8(kServiceSegment, off, 0xDB);
        memory.write8(kServiceSegment, uint16_t(off + 1), 0xC0);
        memory.write8(kServiceSegment, uint16_t(off + 2), 0xCF);
        memory.write16(0, uint16_t(v * 4), off);
        memory.write16(0, uint16_t(v * 4 + 2), kServiceSegment);
    }

    NoisyPorts ports(random);
    Cpu cpu(memory, ports);
    ports.cpu = &cpu;
    uint64_t service_stops = 0;
    cpu.set_service_handler([&](Cpu& c, uint8_t vector) {
        uint32_t r = uint32_t(random());
        auto& regs = c.regs();
        regs.ax = uint16_t(r);
        regs.flags = uint16_t(r >> 16);  // anything at all: it must be taken as FLAGS
        if (vector % 5 == 0) {
            c.request_stop();
            ++service_stops;
        }
        if (vector % 7 == 0) c.raise_irq(uint8_t(r >> 4));
    });

    auto randomize = [&] {
        std::array<uint16_t*, 13> fields = {
            &cpu.regs().ax, &cpu.regs().bx, &cpu.regs().cx, &cpu.regs().dx, &cpu.regs().cs,
            &cpu.regs().ss, &cpu.regs().ds, &cpu.regs().es, &cpu.regs().sp, &cpu.regs().bp,
            &cpu.regs().si, &cpu.regs().di, &cpu.regs().ip};
        for (uint16_t* f : fields) *f = uint16_t(random());
        cpu.regs().flags = uint16_t(random());  // TF and IF included, now and then
    };
    randomize();

    uint64_t done = 0;
    uint64_t stopped = 0;  // runs that returned Stopped; each spends a request
    while (done < kSteps) {
        const uint64_t budget = 1 + random() % 5000;
        const uint64_t before = cpu.instructions();
        const Stop why = cpu.run(budget);
        const uint64_t ran = cpu.instructions() - before;

        ASSERT_LE(ran, budget);
        switch (why) {
            case Stop::Budget:
                ASSERT_EQ(ran, budget);
                break;
            case Stop::Halted:
                ASSERT_TRUE(cpu.halted());
                break;
            case Stop::Stopped:
                ASSERT_LT(stopped, ports.stops_requested + service_stops);
                ++stopped;
                break;
        }
        const uint16_t flags = cpu.regs().flags;
        ASSERT_EQ(flags & 0xF002, 0xF002);
        ASSERT_EQ(flags & 0x0028, 0);
        ASSERT_EQ(cpu.flags(), flags);

        done += ran;
        if (why == Stop::Halted) {
            cpu.interrupt(uint8_t(random()));  // wakes it, somewhere else
            randomize();
        } else if (random() % 200 == 0) {
            randomize();
        }
        if (random() % 50 == 0) cpu.raise_irq(uint8_t(random()));
        if (random() % 300 == 0) cpu.step();
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomCode, ::testing::Values(1u, 2u, 3u, 20240601u));

}  // namespace
}  // namespace vorne::testing
