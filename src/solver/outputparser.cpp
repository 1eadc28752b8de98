#include "base/logger.h"
#include "platform/atomicfile.h"
#include "solver/dicttext.h"
#include "solver/solver.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A number as OpenFOAM prints it; false for text that is none or not finite.
bool finiteNumber(QStringView text, double* value)
{
    bool ok = false;
    *value = QLocale::c().toDouble(text, &ok);
    return ok && std::isfinite(*value);
}

bool isWord(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

// A run of characters of a number as the solver prints it ("[0-9eE+\-.]+").
QStringView numberRun(QStringView text, qsizetype* at)
{
    const qsizetype start = *at;
    while (*at < text.size()) {
        const QChar c = text[*at];
        if (!(c.isDigit() || c == u'e' || c == u'E' || c == u'+' || c == u'-' || c == u'.'))
            break;
        ++*at;
    }
    return text.mid(start, *at - start);
}

void skipSpace(QStringView text, qsizetype* at)
{
    while (*at < text.size() && text[*at].isSpace())
        ++*at;
}

bool literal(QStringView text, qsizetype* at, QLatin1StringView word)
{
    if (!text.mid(*at).startsWith(word))
        return false;
    *at += word.size();
    return true;
}

}  // namespace

// The residual line "[solver:] Solving for <variable>, Initial residual = <a>, Final residual =
// <b>[, No Iterations <n>]", read by hand: it is most of a solver's output.
bool parseResidualLine(QStringView line, ResidualLine* out)
{
    const qsizetype found = line.indexOf(QLatin1StringView("Solving for"));
    if (found < 0)
        return false;
    qsizetype at = found + 11;
    const qsizetype nameStart = at;
    skipSpace(line, &at);
    if (at == nameStart)
        return false;
    const qsizetype variableStart = at;
    while (at < line.size() && isWord(line[at]))
        ++at;
    if (at == variableStart || at >= line.size() || line[at] != u',')
        return false;
    out->variable = line.mid(variableStart, at - variableStart);
    ++at;
    skipSpace(line, &at);
    if (!literal(line, &at, QLatin1StringView("Initial residual")))
        return false;
    skipSpace(line, &at);
    if (!literal(line, &at, QLatin1StringView("=")))
        return false;
    skipSpace(line, &at);
    out->initial = numberRun(line, &at);
    if (out->initial.isEmpty())
        return false;
    skipSpace(line, &at);
    if (!literal(line, &at, QLatin1StringView(",")))
        return false;
    skipSpace(line, &at);
    if (!literal(line, &at, QLatin1StringView("Final residual")))
        return false;
    skipSpace(line, &at);
    if (!literal(line, &at, QLatin1StringView("=")))
        return false;
    skipSpace(line, &at);
    out->final = numberRun(line, &at);
    if (out->final.isEmpty())
        return false;
    // ", No Iterations <n>"
    out->iterations = -1;
    qsizetype tail = at;
    if (literal(line, &tail, QLatin1StringView(","))) {
        skipSpace(line, &tail);
        if (literal(line, &tail, QLatin1StringView("No Iterations"))) {
            skipSpace(line, &tail);
            const qsizetype digits = tail;
            while (tail < line.size() && line[tail].isDigit())
                ++tail;
            if (tail > digits)
                out->iterations = line.mid(digits, tail - digits).toInt();
        }
    }
    // "<solver>:" with blanks before "Solving for"
    out->solver = {};
    qsizetype back = found;
    while (back > 0 && line[back - 1].isSpace())
        --back;
    if (back > 0 && line[back - 1] == u':') {
        qsizetype wordEnd = back - 1, wordStart = wordEnd;
        while (wordStart > 0 && isWord(line[wordStart - 1]))
            --wordStart;
        out->solver = line.mid(wordStart, wordEnd - wordStart);
    }
    return true;
}

