/*
 * Turns the "03_Setup" section of a project file into the setup part of projectContents.
 * readSetupSection drives the rest: it fills a fresh setupConfig from "setup_set" and hands it
 * over when done, then reads the environment. The physics switches are read first, because the
 * ignition check, the time-step conversion and the species materials depend on their settled
 * values. Missing values fall back to defaults, and the readers share one list, c.valueWarnings,
 * for what they could not take.
 */
#include "project/readerparts.h"

#include "base/numberfields.h"
#include "project/fileread.h"
#include "project/projectfiles.h"
#include "setup/model/casejson.h"
#include "setup/model/material.h"
#include "setup/model/recordchecks.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <cmath>
#include <utility>

namespace {
// A missing key and a value that is no string both give the fallback; a number is not turned into
// text.
QString text(const QJsonObject& o, const char* key, const QString& fallback = QString())
{
    return o.value(QLatin1String(key)).toString(fallback);
}

// A material object of "03_Setup", each number a case cannot hold told under `where`.
setupMaterial readMaterial(const QJsonObject& object, const QString& where, QStringList& warnings)
{
    NumberReader numbers(where, &warnings);
    return setupMaterialFromJson(object, &numbers);
}

// The solver's time step of a case: the first deltaT entry that starts a line, comments removed.
double caseDeltaT(const QString& controlDict)
{
    QByteArray bytes;
    if (!readRegularFile(controlDict, projectFileLimit(), bytes))
        return 0.0;
    QString content = QString::fromUtf8(bytes);
    // Block comments may span lines. Both kinds are removed before the search, so a commented-out
    // deltaT is not taken for the real one.
    static const QRegularExpression comments(QStringLiteral("/\\*[\\s\\S]*?\\*/|//[^\\n]*"));
    // The entry must start its line and hold a plain number: "deltaT 1e-06;" gives 1e-06, while
    // "maxDeltaT 1;" and a value given through a variable do not match.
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
    // Example: 5 steps of 0.002 keep 0.01 between results. With a case step of 1e-5 that becomes
    // 1000 steps of 1e-5; with 0.003 the quotient 3.33 rounds up to 4 steps of 0.0025, so the new
    // step does not exceed the case's own.
    const double between = cfg.write_interval * cfg.time_step;
    // Used only when neither case folder yields a positive deltaT. The Solution case is asked
    // before the Setup case, and the first usable value wins.
    double dt = std::min(1e-5, cfg.time_step);
    for (const char* caseFolder : {"Solution", "Setup"}) {
        const double value = caseDeltaT(fileFolder + QLatin1Char('/') + QLatin1String(caseFolder) +
                                        QStringLiteral("/system/controlDict"));
        if (std::isfinite(value) && value > 0.0) {
            dt = value;
            break;
        }
    }
    // The small subtraction absorbs rounding noise: a quotient a hair above 1000 must not become
    // 1001 steps.
    const double n = std::ceil(between / dt - 1e-10);
    // A stored step of 0 makes the product 0 and the quotient NaN; both values then stay as read.
    // The upper bound is the largest int, beyond which the cast below would be undefined.
    if (std::isfinite(between) && between > 0.0 && std::isfinite(n) && n >= 1.0 &&
        n <= 2147483647.0) {
        cfg.write_interval = int(n);
        cfg.time_step = between / n;
    }
}

// Takes the fields one by one as the file gives them, then lets the exclusions at the end overrule
// them. Code that needs the final switches, such as high_speed or combustion_model, must run after
// this.
void readPhysics(const QJsonObject& s, setupConfig& cfg, NumberReader& n)
{
    using namespace numberRanges;
    cfg.steady = s.value(QStringLiteral("steady")).toBool(true);
    // A field left empty is stored as 0: the checks before a run tell of it.
    cfg.iteration_number = n.whole(s, QStringLiteral("iteration_number"), 100, count);
    cfg.time_step = n.real(s, QStringLiteral("time_step"), 0.1, nonnegative);
    cfg.total_step = n.real(s, QStringLiteral("total_step"), 1.0, nonnegative);
    cfg.write_interval = n.wholeClamped(s, QStringLiteral("write_interval"), 5, countFromOne);
    cfg.model = n.whole(s, QStringLiteral("model"), 1, NumberRange::whole(1, 3));
    cfg.flow_type = s.value(QStringLiteral("flow_type")).toBool(true);
    // The high-speed switch holds only with flow_type false; a file that sets both loses it here.
    cfg.high_speed = s.value(QStringLiteral("high_speed")).toBool(false) && !cfg.flow_type;
    cfg.flow_mode = s.value(QStringLiteral("flow_mode")).toBool(false);
    cfg.heat_transfer = s.value(QStringLiteral("heat_transfer")).toBool(false);
    cfg.radiation_model =
        n.whole(s, QStringLiteral("radiation_model"), 0, NumberRange::whole(0, 2));
    // Checked whatever the flow: a number no setting holds is told even where it has no use.
    const int acoustic = n.whole(s, QStringLiteral("acoustic_model"), 0, NumberRange::whole(0, 1));
    // The acoustic model needs flow_mode; without it a stored 1 reads as 0.
    cfg.acoustic_model = cfg.flow_mode && acoustic == 1 ? 1 : 0;
    cfg.acoustic_sound_speed = n.real(s, QStringLiteral("acoustic_sound_speed"), 343.0, positive);
    cfg.mixture = s.value(QStringLiteral("mixture")).toBool(false);
    cfg.combustion_model =
        n.whole(s, QStringLiteral("combustion_model"), 0, NumberRange::whole(0, 1));
    // No species materials stay none: the defaults come with a combustion case (below, or when
    // the Setup stage turns combustion on), so a case without it gains none on Save.
    const QJsonObject species = s.value(QStringLiteral("combustion_materials")).toObject();
    if (!species.isEmpty())
        cfg.combustion_materials = speciesMaterialsFromJson(
            species, QStringLiteral("03_Setup / setup_set / combustion_materials"), n.warnings());
    // A reader of its own, so that warnings name the ignition record while still going to the
    // shared list.
    NumberReader ignition(QStringLiteral("03_Setup / setup_set / ignition"), n.warnings());
    cfg.ignition = ignitionFromJson(s.value(QStringLiteral("ignition")).toObject(), &ignition);
    cfg.reaction_mechanism = text(s, "reaction_mechanism", cfg.reaction_mechanism);
    cfg.vof = s.value(QStringLiteral("vof")).toBool(false);
    cfg.surface_tension =
        n.real(s, QStringLiteral("surface_tension"), cfg.surface_tension, nonnegative);
    cfg.vof_initial_conditions = vofInitialConditionFromJson(
        s.value(QStringLiteral("vof_initial_conditions")).toObject(),
        QStringLiteral("03_Setup / setup_set / vof_initial_conditions"), n.warnings());

    // Two-phase flow excludes species and heat; combustion needs a compressible mixture with
    // heat; a high-speed run never steps adaptively.
    bool readAdaptive = true;
    // The order decides between conflicting switches: a file with both vof and combustion_model 1
    // becomes a two-phase case without combustion, and high_speed counts only when neither of them
    // is on.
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
        // The file's own "adaptive" value is passed over here, even when it is true.
        cfg.adaptive = false;
        readAdaptive = false;
    }
    if (readAdaptive) {
        // The default for a file without the key, taken from the switches as just settled: true
        // for two-phase and combustion cases, and for flow_mode with model 3. A stored boolean
        // wins over it.
        const bool fallback =
            cfg.vof || cfg.combustion_model == 1 || (cfg.flow_mode && cfg.model == 3);
        cfg.adaptive = s.value(QStringLiteral("adaptive")).toBool(fallback);
    }
}

