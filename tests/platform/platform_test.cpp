#include "platform/atomicfile.h"
#include "platform/locations.h"
#include "platform/openfoam.h"
#include "platform/settings.h"
#include "platform/system.h"
#include "platform/tools.h"
#include "support/smalldisk.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace vrix::platform;

TEST(Locations, ProjectsRootFollowsEnvironmentThenSettingThenHome)
{
    EXPECT_EQ(projectsRoot(), vrix::test::tempHome() + "/Vrix/Projects");

    const QByteArray saved = qgetenv("VRIX_PROJECTS_ROOT");
    qunsetenv("VRIX_PROJECTS_ROOT");
    EXPECT_EQ(projectsRoot(), QDir::homePath() + "/Vrix/Projects");
    setSetting(kProjectsRootKey, "/tmp/elsewhere/");
    EXPECT_EQ(projectsRoot(), "/tmp/elsewhere");
    setSetting(kProjectsRootKey, QVariant());
    qputenv("VRIX_PROJECTS_ROOT", saved);
}

TEST(Locations, DataDirHoldsTheLibrary)
{
    // In a build tree the data folder is the source's resources folder.
    EXPECT_TRUE(QFileInfo(dataDir() + "/Library").isDir()) << qPrintable(dataDir());
    EXPECT_EQ(helpDir(), dataDir() + "/Library/Help");
    EXPECT_EQ(materialsFile(), dataDir() + "/Library/materials.json");
    // What the user saves goes to the user's own data folder, never into the program's.
    EXPECT_EQ(userMaterialsFile(),
              vrix::test::tempHome() + "/.local/share/Vrix/Library/materials.json");
}

TEST(OpenFoam, DetectsDebianLayoutAndBuildsEnvironment)
{
    const OpenFoamInstall of = openFoamInstall();
    EXPECT_EQ(of.projectDir, "/usr/share/openfoam");
    EXPECT_EQ(of.etcDir, "/usr/share/openfoam/etc");
    QProcessEnvironment base;
    base.insert("PATH", "/bin:/usr/local/bin");
    const QProcessEnvironment env = of.environment(base);
    EXPECT_EQ(env.value("WM_PROJECT_DIR"), "/usr/share/openfoam");
    EXPECT_TRUE(env.value("PATH").startsWith(of.binDir + ":"));
    EXPECT_TRUE(env.value("PATH").endsWith("/bin:/usr/local/bin"));
    // A folder already on the path is not added twice.
    base.insert("PATH", of.binDir);
    EXPECT_EQ(of.environment(base).value("PATH"), of.binDir);
    EXPECT_EQ(of.executable("blockMesh"), QDir(of.binDir).filePath("blockMesh"));
}

TEST(OpenFoam, SettingAndEnvironmentOverrideDetection)
{
    setSetting(kOpenFoamDirKey, "/opt/of");
    EXPECT_EQ(openFoamInstall().projectDir, "/opt/of");
    qputenv("VRIX_OPENFOAM_DIR", "/srv/of2");
    EXPECT_EQ(openFoamInstall().projectDir, "/srv/of2");
    EXPECT_FALSE(openFoamInstall().isValid());
    qunsetenv("VRIX_OPENFOAM_DIR");
    setSetting(kOpenFoamDirKey, QVariant());
}

