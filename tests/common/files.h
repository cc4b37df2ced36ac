// Files and folders for the tests: a temporary folder that cleans up after
// itself, the working folder for a while, and whole files read and written.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

// The whole content of a file, or "" when it cannot be read.
inline std::string read_file(const std::string& path) {
    std::string s;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return s;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
}

// The lines of a text file, line ends (LF or CR LF) removed.
inline std::vector<std::string> text_lines(const std::string& path) {
    std::vector<std::string> lines;
    std::string all = read_file(path), cur;
    for (char c : all) {
        if (c == '\n') {
            if (!cur.empty() && cur.back() == '\r') cur.pop_back();
            lines.push_back(cur);
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

// Writes bytes as the whole content of a file; false when that failed.
inline bool write_file(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// The names in a folder (not . and ..), sorted; empty when it cannot be read.
inline std::vector<std::string> folder_names(const std::string& path) {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A fresh empty folder "dox-<tag>-XXXXXX" under $TMPDIR (or /tmp), removed
// with all it holds when the object goes, folders without rights included.
class TempDir {
public:
    explicit TempDir(const std::string& tag = "test") {
        const char* base = std::getenv("TMPDIR");
        std::string templ = std::string(base && *base ? base : "/tmp") + "/dox-" + tag + "-XXXXXX";
        if (!mkdtemp(templ.data())) throw std::runtime_error("cannot make a folder like " + templ);
        path_ = templ;
    }
    ~TempDir() {
        grant_all(path_);
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    bool write(const std::string& name, const std::string& bytes) const { return write_file(file(name), bytes); }
    std::string read(const std::string& name) const { return read_file(file(name)); }
    std::vector<std::string> names() const { return folder_names(path_); }

private:
    // Gives the owner every right on a folder and the folders inside it, so
    // that a test's read-only folder can be removed.
    static void grant_all(const std::filesystem::path& dir) {
        namespace fs = std::filesystem;
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_directory(ec) && !it->is_symlink(ec)) grant_all(it->path());
    }
    std::string path_;
};

// Makes a folder the working folder while the object lives.
class WorkingDir {
public:
    explicit WorkingDir(const std::string& path) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~WorkingDir() {
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
    }
    WorkingDir(const WorkingDir&) = delete;
    WorkingDir& operator=(const WorkingDir&) = delete;

private:
    std::filesystem::path old_;
};
