#include "project/readerparts.h"

#include "project/fileread.h"
#include "project/projectfiles.h"
#include "setup/model/casejson.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <cmath>

namespace {
QString text(const QJsonObject& o, const char* key, const QString& fallback = QString())
{
    return o.value(QLatin1String(key)).toString(fallback);
}

// The solver's time step of a case: the first deltaT entry that starts a line, comments removed.
double caseDeltaT(const QString& controlDict)
{
    QByteArray bytes;
    if (!readRegularFile(controlDict, projectFileLimit(), bytes))
        return 0.0;
    QString content = QString::fromUtf8(bytes);
    static const QRegularExpression comments(QStringLiteral("/\\*[\\s\\S]*?\\*/|//[^\\n]*"));
    static const QRegularExpression deltaT(
        QStringLiteral("(?:^|\\n)\\s*deltaT\\s+([0-9.eE+\\-]+)\\s*;"));
    content.remove(comments);
    const QRegularExpressionMatch m = deltaT.match(content);
    return m.hasMatch() ? m.captured(1).toDouble() : 0.0;
}

// Such files store a time step and a step count whose product is the time between two written
// results; the product is kept and the time step becomes the case's own.
void convertHighSpeedTimeStep(const QString& fileFolder, setupConfig& cfg)
{
    const double between = cfg.write_interval * cfg.time_step;
    double dt = std::min(1e-5, cfg.time_step);
    for (const char* caseFolder : {"Solution", "Setup"}) {
        const double value = caseDeltaT(fileFolder + QLatin1Char('/') + QLatin1String(caseFolder) +
                                        QStringLiteral("/system/controlDict"));
        if (std::isfinite(value) && value > 0.0) {
            dt = value;
            break;
        }
    }
    const double n = std::ceil(between / dt - 1e-10);
    if (std::isfinite(between) && between > 0.0 && std::isfinite(n) && n >= 1.0 &&
        n <= 2147483647.0) {
        cfg.write_interval = int(n);
        cfg.time_step = between / n;
    }
}

void readPhysics(const QJsonObject& s, setupConfig& cfg)
{
    cfg.steady = s.value(QStringLiteral("steady")).toBool(true);
    cfg.iteration_number = s.value(QStringLiteral("iteration_number")).toInt(100);
    cfg.time_step = s.value(QStringLiteral("time_step")).toDouble(0.1);
    cfg.total_step = s.value(QStringLiteral("total_step")).toDouble(1.0);
    cfg.write_interval = s.value(QStringLiteral("write_interval")).toInt(5);
    if (cfg.write_interval < 2)
        cfg.write_interval = 1;
    cfg.model = s.value(QStringLiteral("model")).toInt(1);
    cfg.flow_type = s.value(QStringLiteral("flow_type")).toBool(true);
    cfg.high_speed = s.value(QStringLiteral("high_speed")).toBool(false) && !cfg.flow_type;
    cfg.flow_mode = s.value(QStringLiteral("flow_mode")).toBool(false);
    cfg.heat_transfer = s.value(QStringLiteral("heat_transfer")).toBool(false);
    cfg.radiation_model = s.value(QStringLiteral("radiation_model")).toInt(0);
    cfg.acoustic_model =
        cfg.flow_mode && s.value(QStringLiteral("acoustic_model")).toInt(0) == 1 ? 1 : 0;
    cfg.acoustic_sound_speed = s.value(QStringLiteral("acoustic_sound_speed")).toDouble(343.0);
    cfg.mixture = s.value(QStringLiteral("mixture")).toBool(false);
    cfg.combustion_model = s.value(QStringLiteral("combustion_model")).toInt(0);
    cfg.combustion_materials =
        speciesMaterialsFromJson(s.value(QStringLiteral("combustion_materials")).toObject());
    cfg.ignition = ignitionFromJson(s.value(QStringLiteral("ignition")).toObject());
    cfg.reaction_mechanism = text(s, "reaction_mechanism", cfg.reaction_mechanism);
    cfg.vof = s.value(QStringLiteral("vof")).toBool(false);
    cfg.surface_tension = s.value(QStringLiteral("surface_tension")).toDouble(cfg.surface_tension);
    cfg.vof_initial_conditions =
        vofInitialConditionFromJson(s.value(QStringLiteral("vof_initial_conditions")).toObject());

    // Two-phase flow excludes species and heat; combustion needs a compressible mixture with
    // heat; a high-speed run never steps adaptively.
    bool readAdaptive = true;
    if (cfg.vof) {
        cfg.mixture = false;
        cfg.combustion_model = 0;
        cfg.flow_type = true;
        cfg.high_speed = false;
        cfg.heat_transfer = false;
        cfg.radiation_model = 0;
        cfg.acoustic_model = 0;
    } else if (cfg.combustion_model == 1) {
        cfg.mixture = true;
        cfg.flow_type = false;
        cfg.high_speed = false;
        cfg.heat_transfer = true;
    } else if (cfg.high_speed) {
        cfg.adaptive = false;
        readAdaptive = false;
    }
    if (readAdaptive) {
        const bool fallback =
            cfg.vof || cfg.combustion_model == 1 || (cfg.flow_mode && cfg.model == 3);
        cfg.adaptive = s.value(QStringLiteral("adaptive")).toBool(fallback);
    }
}

void readMaterials(const QJsonObject& s, setupConfig& cfg)
{
    const struct {
        const char* key;
        setupMaterial* material;
    } materials[] = {{"phase1_properties", &cfg.phase1_properties},
                     {"phase2_properties", &cfg.phase2_properties},
                     {"mixture1_properties", &cfg.mixture1_properties},
                     {"mixture2_properties", &cfg.mixture2_properties}};
    cfg.mixture_gas1 = text(s, "mixture_gas1");
    cfg.mixture_gas2 = text(s, "mixture_gas2");
    for (const auto& m : materials) {
        const QJsonValue v = s.value(QLatin1String(m.key));
        if (v.isObject())
            *m.material = setupMaterialFromJson(v.toObject());
    }
    // Older combustion files had no species materials of their own: the mixture materials
    // stand in for the species they are.
    if (!s.contains(QStringLiteral("combustion_materials")) && cfg.combustion_model == 1) {
        for (const setupMaterial* m : {&cfg.mixture1_properties, &cfg.mixture2_properties}) {
            const QString species =
                m->name.compare(QStringLiteral("Water-vapour"), Qt::CaseInsensitive) == 0
                    ? QStringLiteral("H2O")
                    : m->name.toUpper();
            if (cfg.combustion_materials.contains(species))
                cfg.combustion_materials.insert(species, *m);
        }
    }
}

void readRegionsAndZones(const QJsonObject& s, projectContents& c)
{
    // Regions name folders of the cases: a name that cannot be a folder name is dropped.
    c.fluidDomain = text(s, "fluid_domain").trimmed();
    if (!acceptOptionalFileName(c.fluidDomain, QStringLiteral("fluid region")))
        c.fluidDomain.clear();
    c.solidDomain = text(s, "solid_domain").trimmed();
    if (!acceptOptionalFileName(c.solidDomain, QStringLiteral("solid region")))
        c.solidDomain.clear();
    const QJsonObject roles = s.value(QStringLiteral("domain_roles")).toObject();
    for (auto it = roles.begin(); it != roles.end(); ++it) {
        const QString region = it.key().trimmed();
        if (region.isEmpty() || !acceptFileName(region, QStringLiteral("region")))
            continue;
        const bool solid = it.value().toString().trimmed().toLower() == QLatin1String("solid");
        c.domainRoles.insert(region, solid ? QStringLiteral("solid") : QStringLiteral("fluid"));
    }
    if (c.domainRoles.isEmpty()) {
        if (!c.fluidDomain.isEmpty())
            c.domainRoles.insert(c.fluidDomain, QStringLiteral("fluid"));
        if (!c.solidDomain.isEmpty())
            c.domainRoles.insert(c.solidDomain, QStringLiteral("solid"));
    }
    c.solidMaterialName = text(s, "solid").trimmed();
    c.solidHeatSource = s.value(QStringLiteral("solid_heat_source")).toDouble(0.0);
    const QJsonObject porous = s.value(QStringLiteral("porous_zones")).toObject();
    for (auto it = porous.begin(); it != porous.end(); ++it) {
        const QJsonObject zone = it.value().toObject();
        c.porousResistance.insert(it.key(), porousZoneResistanceFromJson(zone));
        c.porousCoefficients.insert(it.key(),
                                    {float(zone.value(QStringLiteral("ksiX")).toDouble(0.0)),
                                     float(zone.value(QStringLiteral("ksiY")).toDouble(0.0)),
                                     float(zone.value(QStringLiteral("ksiZ")).toDouble(0.0))});
        c.porousLength.insert(it.key(), zone.value(QStringLiteral("length")).toDouble(1.0));
    }
    const QJsonObject rotating = s.value(QStringLiteral("rotating_zones")).toObject();
    for (auto it = rotating.begin(); it != rotating.end(); ++it) {
        const QJsonObject zone = it.value().toObject();
        c.rotatingAxis.insert(it.key(), text(zone, "axis").trimmed());
        c.rotatingRpm.insert(it.key(), zone.value(QStringLiteral("rpm")).toDouble(0.0));
    }
}

setupEnvironment readEnvironment(const QJsonObject& e)
{
    setupEnvironment env;
    env.pRefAbs = e.value(QStringLiteral("pRefAbs")).toDouble(101325.0);
    env.buoyancy = e.value(QStringLiteral("buoyancy")).toBool(false);
    env.TRef = e.value(QStringLiteral("TRef")).toDouble(288.15);
    // Element by element: a short array keeps the defaults of the missing elements.
    const QJsonArray g = e.value(QStringLiteral("g")).toArray();
    const setupVector defaults = env.g;
    for (int i = 0; i < 3; ++i)
        env.g[i] = i < g.size() ? g.at(i).toDouble(defaults[i]) : defaults[i];
    return env;
}
}  // namespace

