#include "base/magnitude.h"
#include "solver/outputtext.h"
#include "solver/solver.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

using namespace outputtext;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The helpers of the hand-made reader are inlined: they run a few times per character.
// A run of characters of a number as the solver prints it ("[0-9eE+\-.]+").
template <typename View>
Q_ALWAYS_INLINE View numberRun(View text, qsizetype* at)
{
    const qsizetype start = *at;
    while (*at < size(text) && hasClass(text, *at, kNumberChar))
        ++*at;
    return mid(text, start, *at - start);
}

template <typename View>
Q_ALWAYS_INLINE void skipSpace(View text, qsizetype* at)
{
    while (*at < size(text) && hasClass(text, *at, kSpace))
        ++*at;
}

template <typename View>
Q_ALWAYS_INLINE bool literal(View text, qsizetype* at, std::string_view word)
{
    if (!startsWith(mid(text, *at), word))
        return false;
    *at += qsizetype(word.size());
    return true;
}

// "<label> = <number>": the number, empty when the text is otherwise. A solver that has
// diverged prints "nan", "-nan" or "inf" in place of the number: such a word is taken too.
template <typename View>
Q_ALWAYS_INLINE View labelledNumber(View text, qsizetype* at, std::string_view label)
{
    if (!literal(text, at, label))
        return {};
    skipSpace(text, at);
    if (!literal(text, at, "="))
        return {};
    skipSpace(text, at);
    const qsizetype start = *at;
    const View number = numberRun(text, at);
    const bool signOnly = size(number) == 1 &&
                          (outputtext::at(number, 0) == u'-' || outputtext::at(number, 0) == u'+');
    if (size(number) == 0 || signOnly)
        for (std::string_view word : {std::string_view("nan"), std::string_view("inf")})
            if (startsWith(mid(text, *at), word, Qt::CaseInsensitive)) {
                *at += qsizetype(word.size());
                return mid(text, start, *at - start);
            }
    return number;
}

// The residual line read by hand: it is most of a solver's output.
// Without `details`, the solver and the iteration count are left out: only a "rho" line needs
// them.
template <typename View>
bool parseResidualLineOf(View line, ResidualLineOf<View>* out, bool details = true)
{
    const qsizetype found = find(line, "Solving for");
    if (found < 0)
        return false;
    qsizetype at = found + 11;
    const qsizetype nameStart = at;
    skipSpace(line, &at);
    if (at == nameStart)
        return false;
    const qsizetype variableStart = at;
    while (at < size(line) && hasClass(line, at, kWordChar))
        ++at;
    if (at == variableStart || at >= size(line) || outputtext::at(line, at) != u',')
        return false;
    out->variable = mid(line, variableStart, at - variableStart);
    ++at;
    skipSpace(line, &at);
    out->initial = labelledNumber(line, &at, "Initial residual");
    if (size(out->initial) == 0)
        return false;
    skipSpace(line, &at);
    if (!literal(line, &at, ","))
        return false;
    skipSpace(line, &at);
    out->final = labelledNumber(line, &at, "Final residual");
    if (size(out->final) == 0)
        return false;
    out->iterations = -1;
    out->solver = {};
    if (!details)
        return true;
    // ", No Iterations <n>"
    qsizetype tail = at;
    if (literal(line, &tail, ",")) {
        skipSpace(line, &tail);
        if (literal(line, &tail, "No Iterations")) {
            skipSpace(line, &tail);
            const qsizetype digits = tail;
            while (tail < size(line) && hasClass(line, tail, kDigit))
                ++tail;
            if (tail > digits)
                out->iterations = digitsValue(mid(line, digits, tail - digits));
        }
    }
    // "<solver>:" with blanks before "Solving for"
    qsizetype back = found;
    while (back > 0 && hasClass(line, back - 1, kSpace))
        --back;
    if (back > 0 && outputtext::at(line, back - 1) == u':') {
        qsizetype wordEnd = back - 1, wordStart = wordEnd;
        while (wordStart > 0 && hasClass(line, wordStart - 1, kWordChar))
            --wordStart;
        out->solver = mid(line, wordStart, wordEnd - wordStart);
    }
    return true;
}

