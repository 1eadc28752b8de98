#include "base/logger.h"
#include "platform/atomicfile.h"
#include "solver/dicttext.h"
#include "solver/outputtext.h"
#include "solver/solver.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>
#include <cstring>

using namespace outputtext;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

double parseVofPatchFlow(const QString& objectName, const QString& line)
{
    static const QRegularExpression sum(QStringLiteral(
        "^\\s*sum\\([^\\r\\n]*\\)\\s+of\\s+rhoPhi\\s*=\\s*([+-]?(?:\\d+(?:\\.\\d*)?|\\.\\d+)(?:[eE][+-]?\\d+)?)\\s*$"));
    if (!objectName.startsWith(QLatin1String("vrixVofMassFlow_")))
        return kNaN;
    const QRegularExpressionMatch m = sum.match(line);
    double value = 0;
    return m.hasMatch() && finiteNumber(m.capturedView(1), &value) ? value : kNaN;
}

void writeNetMassFlowFile(const QString& caseFolder, double flow, double time)
{
    if (!std::isfinite(flow) || !std::isfinite(time))
        return;
    const QJsonObject o{{QStringLiteral("net_mass_flow_kg_s"), flow}, {QStringLiteral("time"), time}};
    vrix::platform::writeFileAtomically(caseFolder + QStringLiteral("/netMassFlow.json"),
                                        QJsonDocument(o).toJson(QJsonDocument::Indented));
}

void Solver::resetOutputParser(bool resumeState)
{
    int start = 0;
    if (resumeState) {
        start = std::max(currentIteration_, timeStepCount_);
        QFile csv(caseFolder_ + QStringLiteral("/residuals.csv"));
        if (csv.open(QIODevice::ReadOnly | QIODevice::Text)) {
            while (!csv.atEnd()) {
                const QByteArray line = csv.readLine();
                bool ok = false;
                const int iteration = line.left(line.indexOf(',')).trimmed().toInt(&ok, 10);
                if (ok && line.contains(','))
                    start = std::max(start, iteration);
            }
        }
    }
    currentIteration_ = timeStepCount_ = start;
    lastTime_ = kNaN;
    transientCounting_ = false;
    lineBuffer_.clear();
    decoder_.resetState();
    regionNames_.assign(1, QString());
    setRegion({}, {});
    if (filingDepth_ > 0)
        retiredSlots_.push_back(std::move(residualSlots_));  // moved whole, its slots stay put
    residualSlots_.clear();
    pendingResiduals_.clear();
    residualsTaken_.clear();
    residualIteration_ = -1;
    lastMonitoredIteration_ = -1;
    divergenceReported_ = false;
    fluxIteration_ = -1;
    massFlowSent_ = false;
    sfvObjectName_.clear();
    inletFluxes_.clear();
    outletFluxes_.clear();
    vofFlowSums_.clear();
    vofFlowObjects_.clear();
    // A block being parsed goes whole into the log it was read for.
    writeLogUpTo(logBlock_ ? logBlock_->size() : 0);
    logBlock_ = nullptr;
    unsavedBalance_.reset();
    balanceSaved_.invalidate();
    logFile_.reset();
    residualsFile_.reset();
    residualRows_.clear();
    writeFailure_.clear();
    solverWriteFailure_.clear();
    continuity_.start(application_);
    twoPhaseRun_ = application_.compare(QLatin1String("interFoam"), Qt::CaseInsensitive) == 0;
    conjugateRun_ = application_.startsWith(QLatin1String("chtMultiRegion"), Qt::CaseInsensitive);
    stepCountedRun_ = application_ == QLatin1String("rhoReactingFoam") ||
                      application_ == QLatin1String("reactingFoam") ||
                      application_ == QLatin1String("sonicFoam");
    // The solver reads its rotating zones once, at its start.
    rotatingZones_ = application_ == QLatin1String("simpleFoam") && !caseFolder_.isEmpty() &&
                     QFile::exists(caseFolder_ + QStringLiteral("/constant/MRFProperties"));
    // The per-patch mass-flow objects the two-phase case wrote into controlDict.
    static const QRegularExpression vofObject(QStringLiteral("\\bvrixVofMassFlow_[A-Za-z0-9_.:\\-]+"));
    QString controlDict;
    if (!caseFolder_.isEmpty() &&
        readUtf8File(caseFolder_ + QStringLiteral("/system/controlDict"), &controlDict)) {
        auto it = vofObject.globalMatch(blankCommentsAndStrings(controlDict));
        while (it.hasNext())
            vofFlowObjects_.insert(it.next().captured(0));
    }
    resetFailureNotes(controlDict);
}

