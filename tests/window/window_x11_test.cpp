// Both programs, and a probe of the PC layer, in windows of a private X
// server: what the window shows against ansilove's rendering of the same
// video memory (read from the running program), a PCX picture against its
// decoding, blink, keys and mouse through the X server, resizing, and the
// ways a window ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "platform/window/vga.h"
#include "tests/common/ansi_art.h"
#include "tests/common/files.h"
#include "tests/common/vt_session.h"
#include "tests/common/x_session.h"
#include "tests/pictures/pcx_samples.h"

namespace {

using wt::WindowProgram;

std::string bin(const std::string& name) { return dox_bin(name); }

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

class WindowTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { x = new wt::XServer(); }
    static void TearDownTestSuite() {
        delete x;
        x = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(x->ok()) << "Xvfb did not start";
        tmp = std::make_unique<TempDir>("window");
        dir = tmp->path();
    }
    void TearDown() override { tmp.reset(); }

    // Square pixels unless asked otherwise: what ansilove draws, pixel for pixel.
    std::unique_ptr<WindowProgram> start(const std::string& program,
                                         const std::vector<std::string>& env = {"DOX_DISPLAY=window",
                                                                                "DOX_ASPECT=square"}) {
        auto p = std::make_unique<WindowProgram>(*x, bin(program), dir, env);
        EXPECT_NE(p->window(), 0u) << "no window; stderr: " << read_file(dir + "/stderr.txt");
        return p;
    }
    // The screen as ansilove draws it, with a black surround.
    void expect_screen(WindowProgram& p, const char* where) {
        bool dark = false;
        const std::set<int> cells = wt::text_mismatch(p, dir, &dark);
        EXPECT_TRUE(cells.empty()) << where << ": " << cells.size() << " cells differ, the first "
                                   << (cells.empty() ? -1 : *cells.begin());
        EXPECT_TRUE(dark) << where << ": the surround is not black";
    }
    // The probe's bottom row once it reports `count` keys.
    std::string probe_report(WindowProgram& p, unsigned count) {
        char want[16];
        std::snprintf(want, sizeof want, "#%-4u", count);
        std::string row;
        for (int i = 0; i < 100; ++i) {
            const std::vector<uint8_t> mem = p.text_memory();
            row.clear();
            for (int c = 0; c < 80 && mem.size() == 4000; ++c) row.push_back(static_cast<char>(mem[2 * (24 * 80 + c)]));
            if (row.find(want) != std::string::npos) break;
            pause_ms(50);
        }
        return row;
    }

    static wt::XServer* x;
    std::unique_ptr<TempDir> tmp;
    std::string dir;
};

wt::XServer* WindowTest::x = nullptr;

TEST_F(WindowTest, ProbeShowsEveryCharacterAsAnsiloveDrawsIt) {
    auto p = start("window_probe");
    expect_screen(*p, "probe");
}

TEST_F(WindowTest, BlinkAlternatesBetweenScreenshotsHalfAPeriodApart) {
    auto p = start("window_probe");
    ASSERT_TRUE(wt::text_mismatch(*p, dir).empty());
    const std::vector<uint8_t> cells = p->text_memory();
    // A screenshot taken while the window is being drawn may hold parts of
    // two frames (likelier on a loaded machine): such a one tells nothing
    // and is left out. Both phases must turn up among the clean ones.
    // The waits between them differ (a quarter to a whole half period), so
    // that a screenshot that takes about a period on a loaded machine does
    // not meet the same phase every time.
    int seen[2] = {0, 0};
    int torn = 0;
    for (int i = 0; i < 60 && (seen[0] + seen[1] < 8 || !seen[0] || !seen[1]); ++i) {
        const int phase = wt::blink_phase(p->screenshot(), cells, dir);
        if (phase < 0)
            ++torn;
        else
            ++seen[phase];
        pause_ms(VGA_BLINK_HALF_MS * (1 + i % 4) / 4);
    }
    ASSERT_GE(seen[0] + seen[1], 4) << torn << " screenshots were neither phase of the blink";
    EXPECT_GT(seen[0], 0) << "the blinking characters never hid";
    EXPECT_GT(seen[1], 0) << "the blinking characters never showed";
}

