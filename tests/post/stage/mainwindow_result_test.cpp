// The Result stage's controller in the real main window under Xvfb: the entity tree with its
// check states, visibility and menu, the result times, typed entities, the view buttons, the
// panel opened from the tree and the reset.
#include "base/numbertext.h"
#include "resultstageprobe.h"
#include "ui_MainWindow.h"

#include "base/units.h"
#include "post/model/post.h"
#include "post/resultcases.h"
#include "post/stage/animdialog.h"
#include "post/stage/postdialog.h"
#include "post/view/postwindow.h"
#include "project/projectfiles.h"
#include "setup/model/foamcases.h"
#include "support/itemtextfit.h"
#include "support/logcapture.h"
#include "support/scriptedprogress.h"
#include "support/scriptedprompt.h"
#include "wholefield.h"
#include "widgets/treecheckindicator.h"
#include "widgets/appearance.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QStyleOptionButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

QTreeWidgetItem* findItem(QTreeWidget* tree, const QString& text)
{
    const QList<QTreeWidgetItem*> found =
        tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

QStringList childTexts(const QTreeWidgetItem* item)
{
    QStringList texts;
    for (int i = 0; item && i < item->childCount(); ++i)
        texts.append(item->child(i)->text(0));
    return texts;
}

postPlane plane(int id, const QString& label, QStringList contours, bool vector)
{
    postPlane p;
    p.id = id;
    p.label = label;
    p.ox = 0.4f;
    p.oy = 0.05f;
    p.oz = 0.05f;
    p.nx = 1.0f;
    p.contourVars = std::move(contours);
    p.hasVector = vector;
    return p;
}

postPatch patch(const QString& name, QStringList contours, bool vector)
{
    postPatch p;
    p.name = name;
    p.contourVars = std::move(contours);
    p.hasVector = vector;
    return p;
}

class ResultStage : public ::testing::Test {
protected:
    vrix::test::ScopedPrompt prompt;
    MainWindow w;
    ResultStageProbe p{w};
    Ui::MainWindow& ui = p.ui();
    QTreeWidget* tree = ui.treeWidget_Post;
    QSignalSpy visibility{&w, &MainWindow::visibilityToPostWin};

    void SetUp() override
    {
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        QTest::qWait(50);  // the first turn of the event loop makes a project
        ui.tabWidget->setTabEnabled(4, true);
        ui.tabWidget->setCurrentIndex(4);
    }

    void typeResultPoint(const QString& x, const QString& y, const QString& z)
    {
        ui.lineEdit_x_res->setText(x);
        ui.lineEdit_y_res->setText(y);
        ui.lineEdit_z_res->setText(z);
    }

    // Two points (one never numbered), a line, a plane with two contours and vectors, and
    // patch plots on the inlet and the walls.
    void publishSample()
    {
        postPoint unnumbered;
        postPoint point{2, QString(), 0.1, 0.025, -0.0000001, QStringLiteral("p"), QString()};
        postLine line{1, QStringLiteral(" "), 0, 0, 0, 0.8, 0.1, 0.1, QString()};
        p.patchNamesReceived({"inlet", "outlet", "walls"});
        QTest::qWait(20);
        visibility.clear();
        p.receive({unnumbered, point}, {line},
                  {plane(3, QString(), {"p", " ", "QCriterion"}, true), plane(0, "Ghost", {"p"}, true)},
                  {patch("inlet", {"p"}, true), patch("walls", {"p", "T"}, true)});
        QTest::qWait(20);  // the deferred visibility pass
    }

    // Opens the tree's menu at the item's text or check box; true when a menu opened. A chosen
    // action text is triggered, else the menu is closed.
    bool openMenu(QTreeWidgetItem* item, bool onCheckBox, const QString& choose = QString())
    {
        QRect rect = tree->visualItemRect(item);
        QPoint pos = rect.center();
        if (onCheckBox)
            pos = treeCheckIndicatorRect(tree, item).center();
        bool opened = false;
        QTimer::singleShot(0, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            opened = true;
            for (QAction* action : menu->actions())
                if (action->text() == choose) {
                    menu->setActiveAction(action);
                    QTest::keyClick(menu, Qt::Key_Return);
                    return;
                }
            menu->close();
        });
        p.menu(pos);
        QTest::qWait(10);
        return opened;
    }
};

}  // namespace

TEST_F(ResultStage, TreeListsNumberedEntitiesWithTheirLabelsAndPlots)
{
    publishSample();
    EXPECT_EQ(tree->topLevelItemCount(), 4);  // point, line, plane, Boundaries
    QTreeWidgetItem* point = tree->topLevelItem(0);
    EXPECT_EQ(point->text(0), "Pnt2 (0.100, 0.025, 0.000) m  -  p");
    EXPECT_EQ(point->toolTip(0), point->text(0));
    EXPECT_EQ(tree->topLevelItem(1)->text(0), "Ln1 (0.000, 0.000, 0.000) -> (0.800, 0.100, 0.100) m");
    QTreeWidgetItem* planeItem = tree->topLevelItem(2);
    EXPECT_EQ(planeItem->text(0), "Pln3 (0.400, 0.050, 0.050) m");
    EXPECT_TRUE(planeItem->isExpanded());
    EXPECT_EQ(childTexts(planeItem),
              (QStringList{"Contour - p", "Contour - Vortices (Q-criterion)", "Vector - U"}));
    // The plane's record takes the label the tree shows, and so do its plots.
    EXPECT_EQ(p.planes().at(0).label, "Pln3");
    for (int i = 0; i < planeItem->childCount(); ++i)
        EXPECT_EQ(planeItem->child(i)->data(0, Qt::UserRole + 4).toString(), "Pln3");
    EXPECT_EQ(planeItem->child(2)->data(0, Qt::UserRole + 3).toString(), "U");
    EXPECT_EQ(planeItem->child(2)->data(0, Qt::UserRole + 2).toString(), "vector");

    QTreeWidgetItem* boundaries = tree->topLevelItem(3);
    EXPECT_EQ(boundaries->text(0), "Boundaries");
    EXPECT_EQ(childTexts(boundaries), (QStringList{"inlet", "outlet", "walls"}));
    // Boundaries and patches carry no check box; a wall gets no vectors.
    for (QTreeWidgetItem* item : {boundaries, boundaries->child(0), boundaries->child(2)})
        EXPECT_FALSE(item->flags() & Qt::ItemIsUserCheckable) << item->text(0).toStdString();
    EXPECT_EQ(childTexts(boundaries->child(0)), (QStringList{"Contour - p", "Vector - U"}));
    EXPECT_EQ(childTexts(boundaries->child(2)),
              (QStringList{"Contour - p", "Contour - T"}));

    // The deferred pass sent every drawable item's state to the view once.
    QStringList sent;
    for (const QList<QVariant>& args : visibility)
        sent.append(QStringLiteral("%1|%2|%3|%4|%5")
                        .arg(args.at(0).toInt())
                        .arg(args.at(1).toString(), args.at(2).toString())
                        .arg(args.at(3).toBool())
                        .arg(args.at(4).toString()));
    EXPECT_EQ(sent, (QStringList{"2|point||1|Pnt2", "1|line||1|Ln1", "3|plane||1|Pln3",
                                 "3|contour|p|1|Pln3", "3|contour|QCriterion|1|Pln3",
                                 "3|vector|U|1|Pln3", "0|patchContour|p|1|inlet",
                                 "0|patchVector|U|1|inlet", "0|patchContour|p|1|walls",
                                 "0|patchContour|T|1|walls"}));
}

