// Start-up time of the program against a bare Qt main window, measured side by side on the same
// X display: from the moment the process is started to the moment its first top-level window is
// mapped (the X server's MapNotify). The two programs take turns; each start gets a fresh, empty
// home folder, as a new user's first start.
//
//   xvfb-run -a -s "-screen 0 1600x1000x24" build/bench/vrix_startup_bench
//       build/src/app/vrix-launcher [runs]
//
// (The launcher, as users start the program: it sets the program's heap before starting it.)
//
// Prints every start, the medians and the ratio program / bare window. With --bare the program
// is itself the bare window (a QMainWindow with a menu bar and a status bar, nothing else).
//
// A third start is timed alongside for reference: the same bare window holding one OpenGL view
// (--bare-gl). A window with an OpenGL widget in it becomes an OpenGL surface before it is
// mapped, so it waits for the GL driver; under Xvfb that is Mesa's software renderer, whose
// loading takes longer than the whole bare window. It is the floor for any window that shows a
// 3-D view in its first frame.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QOpenGLWidget>
#include <QStatusBar>

#include <X11/Xlib.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

int bareWindow(int argc, char** argv, bool withOpenGlView)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.menuBar()->addMenu(QStringLiteral("File"));
    window.statusBar()->showMessage(QStringLiteral("Ready"));
    if (withOpenGlView)
        window.setCentralWidget(new QOpenGLWidget);
    window.resize(1200, 800);
    window.show();
    return QApplication::exec();
}

using Clock = std::chrono::steady_clock;

// Milliseconds from the start of `argv` to its first mapped top-level window; negative when
// none appeared within 60 s.
double timeToMap(Display* display, const std::vector<std::string>& argv)
{
    char pattern[] = "/tmp/vrix-startup-XXXXXX";
    const char* home = mkdtemp(pattern);
    if (!home)
        return -1;
    const std::string runtime = std::string(home) + "/runtime";
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    while (XPending(display)) {
        XEvent skipped;
        XNextEvent(display, &skipped);
    }
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("HOME", home, 1);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            unsetenv(name);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    double ms = -1;
    const int fd = ConnectionNumber(display);
    while (ms < 0) {
        const double waited = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (waited > 60000)
            break;
        if (!XPending(display)) {
            pollfd p{fd, POLLIN, 0};
            poll(&p, 1, 100);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify && !event.xmap.override_redirect)
            ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    std::filesystem::remove_all(home);
    return ms;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--bare") == 0)
        return bareWindow(argc, argv, false);
    if (argc >= 2 && std::strcmp(argv[1], "--bare-gl") == 0)
        return bareWindow(argc, argv, true);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <program> [runs]\n", argv[0]);
        return 2;
    }
    const int runs = argc >= 3 ? std::max(1, std::atoi(argv[2])) : 9;
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XFlush(display);
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    const std::vector<std::string> bare{self, "--bare"};
    const std::vector<std::string> bareGl{self, "--bare-gl"};
    const std::vector<std::string> program{std::filesystem::absolute(argv[1]).string()};
    // One start of each first, not counted: the file cache warms up.
    timeToMap(display, bare);
    timeToMap(display, bareGl);
    timeToMap(display, program);
    std::vector<double> bareTimes, bareGlTimes, programTimes;
    for (int i = 0; i < runs; ++i) {
        const double b = timeToMap(display, bare);
        const double g = timeToMap(display, bareGl);
        const double p = timeToMap(display, program);
        if (b < 0 || g < 0 || p < 0) {
            std::fprintf(stderr, "a window did not appear within 60 s\n");
            return 1;
        }
        bareTimes.push_back(b);
        bareGlTimes.push_back(g);
        programTimes.push_back(p);
        std::printf("run %2d: bare window %7.1f ms, with an OpenGL view %7.1f ms, %s %7.1f ms\n",
                    i + 1, b, g, argv[1], p);
    }
    const double b = median(bareTimes);
    const double g = median(bareGlTimes);
    const double p = median(programTimes);
    std::printf("median of %d: bare window %.1f ms, program %.1f ms, ratio %.2f\n", runs, b, p,
                p / b);
    std::printf("reference: bare window with one OpenGL view %.1f ms, ratio %.2f to the bare window; "
                "program / that window %.2f\n",
                g, g / b, p / g);
    XCloseDisplay(display);
    return 0;
}