TEST_F(WindowTest, KeysArriveAsPcPairs) {
    auto p = start("window_probe");
    struct Case {
        const char* keys;  // xdotool's names
        const char* pair;  // character and scan code, as the probe reports them
    } cases[] = {
        {"F1", "00 3B"},       {"F10", "00 44"},    {"Up", "00 48"},     {"Next", "00 51"},
        {"Home", "00 47"},     {"Delete", "00 53"}, {"KP_Home", "00 47"}, {"Return", "0D 1C"},
        {"Escape", "1B 01"},   {"BackSpace", "08 0E"}, {"Tab", "09 0F"},  {"space", "20 39"},
        {"a", "61 1E"},        {"shift+a", "41 1E"}, {"slash", "2F 35"},  {"ctrl+x", "18 2D"},
        {"ctrl+a", "01 1E"},   {"eacute", "82 00"}, {"KP_Enter", "0D 1C"},
    };
    unsigned count = 0;
    for (const Case& c : cases) {
        ASSERT_TRUE(p->keys(c.keys)) << c.keys;
        const std::string row = probe_report(*p, ++count);
        EXPECT_EQ(row.substr(0, 9), std::string("KEY ") + c.pair) << c.keys << ": " << row;
    }
}

TEST_F(WindowTest, MouseMotionInMickeysAndTheWheelAsMotion) {
    auto p = start("window_probe");
    ASSERT_TRUE(p->xdotool("mousemove --window %W 100 100"));
    pause_ms(200);
    auto totals = [&](long* mx, long* my) {
        for (int i = 0; i < 40; ++i) {
            const std::vector<uint8_t> mem = p->text_memory();
            std::string row;
            for (int c = 0; c < 80 && mem.size() == 4000; ++c) row.push_back(static_cast<char>(mem[2 * (24 * 80 + c)]));
            const size_t at = row.find("MOUSE");
            if (at != std::string::npos && std::sscanf(row.c_str() + at, "MOUSE %ld %ld", mx, my) == 2) return;
            pause_ms(50);
        }
    };
    long x0 = 0, y0 = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    totals(&x0, &y0);
    // Ten cells right and two down (cells of 9x16 pixels at the window's
    // scale): eight mickeys a cell.
    const wt::Image shot = p->screenshot();
    const int k = std::max(1, std::min(shot.w / 720, shot.h / 400));
    ASSERT_TRUE(p->xdotool("mousemove_relative --sync " + std::to_string(90 * k) + " " + std::to_string(32 * k)));
    for (int i = 0; i < 40 && (x1 - x0 != 80 || y1 - y0 != 16); ++i) {
        pause_ms(50);
        totals(&x1, &y1);
    }
    EXPECT_EQ(x1 - x0, 80);
    EXPECT_EQ(y1 - y0, 16);
    // Two steps of the wheel towards the user: two cells down.
    ASSERT_TRUE(p->xdotool("click --window %W --repeat 2 5"));
    for (int i = 0; i < 40 && y2 - y1 != 16; ++i) {
        pause_ms(50);
        totals(&x2, &y2);
    }
    EXPECT_EQ(x2 - x1, 0);
    EXPECT_EQ(y2 - y1, 16);
}

TEST_F(WindowTest, ResizedWindowScalesByWholeFactors) {
    auto p = start("window_probe");
    // A window that the screen does not hold whole cannot be read back.
    ASSERT_TRUE(p->xdotool("windowmove %W 0 0"));
    struct Case {
        int w, h;
    } sizes[] = {{1460, 820}, {800, 420}, {1590, 1190}};  // factors 2, 1 and 2
    for (const Case& s : sizes) {
        ASSERT_TRUE(p->xdotool("windowsize %W " + std::to_string(s.w) + " " + std::to_string(s.h)));
        wt::Image shot;
        for (int i = 0; i < 50 && (shot.w != s.w || shot.h != s.h); ++i) {
            pause_ms(50);
            shot = p->screenshot();
        }
        ASSERT_EQ(shot.w, s.w);
        ASSERT_EQ(shot.h, s.h);
        expect_screen(*p, ("at " + std::to_string(s.w) + "x" + std::to_string(s.h)).c_str());
    }
}

// The part of a screenshot that is not black.
struct Extent {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;  // inclusive
    int w() const { return x1 - x0 + 1; }
    int h() const { return y1 - y0 + 1; }
};
Extent lit_extent(const wt::Image& shot) {
    Extent e{shot.w, shot.h, -1, -1};
    for (int y = 0; y < shot.h; ++y)
        for (int x = 0; x < shot.w; ++x)
            if (shot.at(x, y) != 0) {
                e.x0 = std::min(e.x0, x);
                e.y0 = std::min(e.y0, y);
                e.x1 = std::max(e.x1, x);
                e.y1 = std::max(e.y1, y);
            }
    return e;
}

