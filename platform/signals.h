// The one owner of the process's signal handlers. The core installs them,
// once, when the first module registers; modules only register what a
// signal must end or put back: the runner its children, a device the
// terminal's modes.
//
// A signal that ends the program (SIGINT, SIGTERM, SIGHUP, SIGQUIT, the
// faults and the rest of the default-fatal ones), and an exception that
// nothing caught, run the end hooks in their order, then end the program
// as the signal would have without a handler. A signal that was ignored
// when the program started stays ignored. SIGPIPE is ignored: a write to a
// pipe whose reader has gone fails instead.
#pragma once

// Called from a signal handler: async-signal-safe work only.
using PcSignalHook = void (*)();

// The order of the end hooks: children are ended before the terminal is
// put back, so that nothing they print lands on the program's screen.
enum PcEndOrder { PC_END_CHILDREN = 0, PC_END_DEVICE = 1 };

// Registers the end hook of one order (a second registration replaces it).
void pc_signals_on_end(PcEndOrder order, PcSignalHook hook);
// Ctrl-Z (SIGTSTP): before_stop runs before the process stops,
// after_continue when it goes on (fg).
void pc_signals_on_stop(PcSignalHook before_stop, PcSignalHook after_continue);
// The terminal was resized (SIGWINCH).
void pc_signals_on_resize(PcSignalHook hook);