// Appends to a file of the case, kept open for the run; a file that cannot be opened is
// skipped. Callers hand over whole blocks, or the pieces of one between the program's own lines.
// False when an open file did not take them all.
static bool appendTo(std::unique_ptr<QFile>& file, const QString& path, QByteArrayView bytes)
{
    if (!file) {
        file = std::make_unique<QFile>(path);
        // Unbuffered: each block goes out in one write instead of many small ones.
        if (!file->open(QIODevice::Append | QIODevice::Text | QIODevice::Unbuffered))
            return true;
    }
    if (!file->isOpen())
        return true;
    // A write that runs out of room part way comes back short without an error: the rest is
    // written again, and that write fails with the system's reason, which the file then gives.
    qsizetype done = 0;
    while (done < bytes.size()) {
        const qint64 written = file->write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0)
            return false;
        done += qsizetype(written);
    }
    return true;
}

void Solver::consumeOutput(const QByteArray& bytes)
{
    const auto state = hold(outputStateMutex_);
    // Plain ASCII decodes to itself once the decoder holds nothing of earlier blocks: such a
    // block (nearly every one) goes to the log and the parser as it came. Others are decoded,
    // a character split between two blocks once both have arrived.
    const bool ascii = decoder_.settled() && isAscii(bytes.constData(), bytes.size());
    const QByteArray text = ascii ? bytes : QString(decoder_(bytes)).toUtf8();
    // The block goes to the log as it is parsed, so that a line of the program's own can go in
    // after the line it follows. A block given by a receiver of the signals of another follows
    // all of that one.
    writeLogUpTo(logBlock_ ? logBlock_->size() : 0);
    // Opened for the run's folder as it is now, whatever a receiver changes meanwhile.
    const QString log = application_.isEmpty() ? QStringLiteral("simpleFoam") : application_;
    appendTo(logFile_, caseFolder_ + QStringLiteral("/log.") + log, {});
    logBlock_ = &text;
    logWritten_ = 0;
    parseOutput(text, ascii);
    writeLogUpTo(text.size());
    logBlock_ = nullptr;
    // Output given directly leaves the file with its last sample, as every run's end does.
    saveHeatBalance(!onOutputThread());
    if (!residualRows_.isEmpty()) {
        if (!appendTo(residualsFile_, caseFolder_ + QStringLiteral("/residuals.csv"),
                      residualRows_))
            noteWriteFailure(*residualsFile_);
        residualRows_.clear();
    }
    // Written out once per block: readers of the files see whole blocks.
    for (QFile* file : {logFile_.get(), residualsFile_.get()})
        if (file && file->isOpen())
            file->flush();
}

void Solver::writeLogUpTo(qsizetype end)
{
    if (!logBlock_ || end <= logWritten_)
        return;
    const qsizetype start = std::exchange(logWritten_, end);
    if (logFile_ && !appendTo(logFile_, {}, QByteArrayView(*logBlock_).sliced(start, end - start)))
        noteWriteFailure(*logFile_);
}

void Solver::insertLogLine(const QString& line)
{
    if (!logBlock_)
        return;
    writeLogUpTo(lineEnd_);
    if (logFile_ && !appendTo(logFile_, {}, (QLatin1Char('\n') + line + QLatin1Char('\n')).toUtf8()))
        noteWriteFailure(*logFile_);
}