// The largest difference of a colour component between two pixels.
int color_distance(uint32_t a, uint32_t b) {
    int d = 0;
    for (int shift : {0, 8, 16}) d = std::max(d, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
    return d;
}

// Of the pixels of two pictures of one size, the share (in %) that differ
// by more than a little (a blend of two colours).
double share_unlike(const wt::Image& a, const wt::Image& b, int t = 16) {
    long unlike = 0;
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x) unlike += color_distance(a.at(x, y), b.at(x, y)) > t;
    return 100.0 * unlike / (static_cast<double>(a.w) * a.h);
}

// Without DOX_ASPECT the text screen fills a 4:3 area as a VGA monitor
// showed its 720x400: at the window's first size and resized to shapes
// wider and taller than 4:3, the screen of grey blanks is lit exactly over
// the largest centred 4:3 area, in its grey throughout. Its text is sharp:
// against ansilove's rendering enlarged without filtering, it has far fewer
// unlike pixels than a plain linear stretch of the same rendering has.
TEST_F(WindowTest, TextFillsAFourToThreeAreaByDefaultAndStaysSharp) {
    auto p = start("embedview", {"DOX_DISPLAY=window"});
    ASSERT_TRUE(p->xdotool("windowmove %W 0 0"));
    std::vector<uint8_t> mem;
    wt::Image shot;
    for (int i = 0; i < 100; ++i, pause_ms(100)) {
        mem = p->text_memory();
        std::string text;
        for (size_t j = 0; j < mem.size(); j += 2) text.push_back(static_cast<char>(mem[j]));
        shot = p->screenshot();
        if (text.find("Use our own viewer") != std::string::npos && shot.w > 0 && lit_extent(shot).h() > shot.h / 2)
            break;
    }
    ASSERT_EQ(mem.size(), 4000u);
    ASSERT_GT(shot.w, 0);
    EXPECT_EQ(shot.w * 3, shot.h * 4) << "the first window is not 4:3: " << shot.w << "x" << shot.h;
    const wt::Image ref = wt::ansilove(dir, mem.data());
    ASSERT_EQ(ref.w, 720);
    ASSERT_TRUE(write_file(dir + "/ref.ppm", [&] {
        std::string ppm = "P6 720 400 255\n";
        ppm.append(ref.rgb.begin(), ref.rgb.end());
        return ppm;
    }()));
    const std::string size = std::to_string(shot.w) + "x" + std::to_string(shot.h) + "!";
    const wt::Image nearest = wt::magick(dir + "/ref.ppm", "-sample " + size);
    const wt::Image linear = wt::magick(dir + "/ref.ppm", "-filter triangle -resize " + size);
    ASSERT_EQ(nearest.w, shot.w);
    ASSERT_EQ(linear.w, shot.w);
    // A screenshot taken while the window is drawn may hold parts of two
    // frames: the best of a few counts.
    const double plain = share_unlike(linear, nearest);
    double ours = share_unlike(shot, nearest);
    for (int i = 0; i < 10 && ours >= plain / 3; ++i, pause_ms(200)) {
        const wt::Image again = p->screenshot();
        if (again.w == shot.w && again.h == shot.h) ours = std::min(ours, share_unlike(again, nearest));
    }
    std::printf("unlike the unfiltered enlargement: %.2f %% of the pixels (a plain linear stretch: %.2f %%)\n", ours,
                plain);
    EXPECT_LT(ours, plain / 3) << "the text is blurred";
    // The extent, on a screen of grey blanks.
    p.reset();
    p = start("window_probe", {"DOX_DISPLAY=window"});
    ASSERT_TRUE(p->xdotool("windowmove %W 0 0"));
    ASSERT_TRUE(p->keys("f"));
    struct Case {
        int w, h;  // 0: the first size
    } sizes[] = {{0, 0}, {1500, 800}, {900, 1000}, {1000, 751}};
    for (const Case& c : sizes) {
        if (c.w) {
            ASSERT_TRUE(p->xdotool("windowsize %W " + std::to_string(c.w) + " " + std::to_string(c.h)));
        }
        const std::string where = c.w ? std::to_string(c.w) + "x" + std::to_string(c.h) : "first size";
        Extent e;
        long off_grey = -1;
        for (int i = 0; i < 60; ++i, pause_ms(100)) {
            shot = p->screenshot();
            if (shot.w == 0 || (c.w && (shot.w != c.w || shot.h != c.h))) continue;
            e = lit_extent(shot);
            off_grey = 0;
            for (int py = e.y0; py <= e.y1; ++py)
                for (int px = e.x0; px <= e.x1; ++px) off_grey += shot.at(px, py) != 0xAAAAAA;
            // Filled, 4:3 to the pixel, centred.
            if (off_grey == 0 && (e.w() == shot.w || e.h() == shot.h) && std::abs(e.w() * 3 - e.h() * 4) <= 4) break;
        }
        ASSERT_GT(shot.w, 0) << where;
        if (c.w) {
            ASSERT_EQ(shot.w, c.w) << where;
        }
        EXPECT_EQ(off_grey, 0) << where << ": pixels of the screen that are not its grey";
        EXPECT_TRUE(e.w() == shot.w || e.h() == shot.h) << where << ": " << e.w() << "x" << e.h() << " in " << shot.w
                                                        << "x" << shot.h;
        EXPECT_LE(std::abs(e.w() * 3 - e.h() * 4), 4) << where << ": " << e.w() << "x" << e.h() << " is not 4:3";
        EXPECT_LE(std::abs(e.x0 - (shot.w - 1 - e.x1)), 1) << where << ": not centred across";
        EXPECT_LE(std::abs(e.y0 - (shot.h - 1 - e.y1)), 1) << where << ": not centred down";
    }
}

