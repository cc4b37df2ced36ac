// doxpack: makes an embedview that carries another document, and other
// screens, from a built embedview: the document image and the packed
// screens are written into the program's reserved areas. No compiler runs.
//
//   doxpack [--from FILE] [--cp437] [--wrap] [--closing ART [--crop ROW]]
//           [--menu-logo ART [--crop ROW]] [--ice] [DOC] -o VIEWER
//   doxpack --extract VIEWER [--cp437] [-o FILE]
//   doxpack --extract-screens DIR VIEWER
//   doxpack --fileview FILEVIEW [--doc-name NAME] [--picture Fn=NAME ...] -o OUT
//
// Exit status 0 on success, 1 for bad input, 2 for bad usage (an option
// that would do nothing among them). Nothing is written when anything is
// refused, and never over an input.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "doxpack/fileview_fields.h"
#include "doxpack/neutral_closing.h"
#include "doxpack/thanks_line.h"
#include "doxpack/web_page.h"
#include "platform/cmdline.h"
#include "platform/cp437.h"
#include "tools/area.h"
#include "tools/art.h"
#include "tools/docimage.h"
#include "tools/outfile.h"
#include "tools/screenpack.h"
#include "tools/textmode.h"

#ifndef DOXPACK_VERSION
#define DOXPACK_VERSION "0"
#endif

