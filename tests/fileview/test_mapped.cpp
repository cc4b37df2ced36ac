// The document mapped from its file: the same screens, positions, search
// hits and printed bytes as the copied document for random walks of keys;
// named text; the memory rule; files cut shorter or replaced while they are
// shown; faults that are not the document's, which still end the program;
// and the built program in a terminal with its document cut while shown.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <random>

#include "fv_test.h"
#include "platform/printer_dest.h"
#include "tests/common/vt_session.h"
#include "tools/textmode.h"

namespace {

// Whether the document's first byte lies in a mapping of the file `path`
// (from /proc/self/maps, which names the file of each mapping).
bool text_mapped_from(const std::string& path) {
    std::FILE* f = std::fopen("/proc/self/maps", "r");
    if (!f) return false;
    char line[4096];
    bool found = false;
    const uintptr_t at = reinterpret_cast<uintptr_t>(fv.text);
    while (!found && std::fgets(line, sizeof line, f)) {
        unsigned long from = 0, to = 0;
        if (std::sscanf(line, "%lx-%lx", &from, &to) != 2 || at < from || at >= to) continue;
        std::string l = line;
        while (!l.empty() && (l.back() == '\n' || l.back() == ' ')) l.pop_back();
        found = l.size() >= path.size() && l.compare(l.size() - path.size(), path.size(), path) == 0;
    }
    std::fclose(f);
    return found;
}

std::string numbered(int n, const char* form = "line %06d") {
    std::string s;
    char buf[64];
    for (int i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, form, i);
        s += buf;
        s += "\r\n";
    }
    return s;
}

// Documents of several pages, each with a trap for a scan that ends wrong.
std::vector<std::pair<std::string, std::string>> documents() {
    std::vector<std::pair<std::string, std::string>> docs;
    docs.emplace_back("lines, end mark last", numbered(8000) + "\x0c");
    std::string exact = numbered(4000);
    exact.resize(16 * 4096 - 1, 'x');
    docs.emplace_back("end mark the last byte of a page", exact + "\x0c");
    std::string none = numbered(4000);
    none.resize(16 * 4096, 'y');
    docs.emplace_back("no end mark, whole pages", none);
    std::string middle = numbered(4000);
    middle[4096] = '\x0c';
    docs.emplace_back("end mark first in the second page", middle);
    std::string cr_edge = numbered(4000) + "\x0c";
    cr_edge[4095] = '\r';
    cr_edge[4096] = '\x0c';
    docs.emplace_back("CR at a page's end, end mark behind it", cr_edge);
    std::string rough;
    std::mt19937 rng(11);
    while (rough.size() < 70000) {
        size_t len = rng() % 3 == 0 ? 150 + rng() % 200 : rng() % 80;
        for (size_t i = 0; i < len; ++i) rough.push_back(static_cast<char>(rng() % 4 ? 'a' + rng() % 26 : rng() % 32));
        rough += rng() % 5 ? "\r\n" : "\rX";
    }
    std::replace(rough.begin(), rough.end(), '\x0c', 'f');
    docs.emplace_back("long lines, lone CRs, control bytes", rough + "\x0c" + "after the end mark\r\n");
    std::string binary(50000, '\0');
    for (char& ch : binary) ch = static_cast<char>(rng() % 256);
    docs.emplace_back("binary", binary);
    return docs;
}

// A text to search for: a piece of the document (printable bytes only) or
// letters that are likely not there.
std::string pattern(const std::string& doc, std::mt19937& rng) {
    size_t n = 1 + rng() % 20;
    if (rng() % 4 != 0 && doc.size() > n) {
        std::string s = doc.substr(rng() % (doc.size() - n), n);
        if (std::all_of(s.begin(), s.end(), [](char c) { return fv_is_printable(static_cast<uint8_t>(c)); }))
            return s;
    }
    std::string s;
    for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + rng() % 26));
    return s;
}