TEST_F(WindowTest, ClosingTheWindowOrCtrlCEndsAsTheInterruptDoes) {
    for (const char* how : {"close", "ctrl+c"}) {
        auto p = start("window_probe");
        ASSERT_TRUE(wt::text_mismatch(*p, dir).empty());
        if (std::string(how) == "close")
            ASSERT_TRUE(p->close());
        else
            ASSERT_TRUE(p->keys(how));
        const int status = p->wait_exit();
        ASSERT_NE(status, -1) << how << ": still running";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << how << ": status " << status;
        EXPECT_FALSE(p->session_alive()) << how << ": a process is left";
    }
}

// Whether a process is gone: not there, or a zombie whose parent ended.
bool process_gone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// The ways the window goes without the program ending it, with and without
// a print command running (one that takes nothing, so that the print waits
// on it): the program ends at once with the status of the signal, and the
// command with it.
TEST_F(WindowTest, LostDisplayOrClosedWindowEndsTheProgramAndItsPrintCommand) {
    struct Case {
        const char* what;
        bool printing;
        int signal;
    } cases[] = {
        {"windowkill", false, SIGHUP}, {"server killed", false, SIGHUP}, {"windowkill", true, SIGHUP},
        {"server killed", true, SIGHUP}, {"close", true, SIGINT},
    };
    for (const Case& c : cases) {
        const std::string what = std::string(c.what) + (c.printing ? " while printing" : "");
        wt::XServer own;  // a server of its own, to be killed
        ASSERT_TRUE(own.ok());
        std::vector<std::string> env = {"DOX_DISPLAY=window", "DOX_ASPECT=square"};
        std::filesystem::remove(dir + "/pid");
        if (c.printing)
            env.push_back("DOX_PRINTER=|exec sh -c " + shell_quote("echo $$ > " + shell_quote(dir + "/pid") +
                                                                  "; exec sleep 100"));
        WindowProgram p(own, bin("embedview"), dir, env);
        ASSERT_NE(p.window(), 0u) << what;
        ASSERT_TRUE(wt::text_mismatch(p, dir).empty()) << what;
        pid_t command = 0;
        if (c.printing) {
            ASSERT_TRUE(p.keys("Return"));  // the pager
            pause_ms(300);
            ASSERT_TRUE(p.keys("F2"));  // print
            for (int i = 0; i < 200 && command <= 0; ++i, pause_ms(50))
                command = static_cast<pid_t>(std::atoi(read_file(dir + "/pid").c_str()));
            ASSERT_GT(command, 0) << what << ": no print command";
            bool shown = false;
            for (int i = 0; i < 100 && !shown; ++i, pause_ms(50)) {
                const std::vector<uint8_t> mem = p.text_memory();
                std::string text;
                for (size_t j = 0; j < mem.size(); j += 2) text.push_back(static_cast<char>(mem[j]));
                shown = text.find("Now Printing") != std::string::npos;
            }
            ASSERT_TRUE(shown) << what << ": the print's message never showed";
        }
        const auto start = std::chrono::steady_clock::now();
        if (std::string(c.what) == "windowkill")
            ASSERT_TRUE(p.xdotool("windowkill %W"));
        else if (std::string(c.what) == "close")
            ASSERT_TRUE(p.close());
        else
            ASSERT_EQ(kill(own.pid(), SIGKILL), 0);
        const int status = p.wait_exit(15000);
        const long ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                            .count();
        ASSERT_NE(status, -1) << what << ": still running after " << ms << " ms";
        std::printf("%s: ended after %ld ms\n", what.c_str(), ms);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << what << ": status " << status;
        EXPECT_FALSE(p.session_alive()) << what << ": a process is left";
        if (c.printing) {
            bool gone = false;
            for (int i = 0; i < 200 && !gone; ++i, pause_ms(25)) gone = process_gone(command);
            EXPECT_TRUE(gone) << what << ": the print command runs on";
        }
        EXPECT_EQ(read_file(dir + "/stderr.txt"), "") << what;
    }
}

