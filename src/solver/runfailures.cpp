// Why a run failed, told from its output. The solver's lines are looked at as they pass the
// parser for the signs of a solution that blew up (a floating point exception, a residual or a
// Courant number that is no finite number, a Courant number far beyond the case's limit), for
// the solver's own fatal error, and for an MPI launcher's report of a rank that ended
// abnormally; the end of a failed run tells the user what they show. Only a solution that blew
// up is told to take a smaller time step.
#include "solver/casereaders.h"
#include "solver/dicttext.h"
#include "solver/outputtext.h"
#include "solver/solver.h"

#include <QDir>

#include <cmath>
#include <csignal>
#include <cstring>
#include <limits>

using namespace outputtext;

namespace {

// A Courant number this many times the case's limit (maxCo; maxAlphaCo for the interface
// number; 1 where the case sets none) is taken for a solution that blows up. A run kept near its
// limit by its time step never gets there, nor does one with a fixed step somewhat too large;
// a diverging run passes it within a few steps before its numbers overflow.
constexpr double kCourantBlowUp = 100;

// The line without the "[<rank>] " that the ranks of a parallel run put before their errors.
template <typename View>
View withoutRank(View line)
{
    if (size(line) < 4 || at(line, 0) != u'[')
        return line;
    qsizetype i = 1;
    while (i < size(line) && hasClass(line, i, kDigit))
        ++i;
    if (i == 1 || i >= size(line) || at(line, i) != u']')
        return line;
    return trimmed(mid(line, i + 1));
}

}  // namespace

void Solver::resetFailureNotes(const QString& controlDict)
{
    floatingPointException_ = false;
    stepsBegun_ = 0;
    trapFunctions_.clear();
    peakCourantRatio_ = 0;
    peakCourant_ = 0;
    peakOfInterface_ = false;
    fatalError_.clear();
    fatalLinesWanted_ = 0;
    rankEnded_.clear();
    const QString text = blankComments(controlDict);
    const double maxCo = readDictScalar(text, QStringLiteral("maxCo"));
    const double maxAlphaCo = readDictScalar(text, QStringLiteral("maxAlphaCo"));
    courantLimit_ = maxCo > 0 ? maxCo : 1.0;
    interfaceCourantLimit_ = maxAlphaCo > 0 ? maxAlphaCo : courantLimit_;
}

template <typename View>
bool Solver::noteFailureSign(View line)
{
    if (fatalLinesWanted_ > 0) {
        // The message of the fatal error: its first line, and the file and line it names.
        const View text = withoutRank(line);
        if (startsWith(text, "From function") || startsWith(text, "FOAM exiting") ||
            startsWith(text, "FOAM parallel run exiting")) {
            fatalLinesWanted_ = 0;
        } else if (fatalLinesWanted_ == 2) {
            fatalError_ += QLatin1Char('\n') + toQString(text);
            fatalLinesWanted_ = 1;
        } else if (startsWith(text, "file:")) {
            fatalError_ += QLatin1Char('\n') + toQString(text);
            fatalLinesWanted_ = 0;
        }
        return false;
    }
    const char16_t first = at(line, 0);
    if (first == u'C' || first == u'I') {
        const bool interface = first == u'I';
        if (!startsWith(line, interface ? "Interface Courant Number" : "Courant Number"))
            return false;
        const qsizetype max = find(line, "max:");
        if (max < 0)
            return true;
        const View number = trimmed(mid(line, max + 4));
        double value = 0;
        const double limit = interface ? interfaceCourantLimit_ : courantLimit_;
        const bool finite = finiteNumber(number, &value);
        if (!finite && !nonFiniteNumber(number))
            return true;
        const double ratio = finite ? std::abs(value) / limit : std::numeric_limits<double>::infinity();
        if (ratio > peakCourantRatio_) {
            peakCourantRatio_ = ratio;
            peakCourant_ = finite ? value : std::numeric_limits<double>::quiet_NaN();
            peakOfInterface_ = interface;
        }
        return true;
    }
    if (first == u'm') {
        // "mpirun noticed that process rank 1 with PID 0 on node x exited on signal 9 (Killed)."
        if (!startsWith(line, "mpirun noticed that process"))
            return false;
        if (rankEnded_.isEmpty())
            rankEnded_ = toQString(line);
        if (contains(line, "signal 8 ") || contains(line, "Floating point exception"))
            floatingPointException_ = true;
        return true;
    }
    if (first != u'#' && first != u'-' && first != u'[')
        return false;
    const View text = withoutRank(line);
    // The stack the solver prints when its floating point trap fires: "#1  Foam::sigFpe::...".
    if (at(text, 0) == u'#') {
        if (contains(text, "sigFpe"))
            floatingPointException_ = true;
        else if (floatingPointException_ && trapFunctions_.size() < 2)
            noteTrapFunction(toQString(text));
        return false;
    }
    // "--> FOAM FATAL ERROR: " or "--> FOAM FATAL IO ERROR: ", its message on the next line.
    if (fatalError_.isEmpty() && startsWith(text, "--> FOAM FATAL")) {
        const View header = trimmed(mid(text, 4));
        const qsizetype colon = find(header, ":");
        const View rest = colon < 0 ? View() : trimmed(mid(header, colon + 1));
        fatalError_ = toQString(colon < 0 ? header : mid(header, 0, colon));
        if (size(rest) > 0) {
            fatalError_ += QLatin1Char('\n') + toQString(rest);
            fatalLinesWanted_ = 1;
        } else {
            fatalLinesWanted_ = 2;
        }
    }
    return false;
}

