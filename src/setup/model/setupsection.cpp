/*
 * Builds the project file's setup section as one JSON object from a SetupSectionState. Two helpers
 * turn the porous and rotating zone maps into nested objects keyed by zone name, and
 * setupSectionJson places them beside the materials, domains and run settings. The state is only
 * read, and its values go out without being judged, so a setup that fails validation can still be
 * written.
 */
#include "setup/model/setupsection.h"

#include "base/numberfields.h"
#include "setup/model/casejson.h"

namespace {

// The loss coefficients are single precision, written with their own shortest digits: a zone
// read from the file is written back as it was.
QJsonObject porousZonesJson(const SetupSectionState& s)
{
    QJsonObject zones;
    for (auto it = s.porousCoefficients.cbegin(); it != s.porousCoefficients.cend(); ++it) {
        QJsonObject zone;
        zone.insert(QStringLiteral("ksiX"), singleAsWritten(it.value().x()));
        zone.insert(QStringLiteral("ksiY"), singleAsWritten(it.value().y()));
        zone.insert(QStringLiteral("ksiZ"), singleAsWritten(it.value().z()));
        // The zones come from the coefficient map, so a length stored for a zone without
        // coefficients is left out. Looking up with value() leaves the map as it is, where
        // operator[] on a non-const map would add an entry.
        zone.insert(QStringLiteral("length"), s.porousLengths.value(it.key(), 1.0));
        porousZoneResistanceToJson(zone, s.porousResistances.value(it.key()));
        zones.insert(it.key(), zone);
    }
    return zones;
}

QJsonObject rotatingZonesJson(const SetupSectionState& s)
{
    QJsonObject zones;
    for (auto it = s.rotatingRpm.cbegin(); it != s.rotatingRpm.cend(); ++it) {
        QJsonObject zone;
        // Trimming removes the outer blanks and keeps the spacing between the components. A zone
        // with a speed but no axis entry still gets the key, with an empty text.
        zone.insert(QStringLiteral("axis"), s.rotatingAxes.value(it.key()).trimmed());
        zone.insert(QStringLiteral("rpm"), it.value());
        zones.insert(it.key(), zone);
    }
    return zones;
}

}  // namespace

// QJsonObject keeps its keys sorted, so the order of the inserts has no effect on the file. The
// key texts are the file's format: changing one changes what a reader of saved projects has to
// look for.
QJsonObject setupSectionJson(const SetupSectionState& s, bool withDomainRoles)
{
    const setupConfig& c = s.config;
    QJsonObject o;
    // The name and the properties come from the same material object, so the two entries cannot
    // disagree.
    o.insert(QStringLiteral("fluid"), s.fluidMaterial.name);
    o.insert(QStringLiteral("fluid_properties"), setupMaterialToJson(s.fluidMaterial));
    o.insert(QStringLiteral("solid_properties"), setupMaterialToJson(s.solidMaterial));
    o.insert(QStringLiteral("solid"), s.solidMaterial.name);
    o.insert(QStringLiteral("solid_heat_source"), s.solidHeatSource);
    o.insert(QStringLiteral("porous_zones"), porousZonesJson(s));
    o.insert(QStringLiteral("rotating_zones"), rotatingZonesJson(s));
    o.insert(QStringLiteral("fluid_domain"), s.fluidDomain);
    o.insert(QStringLiteral("solid_domain"), s.solidDomain);
    if (withDomainRoles) {
        // With roles asked for and none set, an empty object is written; without the request the
        // key is absent, so a reader can tell the two cases apart.
        QJsonObject roles;
        for (auto it = s.domainRoles.cbegin(); it != s.domainRoles.cend(); ++it)
            roles.insert(it.key(), it.value());
        o.insert(QStringLiteral("domain_roles"), roles);
    }
    o.insert(QStringLiteral("steady"), c.steady);
    o.insert(QStringLiteral("adaptive"), c.adaptive);
    o.insert(QStringLiteral("iteration_number"), c.iteration_number);
    o.insert(QStringLiteral("time_step"), c.time_step);
    o.insert(QStringLiteral("total_step"), c.total_step);
    o.insert(QStringLiteral("write_interval"), c.write_interval);
    o.insert(QStringLiteral("flow_mode"), c.flow_mode);
    o.insert(QStringLiteral("model"), c.model);
    o.insert(QStringLiteral("flow_type"), c.flow_type);
    o.insert(QStringLiteral("high_speed"), c.high_speed);
    o.insert(QStringLiteral("heat_transfer"), c.heat_transfer);
    o.insert(QStringLiteral("radiation_model"), c.radiation_model);
    o.insert(QStringLiteral("acoustic_model"), c.acoustic_model);
    o.insert(QStringLiteral("acoustic_sound_speed"), c.acoustic_sound_speed);
    o.insert(QStringLiteral("mixture"), c.mixture);
    o.insert(QStringLiteral("combustion_model"), c.combustion_model);
    o.insert(QStringLiteral("combustion_materials"),
             speciesMaterialsToJson(c.combustion_materials));
    o.insert(QStringLiteral("ignition"), ignitionToJson(c.ignition));
    o.insert(QStringLiteral("reaction_mechanism"), c.reaction_mechanism);
    o.insert(QStringLiteral("vof"), c.vof);
    o.insert(QStringLiteral("surface_tension"), c.surface_tension);
    o.insert(QStringLiteral("vof_initial_conditions"),
             vofInitialConditionToJson(c.vof_initial_conditions));
    o.insert(QStringLiteral("phase1_properties"), setupMaterialToJson(c.phase1_properties));
    o.insert(QStringLiteral("phase2_properties"), setupMaterialToJson(c.phase2_properties));
    // The gas names are taken from the property records written just below, which keeps each name
    // in step with its properties.
    o.insert(QStringLiteral("mixture_gas1"), c.mixture1_properties.name);
    o.insert(QStringLiteral("mixture_gas2"), c.mixture2_properties.name);
    o.insert(QStringLiteral("mixture1_properties"), setupMaterialToJson(c.mixture1_properties));
    o.insert(QStringLiteral("mixture2_properties"), setupMaterialToJson(c.mixture2_properties));
    o.insert(QStringLiteral("num_core"), c.num_core);
    return o;
}