namespace {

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
    regionKind_.clear();
    regionName_.clear();
    pendingResiduals_.clear();
    residualsTaken_.clear();
    residualIteration_ = -1;
    lastMonitoredIteration_ = -1;
    fluxIteration_ = -1;
    massFlowSent_ = false;
    sfvObjectName_.clear();
    inletFluxes_.clear();
    outletFluxes_.clear();
    vofFlowSums_.clear();
    vofFlowObjects_.clear();
    logFile_.reset();
    residualsFile_.reset();
    residualRows_.clear();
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
}

// Appends to a file of the case, kept open for the run; a file that cannot be opened is
// skipped. Callers hand over whole blocks.
static void appendTo(std::unique_ptr<QFile>& file, const QString& path, const QByteArray& bytes)
{
    if (!file) {
        file = std::make_unique<QFile>(path);
        // Unbuffered: each block goes out in one write instead of many small ones.
        if (!file->open(QIODevice::Append | QIODevice::Text | QIODevice::Unbuffered))
            return;
    }
    if (file->isOpen())
        file->write(bytes);
}

void Solver::readOutput()
{
    if (!process_)
        return;
    // One call handles a bounded block, so that a burst of output never holds the window for
    // long; the rest is read by a call queued behind the events already waiting.
    constexpr qint64 kMaxBlock = 1 << 20;
    const QByteArray bytes = process_->read(kMaxBlock);
    if (bytes.isEmpty())
        return;
    consumeOutput(bytes);
    if (process_ && process_->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &Solver::readOutput, Qt::QueuedConnection);
}

void Solver::consumeOutput(const QByteArray& bytes)
{
    // Stateful: a character split between two blocks is decoded once both have arrived.
    const QString text = decoder_(bytes);
    const QString log = application_.isEmpty() ? QStringLiteral("simpleFoam") : application_;
    appendTo(logFile_, caseFolder_ + QStringLiteral("/log.") + log, text.toUtf8());
    parseOutput(text);
    if (!residualRows_.isEmpty()) {
        appendTo(residualsFile_, caseFolder_ + QStringLiteral("/residuals.csv"), residualRows_);
        residualRows_.clear();
    }
    // Written out once per block: readers of the files see whole blocks.
    for (QFile* file : {logFile_.get(), residualsFile_.get()})
        if (file && file->isOpen())
            file->flush();
}

void Solver::parseOutput(const QString& text)
{
    lineBuffer_ += text;
    const qsizetype end = lineBuffer_.lastIndexOf(QLatin1Char('\n'));
    if (end < 0)
        return;
    // The complete lines move out of the buffer, so that the lines are read in place.
    const QString whole = std::move(lineBuffer_);
    lineBuffer_ = whole.mid(end + 1);
    blockNewIteration_ = false;
    blockIteration_ = currentIteration_;
    for (QStringView raw : QStringView(whole).left(end).split(QLatin1Char('\n'))) {
        const QStringView line = raw.trimmed();
        if (!line.isEmpty())
            parseLine(line);
    }
    if (blockNewIteration_ && blockIteration_ != lastMonitoredIteration_) {
        lastMonitoredIteration_ = blockIteration_;
        updateMonitoringOncePerIter();
    }
}

void Solver::parseHeatBalanceLine(const QString& line)
{
    if (steady_)
        thermalTracker_.track(line);
    HeatBalanceSample sample;
    if (!heatBalance_.parseLine(line, sample))
        return;
    emit heatBalanceToMainWin(sample.heatIn, sample.heatOut, sample.storage, sample.time,
                              sample.reason);
    if (steady_) {
        thermalConverged_ =
            thermalTracker_.evaluate(sample, residualTargets_, heatBalance_.turbulent);
        if (!stopRequested_ && thermalConverged_) {
            Logger::instance().log(
                0, QString(),
                QStringLiteral("Thermal convergence reached at iteration %1: final residuals and "
                               "heat imbalance below 1% for five consecutive iterations. "
                               "Requesting clean stop.")
                    .arg(QString::number(sample.time, 'g')));
            requestStop();
        }
    }
}

