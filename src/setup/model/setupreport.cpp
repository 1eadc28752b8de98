#include "base/reportdocument.h"
#include "setup/model/boundaryjson.h"
#include "setup/model/casejson.h"
#include "setup/model/casetext.h"
#include "setup/model/dictentries.h"
#include "setup/model/setup.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QLocale>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// The value entries at the top of an OpenFOAM dictionary file, comments left out, each value
// with its blanks simplified; empty when the file cannot be read.
QMap<QString, QString> topLevelValues(const QString& path)
{
    const QString text = readFileWithoutComments(path);
    QMap<QString, QString> values;
    for (const DictionaryEntry& e : scanDictionaryEntries(text, 0, int(text.size())))
        if (!e.isBlock && !values.contains(e.name))
            values.insert(e.name, text.mid(e.start, e.end - e.start).simplified());
    return values;
}

// The number a value ends with: "1000", or the value of a dimensioned entry
// ("[0 0 0 1 0 0 0] 300").
std::optional<double> trailingNumber(const QString& value)
{
    bool ok = false;
    const double x = QLocale::c().toDouble(value.section(QLatin1Char(' '), -1), &ok);
    return ok && std::isfinite(x) ? std::optional<double>(x) : std::nullopt;
}

// The vector of a uniformDimensionedVectorField ("value (0 0 -9.81);").
std::optional<QJsonArray> vectorValue(const QMap<QString, QString>& entries)
{
    static const QRegularExpression vector(
        QStringLiteral("^\\(\\s*(\\S+)\\s+(\\S+)\\s+(\\S+)\\s*\\)$"));
    const QRegularExpressionMatch m = vector.match(entries.value(QStringLiteral("value")));
    if (!m.hasMatch())
        return std::nullopt;
    QJsonArray out;
    for (int i = 1; i <= 3; ++i) {
        const std::optional<double> x = trailingNumber(m.captured(i));
        if (!x)
            return std::nullopt;
        out.append(*x);
    }
    return out;
}

}  // namespace

