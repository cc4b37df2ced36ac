// The fileview program: no arguments, no configuration.
#include "fileview/fileview.h"

int main() { fv_main(); }
