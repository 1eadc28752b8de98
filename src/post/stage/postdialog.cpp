/*
 * Drives the result panel for one entity at a time, from the opening of its context to the signal
 * that saves or draws it. A caller sets the context first, then the field list and the selection,
 * and calls showEntity last, since each step reads state the earlier ones left. Changing the
 * field, the statistic or the entity sends a request signal, and the answer comes back through a
 * slot such as setResultValue, which converts the SI figure for display. Widgets set from code
 * have their signals blocked, so one change by the user does not turn into several requests.
 */
#include "post/stage/postdialog.h"

#include "ui_PostDialog.h"

#include "base/logger.h"
#include "base/numbertext.h"
#include "base/units.h"
#include "base/variableorder.h"
#include "post/compute/fieldarrays.h"
#include "base/fieldunits.h"
#include "platform/prompt.h"
#include "post/compute/patchclasses.h"
#include "widgets/appearance.h"

#include <QDoubleValidator>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace {

// Dynamic property on the dialog that counts calls of showEntity. A queued refresh compares its
// own count with it to learn whether a later call has replaced it.
const char* const revisionProperty = "entityRefreshRevision";
// The least width the form gives a value field, kept on the field.
const char* const designedWidthProperty = "designedMinimumWidth";

bool sameText(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// Looks the trimmed name up in a table without regard to case, then in a short list whose wording
// comes from fieldDisplayName, and otherwise returns the trimmed name itself. So " umag " becomes
// "Velocity magnitude (|U|)", while an unlisted field shows under its own name.
QString variableDisplayName(const QString& rawName)
{
    const QString name = rawName.trimmed();
    static const std::pair<const char*, const char*> named[] = {
        {"U", "Velocity (U)"},
        {"Umag", "Velocity magnitude (|U|)"},
        {"Ux", "Velocity X (Ux)"},
        {"Uy", "Velocity Y (Uy)"},
        {"Uz", "Velocity Z (Uz)"},
        {"Mach", "Mach number (Mach)"},
        {"pAbs", "Absolute pressure (pAbs)"},
        {"pGauge", "Gauge pressure (pGauge)"},
        {"pTotAbs", "Total pressure (pTotAbs)"},
        {"T", "Temperature (T)"},
        {"rho", "Density (rho)"},
        {"k", "Turbulent kinetic energy (k)"},
        {"epsilon", "Dissipation rate (epsilon)"},
        {"omega", "Specific dissipation (omega)"},
        {"nut", "Turbulent viscosity (nut)"},
    };
    for (const auto& [field, shown] : named)
        if (sameText(name, field))
            return QString::fromUtf8(shown);
    // These names are matched with their exact case, unlike the table above.
    static const QStringList describedByModel = {"P_A", "L_P", "alpha.phase1", "alpha.phase2",
                                                 "yPlus"};
    if (describedByModel.contains(name))
        return fieldDisplayName(name, true);
    return name;
}

}  // namespace

