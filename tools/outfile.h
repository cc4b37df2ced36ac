// Reading a tool's inputs within a bound, and writing its output so that no
// partial file is ever left behind and nothing but the output is changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Writes data to path. A regular file (or a new name) is written whole to a
// temporary file in the same folder (unnamed where the system allows it,
// else a short name), flushed to the disk and renamed over path, with the
// termination signals held back meanwhile, so that an interrupted run leaves
// the old file or the new one and nothing else. A device, a FIFO or a
// socket (/dev/null, a terminal) is written through, never replaced; so is
// a name of an open descriptor (/dev/stdout, /dev/fd/N), as it is open
// (appended to where it appends). A symbolic link is followed as cp follows it:
// to a regular file, which is written as above (*note then says so; the
// link stays), or to a device or FIFO; a link to nothing, or to a folder, is
// refused. A path that is the same file as one of inputs (same device and
// inode, also through links) is refused. The file gets the permissions mode
// (less the umask). Returns 1, or 0 with the reason in *err (naming path);
// path is then left as it was.
int write_output(const char* path, const void* data, size_t size, const std::vector<std::string>& inputs,
                 std::string* err, std::string* note = nullptr, unsigned mode = 0644);

// write_output without inputs to guard and without a note: the build's tools.
int write_file_atomically(const char* path, const void* data, size_t size, std::string* err, unsigned mode = 0644);

// Reads a whole file of at most limit bytes; returns 1, or 0 with the
// reason in *err. what names the kind of input in the refusal of a larger
// one ("a viewer is at most 32 MiB").
int read_whole_file(const char* path, std::string* out, std::string* err, size_t limit = SIZE_MAX,
                    const char* what = "an input");

// "64 KiB", "2 MiB", or the bytes.
std::string size_text(size_t bytes);
