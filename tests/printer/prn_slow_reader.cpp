// A slow printer for the tests: copies its input into the file OUT in reads
// of at most CHUNK bytes, pausing PAUSE_US microseconds after each. When its
// input is a pipe, the pipe is made as small as the system allows, so that
// a writer soon has to wait for it.
//   prn_slow_reader OUT CHUNK PAUSE_US
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    long chunk = std::atol(argv[2]);
    long pause_us = std::atol(argv[3]);
    if (chunk <= 0 || pause_us < 0) return 2;
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) return 3;
    fcntl(0, F_SETPIPE_SZ, 4096);  // fails harmlessly when stdin is no pipe
    std::vector<char> buf(static_cast<size_t>(chunk));
    for (;;) {
        ssize_t n = read(0, buf.data(), buf.size());
        if (n < 0) return 4;
        if (n == 0) break;
        if (std::fwrite(buf.data(), 1, static_cast<size_t>(n), out) != static_cast<size_t>(n)) return 5;
        usleep(static_cast<useconds_t>(pause_us));
    }
    return std::fclose(out) == 0 ? 0 : 5;
}
