// The programs as a user gets them: installed with cmake --install into a
// prefix, and from the Debian package (its control data, its files, the
// programs unpacked and run, lintian); the manual pages without warnings.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/common/command.h"
#include "tests/common/files.h"
#include "tests/e2e/e2e_util.h"

namespace {

const std::string BUILD = DOX_BUILD_DIR;
const std::string VERSION = DOX_VERSION_TEXT;

bool is_file(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// What an installed tree under root must hold and do: the three programs,
// their manual pages, the documents; the programs answer --version and
// --help, doxpack makes a viewer from the embedview beside it, and that
// viewer's menu comes up in a pseudo-terminal.
void check_installed(const std::string& root, const std::string& scratch) {
    const std::string bin = root + "/bin/", doc = root + "/share/doc/" + DOX_PACKAGE + "/";
    for (const char* p : {"embedview", "fileview", "doxpack"}) {
        EXPECT_TRUE(is_file(bin + p)) << bin + p;
        EXPECT_TRUE(is_file(root + "/share/man/man1/" + p + ".1.gz")) << p;
    }
    for (const char* d : {"README.md", "manual.txt", "copyright", "LICENSE", "changelog.gz"}) EXPECT_TRUE(is_file(doc + d)) << d;
    std::string out;
    // The pages' headers as installed: the version filled in.
    for (const char* p : {"embedview", "fileview", "doxpack"}) {
        std::string upper(p);
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(run_command("gzip -dc " + shell_quote(root + "/share/man/man1/" + p + ".1.gz") + " | head -1", &out), 0);
        EXPECT_EQ(out, ".TH " + upper + " 1 \"2026\" \"DoX viewers " + VERSION + "\" \"User Commands\"\n") << p;
    }
    // The copyright file in the machine-readable form, naming the licence.
    std::string copyright = read_file(doc + "copyright");
    EXPECT_EQ(copyright.find("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"), 0u);
    EXPECT_NE(copyright.find("\nLicense: Expat\n Permission is hereby granted"), std::string::npos);
    EXPECT_NE(read_file(doc + "LICENSE").find("MIT License"), std::string::npos);
    // The pages' program carries the console font: the copyright file says
    // under which licence.
    if (is_file(root + "/share/doxviewers/web/embedview.wasm")) {
        EXPECT_NE(copyright.find("\nFiles: usr/share/doxviewers/web/*\n"), std::string::npos);
        EXPECT_NE(copyright.find("\nLicense: Expat and GPL-2\n"), std::string::npos);
    }
    EXPECT_TRUE(read_file(doc + "manual.txt") == read_file(source_path("embedview/manual.txt")));

    EXPECT_EQ(run_command(shell_quote(bin + "embedview") + " --version", &out), 0) << out;
    EXPECT_EQ(out, "embedview " + VERSION + "\n");
    EXPECT_EQ(run_command(shell_quote(bin + "fileview") + " --help", &out), 0) << out;
    EXPECT_EQ(out.find("usage: fileview"), 0u) << out;
    EXPECT_EQ(run_command(shell_quote(bin + "doxpack") + " --help", &out), 0) << out;
    EXPECT_EQ(out.find("usage: doxpack"), 0u) << out;
    EXPECT_EQ(run_command(shell_quote(bin + "fileview") + " --colour", &out), 2) << out;
    EXPECT_EQ(run_command(shell_quote(bin + "doxpack") + " -h", &out), 0) << out;
    EXPECT_EQ(out.find("usage: doxpack"), 0u) << out;

    // MANPATH-free: man reads the installed page itself.
    EXPECT_EQ(run_command("MANWIDTH=80 man -l " + shell_quote(root + "/share/man/man1/doxpack.1.gz") + " | head -5", &out), 0);
    EXPECT_NE(out.find("doxpack - make an embedview"), std::string::npos) << out;

    // The examples, as the README tries them: fileview in their folder, a
    // copy of fileview with their pictures on F1 and F2, and a viewer of the
    // sample text with the art on its closing screen.
    EXPECT_TRUE(is_file(root + "/share/bash-completion/completions/doxpack"));
    const std::string examples = doc + "examples/";
    for (const char* e : {"sample.txt", "TORVAST.DOX", "SUNSET.PCX", "TILES.PCX", "closing.ans"})
        EXPECT_TRUE(is_file(examples + e)) << e;
    {
        std::string fv = scratch + "/fv-pictures";
        ASSERT_EQ(run_command(shell_quote(bin + "doxpack") + " --fileview " + shell_quote(bin + "fileview") +
                                  " --picture F1=SUNSET.PCX --picture F2=TILES.PCX -o " + shell_quote(fv), &out),
                  0)
            << out;
        VtSession vt;
        vt.start({fv}, {"TERM=xterm-256color"}, examples);
        auto shows_text = [&] {
            for (int r = 1; r <= 25; ++r)
                if (vt.row_text(r).find("A SAMPLE DOCUMENT FOR THE DOX VIEWERS") != std::string::npos) return true;
            return false;
        };
        EXPECT_TRUE(vt.wait_until(shows_text)) << "the sample document in fileview";
        vt.send(term_key(SCAN_F1));
        EXPECT_TRUE(vt.wait_until([&] { return !shows_text(); })) << "F1 shows SUNSET.PCX";
        vt.settle();
        vt.send(" ");
        EXPECT_TRUE(vt.wait_until(shows_text)) << "a key returns to the text";
        vt.send("\x1b");
        EXPECT_EQ(vt.wait_exit(5000), 0);
    }
    std::string sample_viewer = scratch + "/sample-viewer";
    ASSERT_EQ(run_command(shell_quote(bin + "doxpack") + " " + shell_quote(examples + "sample.txt") + " --closing " +
                              shell_quote(examples + "closing.ans") + " -o " + shell_quote(sample_viewer), &out),
              0)
        << out;
    EXPECT_EQ(out, "");
    ASSERT_EQ(run_command(shell_quote(bin + "doxpack") + " --extract " + shell_quote(sample_viewer), &out, false), 0);
    EXPECT_TRUE(out == read_file(examples + "sample.txt")) << "the sample comes back as it was";
    std::string dos;  // the sample in code page 437 with CR LF and the end mark
    for (const auto& line : text_lines(examples + "sample.txt")) dos += to_cp437(line) + "\r\n";
    EXPECT_TRUE(read_file(examples + "TORVAST.DOX") == dos + "\f") << "TORVAST.DOX is sample.txt for fileview";

    std::string viewer = scratch + "/bsd-viewer";
    ASSERT_EQ(run_command(shell_quote(bin + "doxpack") + " /usr/share/common-licenses/BSD -o " + shell_quote(viewer), &out), 0) << out;
    VtSession vt;
    vt.start({bin + "embedview"}, {"DOX_MOUSE=off"}, scratch);
    EXPECT_TRUE(wait_menu(vt)) << vt.row_text(19);
    vt.send("\x1b[B\r");
    EXPECT_TRUE(vt.wait_text(4, 1, "[ Press any key to continue ]"));
    vt.send("\r");
    vt.settle();
    vt.send("x");
    EXPECT_EQ(vt.wait_exit(5000), 0);
    std::string want;
    for (const auto& line : text_lines(source_path("embedview/manual.txt"))) want += to_cp437(line) + "\r\n";
    EXPECT_TRUE(read_file(scratch + "/ASCII.DOX") == want) << "the export of the installed embedview";
    VtSession made;
    made.start({viewer}, {"DOX_MOUSE=off"}, scratch);
    EXPECT_TRUE(enter_pager(made)) << made.row_text(19);
    EXPECT_TRUE(made.wait_until([&] { return trimmed(made.row_text(4)) == "Copyright (c) The Regents of the University of California."; }))
        << made.row_text(4);
    made.send("\x1b");
    made.settle();
    made.send("x");
    EXPECT_EQ(made.wait_exit(5000), 0);
}

class Installed : public ::testing::Test {
protected:
    TempDir tmp{"install"};
    std::string scratch = tmp.path();
};

TEST_F(Installed, CmakeInstallIntoAPrefix) {
    std::string out;
    ASSERT_EQ(run_command("cmake --install " + shell_quote(BUILD) + " --prefix " + shell_quote(scratch + "/prefix"), &out), 0) << out;
    check_installed(scratch + "/prefix", scratch);
}

TEST_F(Installed, DebianPackage) {
    std::string out;
    ASSERT_EQ(run_command("cd " + shell_quote(BUILD) + " && cpack -G DEB -B " + shell_quote(scratch + "/pkg"), &out), 0) << out;
    std::string deb = scratch + "/pkg/" + DOX_PACKAGE + "_" + VERSION + "_amd64.deb";
    ASSERT_TRUE(is_file(deb)) << out;

    ASSERT_EQ(run_command("dpkg-deb -I " + shell_quote(deb), &out), 0) << out;
    for (const std::string& want : {std::string(" Package: ") + DOX_PACKAGE + "\n", " Version: " + VERSION + "\n",
                                    std::string(" Section: text\n"), std::string(" Architecture: amd64\n")})
        EXPECT_NE(out.find(want), std::string::npos) << want << out;
    // The libraries the programs link, as shlibdeps found them.
    size_t depends = out.find(" Depends: ");
    ASSERT_NE(depends, std::string::npos) << out;
    std::string line = out.substr(depends, out.find('\n', depends) - depends);
    for (const char* lib : {"libc6 (>= ", "libstdc++6 (>= ", "libtinfo6 (>= "})
        EXPECT_NE(line.find(lib), std::string::npos) << lib << " in" << line;
    EXPECT_NE(out.find(" Description: text-mode document viewers"), std::string::npos) << out;

    ASSERT_EQ(run_command("dpkg-deb -c " + shell_quote(deb), &out), 0) << out;
    for (const char* f : {"./usr/bin/embedview", "./usr/bin/fileview", "./usr/bin/doxpack",
                          "./usr/share/man/man1/embedview.1.gz", "./usr/share/man/man1/fileview.1.gz",
                          "./usr/share/man/man1/doxpack.1.gz", "./usr/share/doc/doxviewers/copyright",
                          "./usr/share/applications/fileview.desktop",
                          "./usr/share/mime/packages/doxviewers-fileview.xml"})
        EXPECT_NE(out.find(std::string(f) + "\n"), std::string::npos) << f;
    EXPECT_EQ(out.find("/include/"), std::string::npos) << "nothing but the programs and their documents";

    ASSERT_EQ(run_command("dpkg-deb -x " + shell_quote(deb) + " " + shell_quote(scratch + "/root"), &out), 0) << out;
    check_installed(scratch + "/root/usr", scratch);

    ASSERT_EQ(run_command("lintian " + shell_quote(deb), &out), 0) << out;
    EXPECT_EQ(out.find("E: "), std::string::npos) << out;
}

// The completion of doxpack in bash: the script sourced in a fresh shell,
// which is asked what it offers after the words typed so far.
TEST(Completion, DoxpackOptionsAndFiles) {
    TempDir tmp{"completion"};
    for (const char* f : {"notes.txt", "logo.ans", "LOGO2.BIN", "picture.pcx"}) ASSERT_TRUE(tmp.write(f, "x"));
    ASSERT_EQ(mkdir((tmp.path() + "/screens").c_str(), 0755), 0);
    const std::string script = source_path("share/bash-completion/completions/doxpack");
    const struct {
        std::vector<std::string> words;  // the last one is being completed
        std::vector<std::string> offered;
    } cases[] = {
        {{"doxpack", "--ext"}, {"--extract", "--extract-screens"}},
        {{"doxpack", "--c"}, {"--cp437", "--closing", "--crop"}},
        {{"doxpack", "-"}, {"-o", "--from", "--cp437", "--wrap", "--closing", "--menu-logo", "--crop", "--ice", "--thanks", "--extract",
                            "--extract-screens", "--fileview", "--doc-name", "--picture", "-h", "--help", "--version"}},
        {{"doxpack", "--closing", ""}, {"LOGO2.BIN", "logo.ans", "screens"}},
        {{"doxpack", "--menu-logo", "l"}, {"logo.ans"}},
        {{"doxpack", "--extract-screens", ""}, {"screens"}},
        {{"doxpack", "--picture", "F1"}, {"F1=", "F10="}},
        {{"doxpack", "no"}, {"notes.txt"}},
        {{"doxpack", "notes.txt", "-o", "p"}, {"picture.pcx"}},
        {{"doxpack", "--doc-name", ""}, {}},
        {{"doxpack", "--thanks", ""}, {}},
    };
    // Every option that doxpack --help names is offered after "-".
    std::string offered = command_output("bash -c 'source \"$0\"; COMP_WORDS=(doxpack -); COMP_CWORD=1; _doxpack; "
                                         "printf \" %s \" \"${COMPREPLY[@]}\"' " + shell_quote(script));
    std::string help = command_output(shell_quote(dox_bin("doxpack")) + " --help");
    ASSERT_FALSE(help.empty());
    for (size_t at = help.find(" -"); at != std::string::npos; at = help.find(" -", at + 1)) {
        size_t end = help.find_first_of(" ,\n", at + 1);
        std::string option = help.substr(at + 1, end - at - 1);
        if (option.size() > 1) {
            EXPECT_NE(offered.find(" " + option + " "), std::string::npos) << option;
        }
    }
    EXPECT_EQ(command_output("bash -c 'source " + shell_quote(script) + " && complete -p doxpack'"),
              "complete -o filenames -F _doxpack doxpack\n");
    for (const auto& c : cases) {
        std::string words;
        for (const auto& w : c.words) words += " " + shell_quote(w);
        SCOPED_TRACE(words);
        std::string cmd = "cd " + shell_quote(tmp.path()) + " && bash -c 'source \"$0\"; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); "
                          "_doxpack; printf \"%s\\n\" \"${COMPREPLY[@]}\" | sort' " + shell_quote(script) + words;
        std::string want;
        std::vector<std::string> sorted = c.offered;
        std::sort(sorted.begin(), sorted.end());
        for (const auto& o : sorted) want += o + "\n";
        if (sorted.empty()) want = "\n";
        EXPECT_EQ(command_output("export LC_ALL=C; " + cmd), want);
    }
}

// Every page, as installed (the version filled in), without a warning.
TEST(ManualPages, NoWarnings) {
    for (const char* page : {"embedview", "fileview", "doxpack"}) {
        std::string out;
        std::string file = std::string(DOX_MAN_DIR) + "/" + page + ".1";
        ASSERT_TRUE(is_file(file)) << file;
        EXPECT_EQ(run_command("LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l " + shell_quote(file) + " 2>&1 >/dev/null", &out), 0);
        EXPECT_EQ(out, "") << page;
        EXPECT_EQ(run_command("MANWIDTH=80 man -l " + shell_quote(file), &out), 0);
        for (const char* section : {"NAME", "SYNOPSIS", "DESCRIPTION", "ENVIRONMENT", "FILES", "EXIT STATUS", "EXAMPLES"})
            EXPECT_NE(out.find(std::string("\n") + section + "\n"), std::string::npos) << page << ": " << section;
        if (std::string(page) != "doxpack") {
            EXPECT_NE(out.find("\nKEYS\n"), std::string::npos) << page;
        }
        for (const char* var : {"DOX_PRINTER", "DOX_MOUSE", "NO_COLOR", "COLORTERM", "TERM", "LANG"})
            EXPECT_NE(out.find(var), std::string::npos) << page << ": " << var;
        EXPECT_EQ(out.find("@VERSION@"), std::string::npos) << page;
        EXPECT_NE(out.find("DoX viewers " + VERSION), std::string::npos) << page << ": the version in the footer";
    }
}

}  // namespace

namespace {

// The viewers' arguments, answered in a terminal before it is touched: no
// escape sequence reaches it. A wrong argument gets one line saying what and
// one pointing at --help, on standard error, with status 2, whatever else is
// on the line.
TEST(Arguments, AnsweredBeforeTheTerminalIsTouched) {
    const struct {
        std::vector<std::string> args;
        int status;
        const char* said;  // for 0, the start of the output; for 2, the complaint after "PROG: "
    } cases[] = {
        {{"--help"}, 0, "usage: "},
        {{"-h"}, 0, "usage: "},
        {{"--version"}, 0, nullptr},
        {{"--colour"}, 2, "unknown option '--colour'"},
        {{"--help", "--bogus"}, 2, "unknown option '--bogus'"},
        {{"--bogus", "--help"}, 2, "unknown option '--bogus'"},
        {{"--version", "-x"}, 2, "unknown option '-x'"},
        {{"--help", "more"}, 2, "unexpected argument 'more'"},
        {{"-"}, 2, "unexpected argument '-'"},
    };
    for (const char* program : {"embedview", "fileview"}) {
        for (const auto& c : cases) {
            // fileview takes one file ("-": standard input).
            if (std::string(program) == "fileview" && (c.args[0] == "-" || c.args.back() == "more")) continue;
            std::string line;
            for (const auto& a : c.args) line += " " + a;
            SCOPED_TRACE(program + line);
            VtSession vt;
            std::vector<std::string> argv = {dox_bin(program)};
            argv.insert(argv.end(), c.args.begin(), c.args.end());
            vt.start(argv);
            EXPECT_EQ(vt.wait_exit(5000), c.status);
            const std::string& got = vt.output();
            EXPECT_EQ(got.find('\x1b'), std::string::npos) << got;
            EXPECT_FALSE(vt.altscreen());
            if (c.status == 2) {
                EXPECT_EQ(got, std::string(program) + ": " + c.said + "\r\nTry '" + program +
                                   " --help' for more information.\r\n");
                std::string out;
                EXPECT_EQ(run_command(shell_quote(dox_bin(program)) + line + " 2>/dev/null", &out), 2);
                EXPECT_EQ(out, "") << "the complaint goes to standard error only";
            } else if (c.said) {
                EXPECT_EQ(got.compare(0, std::strlen(c.said), c.said), 0) << got;
            } else {
                EXPECT_EQ(got, std::string(program) + " " + VERSION + "\r\n");
            }
        }
    }
}

// Help names every variable that the viewers read: the names are taken
// from the sources of the programs and their PC (getenv, and the terminal's
// look-ups in the environment), so that a new one cannot be left out.
TEST(Arguments, HelpNamesTheEnvironment) {
    std::string names = command_output(
        "cd " + shell_quote(source_path("")) +
        " && grep -rhoE '(getenv|env_get|env_set)\\((envp, )?\"[A-Z_]+\"\\)|[^a-z_]set\\(\"[A-Z_]+\"\\)' "
        "platform embedview fileview textwin mouse | grep -oE '\"[A-Z_]+\"' | tr -d '\"' | sort -u");
    std::vector<std::string> vars;
    for (size_t at = 0, end; at < names.size(); at = end + 1) {
        end = names.find('\n', at);
        if (end == std::string::npos) end = names.size();
        if (end > at) vars.push_back(names.substr(at, end - at));
    }
    for (const char* known : {"DOX_DISPLAY", "DOX_PRINTER", "NO_COLOR", "TERM", "TMUX"})
        EXPECT_NE(std::find(vars.begin(), vars.end(), known), vars.end()) << known << " among " << names;
    // Not named: PATH (where commands are looked up); the mouse setting in
    // fileview, which has no mouse; the multiplexer and graphics variables
    // in embedview, which shows no pictures.
    const std::vector<std::string> pictures = {"TMUX", "TMUX_PANE", "STY", "TERM_PROGRAM", "LC_TERMINAL", "KITTY_WINDOW_ID"};
    for (const char* program : {"embedview", "fileview"}) {
        std::string help;
        ASSERT_EQ(run_command(shell_quote(dox_bin(program)) + " --help", &help), 0) << help;
        for (const std::string& var : vars) {
            if (var == "PATH") continue;
            if (std::string(program) == "fileview" && var == "DOX_MOUSE") continue;
            if (std::string(program) == "embedview" &&
                std::find(pictures.begin(), pictures.end(), var) != pictures.end())
                continue;
            EXPECT_NE(help.find(var), std::string::npos) << program << " --help: " << var;
        }
    }
}

}  // namespace
