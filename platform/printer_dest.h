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
// feed (12), or to the end of the program.
#pragma once

// Ends a print job that is still open: a command's input is closed and the
// command waited for. Called when the program ends; safe to call anytime.
void pc_printer_finish();

// Splits a command text in place into plain words. Returns the number of
// words (0 for a blank text), or -1 when the text holds anything a shell
// would treat specially (quotes, metacharacters, an assignment in front,
// a leading tilde) or more than max_words words.
int pc_printer_split_words(char* text, char* words[], int max_words);

// For tests only: the device tried when DOX_PRINTER is not set (normally
// /dev/lp0) and the folder that holds the spooler's programs lp and lpstat
// (normally they are found on PATH). Null restores the normal value.
void pc_printer_set_probe_paths(const char* default_device, const char* spooler_dir);
