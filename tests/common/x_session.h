// Programs in windows of a private X server: Xvfb on a display number of
// its own choosing, the program started without a terminal (a session of
// its own, input from /dev/null), its window found by its process id,
// screenshots read from the server, its video memory read from the running
// process, input by xdotool, and the close button as a window manager
// presses it (WM_DELETE_WINDOW).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "tests/common/window_pictures.h"

namespace wt {

class XServer {
  public:
    XServer();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    bool ok() const { return !display_.empty(); }
    const std::string& display() const { return display_; }
    pid_t pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
};

class WindowProgram {
  public:
    // Starts exe in dir with DISPLAY set to the server's and the extra
    // environment (NAME=value) and arguments; standard output goes to
    // dir/stdout.txt.
    WindowProgram(const XServer& x, const std::string& exe, const std::string& dir,
                  const std::vector<std::string>& env = {}, const std::vector<std::string>& args = {});
    // A program started otherwise (in a terminal), already running.
    WindowProgram(const XServer& x, pid_t running, const std::string& exe);
    ~WindowProgram();
    WindowProgram(const WindowProgram&) = delete;
    WindowProgram& operator=(const WindowProgram&) = delete;

    pid_t pid() const { return pid_; }
    // The program's window, waited for; 0 when none came.
    unsigned long window();
    // The window's pixels now (an empty image when it cannot be read).
    Image screenshot();
    // The 2000 visible cells of the program's text video memory now.
    std::vector<uint8_t> text_memory();
    // Runs xdotool with the arguments ("%W" stands for the window).
    bool xdotool(const std::string& args);
    // Focuses the window and presses keys (xdotool key names).
    bool keys(const std::string& names);
    // Asks the window to close, as a window manager's close button does.
    bool close();
    // Waits for the end (up to ms); the wait status, or -1.
    int wait_exit(int ms = 10000);
    // Whether any process of the program's session is left.
    bool session_alive() const;
    std::string stdout_text() const;

  private:
    const XServer& x_;
    std::string exe_, dir_;
    pid_t pid_ = -1;
    bool reaped_ = false;
    bool ours_ = true;  // started here, ended here
    void find_text_memory();
    unsigned long window_ = 0;
    uint64_t text_address_ = 0;
};

// Waits until the window shows the program's text video memory as ansilove
// draws it (in either phase of the blink), scaled by the largest whole
// factor that fits and centred on black. The cells that still differ at the
// end (characters of font_differences() not counted); *surround_dark tells
// whether everything outside the screen was black. With `ice`, bit 7 is
// drawn as a bright background (ansilove's iCE colours), nothing blinking.
std::set<int> text_mismatch(WindowProgram& p, const std::string& dir, bool* surround_dark = nullptr,
                            int tries = 60, bool ice = false);

// Which phase of the blink a screenshot shows: 1 shown, 0 hidden, -1
// neither (or a picture that is not the screen).
int blink_phase(const Image& shot, const std::vector<uint8_t>& cells, const std::string& dir);

}  // namespace wt
