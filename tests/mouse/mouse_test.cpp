// The mouse driver interface against the headless PC's driver.
#include <gtest/gtest.h>

#include <vector>

#include "mouse/mouse.h"
#include "platform/headless/headless.h"

namespace {

// Copies the AX value of each recorded driver call, in order, so that a test can compare the whole
// sequence of function numbers at once. An empty result means that no call was recorded.
std::vector<uint16_t> functions_called() {
    std::vector<uint16_t> out;
    for (const PcRegs& r : headless_mouse_calls()) out.push_back(r.ax);
    return out;
}

TEST(MouseTest, PresentOnlyWithADriverThatFindsAMouse) {
    // Setups: 0 vector 0000:0000, 1 a lone IRET, 2 a driver without a
    // mouse, 3 a driver with a mouse.
    const struct {
        int setup;
        int16_t present;
        // Setups 0 and 1 expect an empty list: mouse_present must tell from the vector and the
        // code behind it that there is no driver, without calling it.
        std::vector<uint16_t> calls;
    } cases[] = {
        {0, 0, {}},
        {1, 0, {}},
        {2, 0, {0x00}},
        {3, 1, {0x00}},
    };
    for (const auto& c : cases) {
        // The recorded calls have to start empty for each setup, because the sequence is compared
        // exactly below.
        headless_reset();
        headless_set_mouse_setup(c.setup);
        EXPECT_EQ(mouse_present(), c.present) << "setup " << c.setup;
        EXPECT_EQ(functions_called(), c.calls) << "setup " << c.setup;
    }
}

TEST(MouseTest, MotionGivesOnlyTheDirection) {
    const struct {
        const char* name;
        std::vector<std::pair<int, int>> motion;  // (dx, dy) fed before the reading
        int16_t direction;
    } cases[] = {
        {"one mickey down", {{0, 1}}, MOUSE_DOWN},
        {"far down", {{0, 200}}, MOUSE_DOWN},
        {"one mickey up", {{0, -1}}, MOUSE_UP},
        {"far up", {{0, -200}}, MOUSE_UP},
        {"none", {}, MOUSE_NONE},
        {"down and back up", {{0, 24}, {0, -24}}, MOUSE_NONE},
        {"up, more down", {{0, -8}, {0, 9}}, MOUSE_DOWN},
        {"horizontal only", {{40, 0}, {-3, 0}}, MOUSE_NONE},
        {"diagonal", {{-50, -2}}, MOUSE_UP},
    };
    for (const auto& c : cases) {
        headless_reset();
        headless_set_mouse_setup(3);
        ASSERT_EQ(mouse_present(), 1);
        // Motions fed before one reading add up: -8 and then 9 leave 1, which reads as down, while
        // 24 and -24 leave 0, which reads as none.
        for (const auto& [dx, dy] : c.motion) headless_push_mouse(dx, dy);
        int16_t direction = -1;
        mouse_motion(&direction);
        EXPECT_EQ(direction, c.direction) << c.name;
        // The reading set the counters back.
        mouse_motion(&direction);
        EXPECT_EQ(direction, MOUSE_NONE) << c.name;
        // Call 0 came from mouse_present above, so the first reading is call 1.
        EXPECT_EQ(headless_mouse_calls()[1].ax, 0x0B) << c.name;
    }
}

TEST(MouseTest, SpeedSetsBothSensitivitiesAndTheThreshold) {
    headless_reset();
    headless_set_mouse_setup(3);
    mouse_set_speed(15, 15);
    // Two different values show which argument goes where: 50 must arrive in both BX and CX, and
    // 64 in DX. The equal pair before it could not show a swap.
    mouse_set_speed(50, 64);
    const std::vector<PcRegs>& calls = headless_mouse_calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].ax, 0x1A);
    EXPECT_EQ(calls[0].bx, 15);
    EXPECT_EQ(calls[0].cx, 15);
    EXPECT_EQ(calls[0].dx, 15);
    EXPECT_EQ(calls[1].bx, 50);
    EXPECT_EQ(calls[1].cx, 50);
    EXPECT_EQ(calls[1].dx, 64);
}

TEST(MouseTest, ResetAndCallGiveTheDriversAx) {
    headless_reset();
    headless_set_mouse_setup(3);
    EXPECT_NE(mouse_reset(), 0);
    headless_reset();
    headless_set_mouse_setup(2);
    EXPECT_EQ(mouse_reset(), 0);
    // Only the low byte names the function; the other registers are 0.
    headless_reset();
    headless_set_mouse_setup(3);
    // The high byte 0x01 has to be dropped, so the driver sees AX 0x001A.
    mouse_call(0x11A);
    ASSERT_EQ(headless_mouse_calls().size(), 1u);
    const PcRegs& last = headless_mouse_calls().back();
    EXPECT_EQ(last.ax, 0x1A);
    EXPECT_EQ(last.bx, 0);
    EXPECT_EQ(last.cx, 0);
    EXPECT_EQ(last.dx, 0);
}

}  // namespace