// Needs cfg.combustion_model as readPhysics settled it, since the species defaults below depend on
// it.
void readMaterials(const QJsonObject& s, setupConfig& cfg, QStringList& warnings)
{
    // Pairs each key with the field of cfg it fills, so the four materials share one loop and the
    // key also names the place in a warning.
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
        // A key that is missing or holds no object leaves the default material of cfg untouched.
        if (v.isObject())
            *m.material = readMaterial(
                v.toObject(), QStringLiteral("03_Setup / setup_set / ") + QLatin1String(m.key),
                warnings);
    }
    // Older combustion files had no species materials of their own: each species takes the
    // default material, or the mixture material that is that species.
    if (!s.contains(QStringLiteral("combustion_materials")) && cfg.combustion_model == 1) {
        cfg.combustion_materials = defaultSpeciesMaterials();
        // Must follow the loop above, which fills these two materials. Names are matched in upper
        // case, with one special name: "ch4" looks for "CH4" and "Water-vapour" for "H2O". A name
        // outside the default set adds nothing, and when both materials are the same species the
        // second one stays.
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

// Fills the contents directly, not the setupConfig. Each zone's values go into several containers
// under the same zone name, so a field added to a zone has to use that key too.
void readRegionsAndZones(const QJsonObject& s, projectContents& c, NumberReader& n)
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
        // Anything but "solid", compared without case or outer spaces, counts as fluid: " Solid "
        // is solid, while a misspelt or missing role is fluid.
        const bool solid = it.value().toString().trimmed().toLower() == QLatin1String("solid");
        c.domainRoles.insert(region, solid ? QStringLiteral("solid") : QStringLiteral("fluid"));
    }
    // Runs also when every listed role was dropped for its name; the two single region names then
    // supply the roles.
    if (c.domainRoles.isEmpty()) {
        if (!c.fluidDomain.isEmpty())
            c.domainRoles.insert(c.fluidDomain, QStringLiteral("fluid"));
        if (!c.solidDomain.isEmpty())
            c.domainRoles.insert(c.solidDomain, QStringLiteral("solid"));
    }
    c.solidMaterialName = text(s, "solid").trimmed();
    c.solidHeatSource = n.real(s, QStringLiteral("solid_heat_source"), 0.0);
    const QJsonObject porous = s.value(QStringLiteral("porous_zones")).toObject();
    for (auto it = porous.begin(); it != porous.end(); ++it) {
        const QJsonObject zone = it.value().toObject();
        // One reader per zone puts the zone's name into its warnings. A zone that is no object
        // reads as an empty one and so gets the defaults, such as a length of 1.
        NumberReader z(QStringLiteral("03_Setup / setup_set / porous_zones / ") + it.key(),
                       &c.valueWarnings);
        c.porousResistance.insert(it.key(), porousZoneResistanceFromJson(zone, &z));
        c.porousCoefficients.insert(it.key(), {z.single(zone, QStringLiteral("ksiX"), 0.0f),
                                               z.single(zone, QStringLiteral("ksiY"), 0.0f),
                                               z.single(zone, QStringLiteral("ksiZ"), 0.0f)});
        c.porousLength.insert(it.key(), z.real(zone, QStringLiteral("length"), 1.0));
    }
    const QJsonObject rotating = s.value(QStringLiteral("rotating_zones")).toObject();
    for (auto it = rotating.begin(); it != rotating.end(); ++it) {
        const QJsonObject zone = it.value().toObject();
        NumberReader z(QStringLiteral("03_Setup / setup_set / rotating_zones / ") + it.key(),
                       &c.valueWarnings);
        c.rotatingAxis.insert(it.key(), text(zone, "axis").trimmed());
        c.rotatingRpm.insert(it.key(), z.real(zone, QStringLiteral("rpm"), 0.0));
    }
}

