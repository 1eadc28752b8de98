// The boundary-condition dialogs on a v1912-style boundary of 10,000 patches, against the bare
// cost B of reading the patch names and putting them into a plain combo box shown once.
// Opening a dialog as the Setup stage opens it (populate, setters, selectPatch of the last
// patch, first show) should stay within 2 B, the Interface dialog with 5,000 stored records
// within 3 B, and one Apply within 1.5 times the patch-type rewrite alone.
//   xvfb-run -a build/bench/vrix_gui_bench --benchmark_filter=BoundaryDialog
#include "guibench.h"

#include "setup/dialogs/inletdialog.h"
#include "setup/dialogs/interfacedialog.h"
#include "setup/dialogs/outletdialog.h"
#include "setup/dialogs/symmetrydialog.h"
#include "setup/dialogs/walldialog.h"
#include "setup/model/boundaryrewriters.h"
#include "setup/model/meshreaders.h"

#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

// Half of this count is also the number of stored interface records, 5000. An index has at most
// four digits here, so it fits the five-digit field of patchName.
constexpr int kPatches = 10000;

QString patchName(int i)
{
    // The index is padded with zeros to five digits in base 10, so 42 gives patch00042 and the
    // last patch, kPatches - 1, is patch09999. Equal widths make alphabetical order the same as
    // numerical order.
    return QStringLiteral("patch%1").arg(i, 5, 10, QLatin1Char('0'));
}

// A project whose mesh boundary holds kPatches patches, written once.
const QTemporaryDir& project()
{
    // The directory lives until the process ends and is then deleted with its contents. Callers
    // get a reference to this one object.
    static QTemporaryDir dir;
    // A static initialiser runs once, so the file is written on the first call and later calls
    // only return the directory. The benchmarks therefore share one boundary file, including
    // changes made to it by earlier ones.
    static const bool written = [] {
        const QString folder = dir.path() + QStringLiteral("/Mesh/constant/polyMesh");
        QDir().mkpath(folder);
        QByteArray text = "FoamFile\n{\n    version     2.0;\n    format      ascii;\n"
                          "    class       polyBoundaryMesh;\n    object      boundary;\n}\n\n";
        // The count in front of the list has to equal the number of entries the loop below writes.
        text += QByteArray::number(kPatches) + "\n(\n";
        // Each patch owns 10 faces and starts where the previous one ends: patch 0 covers faces
        // 1000 to 1009, patch 1 starts at 1010 and patch 9999 at 100990.
        for (int i = 0; i < kPatches; ++i)
            text += "    " + patchName(i).toUtf8() +
                    "\n    {\n        type            patch;\n        nFaces          10;\n"
                    "        startFace       " +
                    QByteArray::number(1000 + 10 * i) + ";\n    }\n";
        text += ")\n";
        QFile file(folder + QStringLiteral("/boundary"));
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
    }();
    (void)written;
    return dir;
}

QString boundaryPath()
{
    // Going through project() makes sure the file has been written before its path is used.
    return project().path() + QStringLiteral("/Mesh/constant/polyMesh/boundary");
}

void BoundaryDialog_BareComboFill(benchmark::State& state)
{
    // The names are read from disk again and the combo box is built and destroyed in each
    // iteration, so all of that is part of the measured cost.
    for (auto _ : state) {
        QComboBox combo;
        combo.addItems(readBoundaryPatchNames(boundaryPath()));
        vrix::bench::showExposed(combo, 200, 30);
    }
}

void BoundaryDialog_OpenSymmetry(benchmark::State& state)
{
    for (auto _ : state) {
        Symmetry dialog;
        dialog.populateSymmetry(project().path());
        dialog.setSymmetry({});
        // The last patch of the file is chosen, so a search from the front has to pass all the
        // others.
        dialog.selectPatch(patchName(kPatches - 1));
        vrix::bench::showExposed(dialog, 300, 117);
    }
}

void BoundaryDialog_OpenWall(benchmark::State& state)
{
    for (auto _ : state) {
        Wall dialog;
        dialog.populateWall(project().path());
        dialog.setHeat(true);
        dialog.setVofConfig(false);
        dialog.setRadiation(true);
        // The empty lists here and in setWall stand for a project without stored records, so the
        // time measured comes from the mesh patches alone.
        dialog.setSolidOwnedPatches({});
        dialog.setWall({});
        dialog.updateUnitsUI();
        dialog.selectPatch(patchName(kPatches - 1));
        vrix::bench::showExposed(dialog, 283, 483);
    }
}

