/*
 * Exercises the Symmetry, Wall, Inlet and Outlet boundary dialogs against a boundary file on disk,
 * checking what their choosers offer, which patch they show and what applying a symmetry patch
 * changes. A test typically prepares a BoundaryProject, fills a dialog from its path with the
 * matching populate call, then reads the chooser by object name or counts emitted signals. Order
 * matters throughout: the boundary must exist before the dialog is filled, and a spy is attached
 * only once the emissions that should not count are over. Two tests depend on an installed
 * OpenFOAM or its tutorials and skip themselves without it, and the last two show real windows to
 * measure widths.
 */
#include "setup/dialogs/boundaryfixture.h"
#include "setup/dialogs/inletdialog.h"
#include "setup/dialogs/outletdialog.h"
#include "setup/dialogs/symmetrydialog.h"
#include "setup/dialogs/walldialog.h"
#include "setup/model/foamcases.h"
#include "support/checkmesh.h"
#include "support/logcapture.h"
#include "support/scriptedprompt.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <memory>
#include <sys/resource.h>

using namespace vrix::test;

namespace {

// Returns the chooser's entries from top to bottom, so comparisons cover order as well as content.
// comboName must be the object name of a combo box inside the dialog, because findChild gives null
// for an unknown name and the result is used directly.
QStringList rows(const QDialog& dialog, const char* comboName)
{
    const auto* combo = dialog.findChild<QComboBox*>(QLatin1String(comboName));
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

// Gives an empty string when the chooser has no entries, which lets an emptied boundary be
// compared like any other. The same precondition on comboName applies as for rows.
QString current(const QDialog& dialog, const char* comboName)
{
    return dialog.findChild<QComboBox*>(QLatin1String(comboName))->currentText();
}

// Every name gets the same type, "patch", so differences in row order between dialogs can come
// only from the names and their order in the file.
QList<QPair<QString, QString>> patches(const QStringList& names)
{
    QList<QPair<QString, QString>> list;
    for (const QString& n : names)
        list.append({n, QStringLiteral("patch")});
    return list;
}

}  // namespace

// Patches whose name matches the dialog's kind, ignoring case, come before the rest. Among the
// matches the one latest in the file is on top, while the others keep file order: inlet, sym_a,
// wall, SYM_b becomes SYM_b, sym_a, inlet, wall. The match may sit inside a word, as "timeout"
// does for Outlet, and with no match at all the file order stands, as for a and b in Wall.
TEST(BoundaryDialogFrame, ListsKeyedPatchesFirstAndChoosesTheTopRow)
{
    struct Case {
        QStringList file;
        QString kind;
        QStringList rows;
        QString chosen;
    };
    const QList<Case> cases{
        {{"inlet", "sym_a", "wall", "SYM_b"}, "Symmetry", {"SYM_b", "sym_a", "inlet", "wall"}, "SYM_b"},
        {{"inlet", "timeout"}, "Outlet", {"timeout", "inlet"}, "timeout"},
        {{"a", "b"}, "Wall", {"a", "b"}, "a"},
        {{"side", "Inlet_2", "inlet_1"}, "Inlet", {"inlet_1", "Inlet_2", "side"}, "inlet_1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind.toStdString());
        BoundaryProject project;
        ASSERT_TRUE(project.writeBoundary(patches(c.file)));
        std::unique_ptr<BoundaryDialogFrame> dialog;
        // The kind drives everything in this loop: it picks the class, completes the chooser's
        // object name and completes the name of the populate method.
        QString combo = "comboBox_" + c.kind;
        if (c.kind == "Symmetry")
            dialog = std::make_unique<Symmetry>();
        else if (c.kind == "Outlet")
            dialog = std::make_unique<Outlet>();
        else if (c.kind == "Wall")
            dialog = std::make_unique<Wall>();
        else
            dialog = std::make_unique<Inlet>();
        // Attached before the first fill, so the announcements made while the chooser is being
        // filled are recorded too.
        QSignalSpy preview(dialog.get(), &BoundaryDialogFrame::previewPatchRequested);
        // The pointer has the base type, so the populate method is looked up by name at run time.
        // A name that Qt cannot find would leave the chooser unfilled, and the row comparison
        // below would then fail.
        QMetaObject::invokeMethod(dialog.get(), ("populate" + c.kind).toLatin1().constData(),
                                  Q_ARG(QString, project.path()));
        EXPECT_EQ(rows(*dialog, combo.toLatin1().constData()), c.rows);
        EXPECT_EQ(current(*dialog, combo.toLatin1().constData()), c.chosen);
        // Stops the test here when nothing was emitted, since last() needs a non-empty list. Only
        // the final emission is compared, as a fill may announce intermediate entries first.
        ASSERT_FALSE(preview.isEmpty());
        EXPECT_EQ(preview.last().at(0).toString(), c.kind);
        EXPECT_EQ(preview.last().at(1).toString(), c.chosen);
        EXPECT_EQ(dialog->projectDirectory(), project.path());
    }
}

// Fills both dialogs twice from an unchanged file with "top" selected in between. Outlet comes
// back to "top", whereas Symmetry returns to its first row, "outlet".
TEST(BoundaryDialogFrame, RefillKeepsTheShownPatchOnlyInInletAndOutlet)
{
    BoundaryProject project;
    ASSERT_TRUE(project.writeBoundary(patches({"outlet", "side", "top"})));
    Outlet outlet;
    Symmetry symmetry;
    outlet.populateOutlet(project.path());
    symmetry.populateSymmetry(project.path());
    outlet.selectPatch("top");
    symmetry.selectPatch("top");
    QSignalSpy preview(&outlet, &BoundaryDialogFrame::previewPatchRequested);
    outlet.populateOutlet(project.path());
    symmetry.populateSymmetry(project.path());
    EXPECT_EQ(current(outlet, "comboBox_Outlet"), "top");
    // Exactly one preview is expected although the shown patch did not change: the view is told
    // again, but hears nothing of the entries added during the refill.
    ASSERT_EQ(preview.size(), 1);
    EXPECT_EQ(preview.at(0).at(1).toString(), "top");
    EXPECT_EQ(current(symmetry, "comboBox_Symmetry"), "outlet");

    // Without any patch the chooser stays empty.
    BoundaryProject empty;
    ASSERT_TRUE(empty.writeBoundary({}));
    symmetry.populateSymmetry(empty.path());
    EXPECT_TRUE(rows(symmetry, "comboBox_Symmetry").isEmpty());
}

// The chooser is refilled at every click on the boundary tree: whatever happened to the boundary
// file in between (or nothing), it lists the file as it is now, starts again at the top row, and
// the form and the view hear of each entry it passes through.
TEST(BoundaryDialogFrame, EveryRefillListsTheBoundaryAsItIsNow)
{
    const QStringList before{"side_wall", "top", "wall_b"};
    struct Change {
        const char* what;
        QStringList file;
        QStringList rows;
    };
    const QList<Change> changes{
        {"unchanged", before, {"wall_b", "side_wall", "top"}},
        {"renamed", {"side_wall", "lid", "wall_b"}, {"wall_b", "side_wall", "lid"}},
        {"deleted", {"side_wall", "top"}, {"side_wall", "top"}},
        {"added", {"side_wall", "top", "wall_b", "wall_c"}, {"wall_c", "wall_b", "side_wall", "top"}},
        {"reordered", {"wall_b", "top", "side_wall"}, {"side_wall", "wall_b", "top"}},
        {"retyped as non-wall name", {"side", "top", "wall_b"}, {"wall_b", "side", "top"}},
        {"emptied", {}, {}},
    };
    // Gives wall_b alone a stored record, so the wall type shown in the form reveals which patch
    // the form was loaded for: "Frictionless" for wall_b and "Regular" for a patch without a
    // record.
    strWall slip;
    slip.geometryName = "wall_b";
    slip.flowType = "slip";
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        BoundaryProject project;
        ASSERT_TRUE(project.writeBoundary(patches(before)));
        Wall wall;
        wall.populateWall(project.path());
        wall.setWall({slip});
        // Moves away from the top row first. Otherwise a refill that merely kept the old selection
        // could not be told from one that starts again at the top.
        wall.selectPatch("top");
        ASSERT_EQ(current(wall, "comboBox_Wall"), "top");

        ASSERT_TRUE(project.writeBoundary(patches(c.file)));
        QSignalSpy preview(&wall, &BoundaryDialogFrame::previewPatchRequested);
        wall.populateWall(project.path());
        EXPECT_EQ(rows(wall, "comboBox_Wall"), c.rows);
        // value(0) yields an empty string for an empty list, so the "emptied" case needs no branch
        // of its own.
        EXPECT_EQ(current(wall, "comboBox_Wall"), c.rows.value(0));
        QStringList previewed;
        for (const QList<QVariant>& args : preview)
            previewed << args.at(1).toString();
        // Builds the expected preview sequence. Emptying the chooser announces an empty name, the
        // first patch added becomes current and is announced, and the top row follows if it is a
        // different patch. For "reordered" that gives "", "wall_b", "side_wall"; for "deleted"
        // only "", "side_wall"; for "emptied" just "".
        QStringList expected{QString()};
        if (!c.file.isEmpty())
            expected << c.file.first();
        if (!c.rows.isEmpty() && c.rows.first() != c.file.first())
            expected << c.rows.first();
        EXPECT_EQ(previewed, expected);
        // The form follows the top row even when the list itself did not change.
        if (!c.rows.isEmpty()) {
            EXPECT_EQ(wall.findChild<QComboBox*>("comboBox_wallType")->currentText(),
                      c.rows.first() == "wall_b" ? "Frictionless" : "Regular");
        }
    }

    // An Outlet keeps the patch it showed only while the file still lists it.
    BoundaryProject project;
    ASSERT_TRUE(project.writeBoundary(patches({"outlet", "side", "top"})));
    Outlet outlet;
    outlet.populateOutlet(project.path());
    outlet.selectPatch("top");
    // Replaces the selected "top" by "lid", so there is nothing left to keep and the refill must
    // fall back to the first row, again with a single preview.
    ASSERT_TRUE(project.writeBoundary(patches({"outlet", "side", "lid"})));
    QSignalSpy preview(&outlet, &BoundaryDialogFrame::previewPatchRequested);
    outlet.populateOutlet(project.path());
    EXPECT_EQ(rows(outlet, "comboBox_Outlet"), (QStringList{"outlet", "side", "lid"}));
    EXPECT_EQ(current(outlet, "comboBox_Outlet"), "outlet");
    ASSERT_EQ(preview.size(), 1);
    EXPECT_EQ(preview.at(0).at(1).toString(), "outlet");
}

// Offers each dialog a padded name and an unknown one. Symmetry finds sym_a despite the spaces
// around it, while the other three treat the padded text as unknown. An unknown name leaves the
// selection alone and emits no preview.
TEST(BoundaryDialogFrame, SelectPatchTrimsTheNameOnlyInSymmetry)
{
    BoundaryProject project;
    ASSERT_TRUE(project.writeBoundary(patches({"sym_a", "other"})));
    Symmetry symmetry;
    Inlet inlet;
    Outlet outlet;
    Wall wall;
    symmetry.populateSymmetry(project.path());
    inlet.populateInlet(project.path());
    outlet.populateOutlet(project.path());
    wall.populateWall(project.path());
    // Puts all four choosers on "other" before the spies exist, so these changes are not counted
    // and a later move to sym_a is visible. Spelling out the pair type once lets the remaining
    // braced entries convert to it.
    for (const auto& [dialog, combo] : {std::pair<QDialog*, const char*>{&symmetry, "comboBox_Symmetry"},
                                        {&inlet, "comboBox_Inlet"}, {&outlet, "comboBox_Outlet"},
                                        {&wall, "comboBox_Wall"}})
        dialog->findChild<QComboBox*>(QLatin1String(combo))->setCurrentText("other");
    QSignalSpy symmetryPreview(&symmetry, &BoundaryDialogFrame::previewPatchRequested);
    QSignalSpy inletPreview(&inlet, &BoundaryDialogFrame::previewPatchRequested);
    QSignalSpy outletPreview(&outlet, &BoundaryDialogFrame::previewPatchRequested);
    QSignalSpy wallPreview(&wall, &BoundaryDialogFrame::previewPatchRequested);
    for (const char* name : {" sym_a ", "missing"}) {
        symmetry.selectPatch(name);
        inlet.selectPatch(name);
        outlet.selectPatch(name);
        wall.selectPatch(name);
    }
    EXPECT_EQ(current(symmetry, "comboBox_Symmetry"), "sym_a");
    ASSERT_EQ(symmetryPreview.size(), 1);
    EXPECT_EQ(symmetryPreview.at(0).at(1).toString(), "sym_a");
    EXPECT_EQ(current(inlet, "comboBox_Inlet"), "other");
    EXPECT_EQ(current(outlet, "comboBox_Outlet"), "other");
    EXPECT_EQ(current(wall, "comboBox_Wall"), "other");
    EXPECT_TRUE(inletPreview.isEmpty());
    EXPECT_TRUE(outletPreview.isEmpty());
    EXPECT_TRUE(wallPreview.isEmpty());
}

// Clicks apply twice on the same patch of a real mesh. Each click must notify setup, then the
// view, then the main window, but the second must not add a second record for "front".
TEST(SymmetryDialog, ApplyMarksThePatchStoresItOnceAndHandsTheListOn)
{
    if (!openFoamAvailable() || !checkMeshAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    BoundaryProject project;
    ASSERT_TRUE(makeChannelMesh(project.meshDir()));
    // Establishes that the inGroups entry is there to begin with; without this the later check
    // that it has gone would prove nothing.
    ASSERT_TRUE(project.patchBlock("front").contains("inGroups"));
    LogCapture log;
    Symmetry dialog;
    QStringList order;
    QList<QList<strSymmetry>> lists;
    QObject::connect(&dialog, &Symmetry::symmetryToSetup, [&](const QList<strSymmetry>& l) {
        order << "setup";
        lists << l;
    });
    QObject::connect(&dialog, &Symmetry::symmetryToSetWin, [&](const QList<strSymmetry>& l) {
        order << "view";
        lists << l;
    });
    QObject::connect(&dialog, &Symmetry::symmetryToMainWin, [&](const QString& type, const QString& name) {
        order << type + ":" + name;
    });
    dialog.populateSymmetry(project.path());
    // Seeds the list with a record for another patch, so the test can tell appending from
    // replacing: both signals must carry "stored" followed by "front" on both clicks.
    dialog.setSymmetry({strSymmetry{"stored"}});
    dialog.selectPatch("front");
    dialog.findChild<QPushButton*>("pushButton_apply")->click();
    dialog.findChild<QPushButton*>("pushButton_apply")->click();

    EXPECT_EQ(order, (QStringList{"setup", "view", "Symmetry:front", "setup", "view",
                                  "Symmetry:front"}));
    const QList<strSymmetry> expected{strSymmetry{"stored"}, strSymmetry{"front"}};
    for (const auto& l : lists)
        EXPECT_EQ(l, expected);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(log.lines.count("[\u2139\uFE0F Info] Symmetry boundary conditons set."), 2);
    const QString block = project.patchBlock("front");
    EXPECT_TRUE(block.contains("\n        type            symmetry;\n")) << block.toStdString();
    EXPECT_FALSE(block.contains("inGroups"));
    // The neighbouring patch must keep its entry, which shows that the rewrite is confined to the
    // chosen patch's block.
    EXPECT_TRUE(project.patchBlock("back").contains("inGroups"));
    EXPECT_TRUE(runCheckMesh(project.meshDir()).meshOk);
}

// A failed rewrite must leave the boundary file byte for byte as it was and warn the user. The
// dialog still stores the record, emits it, logs its usual message and closes as accepted.
TEST(SymmetryDialog, AnUnwritableBoundaryIsReportedAndTheApplyGoesOn)
{
    BoundaryProject project;
    ASSERT_TRUE(project.writeBoundary(patches({"sym", "wall"})));
    const QByteArray before = fileBytes(project.boundary());
    ScopedPrompt prompt;
    LogCapture log;
    Symmetry dialog;
    dialog.populateSymmetry(project.path());
    QSignalSpy setup(&dialog, &Symmetry::symmetryToSetup);
    // A file size limit makes the rewrite come up short, as a full disk does.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    // Copies the current limits and lowers only the soft one, because an unprivileged process may
    // raise that again up to the hard limit. The rewrite has to exceed 64 bytes for the limit to
    // take effect.
    rlimit limit = previous;
    limit.rlim_cur = 64;
    setrlimit(RLIMIT_FSIZE, &limit);
    dialog.findChild<QPushButton*>("pushButton_apply")->click();
    // Restored straight after the click, since the limit holds for every file the process writes,
    // including any output of the test run itself.
    setrlimit(RLIMIT_FSIZE, &previous);

    EXPECT_EQ(fileBytes(project.boundary()), before);
    EXPECT_TRUE(log.lines.join('\n').contains("[ERR043] Error opening boundary file."));
    expectOneWarning(*prompt, "\u274C Error opening boundary file.", "Please check file.");
    ASSERT_EQ(setup.size(), 1);
    EXPECT_EQ(setup[0][0].value<QList<strSymmetry>>(), QList<strSymmetry>{strSymmetry{"sym"}});
    EXPECT_TRUE(log.lines.contains("[\u2139\uFE0F Info] Symmetry boundary conditons set."));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// With no patch to choose, apply still emits its list each time. The record has a default, empty
// name, and a second click finds it already there, so two signals go with one record.
TEST(SymmetryDialog, AnEmptyChooserStoresOneNamelessRecordAndLeavesFilesAlone)
{
    BoundaryProject project;
    ASSERT_TRUE(project.writeBoundary({}));
    const QByteArray before = fileBytes(project.boundary());
    Symmetry dialog;
    dialog.populateSymmetry(project.path());
    QSignalSpy setup(&dialog, &Symmetry::symmetryToSetup);
    dialog.findChild<QPushButton*>("pushButton_apply")->click();
    dialog.findChild<QPushButton*>("pushButton_apply")->click();
    ASSERT_EQ(setup.size(), 2);
    EXPECT_EQ(dialog.symmetryList(), QList<strSymmetry>{strSymmetry{}});
    EXPECT_EQ(fileBytes(project.boundary()), before);
}

// Runs the fill on boundary files from the installed tutorials, linked into the project instead of
// generated. The expected counts cover all patches, since the kind affects only their order:
// tank3D gives 20 rows in three dialogs, each with a different one on top.
TEST(BoundaryDialogFrame, ReadsTheTutorialBoundariesInPlace)
{
    struct Case {
        QString tutorial;
        QString kind;
        QString first;
        int rows;
    };
    const QList<Case> cases{
        {"incompressible/simpleFoam/airFoil2D", "Symmetry", "inlet", 4},
        {"incompressible/simpleFoam/airFoil2D", "Wall", "walls", 4},
        {"multiphase/driftFluxFoam/RAS/tank3D", "Symmetry", "SYMP3", 20},
        {"multiphase/driftFluxFoam/RAS/tank3D", "Outlet", "OUTL15", 20},
        {"multiphase/driftFluxFoam/RAS/tank3D", "Wall", "WALL70", 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.tutorial + " " + c.kind).toStdString());
        const QString dir = exampleCase(c.tutorial);
        // Skipping returns from the whole test, so the first tutorial not found also ends the
        // remaining cases.
        if (dir.isEmpty())
            GTEST_SKIP() << "the OpenFOAM tutorials are not installed";
        BoundaryProject project;
        ASSERT_TRUE(project.linkMesh(dir));
        std::unique_ptr<BoundaryDialogFrame> dialog;
        if (c.kind == "Symmetry")
            dialog = std::make_unique<Symmetry>();
        else if (c.kind == "Outlet")
            dialog = std::make_unique<Outlet>();
        else
            dialog = std::make_unique<Wall>();
        QMetaObject::invokeMethod(dialog.get(), ("populate" + c.kind).toLatin1().constData(),
                                  Q_ARG(QString, project.path()));
        const QString combo = "comboBox_" + c.kind;
        EXPECT_EQ(rows(*dialog, combo.toLatin1().constData()).size(), c.rows);
        EXPECT_EQ(current(*dialog, combo.toLatin1().constData()), c.first);
    }
}

// Opened as the Setup stage opens it (filled, shown, sized to its contents), the chooser's
// drop-down list is as wide as its rows need: short names such as "back" and "front" are shown
// whole, not as "b…k" and "f…t".
TEST(SymmetryDialog, TheDropDownListShowsShortNamesWhole)
{
    BoundaryProject project;
    ASSERT_TRUE(project.writeBoundary(patches({"inlet", "outlet", "walls", "back", "front"})));
    Symmetry symmetry;
    symmetry.populateSymmetry(project.path());
    symmetry.show();
    symmetry.adjustSize();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&symmetry));
    auto* combo = symmetry.findChild<QComboBox*>("comboBox_Symmetry");
    combo->showPopup();
    // Lets the event loop run briefly so that the popup gets its final geometry before it is
    // measured.
    QTest::qWait(50);
    const QAbstractItemView* list = combo->view();
    // The viewport is the area left for the rows once frame and scroll bar are taken off, and the
    // size hint is the width its widest row asks for.
    EXPECT_GE(list->viewport()->width(), list->sizeHintForColumn(0));
    combo->hidePopup();
}

