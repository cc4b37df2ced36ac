// doxpack's web page: one self-contained page (the WebAssembly inlined)
// that shows the viewer doxpack made, from the web build installed beside
// the programs. No compiler is involved: the page is the web build's
// embedview with the made viewer's reserved areas.
#pragma once

#include <string>

// Whether OUT names a web page (its name ends in .html or .htm).
bool web_page_wanted(const char* out);

// Makes the page for `program` (a made embedview for Linux, whose areas
// hold the document and the screens), titled `title`, from the web build in
// base_dir/web (a build tree) or base_dir/share/doxviewers/web (installed).
// On failure: false and the reason in *why.
bool web_page_make(const std::string& program, const char* program_path, const std::string& title,
                   const char* base_dir, std::string* page, std::string* why);