// The five solvers that rebuild velocity from face fluxes come from the folder the set-up builds
// them into, every other tool from the bin folder; the rebuilt ones serve Debian's package only.
TEST(OpenFoam, FluxReconstructingSolversComeFromTheRebuiltFolder)
{
    QTemporaryDir rebuilt;
    for (const char* name : {"interFoam", "simpleFoam"}) {
        QFile file(rebuilt.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    qputenv("VRIX_OPENFOAM_BIN", "/usr/bin");
    qputenv("VRIX_OPENFOAM_SOLVERS", rebuilt.path().toUtf8());
    OpenFoamInstall of = openFoamInstall();
    EXPECT_EQ(of.executable("interFoam"), rebuilt.filePath("interFoam"));
    EXPECT_TRUE(of.isRebuilt("interFoam"));
    // A rebuilt simpleFoam is none of the five: the bin folder's is taken.
    EXPECT_EQ(of.executable("simpleFoam"), "/usr/bin/simpleFoam");
    // Not built: Debian's.
    EXPECT_FALSE(of.isRebuilt("chtMultiRegionFoam"));
    EXPECT_EQ(of.executable("chtMultiRegionFoam"), "/usr/bin/chtMultiRegionFoam");

    qunsetenv("VRIX_OPENFOAM_SOLVERS");
    EXPECT_EQ(openFoamInstall().solversDir, kDefaultRebuiltSolversDir);
    // Another installation's tools run with their own solvers.
    qputenv("VRIX_OPENFOAM_BIN", rebuilt.path().toUtf8());
    of = openFoamInstall();
    EXPECT_TRUE(of.solversDir.isEmpty());
    EXPECT_EQ(of.executable("interFoam"), rebuilt.filePath("interFoam"));
    EXPECT_FALSE(of.isRebuilt("interFoam"));
    qunsetenv("VRIX_OPENFOAM_BIN");

    EXPECT_EQ(fluxReconstructingSolvers().size(), 5);
    for (const QString& name : fluxReconstructingSolvers())
        EXPECT_TRUE(reconstructsVelocityFromFluxes(name));
    EXPECT_FALSE(reconstructsVelocityFromFluxes("buoyantSimpleFoam"));
}

// The plug-in libraries are looked for, and loaded by every tool run, in the folder the set-up
// builds them into beside the rebuilt solvers; the library setting and variable name another.
TEST(OpenFoam, PluginLibrariesComeFromBesideTheRebuiltSolvers)
{
    qputenv("VRIX_OPENFOAM_BIN", "/usr/bin");
    const QString beside = QString::fromLatin1(kDefaultRebuiltSolversDir) + "/lib";
    OpenFoamInstall of = openFoamInstall();
    EXPECT_EQ(of.libDir, beside);
    EXPECT_EQ(of.pluginLibrary("libvrixFan"), beside + "/libvrixFan.so");
    QProcessEnvironment base;
    base.insert("LD_LIBRARY_PATH", "/opt/other");
    EXPECT_EQ(of.environment(base).value("LD_LIBRARY_PATH"), beside + ":/opt/other");

    qputenv("VRIX_OPENFOAM_SOLVERS", "/srv/solvers");
    EXPECT_EQ(openFoamInstall().libDir, "/srv/solvers/lib");
    setSetting(kOpenFoamLibKey, "/srv/plugins/");
    EXPECT_EQ(openFoamInstall().libDir, "/srv/plugins");
    qputenv("VRIX_OPENFOAM_LIB", "/srv/mine");
    EXPECT_EQ(openFoamInstall().pluginLibrary("libvrixCombustionThermo"),
              "/srv/mine/libvrixCombustionThermo.so");
    qunsetenv("VRIX_OPENFOAM_LIB");
    setSetting(kOpenFoamLibKey, QVariant());
    qunsetenv("VRIX_OPENFOAM_SOLVERS");

    // Another installation, without rebuilt solvers: the system's library folder.
    qputenv("VRIX_OPENFOAM_BIN", "/opt/of/bin");
    EXPECT_EQ(openFoamInstall().libDir, "/usr/lib");
    qunsetenv("VRIX_OPENFOAM_BIN");
}

TEST(OpenFoam, ToolRunsWithTheBuiltEnvironment)
{
    const OpenFoamInstall of = openFoamInstall();
    if (!of.isValid() || !of.hasExecutable("foamDictionary"))
        GTEST_SKIP() << "OpenFOAM is not installed";
    QProcess p;
    p.setProcessEnvironment(of.environment());
    p.start(of.executable("foamDictionary"), {"-help"});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// A started tool sees the allocator settings, or the user's own GLIBC_TUNABLES unchanged (an
// empty value is the user's too).
TEST(OpenFoam, ToolsGetTheAllocatorSettingsUnlessTheUserSetSome)
{
    const OpenFoamInstall of = openFoamInstall();
    const struct {
        const char* user;  // nullptr: unset
        const char* seen;
    } cases[] = {
        {nullptr, kFoamMallocTunables},
        {"glibc.malloc.tcache_count=0", "glibc.malloc.tcache_count=0"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user ? c.user : "unset");
        QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
        base.remove("GLIBC_TUNABLES");
        if (c.user)
            base.insert("GLIBC_TUNABLES", c.user);
        const QProcessEnvironment env = of.environment(base);
        EXPECT_EQ(env.value("GLIBC_TUNABLES", "(unset)"), QString::fromLatin1(c.seen));
        // What a started program really receives.
        QProcess p;
        p.setProcessEnvironment(env);
        p.start("/bin/sh", {"-c", "printf %s \"${GLIBC_TUNABLES-(unset)}\""});
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()), QString::fromLatin1(c.seen));
    }
}

TEST(System, MemoryAndClock)
{
    EXPECT_GT(physicalMemoryBytes(), 64ull << 20);
    EXPECT_GT(availableMemoryBytes(), 0ull);
    EXPECT_LE(availableMemoryBytes(), physicalMemoryBytes());
    const auto t0 = tickMs();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto t1 = tickMs();
    EXPECT_GE(t1 - t0, 19u);
}

TEST(System, NumbersUseADecimalPoint)
{
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // may not exist; the reset must hold anyway
    useCNumericLocale();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", 1.5);
    EXPECT_STREQ(buf, "1.5");
}

namespace {

struct HeapPolicy {
    bool offered = false;  // the system gives huge pages to whoever asks
    bool always = false;   // ... and to everyone
    HeapPolicy()
    {
        std::ifstream policy("/sys/kernel/mm/transparent_hugepage/enabled");
        std::string modes;
        std::getline(policy, modes);
        offered = !modes.empty() && modes.find("[never]") == std::string::npos;
        always = modes.find("[always]") != std::string::npos;
    }
};

// Starts `program` with the given GLIBC_TUNABLES (nullptr: unset) and arguments; the heap probe
// prints its tunables, whether its fresh heap blocks may take huge pages, and its arguments.
QStringList probeLines(const QString& program, const char* tunables, const QStringList& arguments,
                       bool asProgram = false)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("GLIBC_TUNABLES"));
    if (tunables)
        environment.insert(QStringLiteral("GLIBC_TUNABLES"), QString::fromUtf8(tunables));
    if (asProgram)
        environment.insert(QStringLiteral("VRIX_PROBE_AS_PROGRAM"), QStringLiteral("1"));
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.start(program, arguments);
    EXPECT_TRUE(probe.waitForFinished(30000));
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0);
    return QString::fromUtf8(probe.readAllStandardOutput()).split(QLatin1Char('\n'));
}

}  // namespace

