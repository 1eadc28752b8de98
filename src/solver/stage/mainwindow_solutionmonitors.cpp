// The Solution stage's monitors: points and faces defined in the tree, their variables chosen
// in the monitor dialog, every change written into the project file at once, and the stored
// history of their values restored into the monitoring chart.
#include "app/mainwindow.h"
#include "app/mainwindowhelpers.h"
#include "base/logger.h"
#include "base/numberfields.h"
#include "base/units.h"
#include "mesh/workflow/geometrymeasures.h"
#include "platform/prompt.h"
#include "project/projectfiles.h"
#include "project/projectmanager.h"
#include "setup/model/meshreaders.h"
#include "solver/stage/monitordialog.h"
#include "ui_MainWindow.h"
#include "widgets/numberfield.h"

#include <QChart>
#include <QChartView>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineSeries>
#include <QSignalBlocker>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace vrix::solution;

namespace {

// The name, kind and variable sit in data roles of column 0, apart from the visible text, which
// changes with the unit system and the chosen variable. Code that looks for an item compares these
// roles. The three numbers must stay distinct, or one value would overwrite another.
constexpr int kNameRole = Qt::UserRole + 11;
constexpr int kKindRole = Qt::UserRole + 12;
constexpr int kVariableRole = Qt::UserRole + 13;

// kind is "point" or "face", the two strings the other methods compare against. Everything is set
// before the item joins the tree, so filling it in emits no itemChanged and onSolutionItemChanged
// doesn't write the project file for a half-made monitor. From addTopLevelItem on, the tree owns
// the item.
QTreeWidgetItem* newMonitorItem(QTreeWidget* tree, const QString& text, const QString& name,
                                const QString& kind)
{
    auto* item = new QTreeWidgetItem();
    item->setText(0, text);
    item->setToolTip(0, text);
    item->setData(0, kNameRole, name);
    item->setData(0, kKindRole, kind);
    item->setData(0, kVariableRole, QString());
    item->setFlags(item->flags() | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
                   Qt::ItemIsEnabled);
    item->setCheckState(0, Qt::Checked);
    tree->addTopLevelItem(item);
    return item;
}

// Coordinates are single precision, written with their own shortest digits: a point read from
// the file is written back as it was.
QJsonArray pointsJson(const QList<solMonPoint>& points)
{
    // Widening a float straight to a JSON double would show its rounding: 0.1f would be written as
    // 0.10000000149011612. The coords array holds x, y, z in that order.
    QJsonArray out;
    for (const solMonPoint& p : points)
        out.append(QJsonObject{{QStringLiteral("name"), p.name},
                               {QStringLiteral("coords"),
                                QJsonArray{singleAsWritten(p.x), singleAsWritten(p.y),
                                           singleAsWritten(p.z)}},
                               {QStringLiteral("enabled"), p.enabled},
                               {QStringLiteral("variable"), p.variable}});
    return out;
}

// Without withEnabled the objects hold only name and variable, so a list written that way says
// nothing about the check boxes.
QJsonArray facesJson(const QList<solMonFace>& faces, bool withEnabled)
{
    QJsonArray out;
    for (const solMonFace& f : faces) {
        QJsonObject o{{QStringLiteral("name"), f.name}, {QStringLiteral("variable"), f.variable}};
        if (withEnabled)
            o.insert(QStringLiteral("enabled"), f.enabled);
        out.append(o);
    }
    return out;
}

// A typed coordinate in metres, read whole (every digit typed) in the unit it shows; a value a
// unit change wrote is the value it holds.
double fieldMetres(const QLineEdit* field)
{
    // Under the imperial system the factor is 0.3048, so a field showing 10 feet gives 3.048
    // metres. A field that yields no number gives 0.0, which can't be told from a typed zero; this
    // is why the caller refuses blank coordinates first.
    return numberfield::scaledNumber(field, unitSystem() == 1 ? 0.3048 : 1.0).value_or(0.0);
}

}  // namespace