PostDialog::PostDialog(QWidget* parent) : QDialog(parent), ui(new Ui::PostDialog)
{
    ui->setupUi(this);
    Appearance::styleDialog(this);
    ui->chartView->setRenderHint(QPainter::Antialiasing);
    initEmptyChart();

    // Reacts to changes made from code as well as by the user, which is why setVariableList and
    // selectVariable block the combo box while they work.
    connect(ui->comboBox_post, &QComboBox::currentTextChanged, this,
            [this](const QString& text) { onVariableChanged(text); });

    ui->pushButton_vector_post->setEnabled(false);
    ui->groupBox_vector->hide();
    ui->comboBox_transient->setToolTip(
        tr("Applies to all displayed post-processing results. Current step uses the main-window "
           "time selector. Time average and RMS use the entered interval and saved result steps, "
           "with linear interpolation between outputs and time weighting. RMS is the fluctuation "
           "about the time average. Unsaved fluctuations cannot be recovered. Changing the "
           "main-window time returns to Current step."));
    ui->radioButton_avg->setToolTip(
        tr("Spatial average of the selected field statistic on this entity."));
    ui->radioButton_min->setToolTip(
        tr("Spatial minimum of the selected field statistic on this entity."));
    ui->radioButton_max->setToolTip(
        tr("Spatial maximum of the selected field statistic on this entity."));
    ui->pushButton_timeHistory->setToolTip(
        tr("Plot the scalar value at this point at each saved step in the Start/End interval. "
           "Choose Current step for time history. The chart is saved automatically in Result."));

    // The chosen statistic decides the figure beside it, so it is marked plainly in every look:
    // a disc in the highlight colour, where the platform style draws only a faint dot.
    static const QString statisticMark = QStringLiteral(
        "QRadioButton::indicator { width: 11px; height: 11px; border: 1px solid palette(text); "
        "border-radius: 6px; background: palette(base); }"
        "\nQRadioButton::indicator:checked { border-color: palette(highlight); "
        "background: palette(highlight); }"
        "\nQRadioButton::indicator:disabled { border-color: palette(mid); }"
        "\nQRadioButton::indicator:checked:disabled { background: palette(mid); }");
    for (QRadioButton* button : {ui->radioButton_avg, ui->radioButton_min, ui->radioButton_max}) {
        button->setStyleSheet(statisticMark);
        // Choosing another statistic toggles two buttons, one off and one on. Acting only on the
        // one switched on sends a single request.
        connect(button, &QRadioButton::toggled, this, [this](bool checked) {
            if (checked)
                requestScalarReport();
        });
    }

    // The validator restrains typing only; text set from code, as here and in setVectorSettings,
    // does not pass through it.
    auto* scaleValidator = new QDoubleValidator(0.0, 1e9, 6, this);
    ui->lineEdit_scalefactor->setValidator(scaleValidator);
    ui->lineEdit_scalefactor->setText(QStringLiteral("1.0"));
    connect(ui->checkBox_autoscale, &QCheckBox::toggled, this,
            &PostDialog::updateVectorControlsEnabled);
    // The connection above answers changes only, so the starting state of the scale field has to
    // be set by hand.
    updateVectorControlsEnabled();

    auto* experimentalValidator = new QDoubleValidator(-1e12, 1e12, 6, this);
    for (QLineEdit* field :
         {ui->lineEdit_shiftX, ui->lineEdit_shiftY, ui->lineEdit_scaleX, ui->lineEdit_scaleY}) {
        field->setValidator(experimentalValidator);
        // Numbers take effect when editing ends, by Enter or loss of focus, so a half-typed figure
        // does not redraw the chart. The series name below follows each change of its text
        // instead.
        connect(field, &QLineEdit::editingFinished, this, &PostDialog::refreshExperimentalOverlay);
    }
    ui->lineEdit_shiftX->setText(QStringLiteral("0"));
    ui->lineEdit_shiftY->setText(QStringLiteral("0"));
    ui->lineEdit_scaleX->setText(QStringLiteral("1"));
    ui->lineEdit_scaleY->setText(QStringLiteral("1"));
    connect(ui->lineEdit_nameData, &QLineEdit::textChanged, this,
            &PostDialog::refreshExperimentalOverlay);

    // The interval is read back with the C locale when a history is requested, so typing is held
    // to the same decimal point whatever the system locale is.
    auto* intervalValidator = new QDoubleValidator(this);
    intervalValidator->setLocale(QLocale::c());
    ui->lineEdit_start->setValidator(intervalValidator);
    ui->lineEdit_end->setValidator(intervalValidator);
    ui->label_start->setText(tr("Start time, s"));
    ui->label_end->setText(tr("End time, s"));
    connect(ui->comboBox_transient, &QComboBox::currentIndexChanged, this,
            &PostDialog::applyTransientResult);
    connect(ui->lineEdit_start, &QLineEdit::editingFinished, this, &PostDialog::intervalEdited);
    connect(ui->lineEdit_end, &QLineEdit::editingFinished, this, &PostDialog::intervalEdited);

    setSavedTimes(false, {}, {});
}

