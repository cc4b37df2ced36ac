// The terminal device, on terminfo (see platform/device.h).
#pragma once

#include "platform/device.h"

extern const PcDevice pc_terminal_device;
