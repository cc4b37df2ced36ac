// Writing a tool's output file so that no partial file is ever left behind.
#pragma once

#include <cstddef>
#include <string>

// Writes data to a temporary file beside path and renames it over path.
// Returns 1 on success; on failure removes the temporary file, leaves path
// as it was and returns 0 with the reason in *err.
// The file gets the permissions mode (less the umask).
int write_file_atomically(const char* path, const void* data, size_t size, std::string* err, unsigned mode = 0644);

// Reads a whole file; returns 1, or 0 with the reason in *err.
int read_whole_file(const char* path, std::string* out, std::string* err);
