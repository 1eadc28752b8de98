/*
 * Tests numbers and single setup records against the limits of a case file and of physics, and
 * words each failure as a translated message for the user. The range helpers all rest on
 * isCaseNumber, and the record checks rest on those helpers. Ignition is checked in two steps:
 * ignitionErrors looks at the record alone, then ignitionRecordErrors compares it with the
 * temperature limit and with the domain, whose bounds polyMeshBounds can supply. A record of
 * another kind, or a disabled ignition, gives no messages.
 */
#include "setup/model/recordchecks.h"

#include "base/numberfields.h"
#include "setup/model/meshreaders.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

// The project reader checks case numbers against the same limit.
static_assert(numberRanges::caseNumber.lo == -kLargestCaseNumber &&
              numberRanges::caseNumber.hi == kLargestCaseNumber);

namespace {
QString tr(const char* text)
{
    return QCoreApplication::translate("Setup", text);
}

bool sameWord(const QString& value, const char* word)
{
    return value.trimmed().compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}
}  // namespace

bool isCaseNumber(double value)
{
    // NaN and infinities fail this comparison. Turned round into "not above the limit" it would
    // let NaN through.
    return std::abs(value) <= kLargestCaseNumber;
}

bool isFinitePositive(double value)
{
    return isCaseNumber(value) && value > 0.0;
}

bool finiteNonnegative(double value)
{
    return isCaseNumber(value) && value >= 0.0;
}

bool finiteInRange(double value, double lo, double hi)
{
    return isCaseNumber(value) && value >= lo && value <= hi;
}

QString inletSpeedRefusal(const QString& inlet, double u, double v, double w)
{
    // The limit applies to the length of the vector, not to each component: 8e4, 8e4 and 0 give
    // about 1.13e5 and are refused. std::hypot also avoids the overflow that squaring very large
    // components would cause.
    const double speed = std::hypot(u, v, w);
    if (!(speed > kFastestInletSpeed))
        return {};
    return tr("Inlet '%1': a velocity (x-, y- and z-Velocity) of %2 m/s is beyond the %3 m/s no "
              "real flow reaches. Enter a smaller velocity.")
        .arg(inlet, QString::number(speed, 'g', 3), QString::number(kFastestInletSpeed, 'f', 0));
}

QString highSpeedHeatFluxRefusal(const QString& wall)
{
    const QString reason =
        tr("A high-speed (sonicFoam) case takes no heat-flux wall: the solver's heat-flux "
           "condition cannot be evaluated with its internal-energy equation and stops it at its "
           "first step. Set the wall's temperature instead, or use subsonic compressible flow.");
    return wall.isEmpty() ? reason : tr("Wall '%1': ").arg(wall) + reason;
}

double wallFluxConductivity(double fluidConductivity)
{
    // Zero and negative conductivities become 1e-12, so the division stays defined; a flux of 1
    // then gives a gradient of 1e12, still a case number.
    return std::max(fluidConductivity, 1e-12);
}

bool isFanInterface(const strInterface& interface)
{
    return sameWord(interface.interfaceType, "Fan");
}

bool isFanOrPorousInterface(const strInterface& interface)
{
    return isFanInterface(interface) || sameWord(interface.interfaceType, "Porous");
}

bool isViscousInertialPorous(const strInterface& interface)
{
    return sameWord(interface.porousModel, "Viscous/Inertial");
}

QStringList fanErrors(const strInterface& f)
{
    QStringList errors;
    if (!isFanInterface(f))
        return errors;
    const auto add = [&](const char* text) {
        errors << tr("Fan '%1': ").arg(f.geometryName) + tr(text);
    };
    if (!finiteNonnegative(f.pressureRise))
        add("pressure rise must be finite and nonnegative; use Reverse to change direction.");
    if (!isCaseNumber(f.swirlAngle) || std::abs(f.swirlAngle) > 89.0)
        add("swirl angle must be between -89 and 89 degrees.");
    // Only an angle of exactly zero skips these checks. A refused angle, NaN included, still has
    // its centre and diameters checked, so the user sees all the messages at once.
    if (!(f.swirlAngle == 0.0)) {
        if (!isCaseNumber(f.fanCenterX) || !isCaseNumber(f.fanCenterY) ||
            !isCaseNumber(f.fanCenterZ))
            add("centre coordinates must be finite.");
        // Equal diameters are refused, while a hub of 0 is allowed. Together the tests also force
        // the tip above zero.
        if (!isCaseNumber(f.hubDiameter) || !isCaseNumber(f.tipDiameter) || f.hubDiameter < 0.0 ||
            !(f.hubDiameter < f.tipDiameter))
            add("diameters must satisfy 0 <= hub < tip.");
    }
    return errors;
}

QStringList porousInterfaceErrors(const strInterface& f)
{
    if (!sameWord(f.interfaceType, "Porous"))
        return {};
    const QString prefix = tr("Porous interface '%1': ").arg(f.geometryName);
    // Only the chosen model's coefficients are looked at, so a bad value left in the other model's
    // fields does not matter.
    if (isViscousInertialPorous(f)) {
        if (!finiteNonnegative(f.porousLinear) || !finiteNonnegative(f.porousQuadratic))
            return {prefix +
                    tr("linear and quadratic coefficients must be finite and nonnegative.")};
        return {};
    }
    if (sameWord(f.porousModel, "Simple")) {
        if (!finiteNonnegative(f.ksi))
            return {prefix + tr("loss coefficient must be finite and nonnegative.")};
        return {};
    }
    return {prefix + tr("select a valid resistance model.")};
}

