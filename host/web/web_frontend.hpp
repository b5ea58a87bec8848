// The browser front end: the PC's screen drawn by the page (page/screen.js)
// from page 0 of video memory, its keys from the page's key events, and the
// break from Control+Break or the page's Break button. The page keeps the
// keys and the break; a wait for a key gives the browser the processor
// until one comes (the machine is suspended meanwhile), and a run that
// computes hands it back at every refresh, so that the page stays alive.
#pragma once

#include <cstdint>
#include <functional>

#include "pc/frontend.hpp"
#include "pc/run_result.hpp"

namespace vorne {

class WebFrontend : public Frontend {
public:
    // `instructions` counts the processor's instructions so far: the page
    // shows the speed of the run from it.
    explicit WebFrontend(std::function<uint64_t()> instructions);

    std::optional<Key> poll_key() override;
    std::optional<Key> wait_key() override;
    void console_output(uint8_t) override {}  // the page shows video memory itself
    void refresh(const ScreenView& screen) override;
    void bell() override;
    bool quit_requested() override { return false; }  // a page is left by closing it
    bool take_break() override;

    // The run is over: the page says so and keeps the drive.
    void ended(const RunResult& result);

private:
    std::function<uint64_t()> instructions_;
};

}  // namespace vorne
