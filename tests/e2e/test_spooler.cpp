// F2 in embedview's pager with the system spooler as the printer: a private
// cupsd with a PDF queue takes the job; the spooled data is the manual in
// UTF-8 and the PDF has as many pages as the same text printed directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/e2e/e2e_util.h"

namespace fs = std::filesystem;

namespace {

// Prints the manual from the pager through a private print server, then prints the same text
// directly and compares the page counts of the two PDFs. The spool directory is the link between
// the steps: the job's data file gives both the bytes to check and the job number, which the
// script's wait and pdf commands take. The server has to be up before the viewer starts and stays
// up until both PDFs are counted.
std::vector<std::string> spooled(const fs::path& spool) {
    std::vector<std::string> jobs;
    for (const auto& e : fs::directory_iterator(spool)) {
        std::string f = e.path().filename();
        if (f.size() > 1 && f[0] == 'd' && f.find('-') != std::string::npos) jobs.push_back(f);
    }
    // Directory iteration has no specified order, so sorting makes the result repeatable.
    std::sort(jobs.begin(), jobs.end());
    return jobs;
}

int pdf_pages(const std::string& pdf) {
    std::string out;
    if (run_command("pdfinfo " + shell_quote(pdf), &out) != 0) return -1;
    size_t at = out.find("Pages:");
    // Skips the six characters of "Pages:"; atoi then passes over the padding, so "Pages:   12"
    // gives 12.
    return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + 6);
}

TEST(Spooler, F2PrintsTheManualAsOneUtf8Job) {
    TempDir tmp("spool");
    fs::path dir = tmp.path();
    std::string script = shell_quote(source_path("scripts/cups-test.sh")) + " ";
    const std::string quoted_dir = shell_quote(dir.string());
    std::string out;
    if (run_command(script + "start " + quoted_dir, &out) != 0) {
        SKIP_OR_FAIL_IN_CI() << "no private print spooler on this machine: " << out;
    }
    std::string sock = (dir / "cups.sock").string();
    std::vector<std::string> pdfs;
    {
        VtSession vt;
        vt.start({dox_bin("embedview")}, {"DOX_MOUSE=off", "DOX_PRINTER=cups:doxpdf", "CUPS_SERVER=" + sock},
                 dir.string());
        ASSERT_TRUE(enter_pager(vt));
        vt.send(term_key(SCAN_F2));
        // The job goes to the spooler when the print ends with its form feed.
        ASSERT_TRUE(vt.wait_until([&] { return spooled(dir / "spool").size() == 1; }, 20000));
        vt.settle(200);
        EXPECT_EQ(vt.text(2, 2, 4), "Quit") << "back in the pager";
        EXPECT_EQ(leave_embedview(vt), 0);
    }
    std::vector<std::string> jobs = spooled(dir / "spool");
    ASSERT_EQ(jobs.size(), 1u);
    // The number without its leading zeros: for "d00001-001" the dash is at 6, the five characters
    // from 1 are "00001", and the job is "1".
    std::string job = std::to_string(std::stoi(jobs[0].substr(1, jobs[0].find('-') - 1)));
    ASSERT_EQ(run_command("CUPS_SERVER=" + shell_quote(sock) + " " + script + "wait " + quoted_dir + " " + job, &out), 0) << out;

    // The expected stream opens with a carriage return, ends each line with LF then CR, and closes
    // with one form feed.
    std::string want = "\r";
    for (const auto& l : text_lines(source_path("embedview/manual.txt"))) want += l + "\n\r";
    want += "\f";
    std::string got = read_file((dir / "spool" / jobs[0]).string());
    // Compared as a bool so that a mismatch reports two sizes instead of dumping the whole manual.
    EXPECT_TRUE(got == want) << "spooled " << got.size() << " bytes, expected " << want.size();
    EXPECT_NE(got.find("\xe2\x94\x82"), std::string::npos) << "box drawing arrives as UTF-8";

    ASSERT_EQ(run_command(script + "pdf " + quoted_dir + " " + job, &out), 0) << out;
    pdfs.push_back(out.substr(0, out.find('\n')));
    int pages = pdf_pages(pdfs.back());

    // The same text printed directly, for the page count to expect.
    std::string ref = (dir / "reference.txt").string();
    ASSERT_TRUE(write_file(ref, want));
    ASSERT_EQ(run_command("CUPS_SERVER=" + shell_quote(sock) + " lp -d doxpdf " + shell_quote(ref), &out), 0) << out;
    size_t at = out.find("doxpdf-");
    ASSERT_NE(at, std::string::npos) << out;
    // Skips the seven characters of "doxpdf-"; atoi stops at the first non-digit after the number.
    std::string ref_job = std::to_string(std::atoi(out.c_str() + at + 7));
    ASSERT_EQ(run_command("CUPS_SERVER=" + shell_quote(sock) + " " + script + "wait " + quoted_dir + " " + ref_job, &out), 0) << out;
    ASSERT_EQ(run_command(script + "pdf " + quoted_dir + " " + ref_job, &out), 0) << out;
    pdfs.push_back(out.substr(0, out.find('\n')));
    int ref_pages = pdf_pages(pdfs.back());
    // Also keeps two failed counts, both -1, from passing as equal below.
    EXPECT_GT(ref_pages, 1);
    EXPECT_EQ(pages, ref_pages);

    run_command(script + "stop " + quoted_dir, &out);
    for (const auto& p : pdfs) fs::remove(p);
}

}  // namespace
