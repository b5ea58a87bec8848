#include "web/web_frontend.hpp"

#include <emscripten.h>

#include "term/screen_text.hpp"

namespace vorne {
namespace {

// The page's side of the front end is `Module.page` (page/page.js); these
// are its entry points.

EM_JS(int, page_poll_key, (), { return Module.page.pollKey(); });

// Gives the browser the processor until a key or a break comes: the key's
// BIOS code, or -1 for a break.
EM_ASYNC_JS(int, page_wait_key, (), { return await Module.page.waitKey(); });

EM_JS(int, page_take_break, (), { return Module.page.takeBreak() ? 1 : 0; });

EM_JS(void, page_show, (const uint8_t* cells, int bytes, int cursor_row, int cursor_col, int cursor_visible,
                        double instructions),
      {
          Module.page.show(HEAPU8.subarray(cells, cells + bytes), cursor_row, cursor_col, cursor_visible !== 0,
                           instructions);
      });

// Lets the page handle its events (keys, the Break button, drawing) while
// the program computes. A message to itself comes back at once, where a
// timer would be held back by the browser.
EM_ASYNC_JS(void, page_yield, (), { await Module.page.yieldToPage(); });

EM_JS(void, page_bell, (), { Module.page.bell(); });

EM_JS(void, page_ended, (int status, const char* message),
      { Module.page.ended(status, UTF8ToString(message)); });

}  // namespace

WebFrontend::WebFrontend(std::function<uint64_t()> instructions) : instructions_(std::move(instructions)) {}

std::optional<Key> WebFrontend::poll_key() {
    const int code = page_poll_key();
    if (code < 0) return std::nullopt;
    return Key{uint16_t(code)};
}

std::optional<Key> WebFrontend::wait_key() {
    const int code = page_wait_key();
    if (code < 0) return std::nullopt;  // a break: take_break() says so
    return Key{uint16_t(code)};
}

void WebFrontend::refresh(const ScreenView& screen) {
    page_show(screen.memory.data() + kScreenBase, int(kScreenBytes), screen.cursor_row, screen.cursor_col,
              screen.cursor_visible ? 1 : 0, double(instructions_()));
    page_yield();
}

void WebFrontend::bell() { page_bell(); }

bool WebFrontend::take_break() { return page_take_break() != 0; }

void WebFrontend::ended(const RunResult& result) { page_ended(result.status, result.message.c_str()); }

}  // namespace vorne
