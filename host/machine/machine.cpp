#include "machine/machine.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

#include "dos/dos.hpp"
#include "dos/drive.hpp"
#include "dos/loader.hpp"
#include "machine/break_policy.hpp"
#include "machine/printer_status.hpp"
#include "machine/time_limit.hpp"
#include "pc/bios.hpp"
#include "pc/bios_area.hpp"
#include "pc/keyboard.hpp"
#include "pc/pc_ports.hpp"
#include "pc/poll_watch.hpp"
#include "pc/printer.hpp"
#include "pc/program_file.hpp"
#include "pc/registers.hpp"
#include "pc/timer.hpp"
#include "pc/video.hpp"

namespace vorne {

namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

constexpr uint64_t kSliceInstructions = 16384;
constexpr nanoseconds kRefreshInterval = milliseconds(20);
constexpr const char* kKeptPolling = "the program kept polling for a key after the input ended";

std::string address(const Registers& regs) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X:%04X", regs.cs, regs.ip);
    return text;
}

}  // namespace

class Machine::Impl {
public:
    explicit Impl(MachineOptions options)
        : options_(std::move(options)),
          timer_(options_.clock ? options_.clock : host_monotonic_clock()),
          ports_(timer_, pic_),
          cpu_(std::make_unique<Cpu>(memory_, ports_)),
          video_(memory_),
          keyboard_(memory_, [this] { refresh(); }),
          drive_(options_.root, options_.drive_size),
          printer_(options_.printer, PrinterFile{[this](std::string& why) { return drive_.open_printer_file(why); },
                                                 [this](int fd, size_t bytes) { return drive_.grow_open_file(fd, bytes); },
                                                 [this] { drive_.printer_file_closed(); }}),
          dos_(memory_, video_, keyboard_, printer_, drive_),
          time_limit_(options_.time_limit) {
        cpu_->set_service_handler([this](Cpu&, uint8_t vector) { service(vector); });
        printer_.limit_waits([this] { return waits_must_end(); });
        cpu_->set_plain(options_.plain);
    }

    void start_printer() { printer_.start(); }

    void load(const std::filesystem::path& program) {
        std::vector<uint8_t> bytes = read_program_file(program);
        memory_.clear();
        install_bios(memory_);
        video_.reset();
        keyboard_.reset();
        timer_.reset();
        pic_.reset();
        watch_.restart(video_.writes() + dos_.printed(), keyboard_.empty_polls());
        // The name the program finds for itself in its environment.
        ProgramStart start = load_program(memory_, dos_.arena(), bytes, program.string(),
                                          Drive::dos_name_of(program.filename().string()));
        dos_.start(start.psp);
        // A fresh processor: nothing halted, pending or stopped from before.
        cpu_ = std::make_unique<Cpu>(memory_, ports_);
        cpu_->set_service_handler([this](Cpu&, uint8_t vector) { service(vector); });
        cpu_->set_plain(options_.plain);
        cpu_->regs() = start.regs;
        end_.reset();
        break_policy_.reset();
        loaded_ = true;
    }

    RunResult run(Frontend& frontend) {
        if (!loaded_) return RunResult{RunResult::End::Halted, 1, "no program loaded"};
        if (end_) return *end_;
        const Attached attached(*this, frontend);
        time_limit_.start();
        keyboard_.set_deadline(time_limit_.deadline());
        frontend.limit_waits(time_limit_.deadline());
        refresh();
        while (!end_) {
            if (frontend_->quit_requested()) {
                end_ = RunResult{RunResult::End::HostKey, 0, ""};
                break;
            }
            if (out_of_time()) break;
            if (frontend_->take_break() && !deliver_break()) break;
            deliver_timer();
            Cpu::Stop stop = cpu_->run(kSliceInstructions);
            if (end_ || output_failed() || kept_polling()) break;
            if (stop == Cpu::Stop::Halted) wait_in_halt();
            if (timer_.now() - last_refresh_ >= kRefreshInterval) refresh();
        }
        finish();
        return *end_;
    }

    ScreenView screen() const { return video_.view(); }
    Cpu& cpu() { return *cpu_; }
    Memory& memory() { return memory_; }

private:
    // The run's front end, given to the devices that use it for the run.
    class Attached {
    public:
        Attached(Impl& impl, Frontend& frontend) : impl_(impl) { impl_.attach(&frontend); }
        ~Attached() { impl_.attach(nullptr); }
        Attached(const Attached&) = delete;
        Attached& operator=(const Attached&) = delete;