// A walk of keys: moves, searches with answers, prints, sometimes Esc.
std::vector<PcKey> random_keys(const std::string& doc, std::mt19937& rng) {
    std::vector<PcKey> keys;
    const uint8_t moves[] = {SCAN_DOWN, SCAN_UP, SCAN_PGDN, SCAN_PGUP};
    for (int i = 0; i < 80; ++i) {
        unsigned what = rng() % 16;
        if (what < 11) {
            int repeat = rng() % 4 == 0 ? 1 + static_cast<int>(rng() % 300) : 1;
            uint8_t scan = moves[rng() % 4];
            for (int r = 0; r < repeat; ++r) keys.push_back(pc_ext(scan));
        } else if (what < 14) {
            keys.push_back(pc_key('s'));
            for (char c : pattern(doc, rng)) keys.push_back(pc_key(c));
            keys.push_back(pc_key('\r'));
            for (unsigned y = rng() % 6; y > 0; --y) keys.push_back(pc_key('y'));
            keys.push_back(pc_key('n'));
        } else {
            keys.push_back(pc_key('p'));
            keys.push_back(pc_key(rng() % 3 ? 'y' : 'n'));
        }
    }
    if (rng() % 2) keys.push_back(pc_key(0x1B));
    return keys;
}

// What a walk left: the screen and the position at every wait, the printed
// bytes and how the key loop ended.
struct Walk {
    std::vector<std::vector<uint8_t>> screens;
    std::vector<uint64_t> positions;
    std::string printed;
    int status = -2;
};

// How a walk has its document: from fv_load_file, copied or mapped; as a
// named file (mapped or converted, as the loading of named files decides);
// or as the reader of named files converts the whole file.
enum class From { copied, mapped, named, reader };

// The text of the reader's conversion, while it is the document.
std::unique_ptr<TextmodeDoc> g_reader_doc;

bool load(const std::string& path, From from) {
    if (from == From::copied || from == From::mapped) {
        fv_set_map_min_for_test(from == From::mapped ? 0 : UINT64_MAX);
        const bool loaded = fv_load_file(path.c_str()) == FV_LOADED;
        fv_set_map_min_for_test(FV_MAP_MIN);
        return loaded;
    }
    if (from == From::reader) {
        const std::string bytes = read_file(path);
        g_reader_doc = std::make_unique<TextmodeDoc>();
        ToolError err{};
        if (!textmode_read(path.c_str(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                           g_reader_doc.get(), &err) ||
            (g_reader_doc->kind != TEXTMODE_TEXT && g_reader_doc->kind != TEXTMODE_UTF8))
            return false;
        fv_set_text(g_reader_doc->text, g_reader_doc->text_len - 1);
        return true;
    }
    bool loaded = true;
    fv.file_name = path.c_str();
    try {
        fv_load_named();
    } catch (const HeadlessStop& stop) {
        ADD_FAILURE() << "not loaded (" << stop.status << "): " << headless_console();
        loaded = false;
    }
    fv.file_name = nullptr;
    return loaded;
}

// Gives back what the loading took.
void release(From from, const std::string& path) {
    if (from == From::reader) {
        g_reader_doc.reset();
        fv.text = nullptr;
    } else if (from == From::named && fv.text != nullptr && fv.text != fv.block + FV_PICTURE_BUFFER &&
               !text_mapped_from(path)) {
        // The reader's converted text and the block of a named file.
        std::free(const_cast<uint8_t*>(fv.text));
        std::free(fv.block);
        fv.text = nullptr;
        fv.block = nullptr;
    }
    fv_release_document();
}

// `mapped`: whether the document is to be a mapping of the file.
Walk walk(const std::string& path, From from, const std::string& printer, const std::vector<PcKey>& keys,
          bool mapped) {
    Walk w;
    std::remove(printer.c_str());
    headless_reset();
    const bool loaded = load(path, from);
    EXPECT_TRUE(loaded);
    if (!loaded) return w;
    EXPECT_EQ(text_mapped_from(path), mapped);
    fv_show_header();
    for (const PcKey& k : keys) headless_push_key(k.ch, k.scan);
    headless_set_wait_hook([&](unsigned) {
        w.screens.push_back(fvt::screen_copy());
        w.positions.push_back(fv.doc_pos);
    });
    try {
        fv_key_loop();
    } catch (const HeadlessStop& stop) {
        w.status = stop.status;
    }
    headless_set_wait_hook(nullptr);
    pc_printer_finish();
    w.printed = read_file(printer);
    release(from, path);
    return w;
}

// The two walks of one list of keys, compared; the offsets shown too where
// both documents hold the same bytes (LF lines in place stand where the
// conversion has CR LF).
void expect_same_walks(const Walk& copied, const Walk& mapped, bool same_offsets = true) {
    ASSERT_FALSE(copied.screens.empty());
    EXPECT_EQ(mapped.status, copied.status);
    if (same_offsets) {
        EXPECT_EQ(mapped.positions, copied.positions);
    }
    ASSERT_EQ(mapped.screens.size(), copied.screens.size());
    for (size_t i = 0; i < copied.screens.size(); ++i)
        ASSERT_TRUE(mapped.screens[i] == copied.screens[i]) << "screen at wait " << i + 1;
    EXPECT_TRUE(mapped.printed == copied.printed)
        << mapped.printed.size() << " bytes printed, " << copied.printed.size() << " from the copy";
}

TEST(FvMapped, RandomWalksGiveWhatTheCopyGives) {
    TempDir dir("mapped");
    const std::string printer = dir.file("printer.out");
    setenv("DOX_PRINTER", printer.c_str(), 1);
    std::mt19937 rng(2024);
    for (const auto& [name, doc] : documents()) {
        const std::string path = dir.file("doc");
        ASSERT_TRUE(write_file(path, doc));
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(testing::Message() << name << ", walk " << round);
            const std::vector<PcKey> keys = random_keys(doc, rng);
            expect_same_walks(walk(path, From::copied, printer, keys, false),
                              walk(path, From::mapped, printer, keys, true));
        }
        EXPECT_EQ(read_file(path), doc);  // never written
    }
    unsetenv("DOX_PRINTER");
}

