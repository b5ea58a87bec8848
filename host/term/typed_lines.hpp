// A front end that types the given lines, each ended by Enter, and then has
// no more keys, which ends a batch run at the next prompt; it keeps what the
// program writes. The benchmarks and the tests that run the PC in-process
// drive it with this.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "pc/frontend.hpp"
#include "term/keys.hpp"

namespace vorne {

class TypedLines : public Frontend {
public:
    explicit TypedLines(const std::vector<std::string>& lines) {
        for (const std::string& line : lines) {
            for (char c : line) keys_.push_back(key_for_character(uint8_t(c)));
            keys_.push_back(Key{bios_key::kEnter});
        }
    }
    std::optional<Key> poll_key() override { return take(); }
    std::optional<Key> wait_key() override { return take(); }
    void console_output(uint8_t byte) override { output_.push_back(char(byte)); }
    void refresh(const ScreenView&) override {}
    void bell() override {}
    bool quit_requested() override { return false; }
    bool input_ended() const override { return keys_.empty(); }

    const std::string& output() const { return output_; }

private:
    std::optional<Key> take() {
        if (keys_.empty()) return std::nullopt;
        Key key = keys_.front();
        keys_.pop_front();
        return key;
    }
    std::deque<Key> keys_;
    std::string output_;
};

}  // namespace vorne
