// The program as started: hands over at once to the main window's program beside it
// ("vrix-window"), with the C library's heap on huge pages. That setting is read only when a
// program starts, so it takes a restart; made here, where nothing but the C library is loaded,
// the restart costs next to nothing, and the main window's program with its hundred libraries is
// loaded once. The arguments go on unchanged.
#include "platform/system.h"

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <string>

int main(int, char* argv[])
{
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) {
        std::perror("/proc/self/exe");
        return 127;
    }
    std::string program(self, std::size_t(length));
    program = program.substr(0, program.rfind('/') + 1) + "vrix-window";
    vrix::platform::useHugePageHeap(argv, program.c_str());
    // No restart was needed (or it failed): the program starts as it is.
    execv(program.c_str(), argv);
    std::perror(program.c_str());
    return 127;
}