void Solver::parseOutput(const QByteArray& text, bool ascii)
{
    // Only the new text is searched: a line without end costs nothing more per block.
    const qsizetype end = text.lastIndexOf('\n');
    if (end < 0) {
        lineBuffer_ += text;
        return;
    }
    const qsizetype firstEnd = text.indexOf('\n');
    // The waiting start of the first line and the unfinished last one leave the buffer before
    // any line is read, so that a reset from a receiver of the signals is not undone.
    QByteArray first = std::move(lineBuffer_);
    const bool firstAscii = ascii && isAscii(first.constData(), first.size());
    first.append(text.constData(), firstEnd);
    lineBuffer_ = text.mid(end + 1);
    blockNewIteration_ = false;
    blockIteration_ = currentIteration_;
    lineEnd_ = firstEnd + 1;
    parseRawLine({first.constData(), size_t(first.size())}, firstAscii);
    const char* data = text.constData();
    for (qsizetype at = firstEnd + 1; at <= end;) {
        const auto* lineEnd = static_cast<const char*>(std::memchr(data + at, '\n', size_t(end + 1 - at)));
        const qsizetype length = lineEnd - (data + at);
        lineEnd_ = at + length + 1;
        parseRawLine({data + at, size_t(length)}, ascii);
        at += length + 1;
    }
    if (blockNewIteration_ && blockIteration_ != lastMonitoredIteration_) {
        lastMonitoredIteration_ = blockIteration_;
        updateMonitoringOncePerIter();
    }
}

void Solver::parseRawLine(std::string_view bytes, bool ascii)
{
    if (ascii || isAscii(bytes)) {
        const std::string_view line = trimmed(bytes);
        if (!line.empty())
            parseLine(line);
        return;
    }
    const QString text = decodeLine(bytes);
    const QStringView line = QStringView(text).trimmed();
    if (!line.isEmpty())
        parseLine(line);
}

void Solver::parseHeatBalanceLine(const QString& line)
{
    if (steady_)
        thermalTracker_.track(line);
    HeatBalanceSample sample;
    if (!heatBalance_.collectLine(line, sample))
        return;
    unsavedBalance_ = sample;
    lastBalance_ = sample;
    report(&Solver::heatBalanceToMainWin, sample.heatIn, sample.heatOut, sample.storage,
           sample.time, sample.reason, sample.radiated);
    if (steady_) {
        // Once met, the criteria stay met for the run: the time steps the solver takes to come to
        // its stop do not undo them.
        thermalConverged_ = thermalTracker_.evaluate(sample, residualTargets_,
                                                     heatBalance_.turbulent, velocityComponents_) ||
                            thermalConverged_;
        if (!stopRequested_ && thermalConverged_) {
            const QString decided =
                QStringLiteral("Thermal convergence reached at iteration %1: final residuals and "
                               "heat imbalance below 1% for five consecutive iterations. "
                               "Requesting clean stop.")
                    .arg(QString::number(sample.time, 'g'));
            logInOrder(0, QString(), decided);
            // The run's log tells where in its output the stop was decided.
            insertLogLine(decided);
            requestStop();
        }
    }
}

