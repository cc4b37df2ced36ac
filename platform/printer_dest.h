// The printer behind LPT1 and the standard printer stream: where the bytes
// go is named by the environment setting DOX_PRINTER.
//
//   /dev/lp0, /dev/usb/lp0  a device: bytes untranslated, status from the
//                           port driver where it reports one
//   a file path             bytes appended untranslated
//   |command words          bytes untranslated on the command's input; run
//                           through /bin/sh -c when the text is more than
//                           plain words
//   cups:NAME, cups         a spooler job (lp) for the destination NAME or
//                           the default one, as UTF-8 text
//   (not set)               /dev/lp0 when it opens for writing, else the
//                           spooler's default destination, else not ready
//
// A print job runs from the first write to a write that ends with a form
// feed (12), or to the end of the program. Nothing waits without end: the
// destination is written without blocking; a command's job ends when the
// command has taken every byte and ended, and a command that fails is a
// printer error; a printer that takes nothing for 10 s is not ready: the
// write fails and the job is given up. A command's pipe holds a page: a
// stop ends the print where the command stood. Commands still running when the
// program ends get SIGTERM, and SIGKILL 2 s later.
#pragma once

#include <string>

// Ends a print job that is still open: a command's input is closed and the
// command given 2 s to end; then every command still running is ended.
// Called when the program ends; safe to call anytime.
void pc_printer_finish();

// While a write to the printer stream waits, the keyboard is watched: when
// the key at the head of the queue has the character code `ch`, the write
// stops at once and returns -1 as for a failure, and the key stays in the
// queue for the program to read; pc_prn_stopped tells the stop from a
// failure. The bytes the write had not sent are dropped, and the job winds
// up: what the program still sends goes out as far as the printer takes it
// within 0.5 s of what it took last and 5 s of the stop (a printer that
// takes nothing then is left alone, without an error), and the job ends with a form feed or when the program stops
// watching (ch -1). A stop that comes while the job's end is waited for
// (its command given the last bytes) gives the job up. With drop_others, other
// keys at the head are taken out meanwhile (for a program that drops them
// anyway); without, they stay and hide the watched key behind them.
// ch -1: nothing stops a write.
void pc_prn_watch_key(int ch, bool drop_others);
// 1 when the last write to the printer stream was stopped by the watched key.
int pc_prn_stopped();

// The printer never waits on the keyboard: when a write would block, it
// asks its caller (the PC core, which owns the keyboard) to wait. The
// caller looks at the keyboard for the watched key (PC_PRINTER_STOP), then
// waits up to ms for fd to take more (PC_PRINTER_READY) or, with fd -1 or
// when it does not, for the time to pass (PC_PRINTER_WAITED). ms 0: only
// the look at the keyboard.
enum PcPrinterWait { PC_PRINTER_WAITED, PC_PRINTER_READY, PC_PRINTER_STOP };
using PcPrinterBlocked = PcPrinterWait (*)(int fd, int ms);
// A write to the printer stream (pc_prn_write), waiting through `blocked`.
long pc_printer_write(const void* data, size_t len, PcPrinterBlocked blocked);
// The program no longer watches a key (pc_prn_watch_key with -1): a job
// that a stop left winding up ends here, without waiting for the printer.
void pc_printer_watch_ended();

// Splits a command text in place into plain words. Returns the number of
// words (0 for a blank text), or -1 when the text holds anything a shell
// would treat specially (quotes, metacharacters, an assignment in front,
// a leading tilde) or more than max_words words.
int pc_printer_split_words(char* text, char* words[], int max_words);

// The plain word a shell command text starts with (the program the shell
// would run), or "" when it starts with anything else.
std::string pc_printer_leading_word(const std::string& text);

// How a DOX_PRINTER text names its destination, before the file system is
// looked at. *target receives the path, the command text (after the bar)
// or the spooler's destination ("" for its default). A spooler destination
// that is not a valid name, and an empty text, name none.
enum PcPrinterForm { PC_PRINTER_NONE, PC_PRINTER_PATH, PC_PRINTER_COMMAND, PC_PRINTER_SPOOLER };
PcPrinterForm pc_printer_parse_setting(const char* setting, std::string* target);

// A destination name the spooler's programs take as one argument: 1 to 127
// printable characters, no blank, none of / \ # ' ", no leading dash.
bool pc_printer_valid_destination(const std::string& name);

// What the spooler's lpstat answers (in the C locale): the default
// destination in the answer of lpstat -d (false when it names no valid
// one), and what the answer of lpstat -a says about `name`: 1 accepting
// jobs, 0 not accepting, -1 nothing about it.
bool pc_printer_lpstat_default(const std::string& answer, std::string* name);
int pc_printer_lpstat_accepting(const std::string& answer, const std::string& name);

// For tests only: how long a printer that takes nothing is waited for
// (0: the normal 10 s).
void pc_printer_set_stall_limit_for_test(int ms);

// For tests only: the device tried when DOX_PRINTER is not set (normally
// /dev/lp0) and the folder that holds the spooler's programs lp and lpstat
// (normally they are found on PATH). Null restores the normal value.
void pc_printer_set_probe_paths(const char* default_device, const char* spooler_dir);