    private:
        Impl& impl_;
    };

    void attach(Frontend* frontend) {
        frontend_ = frontend;
        video_.attach(frontend);
        keyboard_.attach(frontend);
    }

    void refresh() {
        frontend_->refresh(video_.view());
        printer_.flush();
        last_refresh_ = timer_.now();
    }

    // Ends the run when its time limit has run out.
    bool out_of_time() {
        if (!time_limit_.passed()) return false;
        end_run(RunResult::End::TimeLimit, kTimeLimitStatus, "at " + address(cpu_->regs()));
        return true;
    }

    // Ends the run when what the program writes can no longer be shown.
    bool output_failed() {
        std::string failure = frontend_->output_failure();
        if (failure.empty()) return false;
        end_run(RunResult::End::OutputError, kOutputErrorStatus, std::move(failure));
        return true;
    }

    // A wait of a device (the printer's) goes on only while the run may.
    bool waits_must_end() { return time_limit_.passed() || (frontend_ && frontend_->quit_requested()); }

    // Ends the run when the program only polls for keys that will not come.
    bool kept_polling() {
        watch_.look(video_.writes() + dos_.printed(), keyboard_.empty_polls());
        if (!watch_.given_up()) return false;
        end_run(RunResult::End::InputEnded, 0, kKeptPolling);
        return true;
    }

    void finish() {
        if (end_->end == RunResult::End::TimeLimit) end_->message = time_limit_.message(end_->message);
        dos_.close_all();
        printer_.close();
        frontend_->refresh(video_.view());
        add_printer_failure(*end_, printer_.error());
    }

    void end_run(RunResult::End end, int status, std::string message) {
        end_ = RunResult{end, status, std::move(message)};
        cpu_->request_stop();
    }

    // One timer interrupt when a period has passed and the controller can
    // take it, between slices of the run and when a HLT waits: however
    // short the period, the program runs a slice between two interrupts.
    // Periods that passed meanwhile are lost (the BIOS time of day keeps
    // to the host clock all the same).
    void deliver_timer() {
        if (!loaded_ || end_) return;
        if (timer_.irq_due() && pic_.can_deliver(0)) {
            timer_.take_irq();
            pic_.deliver(0);
            cpu_->raise_irq(kTimerVector);
        }
    }

    // HLT with interrupts enabled sleeps until the next timer tick; a HLT
    // that nothing can ever end stops the run.
    void wait_in_halt() {
        const Registers& regs = cpu_->regs();
        if (!flag_set(regs, flag::IF)) {
            return end_run(RunResult::End::Halted, 1,
                           "processor halted with interrupts disabled at " + address(regs));
        }
        if (pic_.masked(0) || pic_.in_service(0)) {
            return end_run(RunResult::End::Halted, 1,
                           "processor halted with the timer interrupt blocked at " + address(regs));
        }
        watch_.halted();
        if (kept_polling()) return;
        while (!timer_.irq_due()) {
            if (frontend_->quit_requested()) return end_run(RunResult::End::HostKey, 0, "");
            if (out_of_time()) return;
            if (frontend_->take_break()) {
                deliver_break();
                return;
            }
            nanoseconds now = timer_.now();
            if (now - last_refresh_ >= kRefreshInterval) refresh();
            nanoseconds wait = std::min<nanoseconds>(timer_.next_irq_time() - now, kRefreshInterval);
            if (wait > nanoseconds(0)) std::this_thread::sleep_for(wait);
        }
        deliver_timer();
    }

    // A break, as the BIOS raises it for Control+Break: the type-ahead
    // buffer emptied, the break flag of the data area set, and INT 1Bh
    // raised, taken at the next boundary with interrupts enabled (straight
    // from the keyboard here: there is no keyboard interrupt to acknowledge).
    // False when the break policy leaves the run instead.
    bool deliver_break() {
        if (!loaded_ || end_) return false;
        if (break_policy_.on_break(timer_.now(), keyboard_.requests()) == BreakPolicy::Verdict::Leave) {
            end_run(RunResult::End::HostKey, 0, "the program did not answer the break; left after the second");
            return false;
        }
        keyboard_.flush();
        bda_write8(memory_, bda::kBreakFlag, uint8_t(bda_read8(memory_, bda::kBreakFlag) | bda::kBreakBit));
        cpu_->raise_irq(kBreakVector);
        return true;
    }