// Names are gathered from both the tree and monitorPoints, so one that stands in just one of them
// still counts as taken when the next name is chosen. A point present in both is listed twice.
QStringList MainWindow::monitorPointNames() const
{
    QStringList names;
    for (int i = 0; i < ui->treeWidget_solution->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = ui->treeWidget_solution->topLevelItem(i);
        if (item->data(0, kKindRole).toString() == QLatin1String("point"))
            names.append(item->data(0, kNameRole).toString());
    }
    for (const solMonPoint& p : monitorPoints)
        names.append(p.name);
    return names;
}

// Monitor changes go into the project file through the project writer, which first lets the
// background write that manageTabs queued land: a direct write here would be overwritten by
// that older document.
bool MainWindow::saveMonitorList(const QString& key, const QJsonArray& list)
{
    // Replaces one list under its key and leaves the rest of the section alone. Both monitor lists
    // live in the same section, so saving the points must not disturb the faces.
    return projectMgr->updateProjectFile(
        projectDir, projectManager::MissingFile::Refuse,
        [&](QJsonObject& doc) {
            // toObject() returns a copy, so the changed section has to be put back into doc or the
            // new list would be lost. If the section is absent, the copy starts empty and the
            // insert creates it.
            QJsonObject section = doc.value(QStringLiteral("04_Solution")).toObject();
            section.insert(key, list);
            doc.insert(QStringLiteral("04_Solution"), section);
            return true;
        },
        false);
}

void MainWindow::on_pushButton_mon_point_clicked()
{
    // This call comes before the save, since it may queue a background write of the project file;
    // the save below goes through the project writer, which waits for that write.
    manageTabs(QStringLiteral("solution"));
    if (refuseBlankCoordinate(ui->lineEdit_x_sol, ui->lineEdit_y_sol, ui->lineEdit_z_sol))
        return;
    // The fields hold feet under the imperial system; monitors and domains are in metres.
    const double x = fieldMetres(ui->lineEdit_x_sol);
    const double y = fieldMetres(ui->lineEdit_y_sol);
    const double z = fieldMetres(ui->lineEdit_z_sol);
    // The domain test uses the full double values, before they are narrowed to float for storage.
    // A refused point leaves the fields as typed, so the user can correct them.
    if (!isPointInsideDomain(projectDir, x, y, z)) {
        vrix::Prompt::information(this, tr("Monitoring point"),
                                  tr("The monitoring point is outside all volume domains.\n\n"
                                     "Please choose a point inside the fluid or solid region."));
        ui->statusBar->showMessage(tr("Monitoring point is outside all domains."));
        return;
    }
    // The name must be chosen before the item and the list entry are added, because
    // monitorPointNames reads both.
    const QString name = nextMonitorPointName(monitorPointNames());
    const solMonPoint point{name, float(x), float(y), float(z), QString(), true};
    // The text is built from the stored floats, not the typed doubles, so the tree shows the same
    // coordinates that are kept and saved.
    newMonitorItem(ui->treeWidget_solution, monitorPointText(name, point.x, point.y, point.z),
                   name, QStringLiteral("point"));
    monitorPoints.append(point);

    // A failed save is only logged. The point stays in the tree and in monitorPoints, and as each
    // save writes the whole list, a later successful one includes it.
    const QString file = projectFilePath(projectDir);
    if (!QFileInfo(file).isReadable())
        Logger::instance().log(
            1, QString(),
            QStringLiteral("Failed to open project file for monitoring point save: ") + file);
    else if (!saveMonitorList(QStringLiteral("monitoringPoints"), pointsJson(monitorPoints)))
        Logger::instance().log(
            1, QString(), QStringLiteral("Failed to parse project file while saving monitoring point."));
    else
        Logger::instance().log(0, QString(),
                               QStringLiteral("Monitoring point saved to project file."));
    ui->lineEdit_x_sol->clear();
    ui->lineEdit_y_sol->clear();
    ui->lineEdit_z_sol->clear();
    ui->statusBar->showMessage(tr("Monitoring point %1 added.").arg(name));
}

