// Runs a program in a pseudo-terminal whose output goes through a real
// terminal emulator (libvterm), and reads back its screen: characters,
// colours, cursor and modes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct VTerm;
struct VTermScreen;

struct VtCell {
    std::string text;  // UTF-8 of the cell's character ("" for an empty cell)
    int fg = -1;       // nearest PC colour 0-15, -1 for the terminal's default
    int bg = -1;
    bool blink = false;
    bool bold = false;
    bool reverse = false;
    bool underline = false;
};

class VtSession {
public:
    VtSession(int rows = 25, int cols = 80);
    ~VtSession();
    VtSession(const VtSession&) = delete;
    VtSession& operator=(const VtSession&) = delete;

    // Starts argv[0] with the given extra environment (NAME=value) in dir.
    // TERM defaults to xterm-256color and LANG to C.UTF-8 unless env sets them.
    void start(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
               const std::string& dir = "");
    void send(const std::string& bytes);
    // Reads output for up to ms milliseconds, or until pred holds.
    bool wait_until(const std::function<bool()>& pred, int ms = 5000);
    // Reads output until none has come for quiet_ms (the frame is complete).
    void settle(int quiet_ms = 150, int max_ms = 5000);
    bool wait_text(int row, int col, const std::string& text, int ms = 5000);
    // Waits for the program to end; its exit status (128 + signal when it
    // was killed), or -1 when it did not end in time.
    int wait_exit(int ms = 5000);
    void resize(int rows, int cols);
    // Makes the emulated terminal answer its device attributes question
    // (ESC [ c) with `reply` instead of the emulator's own answer, and
    // report a text area of px_w x px_h pixels (also to ESC [ 14 t).
    void set_terminal_identity(const std::string& reply, int px_w = 0, int px_h = 0);
    void kill_child(int sig);
    // Closes the terminal under the program, as when its window is closed.
    void close_terminal();

    // 1-based rows and columns of the emulator's screen.
    std::string row_text(int row) const;  // trailing blanks removed
    std::string text(int row, int col, int len) const;
    VtCell cell(int row, int col) const;
    int cursor_row() const;  // 1-based
    int cursor_col() const;
    bool cursor_visible() const { return cursor_visible_; }
    bool altscreen() const { return altscreen_; }
    int mouse_mode() const { return mouse_mode_; }
    int cursor_shape() const { return cursor_shape_; }  // 1 block, 2 underline
    bool cursor_blink() const { return cursor_blink_; }
    int bells() const { return bells_; }
    size_t bytes_received() const { return output_.size(); }
    const std::string& output() const { return output_; }
    pid_t pid() const { return pid_; }
    int rows() const { return rows_; }
    int cols() const { return cols_; }
    bool exited() const { return exited_; }

    // Screen callbacks (public for the C callbacks).
    bool cursor_visible_ = true;
    bool altscreen_ = false;
    int mouse_mode_ = 0;
    int cursor_shape_ = 1;
    bool cursor_blink_ = false;
    int bells_ = 0;
    int cur_row_ = 0, cur_col_ = 0;

private:
    bool pump(int timeout_ms);
    int rows_, cols_;
    int master_ = -1;
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = -1;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    std::string output_;
    size_t scanned_ = 0;
    void* output_target_ = nullptr;
    int px_w_ = 0, px_h_ = 0;

public:
    std::string da_reply_;  // empty: the emulator answers

public:
    // The exact colours of a cell as 0xRRGGBB (after the emulator's palette
    // for indexed colours), -1 for the terminal's default colour.
    void cell_rgb(int row, int col, int* fg, int* bg) const;
    // The 256-colour palette indexes of a cell's colours, -1 for a colour
    // that is not given by index (the default, or one given as RGB).
    void cell_index(int row, int col, int* fg, int* bg) const;
};

// Path of a built program (next to the test binaries), from the
// DOX_BIN_DIR compile definition.
std::string dox_bin(const std::string& name);
