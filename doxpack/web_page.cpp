/*
 * Builds one HTML page by filling four markers in a template with the title, two scripts and a
 * JSON block. The JSON holds the WebAssembly program in base64 and the reserved areas cut out of
 * the finished native program, so the code comes from the web build and the content from the
 * native file. The page is assembled in a local string, and the caller's output is set only once
 * every step has succeeded.
 */
#include "doxpack/web_page.h"

#include <strings.h>

#include <cstring>
#include <vector>

#include "doxpack/thanks_line.h"
#include "tools/area.h"
#include "tools/docimage.h"
#include "tools/outfile.h"
#include "tools/screenpack.h"

namespace {

const char BASE64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64(const uint8_t* data, size_t size) {
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    for (size_t i = 0; i < size; i += 3) {
        // Bytes past the end count as zero here and their characters become '=' below: the single
        // byte 0x41 gives "QQ==".
        const uint32_t v = static_cast<uint32_t>(data[i]) << 16 | (i + 1 < size ? data[i + 1] << 8 : 0) |
                           (i + 2 < size ? data[i + 2] : 0);
        out += BASE64[v >> 18 & 63];
        out += BASE64[v >> 12 & 63];
        out += i + 1 < size ? BASE64[v >> 6 & 63] : '=';
        out += i + 2 < size ? BASE64[v & 63] : '=';
    }
    return out;
}

bool read_all(const std::string& path, std::string* out, std::string* why) {
    return read_whole_file(path.c_str(), out, why) == 1;
}

// An area as the page carries it: its size and the stretches that are not
// zeros, for an area is mostly zeros.
std::string area_json(const uint8_t* area, size_t size) {
    constexpr size_t GAP = 64;  // zeros that end a stretch
    std::string parts;
    size_t i = 0;
    while (i < size) {
        while (i < size && area[i] == 0) ++i;
        if (i == size) break;
        size_t end = i, zeros = 0;
        // A run of zeros shorter than GAP stays inside the stretch, as a new part would cost its
        // own offset and punctuation. For 5, 0, 0, 7 and then 64 zeros, the loop stops 68 bytes on
        // and the subtraction leaves 4.
        while (end < size && zeros < GAP) {
            zeros = area[end] == 0 ? zeros + 1 : 0;
            ++end;
        }
        // This also drops a shorter run of zeros at the end of the area. The stretch starts on a
        // nonzero byte, so it is never empty and the outer loop moves on.
        end -= zeros;
        if (!parts.empty()) parts += ",";
        parts += "[" + std::to_string(i) + ",\"" + base64(area + i, end - i) + "\"]";
        i = end;
    }
    return "{\"size\":" + std::to_string(size) + ",\"parts\":[" + parts + "]}";
}

// Text for inside a script element: nothing in it may end the element.
std::string script_text(std::string s) {
    for (const char* bad : {"</script", "<!--"}) {
        size_t at = 0;
        while ((at = s.find(bad, at)) != std::string::npos) {
            // "</script" becomes "<\/script", which a JavaScript string literal reads as the same
            // text. The search resumes after the backslash.
            s.insert(at + 1, "\\");
            at += 2;
        }
    }
    return s;
}

// Quotes stay as they are, so the result suits element text but not an attribute value.
std::string html_text(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '&') out += "&amp;";
        else out += c;
    }
    return out;
}

bool replace_marker(std::string* page, const char* marker, const std::string& text) {
    const size_t at = page->find(marker);
    // Only the first occurrence is replaced; a missing marker leaves the page unchanged.
    if (at == std::string::npos) return false;
    page->replace(at, std::strlen(marker), text);
    return true;
}

}  // namespace

bool web_page_wanted(const char* out) {
    const size_t n = std::strlen(out);
    auto ends = [&](const char* ext) {
        const size_t k = std::strlen(ext);
        // The name must be longer than the extension, so a bare ".html" does not count, while
        // "A.HTM" does.
        return n > k && strcasecmp(out + n - k, ext) == 0;
    };
    return ends(".html") || ends(".htm");
}

bool web_page_make(const std::string& program, const char* program_path, const std::string& title,
                   const char* base_dir, std::string* out, std::string* why) {
    // The web build: in a build tree beside bin/, installed in share/.
    std::string dir, page;
    for (const char* sub : {"/web", "/share/doxviewers/web"}) {
        dir = std::string(base_dir) + sub;
        // The read error is dropped because a miss in the first place is normal; the message below
        // names both places.
        std::string ignored;
        if (read_all(dir + "/page.html", &page, &ignored)) break;
        page.clear();
    }
    if (page.empty()) {
        *why = std::string("no web build found (page.html in ") + base_dir + "/web or " + base_dir +
               "/share/doxviewers/web); make one with scripts/build-web.sh";
        return false;
    }
    std::string page_js, program_js, wasm;
    // These come from the directory that gave page.html, so the scripts, program and template
    // belong to one build.
    if (!read_all(dir + "/page.js", &page_js, why) || !read_all(dir + "/embedview.js", &program_js, why) ||
        !read_all(dir + "/embedview.wasm", &wasm, why))
        return false;

    const auto* bytes = reinterpret_cast<const uint8_t*>(program.data());
    // Each name becomes a key in the JSON; each size function tells area_find how to measure the
    // content of that area.
    const struct {
        const char* name;
        const AreaLayout& layout;
        AreaContentSize content_size;
    } areas[] = {
        {"doc", DOC_AREA_LAYOUT, doc_image_size},
        {"menu", MENU_AREA_LAYOUT, screen_area_content_size},
        {"closing", CLOSING_AREA_LAYOUT, screen_area_content_size},
        {"thanks", THANKS_AREA_LAYOUT, thanks_content_size},
    };
    std::string areas_json;
    for (const auto& a : areas) {
        size_t at = 0;
        std::string reason;
        if (!area_find(bytes, program.size(), a.layout, a.content_size, &at, &reason)) {
            *why = std::string(program_path) + ": " + reason;
            return false;
        }
        if (!areas_json.empty()) areas_json += ",";
        // The whole area is passed on, not just its content, so "size" is the full reserved length
        // and bytes outside the parts are zeros.
        areas_json += std::string("\"") + a.name + "\":" + area_json(bytes + at, area_size(a.layout));
    }
    // This block needs no script_text: base64, numbers and the fixed keys contain no '<'.
    const std::string data = "{\"program\":\"" +
                             base64(reinterpret_cast<const uint8_t*>(wasm.data()), wasm.size()) +
                             "\",\"files\":{},\"areas\":{" + areas_json + "}}";
    // From the last marker to the first, so that no text put in is searched.
    if (!replace_marker(&page, "@PROGRAM_JS@", script_text(program_js)) ||
        !replace_marker(&page, "@PAGE_JS@", script_text(page_js)) || !replace_marker(&page, "@DATA@", data) ||
        !replace_marker(&page, "@TITLE@", html_text(title))) {
        *why = dir + "/page.html: not the page of this doxpack's web build";
        return false;
    }
    *out = std::move(page);
    return true;
}
