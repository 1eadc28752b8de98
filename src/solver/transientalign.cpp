/*
 * Rewrites a transient case's controlDict so that output falls at fixed intervals of simulated
 * time instead of after a number of steps. The interval is the nominal time step times the save
 * count, both taken from the project settings first and from the controlDict otherwise. All checks
 * come before the first edit, and any that fails leaves the file as it was. A second run changes
 * nothing, since writeControl is then no longer timeStep.
 */
#include "base/logger.h"
#include "solver/dicttext.h"
#include "solver/presets.h"
#include "solver/projectsettings.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>

#include <cmath>

// Shortens the step until a whole number of them fills the interval: 0.3 in an interval of 1 needs
// ceil(3.33) = 4 steps, giving 0.25. A step longer than the interval becomes the interval.
double alignStepToInterval(double step, double interval)
{
    if (!(std::isfinite(step) && std::isfinite(interval) && step > 0 && interval > 0))
        return step;
    const double count = std::ceil(interval / step);
    return interval / count;
}

namespace {

bool isWhole(double value)
{
    return std::isfinite(value) && value == std::floor(value);
}

// The value range of an entry: the first capture, which runs up to the semicolon.
TextReplacement valueReplacement(const QRegularExpressionMatch& m, const QString& text)
{
    return {int(m.capturedStart(1)), int(m.capturedLength(1)), text};
}

}  // namespace

void alignTransientOutput(const QString& caseFolder, const QString& projectFolder)
{
    QString schemes;
    static const QRegularExpression localOrSteady(
        QStringLiteral("\\bdefault\\s+(?:localEuler|steadyState)\\s*;"));
    if (readUtf8File(caseFolder + QStringLiteral("/system/fvSchemes"), &schemes) &&
        blankCommentsAndStrings(schemes).contains(localOrSteady))
        return;
    const QString path = caseFolder + QStringLiteral("/system/controlDict");
    QString text;
    if (!readUtf8File(path, &text))
        return;
    // Entries are located in the blanked copy but replaced in the original text, so both must have
    // the same character positions.
    const QString blanked = blankCommentsAndStrings(text);
    if (adjustTimeStepOff(blanked))
        return;
    const QRegularExpressionMatch writeControl =
        findTopLevelEntry(blanked, QStringLiteral("writeControl"));
    const QRegularExpressionMatch writeInterval =
        findTopLevelEntry(blanked, QStringLiteral("writeInterval"));
    if (!writeControl.hasMatch() || writeControl.captured(1).trimmed() != QLatin1String("timeStep") ||
        !writeInterval.hasMatch())
        return;
    bool countOk = false;
    double count = QLocale::c().toDouble(writeInterval.captured(1).trimmed(), &countOk);

    double step = 0.0;
    const QString projectDir = projectFolder.isEmpty()
                                   ? QFileInfo(caseFolder).absoluteDir().absolutePath()
                                   : projectFolder;
    QJsonObject project;
    if (readProjectObject(projectDir, &project)) {
        const QJsonObject settings = project.value(QStringLiteral("03_Setup"))
                                         .toObject()
                                         .value(QStringLiteral("setup_set"))
                                         .toObject();
        step = settings.value(QStringLiteral("time_step")).toDouble(0.0);
        // NaN marks a missing setting and fails the test below, which leaves the count from
        // writeInterval in force.
        const double saveEvery = settings.value(QStringLiteral("write_interval")).toDouble(qQNaN());
        if (std::isfinite(saveEvery) && saveEvery >= 1 && isWhole(saveEvery)) {
            count = saveEvery;
            countOk = true;
        }
    }
    if (!(std::isfinite(step) && step > 0)) {
        step = topLevelNumber(blanked, QStringLiteral("maxDeltaT"));
        if (!(step > 0))
            step = topLevelNumber(blanked, QStringLiteral("deltaT"));
    }
    // A step of 0.001 saved every 50 steps gives an interval of 0.05.
    const double interval = step * count;
    if (!countOk || !(count >= 1) || !isWhole(count) || !std::isfinite(interval) || !(interval > 0))
        return;

    QList<TextReplacement> edits;
    edits.append(valueReplacement(writeControl, QStringLiteral("adjustableRunTime")));
    edits.append(valueReplacement(writeInterval, formatGeneral(interval, 16)));
    const QRegularExpressionMatch deltaT = findTopLevelEntry(blanked, QStringLiteral("deltaT"));
    // Here deltaT itself is fitted to the interval: 0.003 with 0.05 becomes 0.05 / 17, about
    // 0.00294.
    if (findTopLevelEntry(blanked, QStringLiteral("application")).captured(1).trimmed() ==
            QLatin1String("sonicFoam") &&
        deltaT.hasMatch()) {
        const double dt = QLocale::c().toDouble(deltaT.captured(1).trimmed());
        edits.append(valueReplacement(deltaT, formatGeneral(alignStepToInterval(dt, interval), 16)));
    }
    const QRegularExpressionMatch precision =
        findTopLevelEntry(blanked, QStringLiteral("timePrecision"));
    if (precision.hasMatch()) {
        bool whole = false;
        const int digits = precision.captured(1).trimmed().toInt(&whole, 10);
        // An unreadable precision counts as 0 and is raised; 12 or more is kept. With too few
        // digits, OpenFOAM could give close output times the same directory name.
        if ((whole ? digits : 0) < 12)
            edits.append(valueReplacement(precision, QStringLiteral("12")));
    }
    applyReplacements(text, edits);
    // Appended only after the replacements, whose positions refer to the text as it was read.
    if (!precision.hasMatch())
        text += QStringLiteral("\ntimePrecision 12;\n");

    // QSaveFile replaces the controlDict only on commit, so a failed write keeps the old one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit())
        return;
    Logger::instance().log(
        0, QString(),
        QStringLiteral("Transient outputs aligned every %1 s (nominal time step × Save every).")
            .arg(formatGeneral(interval, 12)));
}