// An entity's coordinates with their unit, and its variable, are wider than the tree: the tree
// wraps them, so the unit stays in view, in imperial units too.
TEST_F(ResultStage, TheEntityTreeShowsEveryItemWhole)
{
    p.switchUnits(1);
    publishSample();
    QTreeWidgetItem* line = tree->topLevelItem(1);
    EXPECT_EQ(line->text(0), "Ln1 (0.000, 0.000, 0.000) -> (2.625, 0.328, 0.328) ft");
    QTest::qWait(20);
    QList<QTreeWidgetItem*> items;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        items << tree->topLevelItem(i);
        for (int j = 0; j < tree->topLevelItem(i)->childCount(); ++j)
            items << tree->topLevelItem(i)->child(j);
    }
    for (QTreeWidgetItem* item : items)
        EXPECT_TRUE(vrix::test::itemTextFits(tree, item))
            << item->text(0).toStdString() << " in " << tree->visualItemRect(item).width()
            << " x " << tree->visualItemRect(item).height();
    p.switchUnits(0);
}

TEST_F(ResultStage, CheckStatesSurviveRepublishingAndContoursExcludeTheirSiblings)
{
    publishSample();
    QTreeWidgetItem* planeItem = findItem(tree, "Pln3 (0.400, 0.050, 0.050) m");
    ASSERT_NE(planeItem, nullptr);
    visibility.clear();
    // Checking a contour unchecks and hides the plane's other contour.
    planeItem->child(0)->setCheckState(0, Qt::Unchecked);
    ASSERT_EQ(visibility.count(), 1);
    EXPECT_FALSE(visibility.at(0).at(3).toBool());
    planeItem->child(0)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(planeItem->child(1)->checkState(0), Qt::Unchecked);
    ASSERT_EQ(visibility.count(), 3);
    EXPECT_EQ(visibility.at(1).at(2).toString(), "QCriterion");
    EXPECT_FALSE(visibility.at(1).at(3).toBool());
    EXPECT_EQ(visibility.at(2).at(2).toString(), "p");
    EXPECT_TRUE(visibility.at(2).at(3).toBool());
    // The same within a patch.
    QTreeWidgetItem* walls = findItem(tree, "walls");
    walls->child(1)->setCheckState(0, Qt::Unchecked);
    walls->child(1)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(walls->child(0)->checkState(0), Qt::Unchecked);

    // Republished lists with a new point keep the states; the new point starts checked.
    postPoint added{5, "Pnt5", 0.2, 0.05, 0.05, QString(), QString()};
    QList<postPoint> points = p.points();
    points.append(added);
    p.receive(points, p.lines(), p.planes(), p.patches());
    planeItem = findItem(tree, "Pln3 (0.400, 0.050, 0.050) m");
    EXPECT_EQ(planeItem->child(0)->checkState(0), Qt::Checked);
    EXPECT_EQ(planeItem->child(1)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(findItem(tree, "walls")->child(0)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(findItem(tree, "Pnt5 (0.200, 0.050, 0.050) m")->checkState(0), Qt::Checked);
}

TEST_F(ResultStage, MenuDeletesDrawableItemsOnlyAwayFromTheirCheckBoxes)
{
    publishSample();
    QSignalSpy deletions(&w, &MainWindow::deleteEntityToPost);
    QTreeWidgetItem* contour = findItem(tree, "Pln3 (0.400, 0.050, 0.050) m")->child(1);
    EXPECT_FALSE(openMenu(contour, true));
    EXPECT_TRUE(openMenu(contour, false, "Delete"));
    QTreeWidgetItem* boundaries = findItem(tree, "Boundaries");
    EXPECT_FALSE(openMenu(boundaries, false));
    EXPECT_FALSE(openMenu(boundaries->child(0), false));
    EXPECT_TRUE(openMenu(boundaries->child(0)->child(1), false, "Delete"));
    ASSERT_EQ(deletions.count(), 2);
    EXPECT_EQ(deletions.at(0), (QList<QVariant>{3, "contour", "QCriterion"}));
    EXPECT_EQ(deletions.at(1), (QList<QVariant>{0, "patchVector", "U"}));
    // Closing the menu deletes nothing.
    EXPECT_TRUE(openMenu(tree->topLevelItem(0), false));
    EXPECT_EQ(deletions.count(), 2);
}

TEST_F(ResultStage, TimesSelectTheCurrentOrLastAndFollowTheSteadyOption)
{
    p.steady() = false;
    p.setResultTimes({"0.1", "0.2", "0.3"}, "0.2");
    EXPECT_TRUE(ui.groupBox_3->isVisibleTo(&w));
    EXPECT_EQ(ui.comboBox_time->currentText(), "0.2");
    EXPECT_TRUE(ui.pushButton_back->isEnabled());
    EXPECT_TRUE(ui.pushButton_forward->isEnabled());
    EXPECT_EQ(p.animation().times(), (QStringList{"0.1", "0.2", "0.3"}));
    EXPECT_EQ(p.panel().savedTimes, (QStringList{"0.1", "0.2", "0.3"}));

    p.setResultTimes({"0.1", "0.2", "0.3"}, "9");
    EXPECT_EQ(ui.comboBox_time->currentText(), "0.3");
    EXPECT_TRUE(ui.pushButton_back->isEnabled());
    EXPECT_FALSE(ui.pushButton_forward->isEnabled());
    // Stepping back asks the result model for the time; without results it keeps its own.
    ui.pushButton_back->click();
    EXPECT_EQ(ui.comboBox_time->currentText(), "0.2");
    EXPECT_TRUE(ui.pushButton_forward->isEnabled());

    p.setResultTimes({}, QString());
    EXPECT_EQ(ui.comboBox_time->count(), 0);
    EXPECT_FALSE(ui.pushButton_back->isEnabled());
    EXPECT_FALSE(ui.pushButton_forward->isEnabled());

    p.steady() = true;
    p.setResultTimes({"3"}, "3");
    EXPECT_FALSE(ui.groupBox_3->isVisibleTo(&w));
    EXPECT_TRUE(p.animation().times().isEmpty());
}

TEST_F(ResultStage, TypedCoordinatesCreateEntitiesInMetres)
{
    QSignalSpy typed(&w, &MainWindow::xyzToPost);
    int pos = 0;
    QString text = "2.5";
    EXPECT_EQ(ui.lineEdit_x_res->validator()->validate(text, pos), QValidator::Acceptable);
    text = "1e3";
    EXPECT_NE(ui.lineEdit_z_res->validator()->validate(text, pos), QValidator::Acceptable);

    ui.pushButton_resPoint->click();
    EXPECT_EQ(ui.statusBar->currentMessage(), "Hint: Add x, y, z coordinates to create a point.");
    EXPECT_EQ(ui.pushButton_resCoorAdd->text(), "Create point");
    ui.lineEdit_x_res->setText("0.2");
    ui.lineEdit_z_res->setText("0.05");
    // A point needs all three: the empty field is named, not taken as 0.
    ui.pushButton_resCoorAdd->click();
    EXPECT_EQ(typed.count(), 0);
    EXPECT_EQ(ui.statusBar->currentMessage(),
              "Enter the Y coordinate; an empty field is not taken as 0.");
    EXPECT_EQ(ui.lineEdit_x_res->text(), "0.2");
    ui.lineEdit_y_res->setText("0");
    ui.pushButton_resCoorAdd->click();
    ASSERT_EQ(typed.count(), 1);
    EXPECT_EQ(typed.at(0), (QList<QVariant>{0.2, 0.0, 0.05, 1}));
    EXPECT_TRUE(ui.lineEdit_x_res->text().isEmpty());
    // The result model numbered it and the tree lists it; the refusal gives way to what was
    // made.
    ASSERT_EQ(p.points().size(), 1);
    EXPECT_NE(findItem(tree, "Pnt1 (0.200, 0.000, 0.050) m"), nullptr);
    EXPECT_EQ(ui.statusBar->currentMessage(), "Point Pnt1 created.");
    // The same point again is declined by the model: nothing is said to be made.
    typeResultPoint("0.2", "0", "0.05");
    ui.pushButton_resCoorAdd->click();
    EXPECT_EQ(p.points().size(), 1);
    EXPECT_EQ(ui.statusBar->currentMessage(), "Point Pnt1 created.");

    ui.pushButton_resLine->click();
    EXPECT_EQ(ui.pushButton_resCoorAdd->text(), "Add 1st point");
    typeResultPoint("0", "0", "0");
    ui.pushButton_resCoorAdd->click();
    EXPECT_EQ(ui.statusBar->currentMessage(), "Line: First point received. Enter second point.");
    EXPECT_EQ(ui.pushButton_resCoorAdd->text(), "Create line");
    // Switching modes keeps the waiting first point.
    ui.pushButton_resPlane->click();
    ui.pushButton_resLine->click();
    typeResultPoint("0.8", "0", "");
    ui.pushButton_resCoorAdd->click();
    EXPECT_EQ(ui.statusBar->currentMessage(),
              "Enter the Z coordinate; an empty field is not taken as 0.");
    EXPECT_TRUE(p.lines().isEmpty());
    ui.lineEdit_z_res->setText("0");
    ui.pushButton_resCoorAdd->click();
    EXPECT_EQ(ui.statusBar->currentMessage(), "Line created.");
    EXPECT_EQ(ui.pushButton_resCoorAdd->text(), "Add 1st point");
    ASSERT_EQ(p.lines().size(), 1);
    EXPECT_DOUBLE_EQ(p.lines().at(0).x2, 0.8);

    // In imperial units the fields hold feet.
    p.switchUnits(1);
    EXPECT_EQ(ui.label_x_res->text(), "X, ft");
    ui.pushButton_resPlane->click();
    ui.lineEdit_x_res->setText("1");
    ui.lineEdit_y_res->setText("abc");
    ui.pushButton_resCoorAdd->click();
    ASSERT_EQ(typed.count(), 5);
    EXPECT_DOUBLE_EQ(typed.at(4).at(0).toDouble(), 0.3048);
    EXPECT_DOUBLE_EQ(typed.at(4).at(1).toDouble(), 0.0);
    EXPECT_EQ(typed.at(4).at(3).toInt(), 3);
    EXPECT_EQ(ui.statusBar->currentMessage(), "Plane Pln1 created.");
    p.switchUnits(0);
}

TEST_F(ResultStage, TreeClicksOpenThePanelBesideTheWindow)
{
    publishSample();
    PostDialog& panel = p.panel();
    const QPoint place(std::max(0, w.geometry().left() + 24), std::max(0, w.geometry().top() + 120));

    // A click that began on a check box only changes visibility.
    p.treeCheckClick() = true;
    p.click(tree->topLevelItem(0));
    EXPECT_FALSE(p.treeCheckClick());
    EXPECT_FALSE(panel.isVisible());
    p.click(findItem(tree, "Boundaries"));
    EXPECT_FALSE(panel.isVisible());

    QTreeWidgetItem* inlet = findItem(tree, "inlet");
    p.click(inlet);
    ASSERT_TRUE(panel.isVisible());
    EXPECT_FALSE(panel.isModal());
    EXPECT_EQ(panel.pos(), place);
    EXPECT_EQ(panel.patchName, "inlet");
    EXPECT_EQ(panel.entityLabel, "inlet");
    EXPECT_EQ(panel.projectDir, p.projectDir());

    panel.move(place + QPoint(200, 150));
    p.click(findItem(tree, "Pln3 (0.400, 0.050, 0.050) m")->child(0));
    EXPECT_EQ(panel.pos(), place);
    EXPECT_EQ(panel.planeId, 3);
    EXPECT_EQ(panel.entityLabel, "Pln3");

    // A contour item without a variable opens nothing.
    panel.hide();
    QTreeWidgetItem* blank = findItem(tree, "Pln3 (0.400, 0.050, 0.050) m")->child(0);
    blank->setData(0, Qt::UserRole + 3, QStringLiteral(" "));
    p.click(blank);
    EXPECT_FALSE(panel.isVisible());
}

TEST_F(ResultStage, ACheckBoxClickOnlyChangesVisibility)
{
    publishSample();
    QTreeWidgetItem* point = tree->topLevelItem(0);
    visibility.clear();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      treeCheckIndicatorRect(tree, point).center());
    EXPECT_EQ(point->checkState(0), Qt::Unchecked);
    ASSERT_EQ(visibility.count(), 1);
    EXPECT_EQ(visibility.at(0), (QList<QVariant>{2, "point", "", false, "Pnt2"}));
    EXPECT_FALSE(p.panel().isVisible());
    // A click on the text opens the panel for the point.
    const QRect row = tree->visualItemRect(point);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(row.right() - 20, row.center().y()));
    EXPECT_TRUE(p.panel().isVisible());
    EXPECT_EQ(p.panel().entityLabel, "Pnt2");
    EXPECT_EQ(point->checkState(0), Qt::Unchecked);
}

