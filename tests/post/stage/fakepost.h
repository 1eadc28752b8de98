/*
 * Gives tests of the result panel a scripted partner and short ways to read its widgets. FakePost
 * connects to the panel's signals; each handler first logs the request as text, and those that
 * answer then call the panel's slots with values from public fields. A test sets these fields
 * beforehand, works the widgets, compares the log from take() and reads what the panel shows. The
 * free functions find widgets by object name, list combo box entries and build a sampled signal
 * that can serve as the history.
 */
#pragma once

#include "post/stage/postdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QLineEdit>
#include <QStringList>

#include <cmath>
#include <ostream>

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace poststagetest {

// Stands in for the result model: records every request of the panel as one line of text and
// answers it on the panel's slots before the emit returns, as the real model does.
struct FakePost {
    // The connections end with the panel, not with this object, and the handlers capture `this`. A
    // FakePost therefore has to live as long as its panel can emit. The handlers write this->panel
    // because the parameter of the same name is not captured.
    explicit FakePost(PostDialog& panel) : panel(panel)
    {
        QObject::connect(&panel, &PostDialog::sPointToPost, &panel,
                         [this](const QString& var, const QString& label, bool toReport) {
                             // Flags are logged as 1 or 0: field U at point P1 without report
                             // gives "point U P1 0".
                             record(QString("point %1 %2 %3").arg(var, label).arg(toReport));
                             // A request meant for the report is only logged; the value shown in
                             // the panel stays as it was.
                             if (!toReport)
                                 this->panel.setResultValue(pointValue);
                         });
        QObject::connect(&panel, &PostDialog::sLineToPost, &panel,
                         [this](const QString& var, const QString& label) {
                             record(QString("line %1 %2").arg(var, label));
                             // The chart name joins label and field, so L1 and p give "L1_p".
                             this->panel.setChartData(lineChart, label + "_" + var, saveDir);
                         });
        QObject::connect(&panel, &PostDialog::sPlaneToPost, &panel,
                         [this](int id, const QString& label, const QString& oldVar,
                                const QString& newVar, bool contour) {
                             // Logged without an answer. Each arg() call fills the lowest markers
                             // still open, so the calls must follow the order of the markers: id,
                             // the three texts, then the flag.
                             record(QString("plane %1 %2 %3 %4 %5")
                                        .arg(id)
                                        .arg(label, oldVar, newVar)
                                        .arg(contour));
                         });
        QObject::connect(&panel, &PostDialog::sPatchToPost, &panel,
                         [this](const QString& patch, const QString& oldVar,
                                const QString& newVar, bool contour) {
                             record(QString("patch %1 %2 %3 %4")
                                        .arg(patch, oldVar, newVar)
                                        .arg(contour));
                         });
        QObject::connect(&panel, &PostDialog::planeVectorSettingsChanged, &panel,
                         [this](int id, bool autoScale, double scale, int density, bool uniform,
                                bool projected) {
                             // Numbers use the default format of arg(), with up to six significant
                             // digits: a scale of 2.0 is logged as "2", 0.5 as "0.5".
                             record(QString("planeVectors %1 %2 %3 %4 %5 %6")
                                        .arg(id)
                                        .arg(autoScale)
                                        .arg(scale)
                                        .arg(density)
                                        .arg(uniform)
                                        .arg(projected));
                         });
        QObject::connect(&panel, &PostDialog::patchVectorSettingsChanged, &panel,
                         [this](const QString& patch, bool autoScale, double scale, int density,
                                bool uniform, bool projected) {
                             // Same layout as the plane line, with the patch name in place of the
                             // id.
                             record(QString("patchVectors %1 %2 %3 %4 %5 %6")
                                        .arg(patch)
                                        .arg(autoScale)
                                        .arg(scale)
                                        .arg(density)
                                        .arg(uniform)
                                        .arg(projected));
                         });
        QObject::connect(&panel, &PostDialog::sSurfaceAreaRequest, &panel,
                         [this](bool isPatch, const QString& patch, int id) {
                             // Name and id are both logged whichever kind is asked for. An empty
                             // name leaves two spaces: "area 0  3" for plane 3.
                             record(QString("area %1 %2 %3").arg(isPatch).arg(patch).arg(id));
                             this->panel.setSurfaceArea(areaValue);
                         });
        QObject::connect(&panel, &PostDialog::sSurfaceReportRequest, &panel,
                         [this](bool isPatch, const QString& patch, int id, const QString& var,
                                const QString& report) {
                             record(QString("surfaceReport %1 %2 %3 %4 %5")
                                        .arg(isPatch)
                                        .arg(patch)
                                        .arg(id)
                                        .arg(var, report));
                             // The match is exact. These three reports are answered as a plain
                             // scalar; every other name, known or not, gets the integral text,
                             // which carries its own unit.
                             if (report == "Area average" || report == "Min" || report == "Max")
                                 this->panel.setScalarValue(scalarValue);
                             else
                                 this->panel.setIntegralValue(integralValue);
                         });
        QObject::connect(&panel, &PostDialog::sLineReportRequest, &panel,
                         [this](const QString& label, const QString& var, const QString& report) {
                             record(QString("lineReport %1 %2 %3").arg(label, var, report));
                             this->panel.setScalarValue(scalarValue);
                         });
        QObject::connect(&panel, &PostDialog::transientResultRequested, &panel,
                         [this](int mode, double start, double end) {
                             record(QString("transient %1 %2 %3").arg(mode).arg(start).arg(end));
                             // Mode 0 needs no range and is accepted with any times. For the
                             // others the negated test also refuses equal times and NaN: 0.2 to
                             // 0.2 is an error.
                             if (mode != 0 && !(start < end)) {
                                 // A refusal first puts the panel back to the last accepted
                                 // selection and then reports the error. The early return keeps
                                 // the refused values out of the confirmed fields.
                                 this->panel.setTransientResultState(confirmedMode, confirmedStart,
                                                                     confirmedEnd, confirmedSummary);
                                 this->panel.onTransientResultError(
                                     "The start time must be before the end time.");
                                 return;
                             }
                             // Remembered for a later refusal to fall back to. Mode 2, for
                             // example, is confirmed with "summary 2", mode 0 with no summary.
                             confirmedMode = mode;
                             confirmedStart = start;
                             confirmedEnd = end;
                             confirmedSummary =
                                 mode == 0 ? QString() : QString("summary %1").arg(mode);
                             this->panel.setTransientResultState(mode, start, end,
                                                                 confirmedSummary);
                         });
        QObject::connect(&panel, &PostDialog::pointHistoryRequested, &panel,
                         [this](const QString& label, const QString& field, double start,
                                double end) {
                             record(QString("history %1 %2 %3 %4")
                                        .arg(label, field)
                                        .arg(start)
                                        .arg(end));
                             // Setting historyError turns every history request into a failure,
                             // whatever `history` holds.
                             if (!historyError.isEmpty()) {
                                 this->panel.onPointHistoryFailed(historyError);
                                 return;
                             }
                             ChartPoints values;
                             // Both ends belong to the range. The tolerance keeps samples whose
                             // time is off by rounding: 3 * 0.1 is slightly above 0.3 but still
                             // counts for an end of 0.3. With no sample in range the panel
                             // receives an empty list.
                             for (const auto& p : history)
                                 if (p.first >= start - 1e-12 && p.first <= end + 1e-12)
                                     values.append(p);
                             this->panel.setPointHistory(values, label, field, saveDir);
                         });
    }

    // Runs before the answer, so a request that the answer itself sets off is logged after the one
    // that caused it.
    void record(const QString& call) { calls.append(call); }
    // Hands over the log and empties it, so the next call shows only what was requested in
    // between.
    QStringList take()
    {
        QStringList out = calls;
        calls.clear();
        return out;
    }

    // Refers to the test's panel and does not own it.
    PostDialog& panel;
    QStringList calls;
    // Canned answers, read when a request arrives, so a change takes effect from the next request
    // on.
    QString pointValue = "1.5";
    QString scalarValue = "2.5";
    QString integralValue = "0.25 kg/s";
    QString areaValue = "0.5 m²";
    ChartPoints lineChart = {{0.0, 1.0}, {1.0, 2.0}};
    // Pairs of time and value; empty until a test fills it.
    ChartPoints history;
    QString historyError;
    QString saveDir;
    // The last accepted transient selection. It starts at mode 0, so a first request that is
    // refused returns the panel there.
    int confirmedMode = 0;
    double confirmedStart = 0.0;
    double confirmedEnd = 0.0;
    QString confirmedSummary;
};

// Searches the whole widget tree below the panel. The result is null if no widget has both this
// name and type T.
template <typename T>
T* child(const PostDialog& panel, const char* name)
{
    return panel.findChild<T*>(QString::fromLatin1(name));
}

inline QLineEdit* edit(const PostDialog& panel, const char* name)
{
    return child<QLineEdit>(panel, name);
}

inline QComboBox* combo(const PostDialog& panel, const char* name)
{
    return child<QComboBox>(panel, name);
}

// The field names of the variable list, in order.
inline QStringList variableData(const PostDialog& panel)
{
    // Reads the data stored with each entry, not its visible text; items() below returns the text.
    QStringList out;
    QComboBox* c = combo(panel, "comboBox_post");
    for (int i = 0; i < c->count(); ++i)
        out.append(c->itemData(i).toString());
    return out;
}

inline QStringList items(QComboBox* c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out.append(c->itemText(i));
    return out;
}

// A sine of the given frequency and amplitude sampled n times at spacing dt.
inline ChartPoints sineHistory(double frequency, double amplitude, int n, double dt)
{
    // Sample i lies at i * dt, so the series starts at 0 and ends at (n - 1) * dt. The sine swings
    // around 300, not around zero: frequency 1, amplitude 2 and dt 0.25 give about 300, 302, 300,
    // 298.
    ChartPoints out;
    for (int i = 0; i < n; ++i)
        out.append({i * dt, 300.0 + amplitude * std::sin(2.0 * M_PI * frequency * i * dt)});
    return out;
}

}  // namespace poststagetest