// The probe restarts itself as the benchmarks do and reports what the restarted program saw:
// its tunables, whether its fresh heap blocks may take huge pages, and its arguments.
TEST(System, HugePageHeapRestart)
{
    const HeapPolicy policy;
    const bool offered = policy.offered;
    const bool always = policy.always;

    struct Case {
        const char* tunables;  // nullptr: unset
        bool huge;             // a fresh large block may take huge pages
    };
    const Case cases[] = {
        {nullptr, offered},
        {"glibc.malloc.tcache_count=0", offered},
        // Set by hand, either way: no restart, so a profiler sees one program image.
        {"glibc.malloc.hugetlb=0", always},
        {"glibc.malloc.tcache_count=0:glibc.malloc.hugetlb=1", offered},
    };
    const QStringList arguments{QStringLiteral("two words"), QString(), QStringLiteral("--x=\"y\"")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tunables ? c.tunables : "unset");
        const QStringList lines =
            probeLines(QStringLiteral(VRIX_HEAP_PROBE), c.tunables, arguments);
        // The tunables, the verdict, three arguments and the empty text after the last line.
        ASSERT_EQ(lines.size(), 6);
        // Programs the restarted one starts get the caller's tunables, not the restart's.
        EXPECT_EQ(lines[0], c.tunables ? QString::fromUtf8(c.tunables) : QStringLiteral("(unset)"));
        EXPECT_EQ(lines[1], c.huge ? QStringLiteral("huge") : QStringLiteral("small"));
        EXPECT_EQ(lines.mid(2, 3), arguments);
    }
}