void readSetupSection(const QJsonObject& setup, const QString& fileFolder, projectContents& c)
{
    const QJsonObject s = setup.value(QStringLiteral("setup_set")).toObject();
    if (s.value(QStringLiteral("fluid_properties")).isObject())
        c.fluidMaterial =
            setupMaterialFromJson(s.value(QStringLiteral("fluid_properties")).toObject());
    if (s.value(QStringLiteral("solid_properties")).isObject())
        c.solidMaterial =
            setupMaterialFromJson(s.value(QStringLiteral("solid_properties")).toObject());

    if (!s.isEmpty()) {
        setupConfig cfg;
        cfg.simulation_type = c.simulationType;
        readPhysics(s, cfg);
        if (!s.contains(QStringLiteral("adaptive")) && cfg.high_speed && !cfg.steady)
            convertHighSpeedTimeStep(fileFolder, cfg);
        readMaterials(s, cfg);
        cfg.num_core = s.value(QStringLiteral("num_core")).toInt(1);
        readRegionsAndZones(s, c);
        c.setupConfig = cfg;
    }

    c.material = text(setup, "material");
    if (c.material.trimmed().isEmpty())
        c.material = text(s, "fluid");

    const QJsonObject environment = setup.value(QStringLiteral("environment")).toObject();
    if (!environment.isEmpty())
        c.environment = readEnvironment(environment);
}