void Solver::parseLine(QStringView line)
{
    const bool balancing = heatBalance_.active;
    if (balancing)
        parseHeatBalanceLine(line.toString());

    const QChar first = line.at(0);
    if (first == u'S' || first == u's') {
        if (line.startsWith(QLatin1String("Solving for fluid region"), Qt::CaseInsensitive) ||
            line.startsWith(QLatin1String("Solving for solid region"), Qt::CaseInsensitive)) {
            regionKind_ = line.mid(12, 5).toString().toLower();
            regionName_ = line.toString().section(QLatin1Char(' '), 4, 4).trimmed();
            return;
        }
        if (line.startsWith(QLatin1String("surfaceFieldValue"), Qt::CaseInsensitive)) {
            static const QRegularExpression header(
                QStringLiteral("^surfaceFieldValue\\s+([A-Za-z0-9_.:-]+)(?:\\s+write)?\\s*:"),
                QRegularExpression::CaseInsensitiveOption);
            const QRegularExpressionMatch m = header.match(line);
            if (m.hasMatch()) {
                sfvObjectName_ = m.captured(1).trimmed();
                return;
            }
        }
    }
    if (line.startsWith(QLatin1String("Time ="))) {
        parseTimeLine(line);
        return;
    }
    ResidualLine residual;
    if (parseResidualLine(line, &residual)) {
        parseResidual(residual);
        return;
    }
    if (twoPhaseRun_) {
        if (vofFlowObjects_.contains(sfvObjectName_) && line.contains(QLatin1String("rhoPhi"))) {
            const double flow = parseVofPatchFlow(sfvObjectName_, line.toString());
            if (std::isfinite(flow)) {
                vofFlowSums_[sfvObjectName_] = flow;
                if (vofFlowSums_.size() == vofFlowObjects_.size()) {
                    double out = 0;
                    for (double v : std::as_const(vofFlowSums_))
                        out += v;
                    // Outflow through the boundary is positive in the log: the net inflow is
                    // its negation, and zero stays positive.
                    const double net = out == 0 ? 0.0 : -out;
                    vofFlowSums_.clear();
                    writeNetMassFlowFile(caseFolder_, net, lastTime_);
                    emit netMassFlowToMainWin(net);
                }
            }
        }
        return;
    }
    if (line.contains(QLatin1String(" of phi"))) {
        static const QRegularExpression flux(QStringLiteral(
            "sum\\(\\s*(?:\"|')?([A-Za-z0-9_.:-]+)(?:\"|')?\\s*\\)\\s+of\\s+phi(?:\\.[A-Za-z0-9_]+)?\\s*=\\s*"
            "([+-]?\\d+(?:\\.\\d+)?(?:[eE][+-]?\\d+)?)"));
        const QRegularExpressionMatch m = flux.match(line);
        if (m.hasMatch()) {
            parseFluxLine(m);
            return;
        }
    }
    // Continuity errors count only for the fluid region of a run without a full set of
    // inlet and outlet fluxes.
    const bool counts = regionKind_ == QLatin1String("fluid") &&
                        (conjugateRun_ || inletSet_.isEmpty() || outletSet_.isEmpty());
    if (counts && line.contains(QLatin1String("continuity"), Qt::CaseInsensitive)) {
        static const QRegularExpression continuity(
            QStringLiteral("time\\s+step\\s+continuity\\s+errors\\s*:\\s*sum\\s+local\\s*=\\s*"
                           "([+-]?\\d+(?:\\.\\d+)?(?:[eE][+-]?\\d+)?)\\s*,\\s*global\\s*=\\s*"
                           "([+-]?\\d+(?:\\.\\d+)?(?:[eE][+-]?\\d+)?)"),
            QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = continuity.match(line);
        double local = 0, global = 0;
        if (m.hasMatch() && finiteNumber(m.capturedView(1), &local) && finiteNumber(m.capturedView(2), &global) &&
            std::abs(local) > 1e-30)
            emit massFlowToMainWin(std::abs(local), std::abs(local - global));
    }
}

void Solver::parseTimeLine(QStringView line)
{
    QStringView value = line.mid(line.indexOf(QLatin1Char('=')) + 1).trimmed();
    if (value.endsWith(u's'))
        value.chop(1);
    double time = 0;
    if (!finiteNumber(value, &time))
        return;
    const bool newTime = std::isnan(lastTime_) || std::abs(time - lastTime_) > 1e-12;
    if (newTime) {
        checkCompletedIteration();
        vofFlowSums_.clear();
    }
    regionKind_.clear();
    regionName_.clear();
    const double nearest = std::round(time);
    if (steady_ && !stepCountedRun_ && std::abs(time - nearest) < 1e-12) {
        lastTime_ = time;
        if (int(nearest) != currentIteration_) {
            currentIteration_ = int(nearest);
            blockNewIteration_ = true;
        }
        transientCounting_ = false;
    } else if (newTime) {
        lastTime_ = time;
        currentIteration_ = ++timeStepCount_;
        blockNewIteration_ = true;
        transientCounting_ = true;
    }
    blockIteration_ = currentIteration_;
}

void Solver::parseResidual(const ResidualLine& r)
{
    const QString variable = r.variable.toString();
    if (variable.compare(QLatin1String("rho"), Qt::CaseInsensitive) == 0 &&
        r.solver.compare(QLatin1String("diagonal"), Qt::CaseInsensitive) == 0 && r.iterations == 0)
        return;
    // The initial residual measures how far the equations are from their solution; the final
    // one only how well one linear solve went. A value that is no finite number is no residual.
    double initial = 0;
    if (!finiteNumber(r.initial, &initial))
        return;
    const int iteration = std::max(currentIteration_, 1);
    if (iteration != residualIteration_) {
        residualIteration_ = iteration;
        residualsTaken_.clear();
        pendingResiduals_.clear();
    }
    // Only the first solve of a variable in an iteration counts (later correctors start from
    // an already improved field).
    const QString taken = regionName_ + QLatin1Char('/') + variable;
    if (residualsTaken_.contains(taken))
        return;
    residualsTaken_.insert(taken);
    const bool component = variable == QLatin1String("Ux") || variable == QLatin1String("Uy") ||
                           variable == QLatin1String("Uz");
    QString name = component ? QStringLiteral("U") : variable;
    if (regionKind_ == QLatin1String("solid") && (name == QLatin1String("h") || name == QLatin1String("T")))
        name = QStringLiteral("solid_") + name;
    if (name != QLatin1String("U")) {
        fileResidual(iteration, name, initial);
        return;
    }
    // The velocity residual is the magnitude of its three components' residuals.
    const QString key = regionName_ + QLatin1Char('/') + name;
    QList<double>& values = pendingResiduals_[key];
    values.append(initial);
    if (values.size() < 3)
        return;
    const double residual = std::sqrt(values[0] * values[0] + values[1] * values[1] + values[2] * values[2]);
    pendingResiduals_.remove(key);
    fileResidual(iteration, name, residual);
}

void Solver::fileResidual(int iteration, const QString& name, double residual)
{
    emit residualsToMainWin(iteration, residual, name, transientCounting_ ? lastTime_ : kNaN);
    latestResiduals_[name] = residual;
    residualIterations_[name] = currentIteration_;
    if (!regionName_.isEmpty()) {
        const QString qualified = regionName_ + QLatin1Char('/') +
                                  (name.startsWith(QLatin1String("solid_")) ? name.mid(6) : name);
        latestResiduals_[qualified] = residual;
        residualIterations_[qualified] = currentIteration_;
    }
    char number[32];
    std::snprintf(number, sizeof number, "%g", residual);
    residualRows_.append(QByteArray::number(iteration)).append(',').append(name.toUtf8()).append(',');
    residualRows_.append(number).append('\n');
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
        emit massFlowToMainWin(in, out);
        massFlowSent_ = true;
    }
}