PostDialog::~PostDialog()
{
    // Frees only the generated holder of widget pointers. The widgets are children of the dialog
    // and go with it.
    delete ui;
}

// Reads the raw field name stored as item data, because the visible text is a display name such as
// "Temperature (T)". With no item selected the result is empty, and callers test for that.
QString PostDialog::selectedField() const
{
    return ui->comboBox_post->currentData().toString().trimmed();
}

void PostDialog::enterContext(int kind, const QString& patch, int id, const QString& oldVar)
{
    // Must run before entityKind changes: it hides the chart and restores the compact size only
    // while the panel still counts as a point.
    clearPointHistory();
    // Imported points are kept from one point to the next unless a history was cleared above, but
    // are dropped on coming to a point from another kind of entity.
    if (kind == 0 && entityKind != 0) {
        experimentalData.clear();
        experimentalFile.clear();
    }
    entityKind = kind;
    isPatch = !patch.isEmpty();
    patchName = patch;
    planeId = id;
    // The field the surface was opened with. It is sent as the old variable, next to the newly
    // chosen one, when the surface is saved.
    entityVariable = oldVar;
    resetStatistic();
    // Reports and vector settings belong to surfaces alone. The defaults stop the last surface's
    // vector settings from carrying over, so a caller with stored settings must apply them after
    // the context is set.
    if (kind == 2) {
        updateReportOptions();
        resetIntegralReportUi();
        setVectorSettings(postBarSettings{});
    }
    updateTransientControls();
}

void PostDialog::resetStatistic()
{
    // Without the blocker the toggle would ask for a report at once, while the label and field
    // still belong to the entity being left.
    const QSignalBlocker blocker(ui->radioButton_avg);
    ui->radioButton_avg->setChecked(true);
}

void PostDialog::setPointContext()
{
    enterContext(0, QString(), 0, QString());
}

void PostDialog::setLineContext()
{
    enterContext(1, QString(), 0, QString());
}

void PostDialog::setPlaneContext(int id, const QString& oldVar)
{
    enterContext(2, QString(), id, oldVar);
}

void PostDialog::setPatchContext(const QString& name, const QString& oldVar)
{
    // A name that trims to nothing leaves isPatch false with plane id 0, and the save button then
    // does nothing, since plane ids start at 1.
    enterContext(2, name.trimmed(), 0, oldVar);
}

