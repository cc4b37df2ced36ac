/*
 * Checks, reads and builds the 144-byte block of names in a fileview: a 13-byte document name, a
 * '$', then ten picture names of 13 bytes each. The size function has to accept an area before the
 * read function runs on it, since reading checks nothing. Filling builds a whole new area and
 * relies on names that have passed the validity test.
 */
#include "doxpack/fileview_fields.h"

#include <cstddef>
#include <cstring>

#include "fileview/fileview.h"

static_assert(FV_NAME_FIELD == FV_FIELD_SIZE);
static_assert(offsetof(FvReleaseArea, picture_names) == FV_FIELD_SIZE + 1);
static_assert(offsetof(FvReleaseArea, marker) == FV_FIELDS_SIZE + 16);
static_assert(sizeof(FvReleaseArea) == FV_FIELDS_SIZE + 32);

const char FV_NAME_RULE[] =
    "1-8 characters, optionally a dot and 1-3 more; letters, digits and _ ! # % & ' ( ) { } @ ^ ` ~ -";

namespace {

bool name_char(char c) {
    // strchr also finds the string's closing zero, so a zero byte would count as a name character;
    // the callers stop at the zero before they ask.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || std::strchr("_!#%&'(){}@^`~-", c);
}

// The name in a field of size bytes: valid, then zero bytes only.
bool field_ok(const uint8_t* field, size_t size, bool may_be_empty) {
    const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(field, 0, size));
    if (!nul) return false;
    for (const uint8_t* p = nul; p < field + size; ++p)
        if (*p != 0) return false;
    std::string name(reinterpret_cast<const char*>(field), static_cast<size_t>(nul - field));
    return (may_be_empty && name.empty()) || fv_name_valid(name.c_str());
}

}  // namespace

bool fv_name_valid(const char* name) {
    size_t n = 0;
    while (name[n] && name[n] != '.') {
        if (!name_char(name[n])) return false;
        ++n;
    }
    if (n < 1 || n > 8) return false;
    if (!name[n]) return true;
    size_t e = 0;
    // Starts after the dot, so "A." fails with e at 0, and "A.B.C" fails on the second dot, which
    // is no name character.
    for (const char* p = name + n + 1; *p; ++p, ++e)
        if (!name_char(*p)) return false;
    return e >= 1 && e <= 3;
}

size_t fv_fields_content_size(const uint8_t* area, size_t capacity) {
    if (capacity < FV_FIELDS_SIZE) return 0;
    if (area[FV_FIELD_SIZE] != '$' || !field_ok(area, FV_FIELD_SIZE, false)) return 0;
    for (int k = 0; k < 10; ++k)
        if (!field_ok(area + FV_FIELD_SIZE + 1 + k * FV_FIELD_SIZE, FV_FIELD_SIZE, true)) return 0;
    return FV_FIELDS_SIZE;
}

void fv_fields_read(const uint8_t* area, FvFields* fields) {
    fields->doc_name = reinterpret_cast<const char*>(area);
    for (int k = 0; k < 10; ++k) {
        const char* field = reinterpret_cast<const char*>(area + FV_FIELD_SIZE + 1 + k * FV_FIELD_SIZE);
        fields->pictures[k] = std::string(field, strnlen(field, FV_FIELD_SIZE));
    }
}

void fv_fields_fill(const FvFields& fields, std::vector<uint8_t>* area) {
    uint8_t content[FV_FIELDS_SIZE] = {};
    // A valid name has at most 8 + 1 + 3 = 12 characters, so the zeroed buffer keeps a closing
    // zero in each 13-byte field.
    std::memcpy(content, fields.doc_name.data(), fields.doc_name.size());
    content[FV_FIELD_SIZE] = '$';
    for (int k = 0; k < 10; ++k)
        std::memcpy(content + FV_FIELD_SIZE + 1 + k * FV_FIELD_SIZE, fields.pictures[k].data(), fields.pictures[k].size());
    area_fill(FV_FIELDS_LAYOUT, content, sizeof content, area);
}
