// What an idle embedview costs in a window and in a terminal: processor
// time of the program over a quiet spell on the menu and in the pager (which
// polls the mouse), in a window of a private X server (and what that
// server spends meanwhile) and in a pseudo-terminal under a terminal
// emulator; and in the window, what 40 page turns cost the program (each
// draws the whole screen: at 4:3 through the whole-factor enlargement and
// the stretch, in square pixels by a whole factor only). Prints figures;
// asserts nothing.
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "tests/common/files.h"
#include "tests/common/vt_session.h"
#include "tests/common/x_session.h"

namespace {

constexpr int QUIET_MS = 10000;

double now_s() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// Processor time of a process so far, all its threads, in seconds (the
// scheduler's count in nanoseconds: finer than the clock ticks of stat).
double cpu_s(pid_t pid) {
    double total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code ec;
    for (const auto& t : std::filesystem::directory_iterator(tasks, ec)) {
        std::ifstream f(t.path() / "schedstat");
        unsigned long long ns = 0;
        if (f >> ns) total += double(ns) / 1e9;
    }
    return total;
}

struct Idle {
    double program_pct = 0, server_pct = 0;
};

// Processor time in per cent of one core while `wait` lets QUIET_MS pass.
Idle measure(pid_t program, pid_t server, const std::function<void()>& wait) {
    const double p0 = cpu_s(program), s0 = server > 0 ? cpu_s(server) : 0, t0 = now_s();
    wait();
    const double t = now_s() - t0;
    Idle r;
    r.program_pct = 100 * (cpu_s(program) - p0) / t;
    r.server_pct = server > 0 ? 100 * (cpu_s(server) - s0) / t : 0;
    return r;
}

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

struct Row {
    const char* name;
    Idle menu, pager;
    double turns_ms = -1;  // the program's processor time for TURNS page turns, in the window
};

constexpr int TURNS = 40;

// embedview idle in a window, with the extra environment `extra` (SDL's
// renderer, the shape of the pixels).
bool window_run(const std::string& dir, const std::vector<std::string>& extra, Row* row) {
    wt::XServer x;
    if (!x.ok()) return false;
    std::vector<std::string> env = {"DOX_DISPLAY=window"};
    env.insert(env.end(), extra.begin(), extra.end());
    wt::WindowProgram p(x, dox_bin("embedview"), dir, env);
    if (p.window() == 0) return false;
    pause_ms(1000);
    row->menu = measure(p.pid(), x.pid(), [] { pause_ms(QUIET_MS); });
    p.keys("Return");
    pause_ms(1000);
    row->pager = measure(p.pid(), x.pid(), [] { pause_ms(QUIET_MS); });
    // Page turns: each one draws the whole screen anew.
    const double c0 = cpu_s(p.pid());
    std::string keys;
    for (int i = 0; i < TURNS; ++i) keys += i % 2 ? " Prior" : " Next";
    p.keys(keys);
    pause_ms(500);
    row->turns_ms = 1000 * (cpu_s(p.pid()) - c0);
    return true;
}

}  // namespace

int main() {
    TempDir tmp("benchwin");
    const std::string dir = tmp.path();
    Row rows[] = {{"terminal", {}, {}},
                  {"window, SDL's renderer", {}, {}},
                  {"window, software renderer", {}, {}},
                  {"window, square pixels", {}, {}}};
    {
        VtSession vt;
        vt.start({dox_bin("embedview")}, {}, dir);
        vt.settle(500);
        auto quiet = [&] { vt.wait_until([] { return false; }, QUIET_MS); };
        rows[0].menu = measure(vt.pid(), 0, quiet);
        vt.send("\r");
        vt.settle(500);
        rows[0].pager = measure(vt.pid(), 0, quiet);
        vt.kill_child(9);
    }
    if (!window_run(dir, {}, &rows[1]) || !window_run(dir, {"SDL_RENDER_DRIVER=software"}, &rows[2]) ||
        !window_run(dir, {"DOX_ASPECT=square"}, &rows[3])) {
        std::fprintf(stderr, "no window could be opened under Xvfb\n");
        return 1;
    }
    std::printf("idle embedview: CPU in %% of one core over %d s (the X server's beside the window's)\n",
                QUIET_MS / 1000);
    std::printf("%-28s %18s %24s %22s\n", "", "menu (key wait)", "pager (polls the mouse)", "CPU ms, 40 page turns");
    for (const Row& r : rows) {
        const bool window = &r != &rows[0];  // the terminal's row has no X server
        char menu[40], pager[40];
        std::snprintf(menu, sizeof menu, window ? "%.2f (X %.2f)" : "%.2f", r.menu.program_pct, r.menu.server_pct);
        std::snprintf(pager, sizeof pager, window ? "%.2f (X %.2f)" : "%.2f", r.pager.program_pct,
                      r.pager.server_pct);
        char turns[24] = "-";
        if (r.turns_ms >= 0) std::snprintf(turns, sizeof turns, "%.0f", r.turns_ms);
        std::printf("%-28s %18s %24s %22s\n", r.name, menu, pager, turns);
    }
    return 0;
}