// Rebuilds the field list for the current context. isPatch, patchName and projectDir must already
// be set, as they decide which fields are offered. The combo box stays blocked throughout, so no
// value is requested until showEntity or a later change.
void PostDialog::setVariableList(const QStringList& fieldNames)
{
    const QSignalBlocker blocker(ui->comboBox_post);
    hasTemperature = fieldNames.contains(QStringLiteral("T"), Qt::CaseInsensitive);
    updateReportOptions();
    ui->comboBox_post->clear();

    const bool turbulentWall = isPatch && isTurbulentWallPatch(projectDir, patchName);
    static const QStringList hidden = {"p", "nut", "alphat", "p_rgh"};
    QStringList names;
    for (const QString& raw : fieldNames) {
        const QString name = raw.trimmed();
        if (name.isEmpty() || hidden.contains(name, Qt::CaseInsensitive) ||
            name.startsWith(QLatin1String("vrix"), Qt::CaseInsensitive))
            continue;
        // yPlus is offered on turbulent wall patches only. There it is appended below even if the
        // result does not list it, and removeDuplicates drops the second entry if it does.
        if (name == QLatin1String("yPlus") && !turbulentWall)
            continue;
        if (isPatch && !patchSupportsField(patchName, name, projectDir))
            continue;
        names.append(name);
    }
    if (turbulentWall)
        names.append(QStringLiteral("yPlus"));
    names.removeDuplicates();

    // Ranks keyed by lower-case name and built once: Umag is 0, U is 1 and yPlus is 11, so the
    // common flow fields can be placed ahead of others.
    static const QHash<QString, int> priority = [] {
        const QStringList order = {"Umag",   "U",       "Ux", "Uy",  "Uz",   "Mach",
                                   "pAbs",   "pGauge",  "pTotAbs", "T", "rho", "yPlus"};
        QHash<QString, int> map;
        for (int i = 0; i < order.size(); ++i)
            map.insert(order[i].toLower(), i);
        return map;
    }();
    // The sort is stable, so names the comparison ranks as equal stay in the order the caller
    // gave.
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return variableOrderLess(priority, a, b);
    });

    for (const QString& name : names) {
        // The display name is what the user sees; the raw name goes in as item data, which
        // selectedField and selectVariable rely on.
        ui->comboBox_post->addItem(variableDisplayName(name), name);
        const int row = ui->comboBox_post->count() - 1;
        if (name == QLatin1String("yPlus"))
            ui->comboBox_post->setItemData(
                row,
                tr("Dimensionless distance to the first fluid-cell centre in wall units. "
                   "Calculated from the turbulence model and wall treatment at the selected "
                   "output time."),
                Qt::ToolTipRole);
        else if (name == QLatin1String("L_P"))
            ui->comboBox_post->setItemData(
                row,
                tr("Proudman acoustic power per unit volume, expressed in dB relative to "
                   "10⁻¹² W/m³. Use Sound Power Report for total Sound Power Level (Lw)."),
                Qt::ToolTipRole);
    }
    updateTransientControls();
}

void PostDialog::selectVariable(const QString& fieldName)
{
    const QString name = fieldName.trimmed();
    if (name.isEmpty())
        return;
    // MatchFixedString ignores case, so "umag" finds "Umag". A field that is not in the list
    // leaves the selection as it was.
    const int row = ui->comboBox_post->findData(name, Qt::UserRole, Qt::MatchFixedString);
    if (row < 0)
        return;
    const QSignalBlocker blocker(ui->comboBox_post);
    ui->comboBox_post->setCurrentIndex(row);
}

// Vectors need a surface and the field U. A plane always qualifies; a patch does only if flow
// passes through it.
bool PostDialog::vectorsPossible() const
{
    if (entityKind != 2 || !sameText(selectedField(), "U"))
        return false;
    return !isPatch || isFlowThroughPatch(patchName, projectDir);
}

void PostDialog::warn(const QString& title, const QString& text)
{
    Logger::instance().log(1, QString(), title + QStringLiteral(": ") + text);
    vrix::Prompt::warning(this, title, text);
}

void PostDialog::resizeToHint()
{
    // Only the height follows the hint, so a panel that showFigure has widened keeps its width.
    resize(width(), sizeHint().height());
}