TEST_F(ResultStage, ViewButtonsAndStatisticsFollowTheView)
{
    QSignalSpy meshToggled(ui.pushButton_mesh, &QAbstractButton::toggled);
    QSignalSpy cleanToggled(ui.pushButton_clean_res, &QAbstractButton::toggled);
    p.view().setContourMeshVisible(true);
    EXPECT_TRUE(ui.pushButton_mesh->isChecked());
    p.view().setMeshVisible(false);
    EXPECT_TRUE(ui.pushButton_clean_res->isChecked());
    EXPECT_EQ(meshToggled.count(), 0);
    EXPECT_EQ(cleanToggled.count(), 0);
    // The button drives the view in turn.
    ui.pushButton_mesh->click();
    EXPECT_FALSE(p.view().contourMeshVisible());
    ui.pushButton_clean_res->click();
    EXPECT_TRUE(p.view().meshVisible());

    QSignalSpy wireframe(&w, &MainWindow::wireframeToPostWin);
    ui.pushButton_resWireframe->click();
    ui.pushButton_resWireframe->click();
    ASSERT_EQ(wireframe.count(), 2);
    EXPECT_TRUE(wireframe.at(0).at(0).toBool());
    EXPECT_FALSE(wireframe.at(1).at(0).toBool());

    emit p.post().transientResultChanged(1, 0.1, 0.3, QStringLiteral("Time average"));
    for (QPushButton* b : {ui.pushButton_iso, ui.pushButton_resStream, ui.pushButton_resSoundPower})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    emit p.post().transientResultChanged(0, 0, 0, QString());
    for (QPushButton* b : {ui.pushButton_iso, ui.pushButton_resStream, ui.pushButton_resSoundPower})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
}