TEST_F(WindowTest, EmbedviewMenuPagerClosingScreenAndThanks) {
    auto p = start("embedview");
    expect_screen(*p, "menu");
    ASSERT_TRUE(p->keys("Return"));
    pause_ms(300);
    expect_screen(*p, "pager");
    ASSERT_TRUE(p->keys("Next Next Down"));
    pause_ms(300);
    expect_screen(*p, "pager, two pages and a line on");
    // The search's line editor rings the bell at the start of its field;
    // the bell goes nowhere near the redirected standard output.
    ASSERT_TRUE(p->keys("F1"));
    pause_ms(300);
    ASSERT_TRUE(p->keys("BackSpace Left"));
    pause_ms(300);
    ASSERT_TRUE(p->keys("Escape"));
    pause_ms(300);
    expect_screen(*p, "pager after the search");
    ASSERT_TRUE(p->keys("Escape"));
    pause_ms(300);
    expect_screen(*p, "closing screen");
    ASSERT_TRUE(p->keys("space"));
    const int status = p->wait_exit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(p->session_alive());
    // No terminal: the console's last screen goes to standard output.
    EXPECT_EQ(p->stdout_text(), "Thanks for choosing QOR/Dawnquill!\n");
}

class FileviewWindowTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        std::string doc;
        for (int i = 0; i < 60; ++i) doc += "Line " + std::to_string(i) + " of the document\r\n";
        ASSERT_TRUE(write_file(dir + "/TORVAST.DOX", doc + "\x0c"));
        const pcx::Sample* s = pcx::find_sample("shapes.pcx");
        ASSERT_TRUE(s && pcx::make_sample(dir, *s));
        ASSERT_EQ(std::rename((dir + "/shapes.pcx").c_str(), (dir + "/A.PCX").c_str()), 0);
        rgb = pcx::read_rgb(dir + "/A.PCX", s->encoder);
        ASSERT_EQ(rgb.size(), 3u * 320 * 200);
    }
    std::string rgb;
};