// Choosing a patch in the combo is what adds the face monitor; there is no separate button. "none"
// is the resting entry and adds nothing.
void MainWindow::on_comboBox_solver_face_currentTextChanged(const QString& text)
{
    const QString name = text.trimmed();
    if (name.isEmpty() || name == QLatin1String("none"))
        return;
    const bool known = std::any_of(monitorFaces.cbegin(), monitorFaces.cend(),
                                   [&name](const solMonFace& f) { return f.name == name; });
    // A face already monitored gets no second tree item or list entry, but the list is still
    // written to the file below.
    if (!known) {
        const QSignalBlocker quiet(ui->treeWidget_solution);
        newMonitorItem(ui->treeWidget_solution, name, name, QStringLiteral("face"));
        monitorFaces.append({name, QString(), true});
    }
    const QString file = projectFilePath(projectDir);
    if (!QFileInfo(file).isReadable())
        Logger::instance().log(1, QString(),
                               QStringLiteral("Failed to open project file for adding monitoring face."));
    else if (!saveMonitorList(QStringLiteral("monitoringFaces"), facesJson(monitorFaces, false)))
        Logger::instance().log(
            1, QString(), QStringLiteral("Failed to parse project file while saving monitoring face."));
    else
        Logger::instance().log(
            0, QString(), QStringLiteral("Monitoring face '%1' saved to project file").arg(name));
}

void MainWindow::populateFace()
{
    // Clearing and refilling changes the combo's current text. With its signals held, that can't
    // reach on_comboBox_solver_face_currentTextChanged, so a refill is never taken for the user
    // choosing a face.
    const QSignalBlocker quiet(ui->comboBox_solver_face);
    ui->comboBox_solver_face->clear();
    ui->comboBox_solver_face->addItem(QStringLiteral("none"));
    const QString boundary = projectDir + QStringLiteral("/Solution/constant/polyMesh/boundary");
    // Without a boundary file the combo is left holding "none" alone, so no patch of an earlier
    // mesh stays on offer.
    if (!QFileInfo::exists(boundary)) {
        Logger::instance().log(1, QString(), QStringLiteral("boundary file not found: ") + boundary);
        return;
    }
    ui->comboBox_solver_face->addItems(readBoundaryPatchNames(boundary));
    ui->comboBox_solver_face->setCurrentText(QStringLiteral("none"));
}

// Runs for every change of an item, text and data as well as the check box, because itemChanged
// doesn't tell them apart. The check state is copied into the matching list entry and both lists
// are saved. Code that alters items in bulk should hold the tree's signals, as
// refreshMonitorListUnits does.
void MainWindow::onSolutionItemChanged(QTreeWidgetItem* item, int column)
{
    if (column != 0 || !item || !(item->flags() & Qt::ItemIsUserCheckable))
        return;
    const QString kind = item->data(0, kKindRole).toString();
    const QString name = item->data(0, kNameRole).toString();
    if (kind.isEmpty() || name.isEmpty())
        return;
    const bool enabled = item->checkState(0) == Qt::Checked;
    if (kind == QLatin1String("point")) {
        for (solMonPoint& p : monitorPoints)
            if (p.name == name) {
                p.enabled = enabled;
                break;
            }
    } else if (kind == QLatin1String("face")) {
        for (solMonFace& f : monitorFaces)
            if (f.name == name) {
                f.enabled = enabled;
                break;
            }
    }
    saveMonitoringToVrix();
}

