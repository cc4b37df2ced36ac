// A print job through a real spooler: a private cupsd with a PDF queue,
// started by scripts/cups-test.sh on its own socket and reached through
// DOX_PRINTER=cups:doxpdf. Where the machine cannot run it the test is
// skipped, saying why; with CI=true it fails instead.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/pc.h"
#include "platform/printer_dest.h"
#include "tests/common/command.h"
#include "tests/common/files.h"

namespace fs = std::filesystem;

namespace {

bool ready(uint8_t status) { return (status & 0x29) == 0 && (status & 0x90) == 0x90; }

class SpoolerTest : public ::testing::Test {
protected:
    TempDir tmp{"cups"};
    const fs::path dir = tmp.path();
    bool started = false;
    std::string pdf;

    void TearDown() override {
        pc_printer_finish();
        std::string out;
        if (started) run_command(script("stop"), &out);
        if (!pdf.empty()) fs::remove(pdf);
        unsetenv("DOX_PRINTER");
        unsetenv("CUPS_SERVER");
    }

    std::string script(const char* command, const std::string& job = "") const {
        std::string line = shell_quote(CUPS_TEST_SCRIPT) + " " + command + " " + shell_quote(dir.string());
        return job.empty() ? line : line + " " + shell_quote(job);
    }

    // The numbers of the jobs whose data lie in the spool (files d<job>-<doc>).
    std::vector<std::string> spooled_jobs() const {
        std::vector<std::string> jobs;
        for (const auto& entry : fs::directory_iterator(dir / "spool")) {
            std::string file = entry.path().filename();
            if (file.size() > 1 && file[0] == 'd' && file.find('-') != std::string::npos)
                jobs.push_back(file.substr(1, file.find('-') - 1));
        }
        return jobs;
    }
};

TEST_F(SpoolerTest, JobIsTheTextInUtf8AndBecomesAPdf) {
    std::string out;
    if (run_command(script("start"), &out) != 0) {
        SKIP_OR_FAIL_IN_CI() << "no private print spooler on this machine: " << out;
    }
    started = true;
    setenv("CUPS_SERVER", (dir / "cups.sock").c_str(), 1);
    setenv("DOX_PRINTER", "cups:doxpdf", 1);
    ASSERT_TRUE(ready(pc_bios_printer_status(0)));
    ASSERT_TRUE(ready(pc_bios_printer_init(0)));

    // Two pages of framed text in code page 437, written as a print writes
    // them: a carriage return, each line with line feed and carriage return,
    // a form feed at the end.
    const char* writes[] = {
        "\r",
        "\xC9\xCD\xCD\xCD\xCD\xCD\xCD\xBB\n\r",
        "\xBA Page \xBA\n\r",
        "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xBC\n\r",
        "\f\xDA\xC4\xC4\xBF\n\r",  // the page break leads the next line
        "\xB3 2\xB3\n\r",
        "\xC0\xC4\xC4\xD9\n\r",
        "\f",
    };
    for (const char* w : writes) ASSERT_EQ(pc_prn_write(w, std::strlen(w)), static_cast<long>(std::strlen(w)));

    std::vector<std::string> jobs = spooled_jobs();
    ASSERT_EQ(jobs.size(), 1u) << "one job for the whole print";
    const std::string job = std::to_string(std::stoi(jobs[0]));
    ASSERT_EQ(run_command(script("wait", job), &out), 0) << out;

    const std::string utf8 =
        "\r\u2554\u2550\u2550\u2550\u2550\u2550\u2550\u2557\n\r"
        "\u2551 Page \u2551\n\r"
        "\u255A\u2550\u2550\u2550\u2550\u2550\u2550\u255D\n\r"
        "\f\u250C\u2500\u2500\u2510\n\r"
        "\u2502 2\u2502\n\r"
        "\u2514\u2500\u2500\u2518\n\r"
        "\f";
    EXPECT_EQ(read_file(dir / "spool" / ("d" + jobs[0] + "-001")), utf8);

    ASSERT_EQ(run_command(script("pdf", job), &out), 0) << out;
    pdf = out.substr(0, out.find('\n'));
    ASSERT_EQ(run_command("pdfinfo " + shell_quote(pdf), &out), 0) << out;
    size_t pages = out.find("Pages:");
    ASSERT_NE(pages, std::string::npos) << out;
    EXPECT_EQ(std::atoi(out.c_str() + pages + 6), 2) << out;
}

}  // namespace
