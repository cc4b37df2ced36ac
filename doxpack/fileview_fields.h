// fileview's release fields (the document name and the ten picture names)
// as they lie in a built fileview's reserved area, and the names that they
// may hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/area.h"

const int FV_FIELD_SIZE = 13;  // a DOS file name of up to 12 characters and zero bytes
const size_t FV_FIELDS_SIZE = (FV_FIELD_SIZE + 1) + 10 * FV_FIELD_SIZE;
const AreaLayout FV_FIELDS_LAYOUT = {"fileview name area", FV_FIELDS_SIZE + 16, 1, "FVNAMES"};

// The rule that a name must keep, for messages.
extern const char FV_NAME_RULE[];

struct FvFields {
    std::string doc_name;
    std::string pictures[10];  // "" for none
};

// Whether name is a DOS file name: 1 to 8 characters, optionally a dot and
// 1 to 3 more, of letters, digits and _ ! # % & ' ( ) { } @ ^ ` ~ -.
bool fv_name_valid(const char* name);

// The size of the fields at the start of an area when they hold valid
// names, each padded with zero bytes (and the document name followed by
// "$"), or 0.
size_t fv_fields_content_size(const uint8_t* area, size_t capacity);

void fv_fields_read(const uint8_t* area, FvFields* fields);

// The whole area for fields whose names are valid.
void fv_fields_fill(const FvFields& fields, std::vector<uint8_t>* area);
