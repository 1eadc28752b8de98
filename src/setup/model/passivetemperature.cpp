#include "setup/model/passivetemperature.h"

#include "setup/model/casetext.h"
#include "setup/model/meshreaders.h"
#include "setup/model/setup.h"

#include <QRegularExpression>

#include <algorithm>

namespace {

QString decimal(double value)
{
    return QString::number(value, 'g', 12);
}

}  // namespace

const QString kPassiveTemperatureObject = QStringLiteral("vrixTemperature");
const QString kTurbulentDiffusivityObject = QStringLiteral("vrixTurbulentDiffusivity");

bool passiveTemperatureRoute(const TemperatureRouteInputs& c)
{
    return c.incompressible && c.heatTransfer && !c.severalSpecies && !c.twoPhase && !c.conjugate &&
           !c.buoyancy && c.radiationModel == 0;
}

double fluidPrandtlNumber(const setupMaterial& m)
{
    const double nu = m.viscosity > 0 ? m.viscosity : 1.5e-5;
    const double rho = m.density > 0 ? m.density : 1.225;
    const double cp = m.specificHeat > 0 ? m.specificHeat : 1005.0;
    const double k = std::max(m.thermalConductivity, 0.0);
    return k > 0 && cp > 0 && rho * nu > 0 ? rho * nu * cp / k : 0.7;
}

bool transportsTemperature(const QString& controlDictText)
{
    static const QRegularExpression object(
        QStringLiteral("\\b") + kPassiveTemperatureObject +
        QStringLiteral("\\s*\\{[^{}]*\\btype\\s+scalarTransport\\s*;"));
    return object.match(stripDictionaryComments(controlDictText)).hasMatch();
}

bool caseHasPassiveTemperature(const QString& caseDir)
{
    return transportsTemperature(
        readFileWithoutComments(caseDir + QStringLiteral("/system/controlDict")));
}

bool Setup::passiveTemperature() const
{
    TemperatureRouteInputs inputs;
    inputs.incompressible = flow_type;
    inputs.heatTransfer = heat_transfer;
    inputs.severalSpecies = hasMultipleSpecies() || mixture;
    inputs.twoPhase = vof;
    inputs.buoyancy = buoyancy;
    inputs.radiationModel = radiation_model;
    if (!passiveTemperatureRoute(inputs))
        return false;
    // A conjugate case is one of two regions: the mesh's zones are read only when they decide.
    inputs.conjugate = simulation_type == 2 && readCellZoneNames(projectPath).size() >= 2;
    return passiveTemperatureRoute(inputs);
}

QString Setup::temperatureTransportFunctionText() const
{
    if (!passiveTemperature())
        return {};
    // The flow solver carries no energy equation: the temperature is transported with the
    // flow's own fluxes after each iteration, with the fluid's diffusivity nu/Pr and, under
    // turbulence, nut/Prt besides (the laminar and turbulent Prandtl numbers as factors).
    QString text = kPassiveTemperatureObject +
                   QStringLiteral("\n{ type scalarTransport; libs (\"libsolverFunctionObjects\"); "
                                  "field T; phi phi; alphaD ") +
                   decimal(1.0 / fluidPrandtlNumber(fluidMaterial)) + QStringLiteral("; alphaDt ") +
                   decimal(1.0 / kTurbulentPrandtlNumber) + QStringLiteral("; }\n");
    if (flow_mode)
        // The turbulent thermal diffusivity as the heat balance and the heat reports read it,
        // present from the first iteration on and written with the fields.
        text += kTurbulentDiffusivityObject +
                QStringLiteral("\n{ type reference; libs (\"libfieldFunctionObjects\"); "
                               "field nut; scale ") +
                decimal(1.0 / kTurbulentPrandtlNumber) +
                QStringLiteral("; offset 0; result alphat; executeControl timeStep; "
                               "executeInterval 1; writeControl writeTime; }\n");
    return text;
}
