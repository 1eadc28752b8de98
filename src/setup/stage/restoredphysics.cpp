/*
 * Derives consistent physics flags from a stored configuration, names the solver application for a
 * set of choices, and finds a region by its role. The three functions are independent and keep no
 * state.
 */
#include "setup/stage/restoredphysics.h"

RestoredPhysics restoredPhysics(const setupConfig& stored, int simulationType)
{
    RestoredPhysics p;
    p.heatTransfer =
        simulationType == 2 || !stored.flow_type || stored.mixture || stored.heat_transfer;
    // Uses the heat transfer result just derived, not the stored flag, so it must come after it.
    p.radiationModel = p.heatTransfer ? stored.radiation_model : 0;
    p.acoustic = stored.flow_mode && stored.acoustic_model != 0;
    p.highSpeed = stored.high_speed && !stored.flow_type;
    return p;
}

QString solverApplicationName(const SolverChoice& c)
{
    // The order decides when several flags are set: VOF with mixture gives interFoam, and
    // conjugate heat transfer wins over the incompressible and high-speed rules.
    if (c.vof)
        return QStringLiteral("interFoam");
    if (c.mixture)
        return QStringLiteral("rhoReactingFoam");
    if (c.simulationType == 2)
        return c.steady ? QStringLiteral("chtMultiRegionSimpleFoam")
                        : QStringLiteral("chtMultiRegionFoam");
    if (c.incompressible && c.heatTransfer)
        return c.steady ? QStringLiteral("buoyantBoussinesqSimpleFoam")
                        : QStringLiteral("buoyantBoussinesqPimpleFoam");
    if (c.incompressible)
        return c.steady ? QStringLiteral("simpleFoam") : QStringLiteral("pimpleFoam");
    if (c.highSpeed)
        return QStringLiteral("sonicFoam");
    return c.steady ? QStringLiteral("rhoSimpleFoam") : QStringLiteral("rhoPimpleFoam");
}

QString firstRegionWithRole(const QMap<QString, QString>& roles, const QString& role)
{
    // QMap iterates in ascending key order, which makes the choice repeatable when several regions
    // share the role.
    for (auto it = roles.cbegin(); it != roles.cend(); ++it)
        if (it.value().compare(role, Qt::CaseInsensitive) == 0)
            return it.key();
    return {};
}