void PostDialog::showEntity(const QString& label)
{
    // Reopening the point whose history is on show keeps that history; any other label drops it.
    if (label.trimmed() != historyPointLabel)
        clearPointHistory();
    ui->lineEdit_post->setText(label);
    entityLabel = ui->lineEdit_post->text();
    updateHistoryControls();

    ui->lineEdit_value->show();
    for (QRadioButton* b : {ui->radioButton_avg, ui->radioButton_min, ui->radioButton_max})
        b->setEnabled(true);
    // Everything optional is hidden first, and the branches below bring back what the kind of
    // entity needs, so nothing is left over from the previous one.
    for (QWidget* w : {static_cast<QWidget*>(ui->groupBox), static_cast<QWidget*>(ui->groupBox_vector),
                       static_cast<QWidget*>(ui->groupBox_report),
                       static_cast<QWidget*>(ui->groupBox_export),
                       static_cast<QWidget*>(ui->chartView)})
        w->hide();

    if (entityKind == 0) {
        for (QRadioButton* b : {ui->radioButton_avg, ui->radioButton_min, ui->radioButton_max})
            b->setEnabled(false);
        ui->pushButton_resSave->setText(tr("Save and Close"));
    } else if (entityKind == 1) {
        // Another line's profile is not this line's: the chart starts empty until Show chart.
        if (chartLine != entityLabel.trimmed()) {
            chartValues.clear();
            chartName.clear();
            chartSaveDir.clear();
            chartLine.clear();
            initEmptyChart();
        }
        ui->chartView->show();
        ui->groupBox_export->show();
        ui->pushButton_export->show();
        ui->pushButton_resSave->setText(tr("Show chart"));
    } else if (entityKind == 2) {
        const bool vectors = vectorsPossible();
        ui->groupBox->show();
        ui->groupBox_report->show();
        ui->pushButton_resSave->setText(tr("Close and show"));
        ui->pushButton_vector_post->setEnabled(vectors);
        ui->groupBox_vector->setVisible(vectors);
    }
    // Queued until control returns to the event loop, so the size hint is taken after the widgets
    // have been hidden and shown. A line is left alone because its chart area keeps the size the
    // user gave it.
    if (entityKind == 0 || entityKind == 2)
        QTimer::singleShot(0, this, &PostDialog::resizeToHint);

    // Each call takes the next number and clears the old figures. If two calls follow each other
    // as 4 and 5, the refresh queued by the first finds 5 and gives up, so only the last entity is
    // asked for.
    const quint64 revision = property(revisionProperty).toULongLong() + 1;
    setProperty(revisionProperty, QVariant::fromValue(revision));
    ui->lineEdit_value->clear();
    if (entityKind == 2)
        ui->lineEdit_area->clear();

    // Deferring the request also lets a caller show the dialog after this call, since visibility
    // is tested only when the timer fires. A panel closed in the meantime asks for nothing.
    QTimer::singleShot(0, this, [this, revision] {
        if (!isVisible() || property(revisionProperty).toULongLong() != revision)
            return;
        onVariableChanged();
        if (entityKind == 2)
            emit sSurfaceAreaRequest(isPatch, patchName, planeId);
    });
}

// Ignores its argument and reads the label and field from the widgets, so it serves the combo box,
// showEntity and refreshUnits alike. It ends in one request for the value, or in "N/A" for the
// velocity vector on a line or surface.
void PostDialog::onVariableChanged(const QString&)
{
    entityLabel = ui->lineEdit_post->text().trimmed();
    currentVariable = selectedField();
    // A held history belongs to one field, so choosing another field discards it.
    if (historyShown && currentVariable != historyVariable)
        clearPointHistory();
    updateHistoryControls();
    if (entityLabel.isEmpty() || currentVariable.isEmpty())
        return;

    ui->lineEdit_value->setEnabled(true);
    if (entityKind == 0) {
        // False asks for the value on the panel only; the save button sends the same signal with
        // true.
        emit sPointToPost(currentVariable, entityLabel, false);
        return;
    }
    if (entityKind == 2) {
        const bool vectors = vectorsPossible();
        {
            // The vector and contour buttons are set as a pair, exactly one of them on. Blocking
            // both keeps their handlers from running for a change the user did not make.
            const QSignalBlocker vectorBlock(ui->pushButton_vector_post);
            const QSignalBlocker contourBlock(ui->pushButton_contour_post);
            ui->pushButton_vector_post->setEnabled(vectors);
            ui->pushButton_vector_post->setChecked(vectors);
            ui->pushButton_contour_post->setEnabled(!vectors);
            ui->pushButton_contour_post->setChecked(!vectors);
        }
        ui->groupBox_vector->setVisible(vectors);
    }
    if (entityKind != 1 && entityKind != 2)
        return;
    const bool isVelocity = sameText(currentVariable, "U");
    for (QRadioButton* b : {ui->radioButton_avg, ui->radioButton_min, ui->radioButton_max})
        b->setEnabled(!isVelocity);
    // The three spatial statistics apply to scalars, so the vector gets no request and its buttons
    // stay disabled.
    if (isVelocity) {
        ui->lineEdit_value->setText(QStringLiteral("N/A"));
        return;
    }
    if (!ui->radioButton_avg->isChecked() && !ui->radioButton_min->isChecked() &&
        !ui->radioButton_max->isChecked()) {
        // Blocked because the request follows just below; an open signal would send it twice.
        const QSignalBlocker blocker(ui->radioButton_avg);
        ui->radioButton_avg->setChecked(true);
    }
    requestScalarReport();
}

