// Test support for embedview: runs the program (or a part of it) against the
// headless presenter with a list of input events, and records the state of
// the PC each time the program waits for the next event.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "embedview/embedview.h"
#include "platform/headless/headless.h"
#include "platform/keys.h"
#include "tests/common/files.h"

// One input event. It is handed to the program at a wait of the program
// when no key is pending and its gate (if any) holds. A probe or a call is
// followed at the same wait by the next event whose gate holds.
struct EvEvent {
    enum Kind { KEY, EXT, TEXT, MOUSE, PROBE, CALL } kind;
    uint8_t ch = 0;
    uint8_t scan = 0;
    int dx = 0, dy = 0;
    std::string text;
    std::function<bool()> gate;
    std::function<void()> call;
    std::string name;  // names the step recorded before the event
};

EvEvent ev_key(uint8_t ch);
EvEvent ev_ext(uint8_t scan);
EvEvent ev_text(const std::string& text);  // all characters at once
EvEvent ev_mouse(int dx, int dy);
EvEvent ev_probe(const std::string& name = "");  // no input, only a recorded step
EvEvent ev_call(std::function<void()> call);  // runs call, no input
EvEvent ev_when(EvEvent event, std::function<bool()> gate);
// The step recorded before the event is called name (see EvRun::at).
EvEvent ev_named(const std::string& name, EvEvent event);
// The events, each followed by a probe called name: at(name, k) is the
// state after event k.
std::vector<EvEvent> ev_each(const std::string& name, const std::vector<EvEvent>& events);
// A gate that opens once the clock has moved on from where it stood when
// the gate was first asked: for input after a timed message box, which
// must not arrive while the box's delay runs.
std::function<bool()> ev_clock_moved();

// The state when the program waited for an event (and, last, at its end).
struct EvStep {
    int16_t top_line;
    std::vector<uint8_t> screen;  // the 2000 visible cells, 2 bytes each
    uint64_t clock_ms;
    size_t console_size;
};

struct EvRun {
    int status = 0;            // what the body returned, or the exit status
    bool out_of_keys = false;  // the program waited after the last event
    size_t events_used = 0;
    std::vector<EvStep> steps;  // steps[k]: before event k; the last: at the end
    std::vector<std::string> names;  // names[k]: the name of steps[k]; the last is "end"

    // The step recorded before the event of that name, of several so called
    // the k-th (from 0); "end" is the state at the end. Throws, and so fails
    // the test, when there is no such step.
    const EvStep& at(const std::string& name, size_t k = 0) const;
};

// Runs body (the whole program by default) with the events.
EvRun ev_run(const std::vector<EvEvent>& events,
             const std::function<int()>& body = embedview_main);

// The menu's Enter, then the pager with the given events, then ESC and the
// key that ends the closing screen. The steps are called "menu" (before
// Enter), "pager" (the pager shown, before the given events), "leave"
// (before ESC) and "closing" (the closing screen).
std::vector<EvEvent> ev_viewer(const std::vector<EvEvent>& pager_events);

uint8_t ev_char(const EvStep& s, int col, int row);
uint8_t ev_attr(const EvStep& s, int col, int row);
std::string ev_text_at(const EvStep& s, int col, int row, int len);
// The current video memory as a step.
EvStep ev_now();

// A temporary folder that is the working folder while it lives.
struct EvTempDir : TempDir {
    EvTempDir() : TempDir("ev") {}
    WorkingDir here{path()};
};

// Resets the headless PC and the program's state before each test.
class EvTest : public ::testing::Test {
  protected:
    void SetUp() override;
};

// The lines of the document the test binary carries, in code page 437, as
// the test's own CMakeLists made it (EV_DOC_LINES names which).
std::vector<std::string> ev_doc_lines();
// The document as the export writes it: each line followed by CR LF.
std::string ev_doc_crlf();
