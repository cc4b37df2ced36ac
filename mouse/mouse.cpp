/*
 * Talks to the mouse driver through interrupt 33h, with the function number going in and the
 * result coming back in AX. Only mouse_present looks for a driver, so it belongs before the other
 * calls.
 */
#include "mouse/mouse.h"

#include "platform/pc.h"

namespace {

constexpr uint8_t MOUSE_VECTOR = 0x33;
constexpr uint8_t IRET_OPCODE = 0xCF;

constexpr uint16_t FN_RESET = 0x00;
constexpr uint16_t FN_READ_MOTION = 0x0B;
constexpr uint16_t FN_SET_SENSITIVITY = 0x1A;

}  // namespace

int16_t mouse_present() {
    uint16_t segment = 0;
    uint16_t offset = 0;
    pc_dos_get_vector(MOUSE_VECTOR, &segment, &offset);
    if (segment == 0 && offset == 0) return 0;
    // An entry that only returns is a placeholder, not a driver.
    if (pc_peek(segment, offset) == IRET_OPCODE) return 0;
    // Asking also resets the driver; its answer FFFFh becomes -1 here, hence the test against 0.
    return mouse_reset() != 0 ? 1 : 0;
}

// Reading clears the driver's counters, so the sign covers the motion since the last call;
// distance is dropped.
void mouse_motion(int16_t* direction) {
    PcRegs regs{FN_READ_MOTION, 0, 0, 0};
    pc_int33(&regs);
    const int16_t vertical = static_cast<int16_t>(regs.dx);
    if (vertical > 0) {
        *direction = MOUSE_DOWN;
    } else if (vertical < 0) {
        *direction = MOUSE_UP;
    } else {
        *direction = MOUSE_NONE;
    }
}

void mouse_set_speed(int16_t speed, int16_t threshold) {
    // One speed serves both axes.
    PcRegs regs{FN_SET_SENSITIVITY, static_cast<uint16_t>(speed), static_cast<uint16_t>(speed),
                static_cast<uint16_t>(threshold)};
    pc_int33(&regs);
}

int16_t mouse_reset() {
    return mouse_call(FN_RESET);
}

int16_t mouse_call(int16_t n) {
    // The mask keeps AH zero.
    PcRegs regs{static_cast<uint16_t>(n & 0xFF), 0, 0, 0};
    pc_int33(&regs);
    return static_cast<int16_t>(regs.ax);
}