// A named file of text larger than the sample by which its kind is told:
// mapped where the whole file is already in the built-in document's form
// or of plain LF or CR LF lines (long ones too), and
// either way shown, searched and printed as the reader's conversion of the
// whole file is.
TEST(FvMapped, NamedTextIsMappedWhereItIsInTheDocumentsFormAndShownAsTheReaderShowsIt) {
    TempDir dir("mapped");
    const std::string printer = dir.file("printer.out");
    setenv("DOX_PRINTER", printer.c_str(), 1);
    const std::string lines = numbered(100000);
    ASSERT_GT(lines.size(), TEXTMODE_SAMPLE);
    std::string eighty;
    for (int i = 0; i < 16000; ++i) eighty += std::string(80, static_cast<char>('A' + i % 26)) + "\r\n";
    // Text with a SAUCE record (data type 1, file type 0: plain text) behind
    // the end of file byte.
    auto padded = [](const std::string& f, size_t n) { return f + std::string(n - f.size(), ' '); };
    std::string record = "SAUCE00" + padded("Mapped or not", 35) + padded("Tester", 20) + padded("", 20) + "20261225";
    const uint32_t data_size = static_cast<uint32_t>(lines.size());
    for (int i = 0; i < 4; ++i) record.push_back(static_cast<char>(data_size >> (8 * i)));
    record += std::string("\x01\x00\x50\x00", 4);
    record += std::string(128 - record.size(), '\0');
    std::string lf = lines;
    lf.erase(std::remove(lf.begin(), lf.end(), '\r'), lf.end());
    struct Case {
        const char* name;
        std::string text;
        bool mapped;
        // Shown in place by rows that the conversion makes lines of.
        bool by_rows = false;
    };
    const Case cases[] = {
        {"CR LF lines", lines, true},
        {"lines of 80 characters", eighty, true},
        {"the last line without a line end", lines + "the end", true},
        {"a form feed as the last byte", lines + "\x0c", true},
        {"code page 437 bytes", "caf\x82 na\x8bve\r\n" + lines, true},
        {"a line of 81 characters", std::string(81, 'x') + "\r\n" + lines, true, true},
        {"LF lines", lf, true, true},
        {"a tab", "a\tb\r\n" + lines, false},
        {"a lone CR", "x\ry\r\n" + lines, false},
        {"UTF-8 beyond ASCII", "caf\xc3\xa9\r\n" + lines, false},
        {"a SAUCE record", lines + "\x1a" + record, false},
    };
    std::mt19937 rng(99);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("doc.txt");
        ASSERT_TRUE(write_file(path, c.text));
        const std::vector<PcKey> keys = random_keys(c.text, rng);
        expect_same_walks(walk(path, From::reader, printer, keys, false),
                          walk(path, From::named, printer, keys, c.mapped), !c.by_rows);
        EXPECT_EQ(read_file(path), c.text);
    }
    unsetenv("DOX_PRINTER");
}