void MainWindow::onSolutionTreeItemClicked(QTreeWidgetItem* item)
{
    // eventFilter raises this flag when the left button goes down on a check box, before
    // itemClicked arrives. Such a click only switches the monitor on or off, so the flag is
    // cleared and the dialog stays shut.
    if (checkIndicatorPressed.solution) {
        checkIndicatorPressed.solution = false;
        return;
    }
    if (!item)
        return;
    const QString kind = item->data(0, kKindRole).toString();
    const QString name = item->data(0, kNameRole).toString();
    if (kind.isEmpty() || name.isEmpty())
        return;
    monitorDialog->setMonitorName(name);
    QStringList variables = resultFieldNames(projectDir, false, false);
    // Only with heat transfer can the choice depend on where the point lies. The coordinates come
    // from monitorPoints in metres, not from the item's text, which may show feet.
    if (kind == QLatin1String("point") && heatTransfer) {
        for (const solMonPoint& p : monitorPoints) {
            if (p.name != name)
                continue;
            const QString region = regionContainingPoint(projectDir, p.x, p.y, p.z);
            // Region names are compared without regard to case. A point for which no region is
            // found keeps the full list of variables.
            if (!region.isEmpty() && region.compare(solidDomainName, Qt::CaseInsensitive) == 0) {
                // A solid carries only its temperature.
                QString t = QStringLiteral("T");
                for (const QString& v : variables)
                    if (v == t)
                        t = v;
                variables = QStringList{t};
            }
            break;
        }
    }
    // Name and variables must be set before exec(), which doesn't return until the dialog is
    // closed. The choice comes back through the dialog's monitorToMainWin signal, which is
    // connected to setMonitor.
    monitorDialog->setVariables(variables);
    monitorDialog->exec();
}

void MainWindow::setMonitor(QString pointName, QString variable)
{
    const QString name = pointName.trimmed();
    const QString value = variable.trimmed();
    if (name.isEmpty())
        return;
    // The point list is searched first, so a point wins over a face of the same name. A name not
    // found there still counts as a point if it starts with "Pnt" in any case, such as "pnt3";
    // other names are looked up among the faces.
    const auto point = std::find_if(monitorPoints.begin(), monitorPoints.end(),
                                    [&name](const solMonPoint& p) { return p.name == name; });
    const bool isPoint = point != monitorPoints.end() ||
                         name.startsWith(QLatin1String("Pnt"), Qt::CaseInsensitive);
    if (isPoint) {
        if (point != monitorPoints.end())
            point->variable = value;
        else
            monitorPoints.append({name, 0.0f, 0.0f, 0.0f, value, true});
    } else {
        const auto face = std::find_if(monitorFaces.begin(), monitorFaces.end(),
                                       [&name](const solMonFace& f) { return f.name == name; });
        if (face != monitorFaces.end())
            face->variable = value;
        else
            monitorFaces.append({name, value, true});
    }
    // The lists must hold the new variable before the tree is updated: changing the item's text
    // emits itemChanged, and onSolutionItemChanged then saves from the lists again.
    saveMonitoringToVrix();
    treeMonWidgetUpdate(name, value);
}

void MainWindow::treeMonWidgetUpdate(const QString& name, const QString& variable)
{
    for (int i = 0; i < ui->treeWidget_solution->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = ui->treeWidget_solution->topLevelItem(i);
        if (item->data(0, kNameRole).toString() != name)
            continue;
        // The base text is taken from what the item shows now, so the coordinates stay in the unit
        // they were last written in. The variable also goes into its role, from which
        // refreshMonitorListUnits puts it back after a unit change.
        const QString text = monitorTextWithVariable(monitorBaseText(item->text(0)), variable);
        item->setText(0, text);
        item->setToolTip(0, text);
        item->setData(0, kVariableRole, variable);
        return;
    }
}