template <typename View>
void Solver::parseLine(View line)
{
    const bool balancing = heatBalance_.active;
    if (balancing)
        parseHeatBalanceLine(toQString(line));

    // Cheap tests on the line first; the patterns run only on the few lines that pass them.
    const char16_t first = at(line, 0);
    if ((fatalLinesWanted_ > 0 || first == u'C' || first == u'I' || first == u'm' ||
         first == u'#' || first == u'-' || first == u'[') &&
        noteFailureSign(line))
        return;
    if (first == u'S' || first == u's') {
        // The solver's own residual control was met: "SIMPLE solution converged in 412
        // iterations".
        if (startsWith(line, "SIMPLE solution converged in")) {
            solverConverged_ = true;
            return;
        }
        if (startsWith(line, "Solving for fluid region", Qt::CaseInsensitive) ||
            startsWith(line, "Solving for solid region", Qt::CaseInsensitive)) {
            const QString text = toQString(line);
            setRegion(QStringView(text).mid(12, 5).toString().toLower(),
                      text.section(QLatin1Char(' '), 4, 4).trimmed());
            return;
        }
        if (startsWith(line, "surfaceFieldValue", Qt::CaseInsensitive)) {
            static const QRegularExpression header(
                QStringLiteral("^surfaceFieldValue\\s+([A-Za-z0-9_.:-]+)(?:\\s+write)?\\s*:"),
                QRegularExpression::CaseInsensitiveOption);
            const QRegularExpressionMatch m = header.match(toQString(line));
            if (m.hasMatch()) {
                sfvObjectName_ = m.captured(1).trimmed();
                return;
            }
        }
    }
    // The solver could not write a file (a full disk, most often) and stops right after.
    if (first == u'e' && startsWith(line, "error in IOstream \"")) {
        noteSolverWriteError(toQString(line));
        return;
    }
    if (startsWith(line, "Time =")) {
        View value = trimmed(mid(line, find(line, "=") + 1));
        if (size(value) > 0 && at(value, size(value) - 1) == u's')
            value = mid(value, 0, size(value) - 1);
        double time = 0;
        // Whole times count iterations: a time beyond the range of an iteration number is as
        // unreadable as one that is no number.
        if (finiteNumber(value, &time) && std::abs(time) <= double(std::numeric_limits<int>::max()))
            parseTime(time);
        return;
    }
    if (parseResidualOf(line))
        return;
    if (twoPhaseRun_) {
        if (vofFlowObjects_.contains(sfvObjectName_) && contains(line, "rhoPhi")) {
            const double flow = parseVofPatchFlow(sfvObjectName_, toQString(line));
            if (std::isfinite(flow)) {
                vofFlowSums_[sfvObjectName_] = flow;
                if (vofFlowSums_.size() == vofFlowObjects_.size()) {
                    double out = 0;
                    for (double v : std::as_const(vofFlowSums_))
                        out += v;
                    // Outflow through the boundary is positive in the log: the net inflow is
                    // its negation, and zero stays positive. Sums past the largest double are
                    // no flow.
                    const double net = out == 0 ? 0.0 : -out;
                    vofFlowSums_.clear();
                    if (std::isfinite(net)) {
                        writeNetMassFlowFile(caseFolder_, net, lastTime_);
                        report(&Solver::netMassFlowToMainWin, net);
                    }
                }
            }
        }
        return;
    }
    if (contains(line, " of phi")) {
        static const QRegularExpression flux(QStringLiteral(
            "sum\\(\\s*(?:\"|')?([A-Za-z0-9_.:-]+)(?:\"|')?\\s*\\)\\s+of\\s+phi(?:\\.[A-Za-z0-9_]+)?\\s*=\\s*"
            "([+-]?\\d+(?:\\.\\d+)?(?:[eE][+-]?\\d+)?)"));
        const QString text = toQString(line);
        const QRegularExpressionMatch m = flux.match(text);
        if (m.hasMatch()) {
            parseFluxLine(m);
            return;
        }
    }
    if (contains(line, "continuity", Qt::CaseInsensitive)) {
        static const QRegularExpression continuity(
            QStringLiteral("time\\s+step\\s+continuity\\s+errors\\s*:\\s*sum\\s+local\\s*=\\s*"
                           "([+-]?\\d+(?:\\.\\d+)?(?:[eE][+-]?\\d+)?)\\s*,\\s*global\\s*=\\s*"
                           "([+-]?\\d+(?:\\.\\d+)?(?:[eE][+-]?\\d+)?)"),
            QRegularExpression::CaseInsensitiveOption);
        const QString text = toQString(line);
        const QRegularExpressionMatch m = continuity.match(text);
        double local = 0, global = 0;
        if (m.hasMatch() && finiteNumber(m.capturedView(1), &local) &&
            finiteNumber(m.capturedView(2), &global)) {
            continuity_.globalError(global);
            // Continuity errors count as the mass flow only for the fluid region of a run
            // without a full set of inlet and outlet fluxes.
            const bool counts = fluidRegion_ &&
                                (conjugateRun_ || inletSet_.isEmpty() || outletSet_.isEmpty());
            if (counts && std::abs(local) > 1e-30 && std::isfinite(local - global))
                report(&Solver::massFlowToMainWin, std::abs(local), std::abs(local - global));
        }
    }
}