// Every hit of a search in turn, from the mapped document and the copied.
TEST(FvMapped, SearchHitsAreTheCopysHits) {
    TempDir dir("mapped");
    std::mt19937 rng(7);
    for (const auto& [name, doc] : documents()) {
        SCOPED_TRACE(name);
        const std::string path = dir.file("doc");
        ASSERT_TRUE(write_file(path, doc));
        for (int round = 0; round < 20; ++round) {
            const std::string pat = pattern(doc, rng);
            std::vector<int64_t> hits[2];
            for (int mapped = 0; mapped < 2; ++mapped) {
                fv_set_map_min_for_test(mapped ? 0 : UINT64_MAX);
                ASSERT_EQ(fv_load_file(path.c_str()), FV_LOADED);
                std::memcpy(fv.search_text, pat.data(), pat.size() + 1);
                fv.search_len = static_cast<int>(pat.size());
                for (int64_t h = fv_find(0); h >= 0 && hits[mapped].size() < 500;
                     h = fv_find(static_cast<uint64_t>(h) + 1))
                    hits[mapped].push_back(h);
                fv_release_document();
            }
            EXPECT_EQ(hits[1], hits[0]) << "searching for \"" << pat << "\"";
        }
    }
    fv_set_map_min_for_test(FV_MAP_MIN);
}

TEST(FvMapped, TheMemoryRuleIsTheCopys) {
    TempDir dir("mapped");
    const std::string doc = numbered(20000) + "\x0c";
    const std::string path = dir.file("doc");
    ASSERT_TRUE(write_file(path, doc));
    const uint64_t need = fv_requirement(doc.size());
    struct Case {
        const char* name;
        uint64_t largest;
        int result;
    };
    const Case cases[] = {{"equal", need, FV_LOADED}, {"one unit short", need - 1, FV_LOAD_NO_MEMORY}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        headless_reset();
        fv_set_map_min_for_test(0);
        // The platform keeps 1 MiB for its allocator out of what it can have.
        pc_set_memory_limit_for_test((1u << 20) + 16 * c.largest);
        EXPECT_EQ(fv_load_file(path.c_str()), c.result);
        pc_set_memory_limit_for_test(0);
        fv_set_map_min_for_test(FV_MAP_MIN);
        EXPECT_EQ(fv.text != nullptr, c.result == FV_LOADED);
        if (fv.text) {
            EXPECT_TRUE(text_mapped_from(path));
        }
        fv_release_document();
    }
}

// Kilobytes of the document's mapping that this process holds in memory
// (the Rss of its entry in /proc/self/smaps), or -1.
long mapping_rss_kib() {
    std::FILE* f = std::fopen("/proc/self/smaps", "r");
    if (!f) return -1;
    char line[4096];
    long rss = -1;
    bool inside = false;
    const uintptr_t at = reinterpret_cast<uintptr_t>(fv.text);
    while (std::fgets(line, sizeof line, f)) {
        unsigned long from = 0, to = 0;
        if (std::sscanf(line, "%lx-%lx ", &from, &to) == 2 && std::strchr(line, '-') < std::strchr(line, ' ')) {
            inside = at >= from && at < to;
            continue;
        }
        long kib = 0;
        if (inside && std::sscanf(line, "Rss: %ld kB", &kib) == 1) rss = kib;
    }
    std::fclose(f);
    return rss;
}

