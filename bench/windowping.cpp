// How long a program's event loop leaves its window unanswered, seen from outside: a window
// manager's ping (_NET_WM_PING, which every Qt window answers from its event loop) sent every
// 5 ms, and the time between consecutive answers.
//
//   build/bench/vrix_window_ping <window id>
//
// Runs until it is sent SIGTERM or SIGINT (or the window goes), then prints the longest gap
// between two answers less the 5 ms between pings, the gaps over 100 ms and over 50 ms, and the
// answers counted. With a file named in VRIX_PING_MARK, only the time while the file exists is
// counted (a script makes it when the part to watch starts and removes it when it ends). With a
// file named in VRIX_PING_GAPS, every gap over 50 ms is written there as a line "<end> <gap>":
// the time its answer came (CLOCK_MONOTONIC, in seconds) and its length in milliseconds, to be
// laid beside a profile of the program.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

volatile sig_atomic_t stopped = 0;

void stop(int)
{
    stopped = 1;
}

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

int ignoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <window id>\n", argv[0]);
        return 2;
    }
    const Window window = Window(std::strtoul(argv[1], nullptr, 0));
    Display* display = XOpenDisplay(nullptr);
    if (!display || !window) {
        std::fprintf(stderr, "no display or no window\n");
        return 2;
    }
    XSetErrorHandler(ignoreErrors);
    const char* mark = std::getenv("VRIX_PING_MARK");
    FILE* gaps =
        std::getenv("VRIX_PING_GAPS") ? std::fopen(std::getenv("VRIX_PING_GAPS"), "w") : nullptr;
    const Window root = DefaultRootWindow(display);
    // The answer comes back as a client message to the root window.
    XSelectInput(display, root, StructureNotifyMask);
    XSelectInput(display, window, StructureNotifyMask);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    signal(SIGTERM, stop);
    signal(SIGINT, stop);

    constexpr int kIntervalMs = 5;
    double longest = 0;
    int over100 = 0, over50 = 0, answers = 0;
    bool counting = false;
    Clock::time_point lastAnswer, nextPing = Clock::now();
    unsigned long sequence = 0;
    const int fd = ConnectionNumber(display);
    bool gone = false;
    while (!stopped && !gone) {
        const Clock::time_point now = Clock::now();
        if (now >= nextPing) {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = protocols;
            event.xclient.format = 32;
            event.xclient.data.l[0] = long(ping);
            event.xclient.data.l[1] = long(++sequence);
            event.xclient.data.l[2] = long(window);
            XSendEvent(display, window, False, NoEventMask, &event);
            XFlush(display);
            nextPing = now + std::chrono::milliseconds(kIntervalMs);
        }
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == DestroyNotify && event.xdestroywindow.window == window) {
                gone = true;
                break;
            }
            if (event.type != ClientMessage || Atom(event.xclient.data.l[0]) != ping ||
                Window(event.xclient.data.l[2]) != window)
                continue;
            const Clock::time_point at = Clock::now();
            const bool watched = !mark || access(mark, F_OK) == 0;
            if (watched && counting) {
                const double gap = msSince(lastAnswer, at) - kIntervalMs;
                longest = std::max(longest, gap);
                over100 += gap > 100;
                over50 += gap > 50;
                ++answers;
                if (gaps && gap > 50)
                    std::fprintf(gaps, "%.6f %.1f\n",
                                 std::chrono::duration<double>(at.time_since_epoch()).count(), gap);
            }
            counting = watched;
            lastAnswer = at;
        }
        const int wait = std::max(0, int(msSince(Clock::now(), nextPing)));
        pollfd pfd{fd, POLLIN, 0};
        poll(&pfd, 1, wait);
    }
    std::printf("window gap: longest %.0f ms, %d over 100 ms, %d over 50 ms, %d answers\n", longest,
                over100, over50, answers);
    if (gaps)
        std::fclose(gaps);
    XCloseDisplay(display);
    return 0;
}