void BoundaryDialog_OpenInlet(benchmark::State& state)
{
    for (auto _ : state) {
        Inlet dialog;
        dialog.populateInlet(project().path());
        dialog.setExistingOutlets({});
        dialog.setConfig(true, true, true);
        dialog.setEnvironment({});
        dialog.setRadiation(false);
        dialog.setVofConfig(false, {}, {});
        dialog.setMixtureConfig(false, {}, {});
        dialog.setCombustionConfig(true, QStringLiteral("methane-air"));
        dialog.setInlet({});
        dialog.updateUnitsUI();
        dialog.selectPatch(patchName(kPatches - 1));
        vrix::bench::showExposed(dialog, 429, 795);
    }
}

void BoundaryDialog_OpenOutlet(benchmark::State& state)
{
    for (auto _ : state) {
        Outlet dialog;
        dialog.populateOutlet(project().path());
        // The counterpart of setExistingOutlets in the inlet benchmark, likewise given an empty
        // list.
        dialog.setExistingInlets({});
        dialog.setConfig(true, true, true);
        dialog.setEnvironment({});
        dialog.setRadiation(false);
        dialog.setCombustionConfig(true, QStringLiteral("methane-air"));
        dialog.setOutlet({});
        dialog.updateUnitsUI();
        dialog.selectPatch(patchName(kPatches - 1));
        vrix::bench::showExposed(dialog, 430, 708);
    }
}

void BoundaryDialog_OpenInterface(benchmark::State& state)
{
    QList<strInterface> stored;
    // Builds 5000 records, baffle0 to baffle4999, outside the timed loop. None of these names
    // occurs in the boundary file, whose patches are all called patch plus digits.
    for (int i = 0; i < kPatches / 2; ++i) {
        strInterface r;
        r.geometryName = QStringLiteral("baffle%1").arg(i);
        r.interfaceType = QStringLiteral("Thin wall");
        stored << r;
    }
    for (auto _ : state) {
        Interface dialog;
        dialog.populateInterface(project().path());
        dialog.setContext(true, 1);
        dialog.setVofConfig(false);
        dialog.setInterfaces(stored);
        // Selects baffle4999, a name that comes from the stored records and not from the mesh, so
        // this has to follow setInterfaces.
        dialog.selectPatch(stored.last().geometryName);
        vrix::bench::showExposed(dialog, 318, 843);
    }
}

void BoundaryDialog_PatchTypeAlone(benchmark::State& state)
{
    int i = 0;
    // The counter alternates the type, symmetry on the first call, patch on the second, so that
    // consecutive calls in a run ask for a different type and the entry really changes.
    for (auto _ : state)
        setBoundaryPatchType(boundaryPath(), patchName(kPatches - 1),
                             ++i % 2 ? QStringLiteral("symmetry") : QStringLiteral("patch"));
}

void BoundaryDialog_ApplySymmetry(benchmark::State& state)
{
    // One dialog serves the whole run and is built before the loop, so opening it is not timed.
    Symmetry dialog;
    dialog.populateSymmetry(project().path());
    dialog.selectPatch(patchName(kPatches - 1));
    auto* apply = dialog.findChild<QPushButton*>(QStringLiteral("pushButton_apply"));
    for (auto _ : state) {
        // With the clock stopped, the entry is put back to patch, so each click starts from the
        // same type whatever the previous click left in the file.
        state.PauseTiming();
        setBoundaryPatchType(boundaryPath(), patchName(kPatches - 1), QStringLiteral("patch"));
        state.ResumeTiming();
        // click() emits the signal at once, and directly connected slots finish before it returns,
        // so their work falls inside the timed section.
        apply->click();
    }
}

}  // namespace

// Wall-clock time is used because waiting for the window system or the disk would not show up in
// CPU time.
BENCHMARK(BoundaryDialog_BareComboFill)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BoundaryDialog_OpenSymmetry)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BoundaryDialog_OpenWall)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BoundaryDialog_OpenInlet)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BoundaryDialog_OpenOutlet)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BoundaryDialog_OpenInterface)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BoundaryDialog_PatchTypeAlone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BoundaryDialog_ApplySymmetry)->Unit(benchmark::kMillisecond)->UseRealTime();