// The variable as UTF-8 bytes: a plain ASCII line's are its own.
std::string_view variableBytes(std::string_view variable, QByteArray*)
{
    return variable;
}

std::string_view variableBytes(QStringView variable, QByteArray* storage)
{
    *storage = variable.toUtf8();
    return {storage->constData(), size_t(storage->size())};
}

}  // namespace

bool parseResidualLine(QStringView line, ResidualLine* residual)
{
    return parseResidualLineOf(line, residual);
}

bool parseResidualLine(std::string_view line, ResidualLineOf<std::string_view>* residual)
{
    return parseResidualLineOf(line, residual);
}

template <typename View>
bool Solver::parseResidualOf(View line)
{
    ResidualLineOf<View> r;
    if (!parseResidualLineOf(line, &r, false))
        return false;
    if (equals(r.variable, "rho", Qt::CaseInsensitive) && parseResidualLineOf(line, &r) &&
        equals(r.solver, "diagonal", Qt::CaseInsensitive) && r.iterations == 0)
        return true;
    // The initial residual measures how far the equations are from their solution; the final
    // one only how well one linear solve went. A value that is no finite number is no residual;
    // one that is not a number or too large for any means that the solution has diverged.
    double initial = 0;
    if (!finiteNumber(r.initial, &initial)) {
        if (nonFiniteNumber(r.initial))
            reportDivergence(toQString(r.variable));
        return true;
    }
    QByteArray storage;
    parseResidual(variableBytes(r.variable, &storage), initial);
    return true;
}

template bool Solver::parseResidualOf(std::string_view line);
template bool Solver::parseResidualOf(QStringView line);

void Solver::setRegion(const QString& kind, const QString& name)
{
    solidRegion_ = kind == QLatin1String("solid");
    fluidRegion_ = kind == QLatin1String("fluid");
    regionName_ = name;
    const auto found = std::find(regionNames_.cbegin(), regionNames_.cend(), name);
    regionId_ = int(found - regionNames_.cbegin());
    if (found == regionNames_.cend())
        regionNames_.push_back(name);
}

int Solver::residualSlot(std::string_view variable)
{
    // The solver prints its variables in the same order every iteration: the search starts
    // after the slot found last.
    const size_t count = residualSlots_.size();
    size_t i = size_t(slotHint_) < count ? size_t(slotHint_) : 0;
    for (size_t n = 0; n < count; ++n, i = i + 1 == count ? 0 : i + 1)
        if (residualSlots_[i].region == regionId_ && residualSlots_[i].variable == variable) {
            slotHint_ = int(i + 1);
            return int(i);
        }
    ResidualSlot slot;
    slot.region = regionId_;
    slot.variable = std::string(variable);
    slot.component = variable == "Ux" ? 0 : variable == "Uy" ? 1 : variable == "Uz" ? 2 : -1;
    const QString plain = slot.component >= 0
                              ? QStringLiteral("U")
                              : QString::fromUtf8(variable.data(), qsizetype(variable.size()));
    for (int solid : {0, 1}) {
        QString name = plain;
        if (solid && (name == QLatin1String("h") || name == QLatin1String("T")))
            name = QStringLiteral("solid_") + name;
        slot.name[solid] = name;
        slot.nameUtf8[solid] = name.toUtf8();
        if (!regionNames_[size_t(regionId_)].isEmpty())
            slot.qualified[solid] = regionNames_[size_t(regionId_)] + QLatin1Char('/') +
                                    (name.startsWith(QLatin1String("solid_")) ? name.mid(6) : name);
    }
    residualSlots_.push_back(std::move(slot));
    return int(residualSlots_.size() - 1);
}

