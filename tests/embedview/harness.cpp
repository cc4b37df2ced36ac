/*
 * Feeds a scripted list of events to the program and keeps a snapshot of the PC before each one.
 * ev_run installs a wait hook, runs the body and lets the hook record a step, then push the next
 * event's input whenever the program waits with no key pending. The small builders make the
 * events, ev_viewer frames them with the keys that enter and leave the pager, and ev_char, ev_attr
 * and ev_text_at read cells back out of a recorded screen. Because the program keeps its state in
 * globals, EvTest::SetUp puts them back before each test.
 */
#include "tests/embedview/harness.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "platform/presenter.h"

EvEvent ev_key(uint8_t ch) {
    EvEvent e{EvEvent::KEY};
    e.ch = ch;
    return e;
}

EvEvent ev_ext(uint8_t scan) {
    EvEvent e{EvEvent::EXT};
    e.scan = scan;
    return e;
}

EvEvent ev_text(const std::string& text) {
    EvEvent e{EvEvent::TEXT};
    e.text = text;
    return e;
}

EvEvent ev_mouse(int dx, int dy) {
    EvEvent e{EvEvent::MOUSE};
    e.dx = dx;
    e.dy = dy;
    return e;
}

EvEvent ev_probe(const std::string& name) {
    EvEvent e{EvEvent::PROBE};
    e.name = name;
    return e;
}

EvEvent ev_call(std::function<void()> call) {
    EvEvent e{EvEvent::CALL};
    e.call = std::move(call);
    return e;
}

EvEvent ev_when(EvEvent event, std::function<bool()> gate) {
    event.gate = std::move(gate);
    return event;
}

EvEvent ev_named(const std::string& name, EvEvent event) {
    event.name = name;
    return event;
}

std::vector<EvEvent> ev_each(const std::string& name, const std::vector<EvEvent>& events) {
    std::vector<EvEvent> out;
    for (const EvEvent& e : events) {
        out.push_back(e);
        out.push_back(ev_probe(name));
    }
    return out;
}

const EvStep& EvRun::at(const std::string& name, size_t k) const {
    size_t seen = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        // The count goes up only on a name that matches, so with names a, b, a the call at("a", 1)
        // gives steps[2]. After a failed search it holds the number of matches for the message.
        if (names[i] == name && seen++ == k) return steps[i];
    }
    throw std::out_of_range("no step \"" + name + "\" number " + std::to_string(k) + " (" + std::to_string(seen) +
                            " so called of " + std::to_string(steps.size()) + " steps)");
}

std::function<bool()> ev_clock_moved() {
    // Shared, because events and their gates are copied into several vectors and all copies must
    // compare with the same first reading. The value -1 means not asked yet.
    auto first = std::make_shared<int64_t>(-1);
    return [first] {
        const auto now = static_cast<int64_t>(headless_clock_ms());
        if (*first < 0) *first = now;
        return now > *first;
    };
}

EvStep ev_now() {
    EvStep s;
    s.top_line = top_line;
    const uint8_t* m = pc_text_memory();
    // A copy, so that later drawing cannot change a step already recorded.
    s.screen.assign(m, m + 2 * PC_TEXT_CELLS);
    s.clock_ms = headless_clock_ms();
    s.console_size = headless_console().size();
    return s;
}