namespace {

// Inputs larger than these cannot be valid: they are refused unread.
constexpr size_t VIEWER_LIMIT = size_t(32) << 20;    // a built viewer is a few MB
// Wider than the image because the source may be UTF-8: 65,536 characters of three bytes each take
// 196,608 bytes, still well below this limit of 1,048,576.
constexpr size_t DOCUMENT_LIMIT = size_t(1) << 20;   // the image is at most 64 KiB
constexpr size_t ART_LIMIT = size_t(2) << 20;        // 4000 rows of art

const char USAGE[] =
    "usage: doxpack [options] DOC -o VIEWER\n"
    "       doxpack --from VIEWER [--closing ART] [--menu-logo ART] [--thanks TEXT]\n"
    "               -o NEW\n"
    "       doxpack --extract VIEWER [--cp437] [-o FILE]\n"
    "       doxpack --extract-screens DIR VIEWER\n"
    "       doxpack --fileview FILEVIEW [--doc-name NAME] [--picture Fn=NAME ...]\n"
    "               -o OUT\n";

const char HELP[] =
    "Makes an embedview that carries the document DOC, from a built embedview.\n"
    "\n"
    "Options:\n"
    "  -o VIEWER          the program to write (executable; a file is replaced as\n"
    "                     a whole, a device or FIFO written to; never an input);\n"
    "                     a name ending in .html or .htm gets the viewer as one\n"
    "                     web page instead, from the web build\n"
    "  --from FILE        the embedview to start from (default: the one beside\n"
    "                     doxpack)\n"
    "  --cp437            DOC is code page 437 instead of UTF-8\n"
    "  --wrap             wrap lines longer than 80 characters at blanks\n"
    "  --closing ART      art for the closing screen (rows 1-21)\n"
    "  --menu-logo ART    art for the menu's logo (rows 7-11)\n"
    "  --crop ROW         take the art named just before from its row ROW on\n"
    "  --ice              show bright backgrounds of iCE art as their dark halves\n"
    "  --thanks TEXT      the line shown as the viewer ends (code page 437 characters\n"
    "                     in UTF-8, colour codes |NN as 00-16, at most 80 shown)\n"
    "  --extract VIEWER   write the document that VIEWER carries (UTF-8, or with\n"
    "                     --cp437 code page 437) to FILE or standard output\n"
    "  --extract-screens DIR VIEWER\n"
    "                     write VIEWER's menu and closing screens as DIR/menu.scr\n"
    "                     and DIR/closing.scr\n"
    "  --fileview FILEVIEW  set a built fileview's document name (--doc-name) and\n"
    "                     picture names (--picture F1=NAME ... F10=NAME; an empty\n"
    "                     NAME takes the picture away) and write it as OUT\n"
    "  -h, --help, --version\n"
    "\n"
    "DOC: lines ended by LF or CR LF, tabs every 8 columns, at most 80 characters\n"
    "a line and an image of at most 65536 bytes; a form feed between lines is an\n"
    "empty line. Without DOC the viewer named by --from keeps its document, and\n"
    "with DOC but without --closing it gets a closing screen that names nothing.\n"
    "ART: an ANSI file (.ANS, with its SAUCE record), a BIN file, an XBin file or\n"
    "a screen source (.scr).\n"
    "Exit status: 0 done, 1 bad input, 2 bad usage.\n";

// The argument goes in through the one %s of fmt, so a per cent sign typed by the user is printed
// as it is. A message longer than 511 characters is cut.
int usage_error(const char* fmt, const char* what) {
    char message[512];
    std::snprintf(message, sizeof message, fmt, what);
    return cmdline_refuse("doxpack", message);
}

int input_error(const std::string& message) {
    std::fprintf(stderr, "doxpack: %s\n", message.c_str());
    return 1;
}

// A crop of 0 means that none was given; parse_row accepts rows from 1 on, so the two cannot be
// confused.
struct ArtOption {
    const char* path = nullptr;
    int crop = 0;
};

// The strings are pointers into argv, which outlives this struct, and null stands for "not given".
// An option that takes no value is an int used as a flag.
struct Options {
    const char* doc = nullptr;
    const char* output = nullptr;
    const char* from = nullptr;
    const char* extract = nullptr;
    const char* screens_dir = nullptr;
    const char* fileview = nullptr;
    const char* doc_name = nullptr;
    const char* thanks = nullptr;
    const char* pictures[10] = {};
    // Tells which entries of pictures were set. An empty name is a real request, to take the
    // picture away, so the text alone does not say enough.
    int picture_given[10] = {};
    int cp437 = 0;
    int wrap = 0;
    int ice = 0;
    int help = 0;
    int version = 0;
    ArtOption closing;
    ArtOption menu;
    std::vector<std::string> given;  // the options as given, for those that would do nothing
};

// Compares with the option words only; values and the document's name are not put in the list.
bool has(const Options& o, const char* option) {
    for (const std::string& g : o.given)
        if (g == option) return true;
    return false;
}

// Takes a whole decimal number from 1 to ART_MAX_ROWS and leaves *out alone otherwise. "12x" fails
// because end does not reach the closing zero, "" because end stays at s, and a number too large
// for long because strtol sets errno, which is why errno is cleared first.
bool parse_row(const char* s, int* out) {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(s, &end, 10);
    if (errno || end == s || *end || v < 1 || v > ART_MAX_ROWS) return false;
    *out = static_cast<int>(v);
    return true;
}

// Parses the command line; returns -1 to go on, or an exit status.
int parse_options(int argc, char** argv, Options* o) {
    // Points at the art named last, so that each --crop finds its own: in "--closing a.ans --crop
    // 5 --menu-logo b.ans --crop 2" the closing art gets 5 and the menu art gets 2.
    ArtOption* last_art = nullptr;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // A lone "-" is too short to be an option and is taken as the document's name.
        const bool option = a.size() > 1 && a[0] == '-';
        // --picture and --crop may come more than once, and their own branches below look for
        // repeats per key and per art. Help and version may be repeated freely.
        if (option && a != "--picture" && a != "--crop" && !cmdline_is_help(argv[i]) && a != "--version" && has(*o, a.c_str()))
            return usage_error("%s is given twice", a.c_str());
        // --crop is left out of the list: it cannot stand without an art option, so a task that
        // refuses the art options refuses it with them.
        if (option && a != "--crop") o->given.push_back(a);
        // Takes the next argument as the value, whatever it looks like: "-o --ice" names the
        // output "--ice". It moves the loop's own i, so the value is not parsed again as an
        // option.
        auto value = [&](const char** out) {
            if (i + 1 >= argc) return false;
            *out = argv[++i];
            return true;
        };
        if (cmdline_is_help(argv[i])) {
            o->help = 1;
        } else if (a == "--version") {
            o->version = 1;
        } else if (a == "-o") {
            if (!value(&o->output)) return usage_error("%s needs a file name", "-o");
        } else if (a == "--from") {
            if (!value(&o->from)) return usage_error("%s needs a file name", "--from");
        } else if (a == "--cp437") {
            o->cp437 = 1;
        } else if (a == "--wrap") {
            o->wrap = 1;
        } else if (a == "--ice") {
            o->ice = 1;
        } else if (a == "--closing" || a == "--menu-logo") {
            ArtOption* art = a == "--closing" ? &o->closing : &o->menu;
            if (!value(&art->path)) return usage_error("%s needs an art file", a.c_str());
            last_art = art;
        } else if (a == "--crop") {
            const char* v = nullptr;
            int row = 0;
            if (!value(&v) || !parse_row(v, &row)) return usage_error("%s needs a row number from 1 on", "--crop");
            if (!last_art) return usage_error("%s follows the art that it crops (--closing or --menu-logo)", "--crop");
            // Works because a crop that has been set is at least 1.
            if (last_art->crop) return usage_error("%s is given twice for the same art", "--crop");
            last_art->crop = row;
        } else if (a == "--extract") {
            if (!value(&o->extract)) return usage_error("%s needs a viewer", "--extract");
        } else if (a == "--extract-screens") {
            // Takes two values in a row, the folder first. The viewer goes into extract, so this
            // task also sets the field that marks a plain --extract; main has to test screens_dir
            // first.
            if (!value(&o->screens_dir)) return usage_error("%s needs a folder and a viewer", "--extract-screens");
            if (!value(&o->extract)) return usage_error("%s needs a folder and a viewer", "--extract-screens");
        } else if (a == "--fileview") {
            if (!value(&o->fileview)) return usage_error("%s needs a built fileview", "--fileview");
        } else if (a == "--thanks") {
            if (!value(&o->thanks)) return usage_error("%s needs a text", "--thanks");
        } else if (a == "--doc-name") {
            if (!value(&o->doc_name)) return usage_error("%s needs a name", "--doc-name");
        } else if (a == "--picture") {
            const char* v = nullptr;
            if (!value(&v)) return usage_error("%s needs Fn=NAME", "--picture");
            int n = 0;
            const char* eq = std::strchr(v, '=');
            if (v[0] == 'F' || v[0] == 'f') n = std::atoi(v + 1);
            std::string digits(v + 1, eq ? static_cast<size_t>(eq - v - 1) : 0);
            // Comparing the digits with the number's own spelling refuses what atoi lets through:
            // "F01=A" gives n = 1 but digits "01", and "F1x=A" gives digits "1x". Without an "="
            // the digits are empty and the argument is refused too.
            if (!eq || n < 1 || n > 10 || digits != std::to_string(n))
                return usage_error("--picture takes Fn=NAME with n from 1 to 10, not \"%s\"", v);
            if (o->picture_given[n - 1]) return usage_error("--picture F%s is given twice", digits.c_str());
            // Points just behind the "=", so "F3=" stores an empty string at index 2.
            o->pictures[n - 1] = eq + 1;
            o->picture_given[n - 1] = 1;
        } else if (a.size() > 1 && a[0] == '-') {
            o->given.pop_back();
            return usage_error("unknown option %s", a.c_str());
        } else {
            if (o->doc) return usage_error("one document only (a second: %s)", a.c_str());
            o->doc = argv[i];
        }
    }
    // Help and version once the whole line is known to be right.
    if (o->help) {
        std::fputs(USAGE, stdout);
        std::fputs("\n", stdout);
        std::fputs(HELP, stdout);
        // The text may still sit in stdio's buffer, so a failed write can show up only at the
        // flush; it then gives status 1.
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (o->version) {
        std::printf("doxpack %s\n", DOXPACK_VERSION);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    // No exit status is negative, so main can tell "go on" from "done" by the sign.
    return -1;
}

// Only a result of 1 counts as read; with other results, callers pass why on to the user.
bool read_program(const char* path, std::string* out, std::string* why) {
    return read_whole_file(path, out, why, VIEWER_LIMIT, "a built viewer") == 1;
}

// Writes an output, never over one of the inputs; says where a symbolic
// link took it.
bool write_out(const char* path, const std::string& data, const std::vector<std::string>& inputs, std::string* why,
               unsigned mode = 0644) {
    // The note is separate from the failure text: it is printed after a successful write and does
    // not change the result.
    std::string note;
    if (!write_output(path, data.data(), data.size(), inputs, why, &note, mode)) return false;
    if (!note.empty()) std::fprintf(stderr, "doxpack: %s\n", note.c_str());
    return true;
}

// The embedview beside this program.
std::string beside_me(const char* name) {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    // readlink adds no closing zero, which is why one byte of the buffer was held back for it. If
    // the link cannot be read, the bare name is returned and is looked up from the current folder.
    if (n <= 0) return name;
    self[n] = 0;
    std::string dir(self);
    size_t slash = dir.rfind('/');
    return (slash == std::string::npos ? std::string(".") : dir.substr(0, slash)) + "/" + name;
}

const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Finds an area in a program file; refused with the file's name.
bool find_area(const std::string& file, const char* path, const AreaLayout& layout, AreaContentSize size,
               size_t* offset, std::string* why) {
    // The search's reason goes into a string of its own, so that the path and the general message
    // can be put in front of it.
    std::string reason;
    if (area_find(bytes(file), file.size(), layout, size, offset, &reason)) return true;
    *why = std::string(path) + ": not an embedview that doxpack can fill: " + reason;
    return false;
}

// Shared by put_art and extract_screens. Each use first fills it from a packed area, so nothing
// may be kept in it from one screen to the next.
ScreenSource screen;  // 10 KB: off the stack

// Replaces rows of a screen area of the program with art.
bool put_art(std::string* program, const char* program_path, const AreaLayout& layout, const ArtOption& art,
             int first_row, int rows, int ice, std::string* why) {
    // The new screen starts as the one already in the program: its area is unpacked, the art is
    // laid over the wanted rows, and the result is packed again. Rows outside first_row and rows
    // therefore stay as they were.
    size_t at = 0;
    if (!find_area(*program, program_path, layout, screen_area_content_size, &at, why)) return false;
    const uint8_t* area = bytes(*program) + at;
    // The area begins with the packed length in two bytes, low byte first, and the data follows at
    // +2. The bytes 34 12 (hex) mean 0x1234, or 4660 bytes.
    size_t length = area[0] | (area[1] << 8);
    ToolError serr{};
    if (!screen_source_from_packed(area + 2, length, &screen, &serr)) {
        *why = std::string(program_path) + ": its " + layout.name + " cannot be read: " + serr.message;
        return false;
    }
    std::string text;
    if (!read_whole_file(art.path, &text, why, ART_LIMIT, "art")) return false;
    // What fileview would refuse (a picture, a program) is no art either.
    if (!art_name_ends_with(art.path, ".scr") && !art_name_ends_with(art.path, ".bin") &&
        textmode_detect(art.path, bytes(text), text.size()) == TEXTMODE_NONE) {
        *why = std::string(art.path) + ": error: not a textmode file";
        return false;
    }
    // UTF-8 art is read as fileview reads it: in code page 437.
    std::vector<uint8_t> cp437;
    // The converted bytes take the place of the file's text, so art_read and the errors it reports
    // work on the code page 437 form. The check for a textmode file has to come before this, on
    // the bytes as they were read.
    if (textmode_utf8_art(bytes(text), text.size(), &cp437, nullptr)) text.assign(cp437.begin(), cp437.end());
    ArtPicture picture;
    ToolError aerr{};
    bool ok = art_read(art.path, bytes(text), text.size(), &picture, &aerr);
    // The hint is given only where the meaning of the blink bit is open: ANSI art without a SAUCE
    // record, read without --ice. It is a note on stderr and the work goes on.
    if (ok && !ice && !picture.sauce && std::strcmp(picture.format, "ANSI") == 0) {
        bool blinks = false;
        // Only cells that the art wrote are counted.
        for (const ScreenCell& c : picture.cells) blinks = blinks || (c.written && c.blink);
        if (blinks)
            std::fprintf(stderr,
                         "doxpack: %s: note: the art blinks (ESC[5m) and has no SAUCE record to say whether it was "
                         "drawn with iCE colours; if it was, --ice shows bright backgrounds instead of blinking\n",
                         art.path);
    }
    // Skipped when reading failed, so one error branch serves both steps and aerr holds the
    // message of the step that failed.
    if (ok) ok = art_place(picture, first_row, rows, art.crop, ice, &screen, &aerr);
    if (!ok) {
        char where[64] = "";
        if (aerr.line > 0 && aerr.column > 0) std::snprintf(where, sizeof where, "%d:%d:", aerr.line, aerr.column);
        else if (aerr.line > 0) std::snprintf(where, sizeof where, "%d:", aerr.line);
        *why = std::string(art.path) + ":" + where + " error: " + aerr.message;
        return false;
    }
    screen.authored = 1;
    std::vector<uint8_t> packed;
    std::vector<uint8_t> filled;
    // screen_pack decodes what it made and compares it with the art's cells.
    if (!screen_pack(&screen, &packed, &serr) || !screen_area_fill(layout, packed, &filled, &serr)) {
        *why = std::string(art.path) + ": error: " + serr.message;
        return false;
    }
    // Takes out as many bytes as it puts in. The areas lie at fixed places in an executable, so an
    // insertion of another length would shift all that follows and spoil the program.
    program->replace(at, filled.size(), reinterpret_cast<const char*>(filled.data()), filled.size());
    return true;
}

// The closing screen of a viewer that carries another document.
bool put_neutral_closing(std::string* program, const char* program_path, std::string* why) {
    // Needs no unpacking, unlike put_art: the built-in screen is already packed and replaces the
    // old one as a whole.
    size_t at = 0;
    if (!find_area(*program, program_path, CLOSING_AREA_LAYOUT, screen_area_content_size, &at, why)) return false;
    std::vector<uint8_t> packed(neutral_closing, neutral_closing + neutral_closing_len);
    std::vector<uint8_t> filled;
    ToolError err{};
    if (!screen_area_fill(CLOSING_AREA_LAYOUT, packed, &filled, &err)) {
        *why = std::string("the closing screen: ") + err.message;
        return false;
    }
    program->replace(at, filled.size(), reinterpret_cast<const char*>(filled.data()), filled.size());
    return true;
}

// Does all its work on a copy of the program in memory, one area after another, and writes once at
// the end. A step that fails returns before the write, so no half-made viewer is left behind.
int make_viewer(const Options& o) {
    std::string from = o.from ? o.from : beside_me("embedview");
    std::string program;
    std::string why;
    if (!read_program(from.c_str(), &program, &why)) return input_error(why);
    size_t doc_at = 0;
    // Looked for even when no document is given, so that a file without a document area is refused
    // before any art is read.
    if (!find_area(program, from.c_str(), DOC_AREA_LAYOUT, doc_image_size, &doc_at, &why)) return input_error(why);
    // Collects the path of each file read, for write_out to compare the output with. A new kind of
    // input file has to be added here too, or the output could replace it.
    std::vector<std::string> inputs = {from};

    if (o.doc) {
        inputs.push_back(o.doc);
        std::string text;
        if (!read_whole_file(o.doc, &text, &why, DOCUMENT_LIMIT, "a document")) return input_error(why);
        std::vector<uint8_t> image;
        DocImageOptions options;
        options.cp437 = o.cp437;
        options.wrap = o.wrap;
        DocImageReport report;
        if (!doc_image_build(bytes(text), text.size(), &image, &report, options)) {
            // These faults carry their own line and column, so they are printed here in the form
            // of compiler messages and not through input_error. report.more counts those left out
            // of the list.
            for (const ToolError& e : report.faults)
                std::fprintf(stderr, "%s:%d:%d: error: %s\n", o.doc, e.line, e.column, e.message);
            if (report.more > 0) std::fprintf(stderr, "%s: and %d more\n", o.doc, report.more);
            return 1;
        }
        if (report.form_feeds > 0)
            std::fprintf(stderr, "%s: note: %d form feed%s between lines taken as empty line%s\n", o.doc,
                         report.form_feeds, report.form_feeds == 1 ? "" : "s", report.form_feeds == 1 ? "" : "s");
        std::vector<uint8_t> area;
        doc_area_fill(image, &area);
        program.replace(doc_at, area.size(), reinterpret_cast<const char*>(area.data()), area.size());
        // Without this the new viewer would show the closing screen of the document that it no
        // longer carries. With --closing it is not needed, as put_art sets that screen below.
        if (!o.closing.path && !put_neutral_closing(&program, from.c_str(), &why)) return input_error(why);
    }

    if (o.closing.path) inputs.push_back(o.closing.path);
    if (o.menu.path) inputs.push_back(o.menu.path);
    if (o.closing.path && !put_art(&program, from.c_str(), CLOSING_AREA_LAYOUT, o.closing, 1, 21, o.ice, &why))
        return input_error(why);
    // First row and number of rows: 7 and 5 cover rows 7 to 11, as 1 and 21 above cover rows 1 to
    // 21.
    if (o.menu.path && !put_art(&program, from.c_str(), MENU_AREA_LAYOUT, o.menu, 7, 5, o.ice, &why))
        return input_error(why);

    if (o.thanks) {
        std::string coded;
        if (!thanks_line_from_text(o.thanks, &coded, &why)) return input_error(why);
        size_t at = 0;
        if (!find_area(program, from.c_str(), THANKS_AREA_LAYOUT, thanks_content_size, &at, &why)) return input_error(why);
        std::vector<uint8_t> area;
        std::vector<uint8_t> line(coded.begin(), coded.end());
        // The closing zero is part of the stored line, so it has to be added before the size is
        // taken.
        line.push_back(0);
        area_fill(THANKS_AREA_LAYOUT, line.data(), line.size(), &area);
        program.replace(at, area.size(), reinterpret_cast<const char*>(area.data()), area.size());
    }

    // Comes after all the changes, so the page is made from the program with its new areas. The
    // page is written with the default mode 0644, while a program gets 0755 to be executable.
    if (web_page_wanted(o.output)) {
        std::string page;
        // beside_me("..") names the parent of doxpack's folder: for /opt/dox/doxpack it gives
        // "/opt/dox/..".
        if (!web_page_make(program, from.c_str(), o.doc ? std::string(o.doc) : from, beside_me("..").c_str(), &page, &why) ||
            !write_out(o.output, page, inputs, &why))
            return input_error(why);
        return 0;
    }
    if (!write_out(o.output, program, inputs, &why, 0755)) return input_error(why);
    return 0;
}

int extract_document(const Options& o) {
    std::string program;
    std::string why;
    if (!read_program(o.extract, &program, &why)) return input_error(why);
    size_t at = 0;
    if (!find_area(program, o.extract, DOC_AREA_LAYOUT, doc_image_size, &at, &why)) return input_error(why);
    const uint8_t* image = bytes(program) + at;
    std::vector<std::string> lines;
    // The size function is asked again for the length, since find_area hands back only the offset.
    doc_image_lines(image, doc_image_size(image, area_capacity(DOC_AREA_LAYOUT)), &lines);
    std::string out;
    for (const std::string& line : lines) {
        for (char c : line) {
            if (o.cp437) {
                out += c;
            } else {
                // One character of code page 437 can need several bytes in UTF-8: C4 (hex), a
                // line-drawing dash, becomes E2 94 80. The buffer is not closed with a zero, so n
                // sets the length.
                char u[4];
                int n = cp437_to_utf8(static_cast<uint8_t>(c), u);
                out.append(u, n);
            }
        }
        // Each line gets its LF, the last one too, whatever line ends the document's source had.
        out += '\n';
    }
    if (o.output) {
        // The viewer being read is the only input here, so naming it as the output is refused.
        if (!write_out(o.output, out, {o.extract}, &why)) return input_error(why);
    } else if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
        return input_error("cannot write the document to standard output");
    }
    return 0;
}

int extract_screens(const Options& o) {
    std::string program;
    std::string why;
    if (!read_program(o.extract, &program, &why)) return input_error(why);
    struct Which {
        const AreaLayout* layout;
        const char* file;
        const char* comment;
    };
    const Which which[] = {
        {&MENU_AREA_LAYOUT, "menu.scr",
         "The start menu (rows 7-11: the logo; the texts, options and bar stay where they are)."},
        {&CLOSING_AREA_LAYOUT, "closing.scr", "The closing screen (rows 1-21)."},
    };
    std::string texts[2];
    // Both screens are turned into text before the folder is made, so an area that cannot be read
    // leaves neither a folder nor a single file behind.
    for (int k = 0; k < 2; ++k) {
        size_t at = 0;
        if (!find_area(program, o.extract, *which[k].layout, screen_area_content_size, &at, &why))
            return input_error(why);
        const uint8_t* area = bytes(program) + at;
        ToolError err{};
        if (!screen_source_from_packed(area + 2, area[0] | (area[1] << 8), &screen, &err))
            return input_error(std::string(o.extract) + ": its " + which[k].layout->name + " cannot be read: " +
                               err.message);
        std::string comment = std::string(which[k].comment) + "\nWritten by doxpack --extract-screens from " + o.extract + ".";
        // The text has to be taken in this round, because the next one unpacks into the same
        // shared screen.
        texts[k] = screen_source_text(&screen, comment.c_str());
    }
    // A folder that exists already is used as it is. Only the last part of the path is made: for
    // "a/b" the folder "a" must be there.
    if (mkdir(o.screens_dir, 0777) != 0 && errno != EEXIST)
        return input_error(std::string("cannot make ") + o.screens_dir + ": " + std::strerror(errno));
    for (int k = 0; k < 2; ++k) {
        std::string path = std::string(o.screens_dir) + "/" + which[k].file;
        if (!write_out(path.c_str(), texts[k], {o.extract}, &why)) return input_error(why);
    }
    return 0;
}

// Reads all eleven names, changes those given on the command line and writes the whole block back,
// so names that are not mentioned keep their values.
int set_fileview(const Options& o) {
    std::string program;
    std::string why;
    if (!read_program(o.fileview, &program, &why)) return input_error(why);
    size_t at = 0;
    std::string reason;
    if (!area_find(bytes(program), program.size(), FV_FIELDS_LAYOUT, fv_fields_content_size, &at, &reason))
        return input_error(std::string(o.fileview) + ": not a fileview that doxpack can set: " + reason);
    FvFields fields;
    fv_fields_read(bytes(program) + at, &fields);
    if (o.doc_name) {
        // Has to be tested here: fv_fields_fill copies a name by its length without a check, and
        // one longer than 12 characters would run into the next field.
        if (!fv_name_valid(o.doc_name))
            return input_error(std::string("--doc-name \"") + o.doc_name + "\" is not a DOS file name (" + FV_NAME_RULE + ")");
        fields.doc_name = o.doc_name;
    }
    for (int n = 0; n < 10; ++n) {
        if (!o.picture_given[n]) continue;
        // An empty name skips the test, which wants at least one character, and so clears the
        // field.
        if (*o.pictures[n] && !fv_name_valid(o.pictures[n]))
            return input_error("--picture F" + std::to_string(n + 1) + "=" + o.pictures[n] +
                               ": \"" + o.pictures[n] + "\" is not a DOS file name (" + FV_NAME_RULE + ")");
        fields.pictures[n] = o.pictures[n];
    }
    std::vector<uint8_t> area;
    fv_fields_fill(fields, &area);
    program.replace(at, area.size(), reinterpret_cast<const char*>(area.data()), area.size());
    if (!write_out(o.output, program, {o.fileview}, &why, 0755)) return input_error(why);
    return 0;
}

}  // namespace