void Setup::emitSetupReport()
{
    QJsonObject section;
    QJsonObject material{{QStringLiteral("Name"), fluidMaterial.name},
                         {QStringLiteral("rho"), fluidMaterial.density},
                         {QStringLiteral("nu"), fluidMaterial.viscosity},
                         {QStringLiteral("Cp"), fluidMaterial.specificHeat},
                         {QStringLiteral("k"), fluidMaterial.thermalConductivity}};
    // A compressible gas has no one density: the case's is p / (R T), given here at the
    // reference pressure and the initial temperature.
    if (!flow_type && !vof) {
        const double molarMass =
            fluidMaterial.molecularWeight > 0 ? fluidMaterial.molecularWeight : 28.966;
        const double temperature = initialTemperature();
        material.insert(QStringLiteral("pRef"), pRef);
        material.insert(QStringLiteral("TRef"), temperature);
        material.insert(QStringLiteral("rhoRef"),
                        pRef * molarMass / (8314.46261815324 * temperature));
    }
    section.insert(QStringLiteral("material"), material);

    QJsonObject run{{QStringLiteral("steady"), steady},
                    {QStringLiteral("adaptive"), !steady && adaptive},
                    {QStringLiteral("maxIter"), iteration_number},
                    {QStringLiteral("dt"), time_step},
                    {QStringLiteral("totalTime"), total_step}};
    // How often the run saves is what the written case says: a steady run's interval follows
    // its iterations, and a run by run time saves in seconds. Without a case there is nothing
    // the report could claim.
    const QMap<QString, QString> control =
        topLevelValues(casePath + QStringLiteral("/system/controlDict"));
    if (const std::optional<double> interval =
            trailingNumber(control.value(QStringLiteral("writeInterval")))) {
        run.insert(QStringLiteral("writeControl"), control.value(QStringLiteral("writeControl")));
        run.insert(QStringLiteral("writeInterval"), *interval);
        if (const std::optional<double> step =
                trailingNumber(control.value(QStringLiteral("deltaT"))))
            run.insert(QStringLiteral("deltaT"), *step);
    }
    section.insert(QStringLiteral("run"), run);

    QJsonObject physics{{QStringLiteral("incompress"), flow_type},
                        {QStringLiteral("highSpeed"), high_speed},
                        {QStringLiteral("heat"), heat_transfer},
                        {QStringLiteral("turbulent"), flow_mode},
                        {QStringLiteral("model"), turbulenceModelName},
                        {QStringLiteral("acousticModel"), acoustic_model},
                        {QStringLiteral("acousticSoundSpeed"), acoustic_sound_speed},
                        {QStringLiteral("vof"), vof}};
    // Gravity as the case holds it: a conjugate case's fluid region has a file of its own (only
    // under buoyancy). The compressible and reacting solvers leave a g file unread: their runs
    // have no gravity, whatever the file says.
    static const QStringList gravitySolvers{
        QStringLiteral("buoyantBoussinesqSimpleFoam"),
        QStringLiteral("buoyantBoussinesqPimpleFoam"), QStringLiteral("chtMultiRegionSimpleFoam"),
        QStringLiteral("chtMultiRegionFoam"), QStringLiteral("interFoam")};
    const QString constant = casePath + QStringLiteral("/constant");
    const QString regionGravity =
        constant + QLatin1Char('/') + fluidRegionName() + QStringLiteral("/g");
    const std::optional<QJsonArray> g = vectorValue(topLevelValues(
        QFileInfo::exists(regionGravity) ? regionGravity : constant + QStringLiteral("/g")));
    if (g && gravitySolvers.contains(control.value(QStringLiteral("application")))) {
        const bool acting = std::any_of(g->cbegin(), g->cend(),
                                        [](const QJsonValue& v) { return v.toDouble() != 0.0; });
        physics.insert(QStringLiteral("buoyancy"), acting);
        physics.insert(QStringLiteral("g"), *g);
        // A Boussinesq fluid's density follows its temperature about the reference one.
        const QMap<QString, QString> transport =
            topLevelValues(constant + QStringLiteral("/transportProperties"));
        const std::optional<double> reference =
            trailingNumber(transport.value(QStringLiteral("TRef")));
        const std::optional<double> beta = trailingNumber(transport.value(QStringLiteral("beta")));
        if (acting && reference && beta) {
            physics.insert(QStringLiteral("TRef"), *reference);
            physics.insert(QStringLiteral("beta"), *beta);
        }
    }
    section.insert(QStringLiteral("physics"), physics);
    if (combustion_model != 0)
        section.insert(
            QStringLiteral("combustion"),
            QJsonObject{
                {QStringLiteral("model"), combustion_model},
                {QStringLiteral("closure"),
                 flow_mode ? QStringLiteral("EDM") : QStringLiteral("laminar")},
                {QStringLiteral("mechanism"), reaction_mechanism},
                {QStringLiteral("materials"), speciesMaterialsToJson(combustion_materials)},
                // What the case got: no writer patches an ignition region into it
                // (the case only clears a stale setFieldsDict), whatever the kept
                // record holds.
                {QStringLiteral("ignition"), QJsonObject{{QStringLiteral("enabled"), false}}}});
    if (vof)
        section.insert(QStringLiteral("vof"),
                       QJsonObject{{QStringLiteral("phase1"), setupMaterialToJson(phase1_properties)},
                                   {QStringLiteral("phase2"), setupMaterialToJson(phase2_properties)},
                                   {QStringLiteral("surfaceTension"), surface_tension},
                                   {QStringLiteral("initialConditions"),
                                    vofInitialConditionToJson(vof_initial_conditions)}});
    section.insert(QStringLiteral("numCore"), num_core);
    section.insert(QStringLiteral("boundaries"),
                   QJsonObject{{QStringLiteral("inlet"), inletToReportJson(inlets)},
                               {QStringLiteral("outlet"), outletToReportJson(outlets)},
                               {QStringLiteral("walls"), wallToReportJson(walls)},
                               {QStringLiteral("symmetry"), symmetryToReportJson(symmetries)},
                               {QStringLiteral("interface"), interfaceToReportJson(interfaces)}});
    mergeReportSection(projectPath, QStringLiteral("setup"), section);
}