// Writes both lists in a single update, with the faces' check states included, so the file can't
// end up with new points beside old faces.
void MainWindow::saveMonitoringToVrix()
{
    const QString file = projectFilePath(projectDir);
    if (!QFileInfo(file).isReadable()) {
        Logger::instance().log(1, QString(),
                               QStringLiteral("saveMonitoringToVrix: cannot open: ") + file);
        return;
    }
    const QJsonArray points = pointsJson(monitorPoints);
    const QJsonArray faces = facesJson(monitorFaces, true);
    using Failure = projectManager::UpdateFailure;
    // Filled in by the update when it fails. A value not named in the choice below is reported as
    // "cannot write".
    Failure failure = Failure::None;
    const bool saved = projectMgr->updateProjectFile(
        projectDir, projectManager::MissingFile::Refuse,
        [&](QJsonObject& doc) {
            QJsonObject section = doc.value(QStringLiteral("04_Solution")).toObject();
            section.insert(QStringLiteral("monitoringPoints"), points);
            section.insert(QStringLiteral("monitoringFaces"), faces);
            doc.insert(QStringLiteral("04_Solution"), section);
            return true;
        },
        false, &failure);
    if (saved) {
        Logger::instance().log(0, QString(), QStringLiteral("Monitoring saved: ") + file);
        return;
    }
    // Each failure by its own name: the file may be unreadable, not a project, or unwritable.
    const char* what = failure == Failure::CannotRead     ? "cannot open: "
                       : failure == Failure::NotAnObject  ? "parse error in: "
                       : failure == Failure::CommitFailed ? "commit failed: "
                                                          : "cannot write: ";
    Logger::instance().log(1, QString(),
                           QStringLiteral("saveMonitoringToVrix: ") + QLatin1String(what) + file);
}

void MainWindow::restoreMonitoringHistory(const QList<solProbeSeries>& history)
{
    QChart* chart = ui->graph_monitoring->chart();
    if (!chart || !monitorXAxis || !monitorYAxis)
        return;
    // The old lines go first, so the restored history replaces what the chart shows and isn't
    // added to it.
    clearMonitoringChart();
    for (const solProbeSeries& entry : history) {
        // An entry without points gets no line, and so no empty name in the legend.
        if (entry.points.isEmpty())
            continue;
        auto* series = new QLineSeries();
        series->setName(entry.name);
        // The series must belong to the chart before attachAxis, which fails for a series the
        // chart doesn't know. The chart also takes ownership of it here.
        chart->addSeries(series);
        series->attachAxis(monitorXAxis);
        series->attachAxis(monitorYAxis);
        monitorSeries.insert(entry.name, series);
        // The line itself is given no points here. The full data goes into chartData, and
        // changedSeries marks the line as one whose drawn copy has to be made.
        chartData.insert(series, vrix::solution::ChartLine(entry.points));
        changedSeries.insert(series);
        // Only the largest x is gathered here, since iterations or times don't depend on the unit
        // system. A point with a NaN or infinity in either coordinate is passed over, so a
        // diverged run can't stretch the axis without limit.
        for (const QPointF& p : entry.points) {
            if (!std::isfinite(p.x()) || !std::isfinite(p.y()))
                continue;
            monitorExtremes.maxX = std::max(monitorExtremes.maxX, p.x());
        }
    }
    // The values' extremes in the unit system the chart shows them in.
    refreshChartUnits();
    updateMonitoringAxisMode();
    resetMonitoringAxes();
    // Called directly, so the restored lines don't wait for the refresh timer's 100 ms.
    flushSolutionCharts();
    ui->graph_monitoring->viewport()->update();
}

void MainWindow::refreshMonitorListUnits()
{
    // Each new text would otherwise emit itemChanged and write the project file once per point.
    // The view still repaints, because it follows the tree's own model, whose signals aren't held.
    const QSignalBlocker quiet(ui->treeWidget_solution);
    for (int i = 0; i < ui->treeWidget_solution->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = ui->treeWidget_solution->topLevelItem(i);
        if (item->data(0, kKindRole).toString() != QLatin1String("point"))
            continue;
        const QString name = item->data(0, kNameRole).toString();
        const auto point = std::find_if(monitorPoints.cbegin(), monitorPoints.cend(),
                                        [&name](const solMonPoint& p) { return p.name == name; });
        if (point == monitorPoints.cend())
            continue;
        // The text is built afresh from the stored metres, not converted from the text shown, so
        // switching units back and forth adds no rounding.
        const QString text =
            monitorTextWithVariable(monitorPointText(name, point->x, point->y, point->z),
                                    item->data(0, kVariableRole).toString());
        item->setText(0, text);
        item->setToolTip(0, text);
    }
}