void PostDialog::setResultValue(const QString& rawValue)
{
    const QString value = rawValue.trimmed();
    // An RMS of temperature is a difference and must be scaled without an offset: a fluctuation of
    // 10 K is 10 degrees Celsius, not -263.15.
    const bool rmsTemperature = selectedField().toLower() == QLatin1String("t") && transientMode == 2;
    const ResultFieldUnit* unit =
        rmsTemperature ? temperatureDifferenceUnit() : resultFieldUnit(selectedField());
    if (value.isEmpty() || value == QLatin1String("N/A")) {
        showFigure(ui->lineEdit_value, rawValue);
        return;
    }
    // The result model gives the SI value at full precision; it is converted from that and
    // shown with the digits its SI figure has: three decimals at a point, two on a line or a
    // surface, never fewer than three significant digits. A figure without a unit (y+, a
    // volume fraction) is rounded alike, and an exact zero reads "0".
    const int decimals = entityKind == 0 ? 3 : 2;
    const bool vector = value.startsWith(QLatin1Char('(')) && value.endsWith(QLatin1Char(')'));
    // A vector such as "(1 0 -2)" splits at blanks or commas into three parts, which are converted
    // one by one and joined again in brackets with a single unit after them.
    const QStringList parts =
        vector ? value.mid(1, value.size() - 2)
                     .split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts)
               : QStringList{value};
    QStringList converted;
    for (const QString& part : parts) {
        bool ok = false;
        const double x = part.toDouble(&ok);
        if (!ok) {
            // One part that is not a number makes the whole text appear as received, without a
            // unit, rather than half converted.
            showFigure(ui->lineEdit_value, rawValue);
            return;
        }
        converted.append(x == 0.0 ? QStringLiteral("0")
                                  : figureText(x, unit ? unit->toDisplay : nullptr, decimals));
    }
    QString shown = vector ? QStringLiteral("(%1)").arg(converted.join(QStringLiteral(", ")))
                           : converted.value(0);
    if (unit)
        shown += QLatin1Char(' ') + unit->label();
    showFigure(ui->lineEdit_value, shown);
}

void PostDialog::showFigure(QLineEdit* field, const QString& text)
{
    field->setText(text);
    // The width the form gives the field is its least; a longer figure widens it (and the
    // panel) so that no digit is scrolled out of sight.
    if (!field->property(designedWidthProperty).isValid())
        field->setProperty(designedWidthProperty, field->minimumWidth());
    const QMargins margins = field->textMargins();
    // The line edit keeps two pixels free on either side of its text, and one for the cursor.
    const QSize contents(field->fontMetrics().horizontalAdvance(text) + margins.left() +
                             margins.right() + 5,
                         field->fontMetrics().height());
    // Describes the field to the style as a line edit describes itself, so that the width returned
    // includes the frame the current style draws.
    QStyleOptionFrame option;
    option.initFrom(field);
    option.rect = field->rect();
    option.lineWidth = field->hasFrame()
                           ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field)
                           : 0;
    option.midLineWidth = 0;
    option.state |= QStyle::State_Sunken;
    option.features = QStyleOptionFrame::None;
    const int needed =
        field->style()->sizeFromContents(QStyle::CT_LineEdit, &option, contents, field).width();
    // With a designed width of 90, a figure needing 120 sets 120, and a following one needing 70
    // brings it back to 90.
    field->setMinimumWidth(std::max(field->property(designedWidthProperty).toInt(), needed));
    // Setting text leaves the cursor at its end, which would scroll the start of a long figure out
    // of view.
    field->setCursorPosition(0);
    // The panel's own least width is set in the form, so the layout does not widen it: a row
    // that no longer fits widens the panel here.
    const int least = minimumSizeHint().width();
    if (width() < least)
        resize(least, height());
}