namespace {

// The part of a radio button its style draws the indicator in, as the screen shows it.
QImage indicatorImage(QRadioButton* button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    const QRect rect =
        button->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, button);
    return button->grab(rect).toImage();
}

}  // namespace

// The panel's statistic buttons mark the chosen one plainly in every look: most of the chosen
// button's indicator differs from an unchosen one's, not a faint dot in its middle.
TEST_F(ResultStage, TheChosenStatisticIsMarkedPlainly)
{
    publishSample();
    p.click(findItem(tree, "Pln3 (0.400, 0.050, 0.050) m"));
    PostDialog& panel = p.panel();
    ASSERT_TRUE(panel.isVisible());
    auto* chosen = panel.findChild<QRadioButton*>("radioButton_max");
    auto* other = panel.findChild<QRadioButton*>("radioButton_min");
    chosen->click();
    ASSERT_TRUE(chosen->isChecked());
    const int look = Appearance::current();
    for (int a : {Appearance::Classic, Appearance::Modern, Appearance::Translucent}) {
        SCOPED_TRACE(a);
        Appearance::apply(a, false);
        QTest::qWait(20);
        const QImage on = indicatorImage(chosen);
        const QImage off = indicatorImage(other);
        ASSERT_FALSE(on.isNull());
        ASSERT_EQ(on.size(), off.size());
        int differing = 0;
        for (int y = 0; y < on.height(); ++y)
            for (int x = 0; x < on.width(); ++x) {
                const QColor a = on.pixelColor(x, y), b = off.pixelColor(x, y);
                if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                        std::abs(a.blue() - b.blue()) > 96)
                    ++differing;
            }
        EXPECT_GE(2 * differing, on.width() * on.height()) << differing << " of " << on.width()
                                                           << "x" << on.height();
    }
    Appearance::apply(look, false);
}

