// The program's entry: the main sequence, then the end through the PC,
// which leaves the terminal as it was found.
#include "embedview/embedview.h"
#include "platform/pc.h"

int main() {
    pc_exit(embedview_main());
}
