// Picture files of any size and content. The first input byte chooses what
// the rest is: with bit 0 clear, a whole file as it stands (shorter than
// header and palette, or longer than 65,535 bytes, alike); with bit 0 set,
// the pixel part of a file, put between a header and a fixed palette, so
// that short inputs already reach the decoder. With bit 1 set, that pixel
// part or file is repeated until the file is longer than 65,535 bytes, so
// that short inputs also reach the cut.
//
// Each file is shown with F1 through a file in a temporary folder, and its
// first 65,535 bytes are also decoded from a heap block of exactly their
// size, so that any read outside the bytes read shows. Aborts when the text
// screen does not come back as it was, when the colour registers do not
// hold the file's palette, or when a file that cannot be shown is not
// answered on the message line.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fileview/fileview.h"
#include "platform/headless/headless.h"
#include "platform/keys.h"
#include "platform/pc.h"

namespace {

std::vector<uint8_t> reference_screen;
std::unique_ptr<uint8_t[]> block;

char folder[] = "/tmp/fuzz_picture.XXXXXX";

void remove_folder() {
    std::remove("FUZZ.PCX");
    if (chdir("/") == 0) rmdir(folder);
}

void setup() {
    if (!mkdtemp(folder) || chdir(folder) != 0) std::abort();
    std::atexit(remove_folder);
    block.reset(new uint8_t[FV_PICTURE_BUFFER]);
    headless_reset();
    fv_show_header();
    const uint8_t* m = pc_text_memory();
    reference_screen.assign(m, m + 2 * PC_TEXT_CELLS);
}

std::string make_file(const uint8_t* data, size_t size) {
    if (size == 0) return std::string();
    std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
    if ((data[0] & 2) && !body.empty()) {
        std::string part = body;
        while (body.size() <= FV_PICTURE_MAX) body += part;
    }
    if (!(data[0] & 1)) return body;
    std::string file(FV_PCX_HEADER, '\x0A');
    file += body;
    for (int i = 0; i < FV_PALETTE_BYTES; ++i) file.push_back(static_cast<char>(i * 37));
    return file;
}

void decode_alone(const std::string& file) {
    size_t n = file.size() < FV_PICTURE_MAX ? file.size() : FV_PICTURE_MAX;
    std::unique_ptr<uint8_t[]> exact(new uint8_t[n ? n : 1]);
    std::memcpy(exact.get(), file.data(), n);
    fv.block = exact.get();
    fv.picture_size = static_cast<uint16_t>(n);
    fv_decode_picture();
}

void show(const std::string& file) {
    FILE* f = std::fopen("FUZZ.PCX", "wb");
    if (!f || std::fwrite(file.data(), 1, file.size(), f) != file.size() || std::fclose(f) != 0) std::abort();
    fv.block = block.get();
    headless_reset();
    fv_show_header();
    headless_push_key(0, SCAN_DOWN);
    try {
        fv_show_picture(SCAN_F1);
    } catch (const HeadlessStop&) {
        std::abort();  // the picture waits for exactly one key
    }
    if (pc_bios_get_mode() != 3) std::abort();
    size_t n = file.size() < FV_PICTURE_MAX ? file.size() : FV_PICTURE_MAX;
    const uint8_t* m = pc_text_memory();
    if (n < static_cast<size_t>(FV_PICTURE_MIN)) {
        // Not shown: the message, and no key taken.
        static const char message[] = "FUZZ.PCX is not a PCX picture";
        for (size_t i = 0; i < sizeof message - 1; ++i)
            if (m[2 * (FV_MESSAGE_CELL + i)] != static_cast<uint8_t>(message[i])) std::abort();
        if (headless_keys_left() != 1) std::abort();
        return;
    }
    if (headless_keys_left() != 0) std::abort();
    if (std::memcmp(m, reference_screen.data(), reference_screen.size()) != 0) std::abort();
    const uint8_t* dac = pc_vga_dac();
    for (int i = 0; i < FV_PALETTE_BYTES; ++i)
        if (dac[i] != static_cast<uint8_t>(file[n - FV_PALETTE_BYTES + i]) >> 2) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = (setup(), true);
    (void)once;
    std::string file = make_file(data, size);
    decode_alone(file);
    show(file);
    return 0;
}