// Opening, the first frame and moves near the start read the pages they
// show and no others: nothing looks for the end mark at the far end.
TEST(FvMapped, TheFirstFrameReadsOnlyThePagesItShows) {
    TempDir dir("mapped");
    const std::string path = dir.file("doc");
    // 256 MiB: numbered lines, then a hole that reads as zeros, and the
    // end mark as the last byte.
    ASSERT_TRUE(write_file(path, numbered(2000)));
    const off_t size = off_t{256} << 20;
    ASSERT_EQ(truncate(path.c_str(), size - 1), 0);
    {
        std::FILE* f = std::fopen(path.c_str(), "ab");
        ASSERT_NE(f, nullptr);
        std::fputc('\x0c', f);
        std::fclose(f);
    }
    headless_reset();
    fv_set_map_min_for_test(0);
    ASSERT_EQ(fv_load_file(path.c_str()), FV_LOADED);
    fv_set_map_min_for_test(FV_MAP_MIN);
    ASSERT_TRUE(text_mapped_from(path));
    fv_show_header();
    fv_draw_text();
    for (int i = 0; i < 20; ++i) {
        fv_page_down();
        fv_draw_text();
    }
    EXPECT_EQ(fvt::trim_right(headless_row(7)), "line 000280");
    const long rss = mapping_rss_kib();
    EXPECT_GE(rss, 0);
    EXPECT_LE(rss, 1024) << "kB of the document in memory after the first pages";
    // What needs the whole document reads it.
    EXPECT_EQ(fv_text_end(), static_cast<uint64_t>(size - 1));
    EXPECT_GT(mapping_rss_kib(), 100 * 1024);
    fv_release_document();
}

// ------------------------------------------------- files changed while shown
// Numbered lines of 13 bytes over 64 pages, then a last line with a text
// found nowhere else, then the end mark.
const char kNeedle[] = "NEEDLE OF THE END";

std::string long_document() {
    std::string s = numbered(20000);
    s.resize(64 * 4096 - 40);
    s += std::string("\r\n") + kNeedle + "\r\n\x0c";
    return s;
}

struct ChangeCase {
    const char* name;
    // Changes the file `path` (in folder `dir`).
    std::function<void(const std::string& path, const std::string& dir)> change;
    // What is printed after the change.
    std::function<std::string(const std::string& before, const std::string& after)> printed;
    bool needle_found;      // the last line's text is still found
    bool first_lines_found;  // "line 000001" is still found
    bool renamed = false;    // the name now stands for another file
};

std::string replacement() {
    std::string s;
    for (int i = 0; i < 700; ++i) s += "REPLACED text, line " + std::to_string(i) + "\r\n";
    return s + "\x0c";
}

const std::vector<ChangeCase>& change_cases() {
    static const std::vector<ChangeCase> cases = {
        {"cut to half",
         [](const std::string& path, const std::string&) {
             EXPECT_EQ(truncate(path.c_str(), 32 * 4096), 0);
         },
         [](const std::string& before, const std::string&) { return before.substr(0, 32 * 4096) + "\x0c"; }, false,
         true},
        {"cut to half a page",
         [](const std::string& path, const std::string&) {
             EXPECT_EQ(truncate(path.c_str(), 2048), 0);
         },
         // The rest of the page that holds the new end reads as zeros.
         [](const std::string& before, const std::string&) {
             return before.substr(0, 2048) + std::string(2048, '\0') + "\x0c";
         },
         false, true},
        {"cut to zero",
         [](const std::string& path, const std::string&) {
             EXPECT_EQ(truncate(path.c_str(), 0), 0);
         },
         [](const std::string&, const std::string&) { return std::string("\x0c"); }, false, false},
        {"written over in place",
         [](const std::string& path, const std::string&) {
             EXPECT_TRUE(write_file(path, replacement()));
         },
         [](const std::string&, const std::string& after) { return after; }, false, false},
        {"replaced by another file of the name",
         [](const std::string& path, const std::string& dir) {
             EXPECT_TRUE(write_file(dir + "/new", replacement()));
             EXPECT_EQ(std::rename((dir + "/new").c_str(), path.c_str()), 0);
         },
         // The viewer keeps the file that it opened.
         [](const std::string& before, const std::string&) { return before; }, true, true, true},
    };
    return cases;
}