EvRun ev_run(const std::vector<EvEvent>& events, const std::function<int()>& body) {
    EvRun run;
    size_t next = 0;
    // Events without input (probes, calls) are followed at once by the next
    // event whose gate holds, so that a wait never ends without input only
    // because a probe was taken there.
    headless_set_wait_hook([&](unsigned) {
        while (next < events.size() && !pc_keys_queued() && headless_keys_left() == 0) {
            const EvEvent& e = events[next];
            // A closed gate also holds back the events behind it, so their order is kept. The
            // program gets no input at this wait, and the gate is asked again at the next one.
            if (e.gate && !e.gate()) return;
            // Recorded before the event acts, so the step of a CALL shows the state before its
            // function ran. To see the effect, a probe must follow.
            run.steps.push_back(ev_now());
            run.names.push_back(e.name);
            ++next;
            switch (e.kind) {
            case EvEvent::KEY:
                headless_push_key(e.ch, 0);
                return;
            case EvEvent::EXT:
                headless_push_ext(e.scan);
                return;
            case EvEvent::TEXT:
                headless_push_text(e.text);
                return;
            case EvEvent::MOUSE:
                headless_push_mouse(e.dx, e.dy);
                return;
            case EvEvent::PROBE:
                // Leaves only the switch; the loop goes on to the next event at the same wait.
                break;
            case EvEvent::CALL:
                e.call();
                break;
            }
        }
    });
    try {
        run.status = body();
    } catch (const HeadlessStop& stop) {
        run.status = stop.status;
        run.out_of_keys = stop.out_of_keys;
    }
    // The hook refers to locals of this function and must be gone before they are.
    headless_set_wait_hook(nullptr);
    run.events_used = next;
    run.steps.push_back(ev_now());
    run.names.push_back("end");
    return run;
}

std::vector<EvEvent> ev_viewer(const std::vector<EvEvent>& pager_events) {
    std::vector<EvEvent> all{ev_named("menu", ev_key('\r')), ev_probe("pager")};
    all.insert(all.end(), pager_events.begin(), pager_events.end());
    all.push_back(ev_named("leave", ev_key(KEY_ESC)));
    all.push_back(ev_named("closing", ev_key('x')));
    return all;
}

uint8_t ev_char(const EvStep& s, int col, int row) {
    // Columns and rows count from 1, and each cell is a character byte followed by its attribute.
    // Column 31, row 12 is cell 11 * 80 + 30 = 910, so its character is byte 1820 and its
    // attribute byte 1821.
    return s.screen[2 * ((row - 1) * 80 + (col - 1))];
}

uint8_t ev_attr(const EvStep& s, int col, int row) {
    return s.screen[2 * ((row - 1) * 80 + (col - 1)) + 1];
}

std::string ev_text_at(const EvStep& s, int col, int row, int len) {
    std::string out;
    for (int i = 0; i < len; ++i) out.push_back(static_cast<char>(ev_char(s, col + i, row)));
    return out;
}

void EvTest::SetUp() {
    headless_reset();
    headless_set_mouse_setup(0);
    mouse_active = 0;
    top_line = 0;
    case_sensitive = 0;
    search_input[0] = '\0';
    search_pattern[0] = '\0';
    win_field_bg = 4;
    win_fill_char = 0xB0;
    win_init(screen_window, 0, 0, 80, 25, 0, 1);
}

std::vector<std::string> ev_doc_lines() {
#if EV_DOC_LINES == 8
    return {
        "DoX flow test document",
        "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xBF",
        "\xB3 box  \xB3",
        "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xD9",
        "",
        "Second part after an empty line.",
        "1234567890123456789012345678901234567890123456789012345678901234567890123456789",
        "Last line.",
    };
#else
    std::vector<std::string> lines;
    for (int i = 0; i < EV_DOC_LINES; ++i) {
        char text[64];
        std::snprintf(text, sizeof text, "Line %03d of the test document.", i);
        lines.push_back(text);
    }
#if EV_DOC_LINES == 238
    lines[0] = "Welcome to the DoX test document";
    lines[3] = "DOX in capitals and again DOX";
    lines[5] = "dox in small letters";
    lines[7] = "aaaa";
    lines[8] = "aaa";
    lines[9] = "";
    // The literal is split because the hex escape would otherwise take the following e as one more
    // digit.
    lines[12] = "Gr\x81\xE1" "e \xB3 box";
    lines[219] = "The needle is only here";
#endif
    return lines;
#endif
}

std::string ev_doc_crlf() {
    std::string out;
    for (const std::string& line : ev_doc_lines()) out += line + "\r\n";
    return out;
}