// Asks for the value again and redraws what is held, because figures on screen are already
// converted text. The SI values in chartValues make a new chart request unnecessary.
void PostDialog::refreshUnits()
{
    onVariableChanged();
    // A history's or a line's chart is drawn again in the new units, from the values it holds.
    if ((historyShown || entityKind == 1) && !chartValues.isEmpty())
        plotChart(chartValues, chartName, chartSaveDir);
    if (entityKind == 2) {
        emit sSurfaceAreaRequest(isPatch, patchName, planeId);
        // The report's name has not changed, so the combo box would not signal; its slot is called
        // directly.
        if (ui->comboBox_report->currentText() != QLatin1String("---"))
            on_comboBox_report_currentTextChanged(ui->comboBox_report->currentText());
    }
}

void PostDialog::on_pushButton_resSave_clicked()
{
    if (entityKind == 0) {
        emit sPointToPost(currentVariable, entityLabel, true);
        close();
        return;
    }
    if (entityKind == 1) {
        // The panel stays open for a line, as the answer is the chart drawn in it.
        emit sLineToPost(currentVariable, entityLabel);
        return;
    }
    if (entityKind != 2)
        return;
    const QString oldVar = entityVariable.trimmed();
    const QString newVar = currentVariable.trimmed();
    if (newVar.isEmpty())
        return;
    const bool contour = newVar != QLatin1String("U");
    const bool autoScale = ui->checkBox_autoscale->isChecked();
    const double scale = ui->lineEdit_scalefactor->text().trimmed().toDouble();
    const int density = ui->spinBox_density->value();
    const bool uniform = ui->checkBox_length->isChecked();
    const bool projected = ui->checkBox_projected->isChecked();
    if (!isPatch) {
        if (planeId < 1)
            return;
        // Vector settings go out before the request to show the surface, so they are known when it
        // is handled. The patch branch keeps the same order.
        if (!contour)
            emit planeVectorSettingsChanged(planeId, autoScale, scale, density, uniform,
                                            projected);
        emit sPlaneToPost(planeId, entityLabel, oldVar, newVar, contour);
    } else {
        if (patchName.trimmed().isEmpty())
            return;
        if (!contour)
            emit patchVectorSettingsChanged(patchName, autoScale, scale, density, uniform,
                                            projected);
        emit sPatchToPost(patchName, oldVar, newVar, contour);
    }
    close();
}

void PostDialog::setVectorSettings(const postBarSettings& settings)
{
    {
        // The blockers live in their own scope and also silence the auto-scale connection, so the
        // state of the scale field is brought up to date after they are released.
        const QSignalBlocker b1(ui->checkBox_autoscale);
        const QSignalBlocker b2(ui->lineEdit_scalefactor);
        const QSignalBlocker b3(ui->spinBox_density);
        const QSignalBlocker b4(ui->checkBox_length);
        const QSignalBlocker b5(ui->checkBox_projected);
        ui->checkBox_autoscale->setChecked(settings.autoScale);
        ui->lineEdit_scalefactor->setText(QString::number(settings.scaleFactor, 'g', 6));
        // Stored densities outside 1 to 10 are pulled to the nearer end: 0 becomes 1 and 25
        // becomes 10.
        ui->spinBox_density->setValue(std::clamp(settings.density, 1, 10));
        ui->checkBox_length->setChecked(settings.uniformLength);
        ui->checkBox_projected->setChecked(settings.projected);
    }
    updateVectorControlsEnabled();
}

void PostDialog::updateVectorControlsEnabled()
{
    ui->lineEdit_scalefactor->setEnabled(!ui->checkBox_autoscale->isChecked());
}