    // A service's key wait ended without a key: an output that failed, the
    // host key or the time limit ends the run; a break is raised and the service is made again
    // after it (the BIOS takes interrupts while it waits); otherwise no key
    // will come, and the run ends.
    void key_wait_ended(uint8_t vector, const Registers& entry) {
        if (output_failed()) return;
        if (frontend_->quit_requested()) return end_run(RunResult::End::HostKey, 0, "");
        if (time_limit_.passed()) return end_run(RunResult::End::TimeLimit, kTimeLimitStatus, "while it waited for a key");
        if (frontend_->take_break()) {
            if (deliver_break()) restart_service(vector, entry, ServiceRestart{});
            return;
        }
        end_run(RunResult::End::InputEnded, 0, "");
    }

    void service(uint8_t vector) {
        Registers& regs = cpu_->regs();
        Registers entry = regs;
        try {
            if (vector == 0x21) {
                dos_.resume_after_break(regs);
                entry = regs;
            }
            switch (vector) {
            case 0x00: dos_.divide_error(regs); break;
            case kTimerVector: bios_timer_tick(memory_, timer_.take_day_ticks()); break;
            case 0x10: video_.int10(regs); break;
            case 0x11: bios_int11(memory_, regs); break;
            case 0x12: bios_int12(memory_, regs); break;
            case 0x16: keyboard_.int16(regs); break;
            case 0x1A: bios_int1a(memory_, regs); break;
            case kBreakVector: dos_.note_break(); break;
            case 0x20: dos_.int20(regs); break;
            case 0x21: dos_.int21(regs); break;
            case 0x23: dos_.break_exit(); break;
            default: break;  // every other vector: a plain IRET
            }
        } catch (const RunStop& stop) {
            end_ = stop.result;
            cpu_->request_stop();
            return;
        } catch (const KeyWaitEnded&) {
            return key_wait_ended(vector, entry);
        } catch (const ServiceRestart& restart) {
            return restart_service(vector, entry, restart);
        } catch (const std::exception& error) {
            char text[48];
            std::snprintf(text, sizeof text, "service INT %02Xh at %04X:%04X failed: ", vector,
                          memory_.read16(regs.ss, uint16_t(regs.sp + 2)), memory_.read16(regs.ss, regs.sp));
            return end_run(RunResult::End::Halted, 1, text + std::string(error.what()));
        }
        // The stub's IRET reloads the FLAGS that the INT pushed (at SS:SP+4
        // while the service runs), so the service's carry and zero results
        // go there.
        constexpr uint16_t kResultFlags = flag::CF | flag::ZF;
        uint16_t at = uint16_t(regs.sp + 4);
        uint16_t pushed = memory_.read16(regs.ss, at);
        memory_.write16(regs.ss, at, uint16_t((pushed & ~kResultFlags) | (regs.flags & kResultFlags)));
    }

    // The service starts again at its stub when the stub's IRET would have
    // run: the registers as the call found them, the interrupt first.
    void restart_service(uint8_t vector, const Registers& entry, const ServiceRestart& restart) {
        Registers& regs = cpu_->regs();
        regs = entry;
        regs.cs = kServiceSegment;
        regs.ip = uint16_t(vector * kServiceStride);
        if (restart.vector) {
            cpu_->interrupt(*restart.vector);
        } else {
            set_flag(regs, flag::IF, true);  // as the BIOS waits for keys
        }
    }

    Frontend* frontend_ = nullptr;  // while a run is on
    MachineOptions options_;
    Memory memory_;
    IntervalTimer timer_;
    InterruptController pic_;
    PcPorts ports_;
    std::unique_ptr<Cpu> cpu_;
    PollWatch watch_;
    Video video_;
    Keyboard keyboard_;
    Drive drive_;      // before the printer, which lets the drive's file go as it closes
    Printer printer_;
    Dos dos_;
    TimeLimit time_limit_;
    BreakPolicy break_policy_;
    std::optional<RunResult> end_;
    bool loaded_ = false;
    nanoseconds last_refresh_{0};
};

Machine::Machine(MachineOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}
Machine::~Machine() = default;

void Machine::load(const std::filesystem::path& program) { impl_->load(program); }
void Machine::start_printer() { impl_->start_printer(); }
RunResult Machine::run(Frontend& frontend) { return impl_->run(frontend); }
ScreenView Machine::screen() const { return impl_->screen(); }
Cpu& Machine::cpu() { return impl_->cpu(); }
Memory& Machine::memory() { return impl_->memory(); }

}  // namespace vorne
