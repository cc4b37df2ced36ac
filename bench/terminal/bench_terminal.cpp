// What the terminal receives from embedview, measured in a pseudo-terminal
// of 80x25 under a terminal emulator, next to the system's less on the same
// document: the first menu frame, bytes per line and per page move, a burst
// of 1000 line moves, and the processor time of an idle pager with the
// mouse on. Prints figures; asserts nothing.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/common/files.h"
#include "tests/common/keys.h"
#include "tests/common/vt_session.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// The lines of a text file, trailing blanks removed, as a screen shows them.
std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> lines = text_lines(path);
    for (std::string& l : lines)
        while (!l.empty() && l.back() == ' ') l.pop_back();
    return lines;
}

long cpu_ticks(pid_t pid) {
    std::string s = read_file("/proc/" + std::to_string(pid) + "/stat");
    size_t p = s.rfind(')');
    if (p == std::string::npos) return -1;
    std::vector<std::string> fields;
    std::string cur;
    for (size_t i = p + 2; i < s.size(); ++i) {
        if (s[i] == ' ') {
            fields.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(s[i]);
        }
    }
    // Fields after the name start at state (3); utime is 14, stime 15.
    if (fields.size() < 13) return -1;
    return std::stol(fields[11]) + std::stol(fields[12]);
}

struct Viewer {
    const char* name;
    std::vector<std::string> argv;
    std::string enter;       // keys from start to the first page
    std::string line_down;
    std::string page_down;
    std::string home;
    int first_row;           // screen row of the document's first line
    int last_row;            // screen row of the last line on the last page
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Figures {
    double line_bytes = 0, page_bytes = 0, burst_ms = 0, idle_pct = 0;
};

Figures measure(const Viewer& v, const std::vector<std::string>& doc, const std::string& dir) {
    Figures f;
    VtSession vt;
    vt.start(v.argv, {"LESSHISTFILE=-", "LESS="}, dir);
    vt.wait_until([&] { return vt.altscreen(); }, 5000);
    vt.settle(200);
    if (!v.enter.empty()) {
        vt.send(v.enter);
        vt.wait_until([&] { return vt.row_text(v.first_row) == doc[0]; }, 5000);
        vt.settle(200);
    }
    // Line moves.
    const int moves = 60;
    size_t before = vt.bytes_received();
    for (int i = 1; i <= moves; ++i) {
        vt.send(v.line_down);
        vt.wait_until([&] { return vt.row_text(v.first_row) == doc[static_cast<size_t>(i)]; }, 2000);
        vt.settle(30);
    }
    f.line_bytes = double(vt.bytes_received() - before) / moves;
    vt.send(v.home);
    vt.wait_until([&] { return vt.row_text(v.first_row) == doc[0]; }, 2000);
    vt.settle(100);
    // Page moves (whatever a page is for the viewer), up to the end.
    const int pages = 5;
    before = vt.bytes_received();
    for (int i = 0; i < pages; ++i) {
        std::string top = vt.row_text(v.first_row);
        vt.send(v.page_down);
        vt.wait_until([&] { return vt.row_text(v.first_row) != top; }, 2000);
        vt.settle(50);
    }
    f.page_bytes = double(vt.bytes_received() - before) / pages;
    vt.send(v.home);
    vt.wait_until([&] { return vt.row_text(v.first_row) == doc[0]; }, 2000);
    vt.settle(100);
    // A burst of 1000 line moves, until the last line stands at the bottom.
    std::string burst;
    for (int i = 0; i < 1000; ++i) burst += v.line_down;
    auto t0 = Clock::now();
    vt.send(burst);
    vt.wait_until([&] { return vt.row_text(v.last_row) == doc.back() && vt.row_text(v.first_row) == doc[doc.size() - static_cast<size_t>(v.last_row - v.first_row + 1)]; }, 20000);
    auto t_final = Clock::now();
    // Keys still in flight may redraw the same screen; wait for quiet.
    vt.settle(100);
    f.burst_ms = ms_between(t0, t_final);
    // Idle processor time over 10 s.
    vt.send(v.home);
    vt.settle(200);
    long c0 = cpu_ticks(vt.pid());
    auto w0 = Clock::now();
    vt.wait_until([] { return false; }, 10000);
    long c1 = cpu_ticks(vt.pid());
    auto w1 = Clock::now();
    f.idle_pct = 100.0 * double(c1 - c0) / double(sysconf(_SC_CLK_TCK)) / (ms_between(w0, w1) / 1e3);
    vt.kill_child(9);
    return f;
}

void first_menu_frame() {
    std::vector<double> times, bytes;
    for (int i = 0; i < 10; ++i) {
        VtSession vt;
        auto t0 = Clock::now();
        vt.start({dox_bin("embedview")}, {"DOX_MOUSE=off"});
        vt.wait_until([&] { return vt.text(19, 31, 16) == "Create ASCII DoX" && vt.text(18, 30, 18) == "Use our own viewer"; }, 5000);
        auto t1 = Clock::now();
        vt.settle(100);
        times.push_back(ms_between(t0, t1));
        bytes.push_back(double(vt.bytes_received()));
        vt.kill_child(9);
    }
    std::printf("embedview first menu frame: %.2f ms from exec (median of 10), %.0f bytes\n", median(times),
                median(bytes));
}

}  // namespace

int main() {
    std::string src = DOX_SOURCE_DIR;
    std::vector<std::string> doc = read_lines(src + "/embedview/manual.txt");
    TempDir tmp("bench");
    const std::string& dir = tmp.path();
    std::printf("document: embedview/manual.txt, %zu lines; terminal 80x25, TERM=xterm-256color\n", doc.size());
    first_menu_frame();

    Viewer ours{"embedview", {dox_bin("embedview")}, term_key(SCAN_ENTER), term_key(SCAN_DOWN), term_key(SCAN_PGDN),
                term_key(SCAN_HOME), 4, 25};
    Viewer less{"less", {"/usr/bin/less", src + "/embedview/manual.txt"}, "", "j", "f", "g", 1, 24};
    Figures a = measure(ours, doc, dir);
    Figures b = measure(less, doc, dir);
    std::printf("%-28s %12s %12s %8s\n", "", "embedview", "less", "ratio");
    std::printf("%-28s %12.1f %12.1f %8.2f\n", "bytes per line down", a.line_bytes, b.line_bytes,
                a.line_bytes / b.line_bytes);
    std::printf("%-28s %12.1f %12.1f %8.2f\n", "bytes per page down", a.page_bytes, b.page_bytes,
                a.page_bytes / b.page_bytes);
    std::printf("%-28s %12.1f %12.1f %8.2f\n", "1000 line downs, ms", a.burst_ms, b.burst_ms, a.burst_ms / b.burst_ms);
    std::printf("%-28s %12.2f %12.2f\n", "idle CPU over 10 s, %", a.idle_pct, b.idle_pct);
    std::printf("(embedview idles with the mouse on; less has no mouse)\n");
    return 0;
}
