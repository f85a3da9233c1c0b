// Starts a bridge to the given stand-in exiftool, prints the pids of its child
// and watchdog, and waits to be killed.
#include <cstdio>
#include <unistd.h>

#include "metadata/exiftool/ExifTool.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    zt::ExifTool tool(argv[1], std::string("stubborn"));
    std::printf("%d %d\n", static_cast<int>(tool.childPid()), static_cast<int>(tool.watchdogPid()));
    std::fflush(stdout);
    for (;;) ::pause();
}
