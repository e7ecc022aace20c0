// vireoplayer: the standalone movie player.

#include "shell/linux/app/StandaloneMain.h"

int main(int argc, char** argv) { return RunStandalone(argc, argv); }