// "#4  Foam::mixedEnergyFvPatchScalarField::updateCoeffs() at ??:?" gives the function's name,
// its template arguments and parameters left out; frames outside the program's namespace (the C
// library's) are passed over.
void Solver::noteTrapFunction(const QString& frame)
{
    const qsizetype start = frame.indexOf(QLatin1String("Foam::"));
    if (start < 0)
        return;
    QString name;
    int depth = 0;
    for (qsizetype i = start; i < frame.size(); ++i) {
        const QChar c = frame.at(i);
        if (c == u'<')
            ++depth;
        else if (c == u'>')
            --depth;
        else if (depth == 0 && (c == u'(' || c == u' '))
            break;
        else if (depth == 0)
            name += c;
    }
    trapFunctions_ << name;
}

template bool Solver::noteFailureSign(std::string_view line);
template bool Solver::noteFailureSign(QStringView line);

QString Solver::failureCause(int exitCode, QProcess::ExitStatus status) const
{
    const bool crashed = status != QProcess::NormalExit;
    QStringList signs;
    if (peakCourantRatio_ > kCourantBlowUp) {
        const QString number =
            peakOfInterface_ ? tr("interface Courant number") : tr("Courant number");
        signs << (std::isnan(peakCourant_)
                      ? tr("the %1 was not a finite number").arg(number)
                      : tr("the %1 reached %2 (%3 %4)")
                            .arg(number, QString::number(peakCourant_, 'g', 3),
                                 peakOfInterface_ ? QStringLiteral("maxAlphaCo")
                                                  : QStringLiteral("maxCo"),
                                 QString::number(peakOfInterface_ ? interfaceCourantLimit_
                                                                  : courantLimit_,
                                                 'g')));
    }
    if (divergenceReported_)
        signs << tr("a residual was not a finite number");
    const bool trapped = floatingPointException_ || (crashed && exitCode == SIGFPE);
    // A trap in the run's first step, with no other sign, comes before the solution could
    // diverge: from a value of the set-up that cannot be computed, which no time step mends.
    const bool setupTrap = trapped && signs.isEmpty() && stepsBegun_ <= 1;
    if (trapped && !setupTrap)
        signs << tr("the solver stopped on a floating point exception");
    QStringList parts;
    if (setupTrap)
        parts << tr("The solver stopped on a floating point exception in its first step, before "
                    "the solution could diverge: a value of the case's set-up could not be "
                    "computed%1. A smaller time step will not help.")
                     .arg(trapFunctions_.isEmpty()
                              ? QString()
                              : tr(" (in %1)").arg(trapFunctions_.join(tr(", called from "))));
    if (!signs.isEmpty()) {
        const QString seen = signs.size() == 1
                                 ? signs.first()
                                 : signs.mid(0, signs.size() - 1).join(QStringLiteral(", ")) +
                                       tr(" and ") + signs.last();
        parts << (steady_ ? tr("The solution diverged: %1.").arg(seen)
                          : tr("The transient solution appears unstable: %1. Try decreasing the "
                               "time step.")
                                .arg(seen));
    }
    const QString log = QDir::toNativeSeparators(
        caseFolder_ + QStringLiteral("/log.") +
        (application_.isEmpty() ? QStringLiteral("simpleFoam") : application_));
    if (!fatalError_.isEmpty()) {
        parts << tr("The solver stopped on an error:\n%1").arg(fatalError_);
    } else if (signs.isEmpty() && !setupTrap) {
        if (!rankEnded_.isEmpty())
            parts << tr("A process of the parallel run ended abnormally:\n%1").arg(rankEnded_);
        else if (crashed)
            parts << tr("The solver was ended by signal %1 (%2).")
                         .arg(exitCode)
                         .arg(QString::fromLocal8Bit(::strsignal(exitCode)));
        else
            parts << tr("The solver ended with exit code %1 without an error message.")
                         .arg(exitCode);
    }
    // The log is named for what it tells beyond the signs.
    if (signs.isEmpty() || !fatalError_.isEmpty())
        parts << tr("Its output is in %1.").arg(log);
    return parts.join(QStringLiteral("\n\n"));
}