// Chosen without being asked for: no terminal, but a display.
TEST_F(FileviewWindowTest, TextAndPictureWithoutATerminal) {
    auto p = start("fileview_window", {"DOX_ASPECT=square"});
    expect_screen(*p, "header and text");
    EXPECT_NE(p->stdout_text().find("Loading doc file..."), std::string::npos) << p->stdout_text();
    ASSERT_TRUE(p->keys("F1"));
    // The picture through the DAC's 6 bits, at 4:3: ImageMagick enlarges the
    // 320x200 frame to 640x480, in whole factors of that in the window.
    std::string ppm = "P6 320 200 255\n";
    for (unsigned char v : rgb) ppm.push_back(static_cast<char>((v >> 2) << 2 | (v >> 2) >> 4));
    ASSERT_TRUE(write_file(dir + "/frame.ppm", ppm));
    const wt::Image frame = wt::magick(dir + "/frame.ppm", "-sample 640x480!");
    ASSERT_EQ(frame.w, 640);
    long wrong = -1;
    for (int i = 0; i < 60 && wrong != 0; ++i) {
        pause_ms(100);
        const wt::Image shot = p->screenshot();
        const int k = std::max(1, std::min(shot.w / 640, shot.h / 480));
        const int ox = (shot.w - 640 * k) / 2, oy = (shot.h - 480 * k) / 2;
        wrong = 0;
        for (int py = 0; py < shot.h; ++py)
            for (int px = 0; px < shot.w; ++px) {
                const bool inside = px >= ox && px < ox + 640 * k && py >= oy && py < oy + 480 * k;
                const uint32_t want = inside ? frame.at((px - ox) / k, (py - oy) / k) : 0;
                wrong += shot.at(px, py) != want;
            }
    }
    EXPECT_EQ(wrong, 0) << "pixels unlike the decoded picture";
    ASSERT_TRUE(p->keys("Escape"));
    pause_ms(300);
    expect_screen(*p, "text after the picture");
    ASSERT_TRUE(p->keys("Escape"));
    const int status = p->wait_exit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// ANSI art whose SAUCE record asks for iCE colours, over the whole screen:
// the window draws bit 7 as a bright background, as ansilove's iCE option
// does, and keeps it so (no blink) across half periods of the blink.
TEST_F(FileviewWindowTest, IceArtAsAnsiloveDrawsItInIceColours) {
    ASSERT_TRUE(write_file(dir + "/ice.ans", ansi_art::screen() + ansi_art::sauce(true)));
    WindowProgram p(*x, bin("fileview_window"), dir, {"DOX_DISPLAY=window", "DOX_ASPECT=square"}, {"ice.ans"});
    ASSERT_NE(p.window(), 0u) << "no window; stderr: " << read_file(dir + "/stderr.txt");
    ASSERT_TRUE(p.keys("Tab"));
    for (int shot = 0; shot < 3; ++shot) {
        bool dark = false;
        const std::set<int> cells = wt::text_mismatch(p, dir, &dark, 60, true);
        EXPECT_TRUE(cells.empty()) << "shot " << shot << ": " << cells.size() << " cells differ, the first "
                                   << (cells.empty() ? -1 : *cells.begin());
        pause_ms(VGA_BLINK_HALF_MS);
    }
    const std::vector<uint8_t> mem = p.text_memory();
    ASSERT_EQ(mem.size(), 4000u);
    EXPECT_EQ(mem[1], 0x00);
    int bright = 0;
    for (int i = 0; i < 2000; ++i) bright += (mem[2 * i + 1] & 0x80) != 0;
    EXPECT_GT(bright, 900) << "the art on the screen has bit 7 in its cells";
    ASSERT_TRUE(p.keys("Escape"));
    ASSERT_TRUE(p.keys("Escape"));
    const int status = p.wait_exit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(FileviewWindowTest, LoadingFailureReachesStandardOutputWithoutAWindow) {
    std::filesystem::remove(dir + "/TORVAST.DOX");
    WindowProgram p(*x, bin("fileview_window"), dir, {"DOX_DISPLAY=window", "DOX_ASPECT=square"});
    const int status = p.wait_exit();
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 255);
    const std::string out = p.stdout_text();
    EXPECT_NE(out.find("Loading doc file..."), std::string::npos) << out;
    EXPECT_NE(out.find("TORVAST.DOX"), std::string::npos) << out;
    EXPECT_NE(out.find("not found"), std::string::npos) << out;
    EXPECT_EQ(command_output("DISPLAY=" + x->display() + " xdotool search --pid " + std::to_string(p.pid())), "");
}

// Started from a terminal: which presenter shows the program, where the
// console's last screen goes and in which colours (the window leaves the
// thanks line as the terminal device does), and that what the libraries say
// while a window is looked for stays unseen.
TEST_F(WindowTest, TheChoiceOfPresenterFromATerminal) {
    struct Case {
        const char* what;
        std::vector<std::string> env;
        bool window;
    } cases[] = {
        {"a display, no DOX_DISPLAY", {"DISPLAY=" + x->display()}, false},
        {"DOX_DISPLAY=terminal", {"DISPLAY=" + x->display(), "DOX_DISPLAY=terminal"}, false},
        {"DOX_DISPLAY=window without a display", {"DISPLAY=", "DOX_DISPLAY=window"}, false},
        {"DOX_DISPLAY=window without a display or XDG_RUNTIME_DIR",
         {"DISPLAY=", "DOX_DISPLAY=window", "XDG_RUNTIME_DIR="},
         false},
        {"DOX_DISPLAY=window", {"DISPLAY=" + x->display(), "DOX_DISPLAY=window"}, true},
        {"TERM=dumb and a display", {"DISPLAY=" + x->display(), "TERM=dumb"}, true},
    };
    std::vector<VtCell> terminal_thanks;  // as the terminal device left it
    for (const Case& c : cases) {
        VtSession vt;
        std::vector<std::string> env = {"XDG_RUNTIME_DIR=" + dir, "WAYLAND_DISPLAY=", "DOX_ASPECT=square"};
        env.insert(env.end(), c.env.begin(), c.env.end());
        const bool dumb = std::find(c.env.begin(), c.env.end(), "TERM=dumb") != c.env.end();
        vt.start({bin("embedview")}, env, dir);
        WindowProgram p(*x, vt.pid(), bin("embedview"));
        // The menu, in the terminal or in the window.
        if (c.window) {
            ASSERT_NE(p.window(), 0u) << c.what;
            expect_screen(p, c.what);
            vt.settle(200);
            EXPECT_FALSE(vt.altscreen()) << c.what << ": the terminal was taken";
            ASSERT_TRUE(p.keys("Return"));  // the pager
            pause_ms(300);
            ASSERT_TRUE(p.keys("Escape"));  // the closing screen
            bool closing = false;
            for (int i = 0; i < 300 && !closing; ++i) {
                pause_ms(50);
                const std::vector<uint8_t> mem = p.text_memory();
                std::string text;
                for (size_t j = 0; j < mem.size(); j += 2) text.push_back(static_cast<char>(mem[j]));
                closing = text.find("Thank you for reading") != std::string::npos;
            }
            ASSERT_TRUE(closing) << c.what;
            ASSERT_TRUE(p.keys("space"));
        } else {
            ASSERT_TRUE(vt.wait_until([&] {
                for (int r = 1; r <= vt.rows(); ++r)
                    if (vt.row_text(r).find("Use our own viewer") != std::string::npos) return true;
                return false;
            }, 15000)) << c.what;
            EXPECT_EQ(command_output("DISPLAY=" + x->display() + " xdotool search --pid " + std::to_string(vt.pid())), "")
                << c.what << ": a window opened";
            vt.send("\r");
            vt.settle(300);
            vt.send("\x1b");
            ASSERT_TRUE(vt.wait_until([&] {
                for (int r = 1; r <= vt.rows(); ++r)
                    if (vt.row_text(r).find("Thank you for reading") != std::string::npos) return true;
                return false;
            }, 15000)) << c.what;
            vt.send(" ");
        }
        EXPECT_EQ(WEXITSTATUS(vt.wait_exit(15000)), 0) << c.what;
        // The thanks line stays in the terminal either way, in the same
        // colours (plain where the terminal has none).
        const std::string thanks_text = "Thanks for choosing QOR/Dawnquill!";
        int thanks = 0;
        std::string all;
        for (int r = 1; r <= vt.rows(); ++r) {
            if (vt.row_text(r) == thanks_text) thanks = r;
            all += vt.row_text(r) + "\n";
        }
        ASSERT_GT(thanks, 0) << c.what << "\n" << all;
        EXPECT_EQ(all.find("XDG_RUNTIME_DIR"), std::string::npos) << c.what << "\n" << all;
        std::vector<VtCell> cells;
        for (int col = 1; col <= static_cast<int>(thanks_text.size()); ++col) cells.push_back(vt.cell(thanks, col));
        if (terminal_thanks.empty()) {
            terminal_thanks = cells;
            ASSERT_TRUE(std::any_of(cells.begin(), cells.end(), [](const VtCell& v) { return v.fg >= 0; }))
                << "the terminal left the thanks line without colours";
        }
        for (size_t i = 0; i < cells.size(); ++i) {
            const VtCell want = dumb ? VtCell{} : terminal_thanks[i];
            EXPECT_EQ(std::vector<int>({cells[i].fg, cells[i].bg, cells[i].bold, cells[i].blink}),
                      std::vector<int>({want.fg, want.bg, want.bold, want.blink}))
                << c.what << ": column " << i + 1;
        }
    }
}

}  // namespace