// Opened as the Setup stage opens it (filled, sized to its contents, shown), each boundary
// dialog's chooser is wide enough for every name it offers, also when a later opening offers
// longer names than the first.
TEST(BoundaryDialogFrame, TheChooserShowsEveryNameWhole)
{
    // How much wider the longest name is than the chooser's text field (none: 0 or less).
    const auto shortfall = [](const QComboBox* combo) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        option.rect = combo->rect();
        // Asks the style for the text part alone, because the arrow and frame take up some of the
        // chooser's width. With a 150 pixel name and a 140 pixel field the result is 10, meaning
        // the name is cut off.
        const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                           QStyle::SC_ComboBoxEditField, combo);
        int widest = 0;
        for (int i = 0; i < combo->count(); ++i)
            widest = std::max(widest, combo->fontMetrics().horizontalAdvance(combo->itemText(i)));
        return widest - field.width();
    };
    const QList<QStringList> openings{{"sym", "atm"},
                                      {"symmetry_front_plane", "atmosphere_outlet_top", "inlet"}};
    // The dialogs outlive the loop, so the second round refills ones already sized for "sym" and
    // "atm". A chooser that fixed its width at the first opening would fail there.
    Symmetry symmetry;
    Wall wall;
    Outlet outlet;
    Inlet inlet;
    for (const QStringList& names : openings) {
        SCOPED_TRACE(names.join(' ').toStdString());
        BoundaryProject project;
        ASSERT_TRUE(project.writeBoundary(patches(names)));
        symmetry.populateSymmetry(project.path());
        wall.populateWall(project.path());
        outlet.populateOutlet(project.path());
        inlet.populateInlet(project.path());
        for (const auto& [dialog, combo] :
             {std::pair<QDialog*, const char*>{&symmetry, "comboBox_Symmetry"},
              {&wall, "comboBox_Wall"}, {&outlet, "comboBox_Outlet"}, {&inlet, "comboBox_Inlet"}}) {
            SCOPED_TRACE(combo);
            // Has to follow the fill, as the size is computed from the contents present at that
            // moment.
            dialog->adjustSize();
            dialog->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
            const auto* chooser = dialog->findChild<QComboBox*>(QLatin1String(combo));
            EXPECT_EQ(chooser->count(), names.size());
            EXPECT_LE(shortfall(chooser), 0) << chooser->width();
        }
    }
}