// What the child's wait hook saw: the message line and the top row at each
// wait, and whether the document was a mapping of the file.
std::string g_log;
unsigned g_waits = 0;

TEST(FvMapped, AFileChangedWhileShownNeverStopsTheViewer) {
    const std::string before = long_document();
    for (const ChangeCase& c : change_cases()) {
        SCOPED_TRACE(c.name);
        TempDir dir("mapped");
        const std::string path = dir.file("TORVAST.DOX");
        ASSERT_TRUE(write_file(path, before));
        // A second name for the file first opened, to see it unwritten
        // however its name is reused.
        const std::string kept = dir.file("kept");
        ASSERT_EQ(link(path.c_str(), kept.c_str()), 0);
        const std::string printer = dir.file("printer.out");
        // Three pages on, then the change while the program waits for a key,
        // then as far down as it goes, the two searches and a print.
        fvt::RunResult r = fvt::run_child(
            dir.path(),
            [&] {
                setenv("DOX_PRINTER", printer.c_str(), 1);
                fv_set_map_min_for_test(0);
                g_log.clear();
                g_waits = 0;
                headless_set_wait_hook([&](unsigned) {
                    if (fv.text && ++g_waits == 1 && !text_mapped_from(path)) g_log += "not mapped\n";
                    g_log += fvt::message_line() + "|" + fvt::trim_right(headless_row(7)) + "\n";
                    if (g_waits == 4) c.change(path, dir.path());
                });
                for (int i = 0; i < 3; ++i) headless_push_ext(SCAN_PGDN);
                for (int i = 0; i < 2000; ++i) headless_push_ext(SCAN_PGDN);
                headless_push_ext(SCAN_UP);
                headless_push_text(std::string("s") + kNeedle + "\rn");
                headless_push_text("sline 000001\rn");
                headless_push_text("py");
                // Esc once the print is over (during it, Esc would stop it).
                headless_set_idle_hook([] {
                    if (g_log.find("[Esc]") != std::string::npos) return;
                    g_log += "[Esc]\n";
                    headless_push_text("\x1b");
                });
                fv_main();
            },
            [] {
                headless_set_wait_hook(nullptr);
                headless_set_idle_hook(nullptr);
                pc_printer_finish();
                return g_log;
            });
        ASSERT_TRUE(r.ended) << "the viewer crashed";
        EXPECT_EQ(r.status, 0) << "the viewer did not reach Esc";
        const std::string& log = r.note;
        EXPECT_EQ(log.find("not mapped"), std::string::npos);
        const std::string after = read_file(path);
        EXPECT_TRUE(read_file(kept) == (c.renamed ? before : after)) << "the file was written";
        const std::string printed = read_file(printer);
        EXPECT_TRUE(printed == c.printed(before, after)) << printed.size() << " bytes printed";
        EXPECT_EQ(log.find("Search again? [Y/N]:|" + std::string(kNeedle)) != std::string::npos, c.needle_found)
            << log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
        EXPECT_EQ(log.find("Search again? [Y/N]:|line 000001") != std::string::npos, c.first_lines_found);
    }
}