namespace {

// Refuses options that the task would not use, with exit status 2.
int refuse_idle(const Options& o, const char* task, std::initializer_list<const char*> idle) {
    // Names the first match in the order of this list, which need not be the order on the command
    // line.
    for (const char* option : idle)
        if (has(o, option)) {
            std::string message = std::string(option) + " does nothing " + task;
            return usage_error("%s", message.c_str());
        }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    int status = parse_options(argc, argv, &o);
    if (status >= 0) return status;
    const bool art = o.closing.path || o.menu.path;
    // Art or a thanks line alone asks for a viewer only when no other task is named. With
    // "--extract V --closing A" this stays false, so one task is counted and refuse_idle can say
    // that --closing does nothing there. A document counts in each case, so "DOC --extract V" is
    // two tasks.
    const bool make = o.doc || ((art || o.thanks) && !o.extract && !o.fileview);
    int modes = (o.extract ? 1 : 0) + (o.fileview ? 1 : 0) + (make ? 1 : 0);
    // --from or -o alone is no task: all three terms are 0 and the answer is "nothing to do".
    if (modes != 1) return usage_error("%s", modes == 0 ? "nothing to do" : "one task at a time");
    bool names = o.doc_name != nullptr;
    for (int n = 0; n < 10; ++n) names = names || o.picture_given[n];
    if (names && !o.fileview) return usage_error("%s", "--doc-name and --picture go with --fileview");
    if (o.fileview) {
        status = refuse_idle(o, "with --fileview", {"--from", "--cp437", "--wrap", "--ice", "--closing", "--menu-logo", "--thanks"});
        if (status >= 0) return status;
        if (!o.output) return usage_error("%s needs -o OUT", "--fileview");
        return set_fileview(o);
    }
    // Stands before the test of extract, which --extract-screens sets as well; the other way
    // round, the document would be written and not the screens.
    if (o.screens_dir) {
        status = refuse_idle(o, "with --extract-screens",
                             {"-o", "--from", "--cp437", "--wrap", "--ice", "--closing", "--menu-logo", "--thanks"});
        if (status >= 0) return status;
        return extract_screens(o);
    }
    if (o.extract) {
        // --cp437 and -o are missing from this list because extract_document uses both.
        status = refuse_idle(o, "with --extract", {"--from", "--wrap", "--ice", "--closing", "--menu-logo", "--thanks"});
        if (status >= 0) return status;
        return extract_document(o);
    }
    if (!o.doc) {
        // Both describe how the document's text is read, and the document kept from the old viewer
        // is not read again.
        status = refuse_idle(o, "without a document", {"--cp437", "--wrap"});
        if (status >= 0) return status;
    }
    // --ice changes only how art is placed. The array of idle options cannot express this case,
    // because either art option is enough to make it useful.
    if (o.ice && !art) return usage_error("%s", "--ice does nothing without --closing or --menu-logo");
    if (!o.output) return usage_error("%s: -o VIEWER is missing", o.doc ? o.doc : "the viewer");
    return make_viewer(o);
}