// The program's launcher, made to start the probe as the program (which never restarts
// itself): the program starts on the same heap as a restarted benchmark, gives the caller's
// tunables back for the programs it starts, and gets its arguments as they were.
TEST(System, LauncherStartsTheProgramOnItsHeap)
{
    const HeapPolicy policy;
    struct Case {
        const char* tunables;  // nullptr: unset
        bool huge;
    };
    const Case cases[] = {
        {nullptr, policy.offered},
        {"", policy.offered},
        {"glibc.malloc.tcache_count=0", policy.offered},
        // Named by the caller: kept as it is.
        {"glibc.malloc.hugetlb=0", policy.always},
        {"glibc.malloc.tcache_count=0:glibc.malloc.hugetlb=1", policy.offered},
    };
    const QStringList arguments{QStringLiteral("two words"), QString(),
                                QStringLiteral("$HOME 'q'")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tunables ? c.tunables : "unset");
        const QStringList lines =
            probeLines(QStringLiteral(VRIX_HEAP_PROBE_LAUNCHER), c.tunables, arguments, true);
        ASSERT_EQ(lines.size(), 6);
        EXPECT_EQ(lines[0], c.tunables ? QString::fromUtf8(c.tunables) : QStringLiteral("(unset)"));
        EXPECT_EQ(lines[1], c.huge ? QStringLiteral("huge") : QStringLiteral("small"));
        EXPECT_EQ(lines.mid(2, 3), arguments);
    }
    // Without the launcher the program runs on the plain heap.
    if (!policy.always) {
        EXPECT_EQ(probeLines(QStringLiteral(VRIX_HEAP_PROBE), nullptr, {}, true).value(1),
                  QStringLiteral("small"));
    }
}

TEST(Tools, ExternalProgramsAndMpiOptions)
{
    EXPECT_TRUE(maintenanceTool().isEmpty());
    setSetting(kMaintenanceToolKey, "/bin/true");
    EXPECT_EQ(maintenanceTool(), "/bin/true");
    setSetting(kMaintenanceToolKey, QVariant());
    const QStringList options = mpiLauncherOptions();
    EXPECT_TRUE(options.contains("--oversubscribe"));
    // Every rank gets the library path the plug-in libraries are found on.
    const qsizetype exported = options.indexOf("LD_LIBRARY_PATH");
    EXPECT_TRUE(exported > 0 && options.at(exported - 1) == "-x")
        << options.join(' ').toStdString();
    if (!mpiLauncher().isEmpty()) {
        EXPECT_TRUE(mpiLauncher().endsWith("mpirun"));
    }
}

TEST(AtomicFile, FailedWriteLeavesTargetUntouched)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.json");
    ASSERT_TRUE(writeFileAtomically(path, "first"));
    QString error;
    // A parent that is a file cannot hold the temporary file: nothing is written.
    ASSERT_TRUE(writeFileAtomically(dir.filePath("blocker"), "x"));
    WriteFailure failure = WriteFailure::None;
    EXPECT_FALSE(writeFileAtomically(dir.filePath("blocker/b.json"), "second", &error, &failure));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(failure, WriteFailure::Open);
    ASSERT_TRUE(writeFileAtomically(path, "second"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "second");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);  // no temporary left behind
}

