// The PC's video settings on the headless PC: what bit 7 of an attribute
// means (int 10h function 10h/03h), how a mode set puts it back, and that
// a device is told of a change of it though no cell changed.
#include <gtest/gtest.h>

#include "platform/headless/headless.h"
#include "platform/pc.h"

namespace {

// One presentation; returns whether the device was told the text changed.
bool present_once() {
    const unsigned before = headless_text_changes();
    pc_delay(1);
    return headless_text_changes() != before;
}

TEST(PcVideo, BlinkOrIntensityAsInt10hSetsItAndAModeSetResetsIt) {
    headless_reset();
    pc_bios_set_mode(3);
    EXPECT_TRUE(pc_bios_blink()) << "the power-on state blinks";
    present_once();
    EXPECT_FALSE(headless_shown_intensity());
    const struct {
        const char* what;
        void (*act)();
        bool blink;    // what bit 7 does afterwards
        bool changed;  // the device is told of it
    } steps[] = {
        {"nothing done: nothing to tell", [] {}, true, false},
        {"BL 0: intensity", [] { pc_bios_set_blink(0); }, false, true},
        {"BL 0 again: no change", [] { pc_bios_set_blink(0); }, false, false},
        {"BL 2 is no setting", [] { pc_bios_set_blink(2); }, false, false},
        {"BL 1: blink", [] { pc_bios_set_blink(1); }, true, true},
        {"BL 0 once more", [] { pc_bios_set_blink(0); }, false, true},
        {"a text mode set blinks again", [] { pc_bios_set_mode(3); }, true, true},
        {"BL 0 before graphics", [] { pc_bios_set_blink(0); }, false, true},
        {"a graphics mode set blinks again", [] { pc_bios_set_mode(0x13); }, true, false},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(pc_bios_blink(), s.blink);
        // In graphics mode the text is not shown, but the change is still
        // the snapshot's.
        const bool changed = present_once();
        if (pc_bios_get_mode() == 3) {
            EXPECT_EQ(changed, s.changed);
        }
        EXPECT_EQ(headless_shown_intensity(), !s.blink);
    }
}

}  // namespace