// ------------------------------------------------------ other faults
// A page of another mapped file, cut away: reading it raises SIGBUS that is
// none of the document's.
volatile uint8_t g_sink;
void touch_a_foreign_lost_page(const std::string& path) {
    if (!write_file(path, std::string(3 * 4096, 'o'))) _exit(3);
    int fd = ::open(path.c_str(), O_RDONLY);
    void* m = mmap(nullptr, 3 * 4096, PROT_READ, MAP_PRIVATE, fd, 0);
    if (m == MAP_FAILED || truncate(path.c_str(), 0) != 0) _exit(3);
    g_sink = static_cast<const uint8_t*>(m)[4096];
}

void exit_41(int) { _exit(41); }
void exit_42(int) { _exit(42); }

// Runs body in a child process; its exit status, or 128 + the signal that
// ended it.
int in_child(const std::function<void()>& body) {
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The document's pages lost, read on the display's first row.
void read_the_lost_document(const std::string& path) {
    if (truncate(path.c_str(), 0) != 0) _exit(3);
    fv.doc_pos = 5 * 4096;
    fv_draw_text();
    if (headless_row(7) != std::string(80, ' ')) _exit(4);
}

TEST(FvMapped, FaultsThatAreNotTheDocumentsAreLeftToWhoeverHandledThem) {
    TempDir dir("mapped");
    const std::string doc = dir.file("doc"), other = dir.file("other");
    struct Case {
        const char* name;
        std::function<void()> body;
        int status;
    };
    auto load = [&] {
        headless_reset();
        if (!write_file(doc, long_document())) _exit(3);
        fv_set_map_min_for_test(0);
        if (fv_load_file(doc.c_str()) != FV_LOADED) _exit(3);
    };
    auto set_handler = [](void (*f)(int)) {
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_handler = f;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGBUS, &sa, nullptr);
    };
    const Case cases[] = {
        {"a handler set before loading",
         [&] {
             set_handler(exit_41);
             load();
             read_the_lost_document(doc);
             touch_a_foreign_lost_page(other);
         },
         41},
        {"a handler set after loading",
         [&] {
             load();
             set_handler(exit_42);
             fv_keep_fault_handler();
             read_the_lost_document(doc);
             touch_a_foreign_lost_page(other);
         },
         42},
        {"no handler: the fault ends the program",
         [&] {
             load();
             read_the_lost_document(doc);
             touch_a_foreign_lost_page(other);
         },
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int status = in_child(c.body);
        if (c.status >= 0) {
            EXPECT_EQ(status, c.status);
        } else {
            // The sanitizers' own handler reports the fault and exits.
            EXPECT_TRUE(status == 128 + SIGBUS || status == 1) << status;
        }
    }
}

// ------------------------------------------------ the program itself
// The built program in a terminal, with the platform's own signal handling:
// a document cut to nothing while shown goes on, blank, and Esc ends it.
TEST(FvMappedProgram, ADocumentCutWhileShownInATerminal) {
    TempDir dir("mapped");
    const std::string path = dir.file("TORVAST.DOX");
    ASSERT_TRUE(write_file(path, numbered(200000) + "\x0c"));
    VtSession vt;
    vt.start({dox_bin("fileview")}, {}, dir.path());
    auto top_is = [&](const std::string& want) {
        return vt.wait_until([&] { return fvt::trim_right(vt.row_text(7)) == want; }, 15000);
    };
    ASSERT_TRUE(top_is("line 000000")) << vt.row_text(7);
    vt.send("\x1b[6~\x1b[6~\x1b[6~");
    ASSERT_TRUE(top_is("line 000042")) << vt.row_text(7);
    ASSERT_EQ(truncate(path.c_str(), 0), 0);
    vt.send("\x1b[6~\x1b[A");
    EXPECT_TRUE(top_is("")) << vt.row_text(7);
    vt.send("Sline 000001\r");
    EXPECT_TRUE(vt.wait_until([&] { return vt.row_text(4).find("String not found!") != std::string::npos; }, 15000))
        << vt.row_text(4);
    vt.send("\x1b");
    EXPECT_EQ(vt.wait_exit(15000), 0);
    EXPECT_EQ(read_file(path), "");
}

}  // namespace
