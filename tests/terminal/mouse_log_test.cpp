// The record of mouse driver calls grows only where a test keeps it: a
// program that polls the mouse all day must not grow it (here with the
// terminal presenter, as the programs run).
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/pc.h"
#include "platform/presenter.h"

namespace {

void call_driver(uint16_t ax, int times) {
    for (int i = 0; i < times; ++i) {
        PcRegs r{};
        r.ax = ax;
        pc_int33(&r);
    }
}

TEST(MouseCallLog, KeptOnlyWhenAskedFor) {
    setenv("DOX_MOUSE", "off", 1);  // no driver: no call reaches the terminal
    call_driver(0x0B, 1000);
    EXPECT_TRUE(pc_mouse_call_log().empty()) << "a program's calls are not recorded";
    pc_keep_mouse_call_log(true);
    call_driver(0x00, 1);
    call_driver(0x0B, 2);
    ASSERT_EQ(pc_mouse_call_log().size(), 3u);
    EXPECT_EQ(pc_mouse_call_log()[0].ax, 0x00);
    EXPECT_EQ(pc_mouse_call_log()[2].ax, 0x0B);
    pc_keep_mouse_call_log(false);
    EXPECT_TRUE(pc_mouse_call_log().empty());
    call_driver(0x0B, 10);
    EXPECT_TRUE(pc_mouse_call_log().empty());
}

}  // namespace
