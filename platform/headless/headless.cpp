// The presenter for unit tests: nothing is shown, time passes only when the
// program waits, keys come from a script.
#include "platform/headless/headless.h"

#include <deque>

#include "platform/cp437.h"
#include "platform/device.h"
#include "platform/presenter.h"

namespace {

std::deque<PcKey> script;
std::function<void()> idle_hook;
std::function<void(unsigned)> wait_hook;
unsigned wait_number = 0;
int mouse_setup = 3;
bool mouse_enabled = false;
uint8_t display_code = 0x08;
uint64_t clock_ms = 0;
std::string console;
unsigned presents = 0;
bool shown_intensity = false;  // what bit 7 meant at the last presentation
unsigned text_changes = 0;
unsigned empty_polls = 0;

void move_script_into_queue() {
    while (!script.empty()) {
        pc_feed_key(script.front().ch, script.front().scan);
        script.pop_front();
    }
}

}  // namespace

void headless_reset() {
    pc_reset_state();
    pc_keep_mouse_call_log(true);
    script.clear();
    idle_hook = nullptr;
    wait_hook = nullptr;
    wait_number = 0;
    mouse_setup = 3;
    mouse_enabled = false;
    display_code = 0x08;
    clock_ms = 0;
    console.clear();
    presents = 0;
    shown_intensity = false;
    text_changes = 0;
    empty_polls = 0;
    pc_set_memory_limit_for_test(0);
}

void headless_push_key(uint8_t ch, uint8_t scan) { script.push_back(PcKey{ch, scan}); }

void headless_push_text(const std::string& text) {
    for (unsigned char c : text) headless_push_key(c, us_scan_code(c));
}

void headless_push_ext(uint8_t scan) { headless_push_key(0, scan); }

size_t headless_keys_left() { return script.size(); }

void headless_set_idle_hook(std::function<void()> hook) { idle_hook = std::move(hook); }

void headless_set_wait_hook(std::function<void(unsigned)> hook) { wait_hook = std::move(hook); }

void headless_set_mouse_setup(int setup) { mouse_setup = setup; }

void headless_push_mouse(int dx, int dy) { pc_feed_mouse(dx, dy); }

const std::vector<PcRegs>& headless_mouse_calls() { return pc_mouse_call_log(); }

void headless_set_display_code(uint8_t code) { display_code = code; }

uint64_t headless_clock_ms() { return clock_ms; }

const std::string& headless_console() { return console; }

unsigned headless_present_count() { return presents; }
bool headless_shown_intensity() { return shown_intensity; }
unsigned headless_text_changes() { return text_changes; }

std::string headless_row(int row) {
    std::string s;
    const uint8_t* m = pc_text_memory();
    for (int c = 0; c < PC_TEXT_COLS; ++c) s.push_back(static_cast<char>(m[2 * ((row - 1) * PC_TEXT_COLS + c)]));
    return s;
}

// ------------------------------------------------------------ the device
namespace {

bool headless_begin_wait(int) {
    ++presents;
    if (wait_hook) wait_hook(++wait_number);
    return true;
}

void headless_present(const PcSnapshot& snap) {
    shown_intensity = snap.intensity;
    if (snap.changed & PC_CHANGED_TEXT) ++text_changes;
}

// Keys are handed over one poll at a time, as typed keys would arrive; a
// poll with a time (a delay) lets that time pass in any case.
void headless_poll(int timeout_ms) {
    const uint64_t passed = timeout_ms > 0 ? static_cast<uint64_t>(timeout_ms) : 0;
    bool fed = false;
    if (!pc_keys_queued() && !script.empty()) {
        pc_feed_key(script.front().ch, script.front().scan);
        script.pop_front();
        fed = true;
    }
    if (fed || pc_keys_queued()) {
        empty_polls = 0;
        clock_ms += passed;
        return;
    }
    // A program that polls without end while the script is empty is treated
    // like one that waits for a key.
    if (timeout_ms >= 0 && ++empty_polls <= 100000) {
        clock_ms += passed;
        return;
    }
    empty_polls = 0;
    if (idle_hook) idle_hook();
    if (script.empty()) throw HeadlessStop{-1, true};
    move_script_into_queue();
}

int headless_next_change_ms(uint64_t) { return -1; }

void headless_console_write(const uint8_t* data, size_t len) {
    console.append(reinterpret_cast<const char*>(data), len);
}

void headless_finish(int status) { throw HeadlessStop{status, false}; }

int headless_mouse_setup() { return mouse_setup; }

void headless_mouse_enable() { mouse_enabled = true; }

void headless_mode_changed(uint8_t) {}

uint8_t headless_display_code() { return display_code; }

uint64_t headless_now_ms() { return clock_ms; }

const PcDevice headless_device = {
    "headless",           headless_begin_wait,   headless_present,      headless_poll,
    headless_next_change_ms, headless_console_write, headless_finish,    headless_mouse_setup,
    headless_mouse_enable, headless_mode_changed, headless_display_code, headless_now_ms,
};

}  // namespace

// The unit tests have this device only.
const PcDevice& pc_choose_device() { return headless_device; }