QStringList ignitionErrors(const setupIgnition& ignition)
{
    QStringList errors;
    if (!ignition.enabled)
        return errors;
    if (!isCaseNumber(ignition.temperature) || !(ignition.temperature > 0.0))
        errors << tr("Ignition: temperature must be finite and above 0 K.");
    const char* axes[3] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; ++i) {
        const double lo = ignition.boxMin[i];
        const double hi = ignition.boxMax[i];
        // Equal limits are refused too, since the box would have no thickness on that axis. Each
        // axis adds its own message.
        if (!isCaseNumber(lo) || !isCaseNumber(hi) || !(lo < hi))
            errors << tr("Ignition: %1 minimum must be finite and smaller than its maximum.")
                          .arg(QLatin1String(axes[i]));
    }
    return errors;
}

std::optional<DomainBounds> polyMeshBounds(const QString& polyMeshFolder)
{
    const auto points = readPolyMeshPointsExact(polyMeshFolder + QStringLiteral("/points"));
    if (points.empty())
        return std::nullopt;
    // Both corners start at the first point rather than at zero; a mesh spanning x = 5 to 7 would
    // otherwise get a minimum of 0.
    DomainBounds bounds{{points[0][0], points[0][1], points[0][2]},
                        {points[0][0], points[0][1], points[0][2]}};
    for (const auto& p : points)
        for (int i = 0; i < 3; ++i) {
            bounds.min[i] = std::min(bounds.min[i], p[size_t(i)]);
            bounds.max[i] = std::max(bounds.max[i], p[size_t(i)]);
        }
    return bounds;
}

QStringList ignitionRecordErrors(const setupIgnition& ignition,
                                 const std::optional<DomainBounds>& domain)
{
    QStringList errors = ignitionErrors(ignition);
    // The comparisons below need finite numbers and an ordered box, so they wait until the record
    // passes on its own. A disabled record also has an empty list here, which is why the flag is
    // tested again.
    if (!ignition.enabled || !errors.isEmpty())
        return errors;
    if (ignition.temperature > kIgnitionTemperatureLimit)
        errors << tr("Ignition: the temperature %1 K lies above %2 K, which no flame reaches.")
                      .arg(QString::number(ignition.temperature, 'g', 6))
                      .arg(kIgnitionTemperatureLimit);
    // Unknown bounds skip the overlap test and do not count as an error.
    if (domain) {
        bool overlaps = true;
        // The box must overlap the domain on all three axes, and touching is not enough. With a
        // domain from x = 0 to 1, a box from 1 to 2 fails because 1 < 1 is false, while one from
        // 0.9 to 2 passes.
        for (int i = 0; i < 3; ++i)
            overlaps = overlaps && ignition.boxMin[i] < domain->max[i] &&
                       ignition.boxMax[i] > domain->min[i];
        const auto corner = [](const setupVector& v) {
            return QStringLiteral("(%1, %2, %3)")
                .arg(QString::number(v[0], 'g', 6), QString::number(v[1], 'g', 6),
                     QString::number(v[2], 'g', 6));
        };
        if (!overlaps)
            errors << tr("Ignition: the box from %1 to %2 m lies outside the domain, which spans "
                         "%3 to %4 m.")
                          .arg(corner(ignition.boxMin), corner(ignition.boxMax),
                               corner(domain->min), corner(domain->max));
    }
    return errors;
}

QStringList porousZoneErrors(const QString& zoneName, const setupPorousZoneResistance& r,
                             double ksiX, double ksiY, double ksiZ, double length)
{
    // The model is compared as stored: a stray blank makes it unsupported.
    static const char* const axes[3] = {"X", "Y", "Z"};
    bool simple = false;
    // Failing fields are gathered here and named together in one message: a viscous Y of -1 and a
    // NaN inertial Z end it with "(viscous Y, inertial Z)".
    QStringList fields;
    if (r.model.compare(QLatin1String("Viscous/Inertial"), Qt::CaseInsensitive) == 0) {
        for (int i = 0; i < 3; ++i)
            if (!finiteNonnegative(r.viscous[i]))
                fields << tr("viscous %1").arg(QLatin1String(axes[i]));
        for (int i = 0; i < 3; ++i)
            if (!finiteNonnegative(r.inertial[i]))
                fields << tr("inertial %1").arg(QLatin1String(axes[i]));
    } else if (r.model.compare(QLatin1String("Simple"), Qt::CaseInsensitive) == 0) {
        simple = true;
        const double ksi[3] = {ksiX, ksiY, ksiZ};
        for (int i = 0; i < 3; ++i)
            if (!finiteNonnegative(ksi[i]))
                fields << tr("loss coefficient %1").arg(QLatin1String(axes[i]));
        // The length must be above zero, while the loss coefficients may be zero.
        if (!(isCaseNumber(length) && length > 0.0))
            fields << tr("length");
    } else {
        return {tr("Porous zone '%1': unsupported resistance model.").arg(zoneName)};
    }
    if (fields.isEmpty())
        return {};
    // Passing the three texts in one arg call keeps a "%2" inside the zone name from being
    // replaced as a place marker.
    return {tr("Porous zone '%1': enter finite, nonnegative resistance coefficients%2 (%3).")
                .arg(zoneName, simple ? tr(" and a positive length") : QString(),
                     fields.join(QStringLiteral(", ")))};
}