void Solver::parseResidual(std::string_view variable, double initial)
{
    const int iteration = std::max(currentIteration_, 1);
    if (iteration != residualIteration_) {
        residualIteration_ = iteration;
        residualsTaken_.clear();
        pendingResiduals_.clear();
    }
    // Only the first solve of a variable in an iteration counts (later correctors start from
    // an already improved field).
    const int slot = residualSlot(variable);
    if (std::find(residualsTaken_.cbegin(), residualsTaken_.cend(), slot) != residualsTaken_.cend())
        return;
    residualsTaken_.push_back(slot);
    const bool solid = solidRegion_;
    const int component = residualSlots_[size_t(slot)].component;
    if (component < 0) {
        fileResidual(iteration, residualSlots_[size_t(slot)], solid, initial);
        return;
    }
    // The velocity residual is the magnitude of its components' residuals. A component the
    // mesh does not resolve is zero by the geometry, and its residual is noise.
    if (!(velocityComponents_ & (1u << component)))
        return;
    auto pending = std::find_if(pendingResiduals_.begin(), pendingResiduals_.end(),
                                [&](const PendingVelocity& p) { return p.region == regionId_; });
    if (pending == pendingResiduals_.end())
        pending = pendingResiduals_.insert(pendingResiduals_.end(), PendingVelocity{regionId_});
    pending->values[pending->count++] = initial;
    if (pending->count < std::popcount(velocityComponents_))
        return;
    const double* v = pending->values;
    const double residual =
        vectorMagnitude(v[0], pending->count > 1 ? v[1] : 0.0, pending->count > 2 ? v[2] : 0.0);
    pendingResiduals_.erase(pending);
    // Components near the largest double make a magnitude no double holds.
    if (!std::isfinite(residual)) {
        reportDivergence(residualSlots_[size_t(slot)].name[solid]);
        return;
    }
    fileResidual(iteration, residualSlots_[size_t(slot)], solid, residual);
}

void Solver::fileResidual(int iteration, ResidualSlot& slot, bool solid, double residual)
{
    const QString& name = slot.name[solid];
    const QString& qualified = slot.qualified[solid];
    const QByteArray& nameUtf8 = slot.nameUtf8[solid];
    ++filingDepth_;
    report(&Solver::residualsToMainWin, iteration, residual, name,
           transientCounting_ ? lastTime_ : kNaN);
    // The slot's entries are looked up once, not on every residual; a receiver of the signal
    // may have emptied the map, which makes them be looked up again.
    if (slot.latestGeneration != latestGeneration_) {
        slot.latestGeneration = latestGeneration_;
        for (int kind : {0, 1})
            slot.latest[kind] = slot.latestQualified[kind] = nullptr;
    }
    const LatestResidual latest{residual, currentIteration_};
    if (!slot.latest[solid])
        slot.latest[solid] = &latestResiduals_[name];
    *slot.latest[solid] = latest;
    if (!qualified.isEmpty()) {
        if (!slot.latestQualified[solid])
            slot.latestQualified[solid] = &latestResiduals_[qualified];
        *slot.latestQualified[solid] = latest;
    }
    // "<iteration>,<name>,<residual as %g>" put together on the stack, appended at once.
    char row[128];
    char* end = std::to_chars(row, row + 16, iteration).ptr;
    *end++ = ',';
    if (nameUtf8.size() > 64) {
        residualRows_.append(row, end - row).append(nameUtf8);
        end = row;
    } else {
        std::memcpy(end, nameUtf8.constData(), size_t(nameUtf8.size()));
        end += nameUtf8.size();
    }
    *end++ = ',';
    end = printG(end, residual);
    *end++ = '\n';
    residualRows_.append(row, end - row);
    if (--filingDepth_ == 0)
        retiredSlots_.clear();
}

void Solver::reportDivergence(const QString& variable)
{
    // Once per run: a diverged solver prints nothing else for every variable and iteration.
    if (divergenceReported_)
        return;
    divergenceReported_ = true;
    const QString text = tr("The solution has diverged: the %1 residual of iteration %2 is not a "
                            "finite number.")
                             .arg(variable)
                             .arg(std::max(currentIteration_, 1));
    logInOrder(2, QStringLiteral("ERR_DIVERGED"), text);
    report(&Solver::statusMessageToMainWin, text);
}