void Solver::saveHeatBalance(bool now)
{
    constexpr qint64 kSaveIntervalMs = 1000;
    if (!unsavedBalance_ ||
        (!now && balanceSaved_.isValid() && !balanceSaved_.hasExpired(kSaveIntervalMs)))
        return;
    writeHeatBalanceFile(heatBalance_, *unsavedBalance_);
    unsavedBalance_.reset();
    balanceSaved_.start();
}

void Solver::parseTime(double time)
{
    const bool newTime = std::isnan(lastTime_) || std::abs(time - lastTime_) > 1e-12;
    if (newTime) {
        ++stepsBegun_;
        checkCompletedIteration();
        continuity_.time(time);
        vofFlowSums_.clear();
        followPause(time);
    }
    setRegion({}, {});
    const double nearest = std::round(time);
    if (steady_ && !stepCountedRun_ && std::abs(time - nearest) < 1e-12) {
        lastTime_ = time;
        if (int(nearest) != currentIteration_) {
            currentIteration_ = int(nearest);
            blockNewIteration_ = true;
        }
        transientCounting_ = false;
    } else if (newTime && timeStepCount_ < std::numeric_limits<int>::max()) {
        lastTime_ = time;
        currentIteration_ = ++timeStepCount_;
        blockNewIteration_ = true;
        transientCounting_ = true;
    }
    blockIteration_ = currentIteration_;
}

void Solver::parseFluxLine(const QRegularExpressionMatch& m)
{
    const QString patch = m.captured(1).trimmed();
    double value = 0;
    if (!finiteNumber(m.capturedView(2), &value))
        return;
    if (currentIteration_ != fluxIteration_) {
        fluxIteration_ = currentIteration_;
        inletFluxes_.clear();
        outletFluxes_.clear();
        massFlowSent_ = false;
    }
    if (sfvObjectName_.startsWith(QLatin1String("inletFlux_"), Qt::CaseInsensitive))
        inletFluxes_[sfvObjectName_] = value;
    else if (inletSet_.contains(patch))
        inletFluxes_[patch] = value;
    double inflow = 0;
    for (double v : std::as_const(inletFluxes_))
        inflow += std::max(0.0, -v);
    continuity_.inflow(inflow);
    if (sfvObjectName_.startsWith(QLatin1String("outletFlux_"), Qt::CaseInsensitive))
        outletFluxes_[sfvObjectName_] = value;
    else if (outletSet_.contains(patch))
        outletFluxes_[patch] = value;
    if (!massFlowSent_ && !inletSet_.isEmpty() && !outletSet_.isEmpty() &&
        inletFluxes_.size() == inletSet_.size() && outletFluxes_.size() == outletSet_.size()) {
        double in = 0, out = 0;
        for (double v : std::as_const(inletFluxes_))
            in += v;
        for (double v : std::as_const(outletFluxes_))
            out += v;
        // Fluxes near the largest double can sum past it: such an iteration has no mass flow.
        if (std::isfinite(in) && std::isfinite(out))
            report(&Solver::massFlowToMainWin, in, out);
        massFlowSent_ = true;
    }
}
