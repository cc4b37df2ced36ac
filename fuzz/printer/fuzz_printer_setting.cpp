// DOX_PRINTER texts of any kind through the reading of the setting: the
// form it names, the split of a command into plain words, the word a shell
// command starts with, and the check of a spooler destination. Nothing is
// run and no file is looked at. Aborts when a result breaks the rules that
// the printer relies on (see the checks).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/printer_dest.h"

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

bool blank(char c) { return c == ' ' || c == '\t'; }

// Characters no plain word may hold: a shell would treat them specially.
bool special(char c) { return c == '\0' || std::strchr(" \t\n\"'\\$`;&|<>()*?[]#~!{}^", c) != nullptr; }

// The blank-separated pieces of a text, for comparison with the split.
std::vector<std::string> pieces(const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : text) {
        if (blank(c)) {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

void check_command(const std::string& text, int max_words) {
    std::string copy = text;
    std::vector<char*> words(static_cast<size_t>(max_words) + 1);
    int n = pc_printer_split_words(copy.data(), words.data(), max_words);
    check(n >= -1 && n <= max_words);
    if (n < 0) {
        check(copy == text);  // a text for the shell is left as it is
    } else {
        std::vector<std::string> want = pieces(text);
        check(static_cast<int>(want.size()) == n);
        for (int i = 0; i < n; ++i) {
            std::string w = words[static_cast<size_t>(i)];
            check(w == want[static_cast<size_t>(i)]);
            for (char c : w) check(!special(c));
            if (i == 0) check(w.find('=') == std::string::npos);
        }
    }
    std::string first = pc_printer_leading_word(text);
    if (!first.empty()) {
        size_t at = text.find_first_not_of(" \t");
        check(at != std::string::npos && text.compare(at, first.size(), first) == 0);
        for (char c : first) check(!special(c) && c != '=');
        size_t after = at + first.size();
        check(after == text.size() || blank(text[after]) || std::strchr(";&|<>)\n", text[after]));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string setting(reinterpret_cast<const char*>(data), size);
    setting = setting.c_str();  // the environment holds C strings
    std::string target = "left over";
    PcPrinterForm form = pc_printer_parse_setting(setting.c_str(), &target);
    if (setting.empty()) {
        check(form == PC_PRINTER_NONE);
    } else if (setting[0] == '|') {
        check(form == PC_PRINTER_COMMAND && target == setting.substr(1));
        check_command(target, 64);
        check_command(target, 2);
    } else if (setting == "cups") {
        check(form == PC_PRINTER_SPOOLER && target.empty());
    } else if (setting.compare(0, 5, "cups:") == 0) {
        bool valid = pc_printer_valid_destination(setting.substr(5));
        check(form == (valid ? PC_PRINTER_SPOOLER : PC_PRINTER_NONE));
        check(valid ? target == setting.substr(5) : target.empty());
    } else {
        check(form == PC_PRINTER_PATH && target == setting);
    }
    if (form == PC_PRINTER_SPOOLER && !target.empty()) {
        // One argument of lp and lpstat, never an option.
        check(target.size() <= 127 && target[0] != '-');
        for (char c : target) check(static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F && c != '/');
    }
    return 0;
}