// Starts from a default environment; the two absolute quantities, pressure and temperature, must
// be positive.
setupEnvironment readEnvironment(const QJsonObject& e, QStringList& warnings)
{
    NumberReader n(QStringLiteral("03_Setup / environment"), &warnings);
    setupEnvironment env;
    env.pRefAbs = n.real(e, QStringLiteral("pRefAbs"), 101325.0, numberRanges::positive);
    env.buoyancy = e.value(QStringLiteral("buoyancy")).toBool(false);
    env.TRef = n.real(e, QStringLiteral("TRef"), 288.15, numberRanges::positive);
    // Element by element: a short array keeps the defaults of the missing elements.
    const QJsonArray g = e.value(QStringLiteral("g")).toArray();
    // Copied before the loop writes into env.g, so each fallback is the original component. With
    // "g" given as two numbers, the third stays at its default; with no array at all, all three
    // do.
    const setupVector defaults = env.g;
    for (int i = 0; i < 3; ++i)
        env.g[i] = i < g.size() ? n.real(g.at(i), QStringLiteral("g[%1]").arg(i), defaults[i])
                                : defaults[i];
    return env;
}
}  // namespace

void readSetupSection(const QJsonObject& setup, const QString& fileFolder, projectContents& c)
{
    const QJsonObject s = setup.value(QStringLiteral("setup_set")).toObject();
    for (const auto& [key, material] : {std::pair{"fluid_properties", &c.fluidMaterial},
                                        std::pair{"solid_properties", &c.solidMaterial}}) {
        const QJsonValue v = s.value(QLatin1String(key));
        if (v.isObject())
            *material = readMaterial(v.toObject(),
                                     QStringLiteral("03_Setup / setup_set / ") + QLatin1String(key),
                                     c.valueWarnings);
    }

    if (!s.isEmpty()) {
        NumberReader numbers(QStringLiteral("03_Setup / setup_set"), &c.valueWarnings);
        setupConfig cfg;
        cfg.simulation_type = c.simulationType;
        readPhysics(s, cfg, numbers);
        // An ignition record the case could not be given is not taken, and the warnings say
        // why; its box is placed against the bounds of the project's mesh, when there is one.
        if (cfg.ignition.enabled) {
            const QStringList ignition = ignitionRecordErrors(
                cfg.ignition,
                polyMeshBounds(fileFolder + QStringLiteral("/Mesh/constant/polyMesh")));
            for (const QString& why : ignition)
                c.valueWarnings << QStringLiteral("03_Setup / setup_set / ignition: ") + why +
                                       QStringLiteral(" The ignition region is not taken.");
            // The record is dropped as a whole: one error is enough to put all its fields back to
            // their defaults.
            if (!ignition.isEmpty())
                cfg.ignition = setupIgnition();
        }
        // The missing key marks a file with the older meaning of the two numbers; with the key
        // present they are kept as read. The switches are those settled by readPhysics, so a
        // two-phase or combustion case never gets here with high_speed on.
        if (!s.contains(QStringLiteral("adaptive")) && cfg.high_speed && !cfg.steady)
            convertHighSpeedTimeStep(fileFolder, cfg);
        readMaterials(s, cfg, c.valueWarnings);
        cfg.num_core = numbers.whole(s, QStringLiteral("num_core"), 1, numberRanges::countFromOne);
        readRegionsAndZones(s, c, numbers);
        c.setupConfig = cfg;
    }

    c.material = text(setup, "material");
    // The name under "setup_set" serves only when the section's own "material" is missing or
    // blank.
    if (c.material.trimmed().isEmpty())
        c.material = text(s, "fluid");

    const QJsonObject environment = setup.value(QStringLiteral("environment")).toObject();
    if (!environment.isEmpty()) {
        // Only warnings added by the environment count: with 3 before and 4 after, the flag is
        // set, while the 3 earlier ones alone leave it. A flag that is already true stays true.
        const qsizetype before = c.valueWarnings.size();
        c.environment = readEnvironment(environment, c.valueWarnings);
        c.boundaryRecordsReset = c.boundaryRecordsReset || c.valueWarnings.size() > before;
    }
}
