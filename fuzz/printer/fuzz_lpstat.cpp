// Answers of the spooler's lpstat of any kind: the first line of the input
// is the destination asked about, the rest the answer. Aborts when the
// default destination read from an answer is not a valid destination that
// the answer names, or when a destination counts as accepting or not
// accepting jobs without the answer saying so about it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/printer_dest.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t nl = input.find('\n');
    std::string name = nl == std::string::npos ? input : input.substr(0, nl);
    std::string answer = nl == std::string::npos ? std::string() : input.substr(nl + 1);

    std::string found = "unchanged";
    if (pc_printer_lpstat_default(answer, &found)) {
        check(pc_printer_valid_destination(found));
        check(answer.find("system default destination: " + found) != std::string::npos);
    } else {
        check(found == "unchanged");
    }

    int accepting = pc_printer_lpstat_accepting(answer, name);
    check(accepting >= -1 && accepting <= 1);
    if (name.empty()) check(accepting == -1);
    if (accepting == 1) check(answer.find(name + " accepting requests") != std::string::npos);
    if (accepting == 0) check(answer.find(name + " not accepting") != std::string::npos);
    // The answer about another destination says nothing about this one.
    if (accepting != -1 && !name.empty()) {
        std::string other = "x" + name;
        std::string about_other = other + " accepting requests\n" + other + " not accepting\n";
        check(pc_printer_lpstat_accepting(about_other, name) == -1);
    }
    return 0;
}