TEST_F(ResultStage, BarSettingsGoIntoTheWindowsCopies)
{
    publishSample();
    p.barSettings();
    const postBarSettings s = p.planes().at(0).contourSettings.value("p");
    EXPECT_FALSE(s.autoRange);
    EXPECT_DOUBLE_EQ(s.min, 1.0);
    EXPECT_DOUBLE_EQ(s.max, 2.0);
    EXPECT_EQ(s.ticks, 7);
}

// Report prints the project's report into its Result folder, hands the PDF to the desktop and
// saves the stage's entities as reported. Without the report document nothing is printed: the
// warning box and the error line give the reason, the stage gets no done icon, the project file
// keeps the record it had, and the older PDF lying there is neither opened nor touched, so it
// never passes for the new one.
TEST_F(ResultStage, ReportSavesTheStageAndPrintsThePdf)
{
    publishSample();
    const QString result = p.projectDir() + "/Result";
    const QString pdf = result + "/report.pdf";
    QFile::remove(result + "/report.json");
    QFile old(pdf);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("%PDF-older report");
    old.close();
    ui.tabWidget->setTabIcon(4, QIcon());
    prompt->messages.clear();
    vrix::test::RecordedDesktop desktop;
    vrix::test::LogCapture log;
    const auto projectFile = [&] {
        QFile file(projectFilePath(p.projectDir()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray record = projectFile();
    ASSERT_FALSE(record.isEmpty());
    ui.pushButton_resReport->click();
    EXPECT_EQ(projectFile(), record);
    EXPECT_TRUE(desktop.opened.isEmpty());
    EXPECT_TRUE(ui.tabWidget->tabIcon(4).isNull());
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_EQ(prompt->messages[0].icon, vrix::Prompt::Icon::Warning);
    EXPECT_EQ(prompt->messages[0].title, "Report");
    EXPECT_EQ(prompt->messages[0].text, "The report was not generated.\nCan't open " +
                                            QDir::toNativeSeparators(result + "/report.json"));
    EXPECT_EQ(log.lines.filter("[ERR051] Report was not generated: Can't open").size(), 1)
        << log.lines.join('\n').toStdString();
    EXPECT_TRUE(log.lines.filter("Report has been generated.").isEmpty());
    EXPECT_EQ(ui.statusBar->currentMessage(), "Report was not generated.");
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "%PDF-older report");
    old.close();

    QFile json(result + "/report.json");
    ASSERT_TRUE(json.open(QIODevice::WriteOnly));
    json.write(R"({"geometry": {"solids": 1, "faces": 6}, "mesh": {"cells": 125}})");
    json.close();
    prompt->messages.clear();
    ui.pushButton_resReport->click();
    QFile written(pdf);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.read(5) == "%PDF-");
    EXPECT_NE(written.readAll(), "older report");
    EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(pdf)});
    EXPECT_TRUE(prompt->messages.isEmpty());
    EXPECT_EQ(log.lines.filter("Report has been generated.").size(), 1);
    EXPECT_EQ(ui.statusBar->currentMessage(), "Report generated. You can now close the project.");
    EXPECT_FALSE(ui.tabWidget->tabIcon(4).isNull());

    QFile file(projectFilePath(p.projectDir()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject document = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonObject section = document.value("05_Result").toObject();
    EXPECT_TRUE(section.value("report_generated").toBool());
    EXPECT_FALSE(section.value("report_time").toString().isEmpty());
    EXPECT_EQ(section.value("points").toArray().size(), 2);
    EXPECT_EQ(section.value("planes").toArray().size(), 2);
    const QJsonObject status = document.value("00").toObject();
    EXPECT_EQ(status.value("current").toString(), "result");
    EXPECT_EQ(status.value("state").toString(), "done");

    // The report's outcome is the Result page's: another page does not show it.
    ui.tabWidget->setTabEnabled(2, true);
    ui.tabWidget->setCurrentIndex(2);
    EXPECT_TRUE(ui.statusBar->currentMessage().isEmpty()) << ui.statusBar->currentMessage().toStdString();
}

// A Save that changes nothing of the Result stage keeps its report recorded as made; a changed
// entity outdates the report, and the stage is pending again.
TEST_F(ResultStage, SaveKeepsAReportOfTheStageAsItStands)
{
    publishSample();
    QFile json(p.projectDir() + "/Result/report.json");
    ASSERT_TRUE(json.open(QIODevice::WriteOnly));
    json.write("{}");
    json.close();
    vrix::test::RecordedDesktop desktop;
    ui.pushButton_resReport->click();
    const auto document = [&] {
        QFile file(projectFilePath(p.projectDir()));
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                              : QJsonObject();
    };
    const QJsonObject reported = document();
    ASSERT_TRUE(reported["05_Result"]["report_generated"].toBool());

    p.save();
    const QJsonObject kept = document();
    EXPECT_TRUE(kept["05_Result"]["report_generated"].toBool());
    EXPECT_EQ(kept["05_Result"]["report_time"], reported["05_Result"]["report_time"]);
    EXPECT_EQ(kept["00"]["current"].toString(), "result");
    EXPECT_EQ(kept["00"]["state"].toString(), "done");
    const auto resultIcon = [&] { return ui.tabWidget->tabIcon(4).pixmap(16, 16).toImage(); };
    EXPECT_EQ(resultIcon(), QIcon(":/icons/done.png").pixmap(16, 16).toImage());

    ui.pushButton_resPoint->click();
    typeResultPoint("0.3", "0.05", "0.05");
    ui.pushButton_resCoorAdd->click();
    p.save();
    const QJsonObject outdated = document();
    EXPECT_FALSE(outdated["05_Result"]["report_generated"].toBool(true));
    EXPECT_EQ(outdated["05_Result"]["report_time"], reported["05_Result"]["report_time"]);
    EXPECT_EQ(outdated["00"]["state"].toString(), "pending");
    // The window shows what the file says: the report is no longer made.
    EXPECT_EQ(resultIcon(), QIcon(":/icons/pending.png").pixmap(16, 16).toImage());
}

// The Sound Power Report box shows the Proudman sound power of the step shown; a step without
// the acoustic power density gets the reason instead of a figure. Each box leaves its line in
// the log.
TEST_F(ResultStage, SoundPowerReportOfTheStepShown)
{
    if (!vrix::test::openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    const QString solution = p.projectDir() + "/Solution";
    ASSERT_TRUE(QDir(solution).removeRecursively());
    ASSERT_TRUE(vrix::test::makeKEpsilonCase(solution));
    p.post().loadResults(solution);
    prompt->messages.clear();
    vrix::test::LogCapture log;
    ui.pushButton_resSoundPower->click();
    ASSERT_EQ(prompt->messages.size(), 1);
    const vrix::test::ScriptedPrompt::Shown unavailable = prompt->messages[0];
    EXPECT_EQ(unavailable.title, "Sound Power Report");
    EXPECT_EQ(unavailable.objectName, "soundPowerReport");
    EXPECT_TRUE(unavailable.richText);
    EXPECT_EQ(unavailable.icon, vrix::Prompt::Icon::NoIcon);
    const QString reason = "Proudman acoustic power density is unavailable at this output time. "
                           "Enable Proudman and select an output time containing acoustic "
                           "results.";
    EXPECT_EQ(unavailable.text, "<p><b>Output time:</b> 3</p><p>" + reason + "</p>");
    EXPECT_EQ(log.lines.filter("Sound Power Report at 3: " + reason).size(), 1)
        << log.lines.join('\n').toStdString();

    ASSERT_TRUE(vrix::test::addProudmanPower(solution));
    p.post().loadResults(solution);
    prompt->messages.clear();
    log.lines.clear();
    ui.pushButton_resSoundPower->click();
    ASSERT_EQ(prompt->messages.size(), 1);
    const QString text = prompt->messages[0].text;
    const QRegularExpression total(
        "^<p><b>Output time:</b> 3</p><p><b>Total Sound Power:</b> (\\S+) W<br><b>Sound Power "
        "Level \\(Lw\\):</b> (-?\\d+\\.\\d\\d) dB re 10⁻¹² W</p><p>Estimated broadband");
    const QRegularExpressionMatch m = total.match(text);
    ASSERT_TRUE(m.hasMatch()) << text.toStdString();
    EXPECT_GT(m.captured(1).toDouble(), 0.0);
    EXPECT_EQ(log.lines
                  .filter(QString("Sound Power Report at 3: total sound power %1 W, Lw %2 dB re "
                                  "10⁻¹² W.")
                              .arg(m.captured(1), m.captured(2)))
                  .size(),
              1)
        << log.lines.join('\n').toStdString();
}

TEST_F(ResultStage, ResetEmptiesTheStage)
{
    publishSample();
    p.steady() = false;
    p.setResultTimes({"0.1", "0.2"}, "0.2");
    p.animation().setResultDir("/somewhere/Result");
    p.cleanAll();
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    EXPECT_EQ(ui.comboBox_time->count(), 0);
    EXPECT_TRUE(p.points().isEmpty());
    EXPECT_TRUE(p.planes().isEmpty());
    EXPECT_TRUE(p.patches().isEmpty());
    EXPECT_TRUE(p.patchNames().isEmpty());
    EXPECT_TRUE(p.animation().times().isEmpty());
    EXPECT_TRUE(p.animation().resultFolder().isEmpty());
    EXPECT_TRUE(p.panel().savedTimes.isEmpty());
    EXPECT_FALSE(ui.pushButton_back->isEnabled());
}

TEST(ResultStageSolved, LoadedTransientCaseFillsTreeAndTimes)
{
    if (!vrix::test::openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    vrix::test::ScopedPrompt prompt;
    MainWindow w;
    ResultStageProbe p{w};
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTest::qWait(50);
    ASSERT_FALSE(p.projectDir().isEmpty());
    ASSERT_TRUE(QDir(p.projectDir() + "/Solution").removeRecursively());
    ASSERT_TRUE(vrix::test::makeTransientCase(p.projectDir() + "/Solution"));
    p.ui().tabWidget->setTabEnabled(4, true);
    p.steady() = false;
    p.post().loadResults(p.projectDir() + "/Solution");
    QTest::qWait(20);
    EXPECT_EQ(p.ui().comboBox_time->count(), 3);
    EXPECT_EQ(p.ui().comboBox_time->currentText(), "0.3");
    QTreeWidgetItem* boundaries =
        p.ui().treeWidget_Post->findItems("Boundaries", Qt::MatchExactly).value(0);
    ASSERT_NE(boundaries, nullptr);
    EXPECT_TRUE(childTexts(boundaries).contains("inlet"));
    // Stepping back loads the earlier saved time.
    EXPECT_TRUE(p.ui().pushButton_back->isEnabled());
    p.ui().pushButton_back->click();
    EXPECT_EQ(p.ui().comboBox_time->currentText(), "0.2");
    EXPECT_EQ(p.post().currentTime(), "0.2") << prompt->texts().join('\n').toStdString();
}

// The report's probe table says what each figure is. A point showing the RMS fluctuation of its
// velocity is printed with the statistic's name and interval beside the figure; switched back to
// the saved step, the figure is the probe's value at the time shown, and says so. The report
// document holds the statistic only while it is in force.
TEST(ResultStageSolved, TheReportSaysWhatEachProbeFigureIs)
{
    if (!vrix::test::openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    if (QStandardPaths::findExecutable("pdftotext").isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    vrix::test::ScopedPrompt prompt;
    vrix::test::RecordedDesktop desktop;
    MainWindow w;
    ResultStageProbe p{w};
    Ui::MainWindow& ui = p.ui();
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    QTest::qWait(50);
    const QString project = p.projectDir();
    ASSERT_FALSE(project.isEmpty());
    ASSERT_TRUE(QDir(project + "/Solution").removeRecursively());
    // Saved at 0.1, 0.2 and 0.3 s with a uniform velocity of 1, 2 and 3 m/s.
    ASSERT_TRUE(vrix::test::makeTransientCase(project + "/Solution"));
    ASSERT_TRUE(QDir().mkpath(project + "/Result"));
    const QString json = project + "/Result/report.json";
    ASSERT_TRUE(vrix::test::writeCaseFile(json, R"({"setup": {"run": {"steady": false}}})"));
    ui.tabWidget->setTabEnabled(4, true);
    ui.tabWidget->setCurrentIndex(4);
    p.steady() = false;
    p.post().loadResults(project + "/Solution");
    QTest::qWait(20);

    ui.pushButton_resPoint->click();
    ui.lineEdit_x_res->setText("0.4");
    ui.lineEdit_y_res->setText("0.05");
    ui.lineEdit_z_res->setText("0.05");
    ui.pushButton_resCoorAdd->click();
    ASSERT_EQ(p.points().size(), 1);
    QTreeWidgetItem* item = ui.treeWidget_Post->topLevelItem(0);
    ASSERT_TRUE(item && item->text(0).startsWith("Pnt1"));
    p.click(item);
    PostDialog& panel = p.panel();
    ASSERT_TRUE(panel.isVisible());
    panel.selectVariable("Umag");
    auto* transient = panel.findChild<QComboBox*>("comboBox_transient");
    ASSERT_NE(transient, nullptr);
    panel.findChild<QLineEdit*>("lineEdit_start")->setText("0.1");
    panel.findChild<QLineEdit*>("lineEdit_end")->setText("0.3");
    transient->setCurrentIndex(2);
    QTest::qWait(20);
    ASSERT_EQ(panel.transientMode, 2) << prompt->texts().join(QChar(10)).toStdString();
    panel.findChild<QPushButton*>("pushButton_resSave")->click();
    QTest::qWait(20);

    // The probe table's row of the point, as the PDF shows it.
    const auto probeRow = [&] {
        ui.pushButton_resReport->click();
        QProcess text;
        text.start("pdftotext", {"-layout", project + "/Result/report.pdf", "-"});
        text.waitForFinished(30000);
        // Compatibility forms undo the print's ligatures ("ﬂ" in "fluctuation").
        const QStringList lines = QString::fromUtf8(text.readAllStandardOutput())
                                      .normalized(QString::NormalizationForm_KC)
                                      .split('\n');
        const QStringList rows = lines.filter(QRegularExpression("^\\s*Pnt1\\s"));
        return rows.isEmpty() ? QString() : rows.first().simplified();
    };
    const QString rms = p.points().at(0).value;
    ASSERT_FALSE(rms.isEmpty());
    const QString statisticRow = probeRow();
    // The table rounds the kept value as the panel does, in SI with its unit.
    EXPECT_TRUE(statisticRow.contains(figureText(rms.toDouble(), 3) + " m/s RMS fluctuation 0.1–0.3 s"))
        << statisticRow.toStdString() << " / " << rms.toStdString();
    const auto resultSection = [&] {
        return QJsonDocument::fromJson(vrix::test::fileBytes(json)).object().value("result").toObject();
    };
    EXPECT_EQ(resultSection().value("field_statistic").toInt(), 2);

    // Back to the saved step shown: the figure is the velocity there, 3 m/s at 0.3 s.
    transient->setCurrentIndex(0);
    QTest::qWait(20);
    ASSERT_EQ(panel.transientMode, 0);
    ASSERT_EQ(p.post().currentTime(), "0.3");
    const QString instant = p.points().at(0).value;
    EXPECT_EQ(instant.toDouble(), 3.0) << instant.toStdString();
    const QString instantRow = probeRow();
    EXPECT_TRUE(instantRow.contains("3.000 m/s value at t = 0.3 s")) << instantRow.toStdString();
    EXPECT_FALSE(instantRow.contains("RMS"));
    const QJsonObject section = resultSection();
    EXPECT_EQ(section.value("field_statistic").toInt(), 0);
    EXPECT_FALSE(section.contains("statistics_start_s"));
    EXPECT_EQ(section.value("points")[0].toObject().value("value").toString().toStdString(),
              instant.toStdString());
}

namespace {

// OpenFOAM's own wall y+ of a solved case's last time: the yPlus function object run by the
// case's solver, its minimum, maximum and average on one patch.
struct FoamYPlus {
    double min = 0, max = 0, average = 0;
    bool ok = false;
};

FoamYPlus foamWallYPlus(const QString& caseDir, const QString& patch)
{
    FoamYPlus y;
    QString log;
    if (!vrix::test::runFoamTool(caseDir, "simpleFoam",
                                 {"-postProcess", "-func", "yPlus", "-latestTime"}, &log))
        return y;
    // "    patch walls y+ : min = 23.49, max = 39.14, average = 33.95"
    const QRegularExpression line(QString(R"(patch %1 y\+ : min = (\S+), max = (\S+), average = (\S+))")
                                      .arg(QRegularExpression::escape(patch)));
    const QRegularExpressionMatch m = line.match(log);
    if (!m.hasMatch())
        return y;
    y.min = m.captured(1).toDouble();
    y.max = m.captured(2).toDouble();
    y.average = m.captured(3).toDouble();
    y.ok = true;
    return y;
}

}  // namespace

// A turbulent channel solved by OpenFOAM (k-epsilon with wall functions, a few iterations) in
// the window's project as the Solution stage leaves it, shown in the Result stage. The case is
// solved once for the suite and copied into each window's project.
class SolvedTurbulentChannel : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!vrix::test::openFoamAvailable())
            return;
        solved = new QTemporaryDir;
        made = vrix::test::makeKEpsilonCase(solved->path() + "/case");
    }
    static void TearDownTestSuite()
    {
        delete solved;
        solved = nullptr;
    }

    void SetUp() override
    {
        if (!vrix::test::openFoamAvailable())
            GTEST_SKIP() << "OpenFOAM is not installed";
        ASSERT_TRUE(made);
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        QTest::qWait(50);
        project = p.projectDir();
        ASSERT_FALSE(project.isEmpty());
        ASSERT_TRUE(QDir(project + "/Solution").removeRecursively());
        ASSERT_TRUE(vrix::test::copyFolder(solved->path() + "/case", project + "/Solution"));
        ui.tabWidget->setTabEnabled(4, true);
        ui.tabWidget->setCurrentIndex(4);
        p.post().loadResults(project + "/Solution");
        QTest::qWait(20);
    }

    // A click on the tree item whose text starts with `text` (a patch under Boundaries, a line);
    // true when the panel opened on it.
    bool open(const QString& text)
    {
        QTreeWidgetItem* item = nullptr;
        for (QTreeWidgetItemIterator it(ui.treeWidget_Post); *it && !item; ++it)
            if ((*it)->text(0) == text || (*it)->text(0).startsWith(text + ' '))
                item = *it;
        if (!item)
            return false;
        ui.treeWidget_Post->scrollToItem(item);
        const QRect row = ui.treeWidget_Post->visualItemRect(item);
        QTest::mouseClick(ui.treeWidget_Post->viewport(), Qt::LeftButton, {},
                          QPoint(row.right() - 10, row.center().y()));
        QTest::qWait(20);  // the panel's deferred refresh
        return p.panel().isVisible() && p.panel().entityLabel == text;
    }
    // The variable (its field name) chosen in the open panel.
    bool choose(const QString& field)
    {
        auto* variable = p.panel().findChild<QComboBox*>("comboBox_post");
        const int row = variable->findData(field);
        if (row < 0)
            return false;
        variable->setCurrentIndex(row);
        QTest::qWait(10);
        return true;
    }
    QRadioButton* statistic(const char* name)
    {
        return p.panel().findChild<QRadioButton*>(QString("radioButton_") + name);
    }
    QLineEdit* value() { return p.panel().findChild<QLineEdit*>("lineEdit_value"); }

    static inline QTemporaryDir* solved = nullptr;
    static inline bool made = false;
    vrix::test::ScopedPrompt prompt;
    MainWindow w;
    ResultStageProbe p{w};
    Ui::MainWindow& ui = p.ui();
    QString project;
};

// The walls' y+ reads as OpenFOAM computes it, each statistic rounded as every other figure of
// the panel and shown whole, without a unit.
TEST_F(SolvedTurbulentChannel, WallYPlusReadsWholeAsOpenFoamComputesIt)
{
    const FoamYPlus foam = foamWallYPlus(project + "/Solution", "walls");
    ASSERT_TRUE(foam.ok);
    ASSERT_TRUE(open("walls"));
    ASSERT_TRUE(choose("yPlus"));
    struct Case {
        const char* button;
        double expected;
    };
    for (const Case& c : {Case{"avg", foam.average}, Case{"max", foam.max}, Case{"min", foam.min}}) {
        SCOPED_TRACE(c.button);
        statistic(c.button)->click();
        QTest::qWait(10);
        const QString text = value()->text();
        bool number = false;
        const double shown = text.toDouble(&number);
        ASSERT_TRUE(number) << text.toStdString();
        EXPECT_NEAR(shown, c.expected, 0.01 * c.expected) << text.toStdString();
        EXPECT_EQ(text.toStdString(), figureText(shown, 2).toStdString());
        EXPECT_TRUE(showsWholeText(value())) << text.toStdString() << " in " << value()->width();
    }
}

// The outlet's gauge pressure is held at zero: it reads as a zero with its unit, in SI and in
// imperial units.
TEST_F(SolvedTurbulentChannel, ZeroGaugePressureCarriesItsUnit)
{
    ASSERT_TRUE(open("outlet"));
    ASSERT_TRUE(choose("pGauge"));
    EXPECT_EQ(value()->text().toStdString(), "0 Pa");
    ui.actionImperial->trigger();
    QTest::qWait(10);
    EXPECT_EQ(value()->text().toStdString(), "0 psi");
    ui.actionSI->trigger();
    QTest::qWait(10);
    EXPECT_EQ(value()->text().toStdString(), "0 Pa");
}

// Each entity's panel opens on the average, whatever statistic the one before was left on, and
// the value it shows is that average.
TEST_F(SolvedTurbulentChannel, APanelOpensOnTheAverage)
{
    ASSERT_TRUE(open("inlet"));
    ASSERT_TRUE(choose("pGauge"));
    const QString average = value()->text();
    ASSERT_TRUE(open("walls"));
    ASSERT_TRUE(choose("pGauge"));
    statistic("max")->click();
    QTest::qWait(10);
    ASSERT_TRUE(statistic("max")->isChecked());
    ASSERT_TRUE(open("inlet"));
    ASSERT_TRUE(choose("pGauge"));
    EXPECT_TRUE(statistic("avg")->isChecked());
    EXPECT_FALSE(statistic("max")->isChecked());
    EXPECT_EQ(value()->text().toStdString(), average.toStdString());
}

// A line's panel shows that line's own profile or none: never the chart of the line opened
// before.
TEST_F(SolvedTurbulentChannel, ALinesPanelShowsItsOwnChart)
{
    const auto addLine = [&](const char* y) {
        ui.pushButton_resLine->click();
        for (const char* x : {"0", "0.8"}) {
            ui.lineEdit_x_res->setText(x);
            ui.lineEdit_y_res->setText(y);
            ui.lineEdit_z_res->setText("0.1");
            ui.pushButton_resCoorAdd->click();
        }
    };
    addLine("0.1");
    addLine("0.3");
    ASSERT_EQ(p.lines().size(), 2);
    auto* chart = p.panel().findChild<QChartView*>("chartView");
    auto* show = p.panel().findChild<QPushButton*>("pushButton_resSave");
    ASSERT_TRUE(open("Ln1"));
    ASSERT_TRUE(choose("Ux"));
    show->click();
    EXPECT_EQ(chart->chart()->title().toStdString(), "Ln1_Ux");
    ASSERT_TRUE(open("Ln2"));
    EXPECT_EQ(chart->chart()->title().toStdString(), "No data to display");
    ASSERT_TRUE(choose("Ux"));
    show->click();
    EXPECT_EQ(chart->chart()->title().toStdString(), "Ln2_Ux");
    // Its own chart stays while the panel comes back to it.
    ASSERT_TRUE(open("outlet"));
    ASSERT_TRUE(open("Ln2"));
    EXPECT_EQ(chart->chart()->title().toStdString(), "Ln2_Ux");
}