TEST(AtomicFile, OnlyARegularFileIsReplaced)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("file.json");
    ASSERT_TRUE(writeFileAtomically(file, "first"));
    const QString pipe = dir.filePath("pipe");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
    ASSERT_TRUE(QFile::link(file, dir.filePath("to-file")));
    ASSERT_TRUE(QFile::link(pipe, dir.filePath("to-pipe")));
    ASSERT_TRUE(QFile::link(dir.filePath("missing"), dir.filePath("to-nothing")));
    QDir().mkpath(dir.filePath("folder"));

    // A link to a regular file writes that file; a pipe, a link to one, a link to nothing and
    // a folder are left alone.
    EXPECT_TRUE(writeFileAtomically(dir.filePath("to-file"), "second"));
    EXPECT_TRUE(QFileInfo(dir.filePath("to-file")).isSymLink());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "second");
    for (const char* name : {"pipe", "to-pipe", "to-nothing", "folder"}) {
        QString error;
        WriteFailure failure = WriteFailure::None;
        EXPECT_FALSE(writeFileAtomically(dir.filePath(name), "x", &error, &failure)) << name;
        EXPECT_TRUE(error.contains("not a regular file")) << name;
        EXPECT_EQ(failure, WriteFailure::Open) << name;
    }
    EXPECT_FALSE(QFileInfo(pipe).isFile());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("missing")));
}

// A disk that fills up part way through a write: the write fails with the system's reason, is
// counted as a full disk, and leaves the file as it was.
TEST(AtomicFile, AFullDiskIsToldAsSuchAndLeavesTheFile)
{
    QTemporaryDir dir;
    vrix::test::SmallDisk disk(dir.filePath("disk"));
    if (!disk.mounted())
        GTEST_SKIP() << "a small tmpfs cannot be mounted here (" << disk.error.toStdString() << ")";
    const QString path = dir.filePath("disk/a.json");
    ASSERT_TRUE(writeFileAtomically(path, "first"));
    ASSERT_TRUE(disk.shrinkTo(64 * 1024));
    const quint64 before = fullDiskWriteFailures();
    QString error;
    WriteFailure failure = WriteFailure::None;
    EXPECT_FALSE(writeFileAtomically(path, QByteArray(1024 * 1024, 'x'), &error, &failure));
    EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(ENOSPC)));
    EXPECT_EQ(failure, WriteFailure::Commit);
    EXPECT_EQ(fullDiskWriteFailures(), before + 1);
    // Other failures are not counted as a full disk.
    EXPECT_FALSE(writeFileAtomically(dir.filePath("missing/b.json"), "x"));
    EXPECT_EQ(fullDiskWriteFailures(), before + 1);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "first");
    EXPECT_EQ(QDir(dir.filePath("disk")).entryList(QDir::Files), QStringList{"a.json"});
}

TEST(AtomicFile, ShortWriteIsAFailure)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.json");
    ASSERT_TRUE(writeFileAtomically(path, "first"));
    // A file size limit makes the write come up short, as a full disk does.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit limit = previous;
    limit.rlim_cur = 64;
    setrlimit(RLIMIT_FSIZE, &limit);
    WriteFailure failure = WriteFailure::None;
    const bool written = writeFileAtomically(path, QByteArray(4096, 'x'), nullptr, &failure);
    // Content made piece by piece stops at the first piece that did not fit.
    int pieces = 0;
    const bool piecewise = writeFileAtomically(path, [&pieces](const PieceWriter& write) {
        for (; pieces < 100; ++pieces)
            if (!write(QByteArray(40, 'y')))
                return false;
        return true;
    });
    setrlimit(RLIMIT_FSIZE, &previous);
    EXPECT_FALSE(written);
    EXPECT_EQ(failure, WriteFailure::Commit);
    EXPECT_FALSE(piecewise);
    EXPECT_EQ(pieces, 1);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "first");
}
