/*
 * Writes the starting mass-fraction fields of a gas mixture, one file per species plus Ydefault,
 * into the 0 folder or a region's subfolder of it. Setup::writeMixture takes each internal value
 * from a preferred inlet and passes it to writeMixtureBoundary, which walks inlets, outlets,
 * walls, symmetries and interfaces in that order. Both get inlet values from inletValue, so the
 * domain starts with the composition its reference inlet brings. The interface pass has to stay
 * last, because it skips the patch names that the earlier passes recorded.
 */
#include "setup/writers/gasmixturefields.h"

#include "base/logger.h"
#include "setup/model/casetext.h"
#include "setup/model/gasmixture.h"
#include "setup/model/material.h"
#include "setup/model/patchnames.h"
#include "setup/model/recordchecks.h"
#include "setup/model/setup.h"
#include "setup/writers/casefile.h"

#include <QSet>
#include <QTextStream>

#include <algorithm>

using vrix::casefile::EntryLines;
using vrix::casefile::number;

namespace {

// OpenFOAM's multi-component solvers read this field for any species that has no file of its own.
const QString kDefaultField = QStringLiteral("Ydefault");

// Whether the inlet brings a usable composition; one warning per inlet when it does not.
bool compositionValid(const Setup& setup, const strInlet& inlet)
{
    bool valid = false;
    // A burning case checks the inlet's fractions against the species of the chosen mechanism; an
    // empty error list means usable.
    if (setup.combustion_model == 1) {
        valid = speciesFractionErrors(inletSpeciesFractions(inlet, setup.reaction_mechanism,
                                                            setup.mixture_gas1, setup.mixture_gas2),
                                      mechanismSpecies(setup.reaction_mechanism))
                    .isEmpty();
    } else {
        // Each fraction is clamped before the sum, so a negative entry cannot cancel a positive
        // one: 0.5 and -0.5 give 0.5 and pass, while -0.2 and 0 give 0 and fail.
        valid = std::clamp(inlet.mixtureFraction1, 0.0, 1.0) +
                    std::clamp(inlet.mixtureFraction2, 0.0, 1.0) >
                1e-12;
    }
    if (!valid)
        warnZeroMixtureFractions(inlet.geometryName);
    return valid;
}

// The field's value at the inlet: its mass fraction, or all of Ydefault when the inlet's
// composition is unusable.
double inletValue(const Setup& setup, const strInlet& inlet, const QString& field)
{
    const bool valid = compositionValid(setup, inlet);
    // Ydefault arrives under two spellings: writeMixture passes the name for the internal value
    // and an empty string for the boundary. With an unusable inlet every species gets 0 and
    // Ydefault 1, so the fractions still add up to 1.
    if (field.isEmpty() || field == kDefaultField)
        return valid ? 0.0 : 1.0;
    return valid ? setup.inletMassFraction(inlet, field) : 0.0;
}

QString uniform(double value)
{
    return QStringLiteral("uniform ") + number(value);
}

}  // namespace

void writeMixtureBoundary(const Setup& setup, QTextStream& out, const QString& field,
                          double internal, const QString& region)
{
    const QString regionName = region.trimmed();
    // Names that already have an entry. The interface pass reads it, since a second entry for the
    // same patch would clash with the first.
    QSet<QString> written;
    // An empty patch name is refused in any case; without a region every other name passes.
    const auto accepts = [&](const QString& name) {
        return !name.isEmpty() &&
               (regionName.isEmpty() ||
                patchBelongsToRegion(setup.casePath, name, regionName, QStringLiteral("fluid-")));
    };
    // Records the name but does not check it, so a caller that might repeat a patch has to look in
    // written first.
    const auto add = [&](const QString& name, const EntryLines& lines) {
        out << vrix::casefile::patchEntry(name, lines);
        written.insert(name);
    };
    const QString type = QStringLiteral("type");

    for (const strInlet& inlet : setup.inlets) {
        const QString name = inlet.geometryName.trimmed();
        if (!accepts(name))
            continue;
        // combustion_model 1 reads the inlet's composition even when mixtureEnabled is off;
        // otherwise such an inlet takes the internal value and adds no gradient of its own.
        const double v = inlet.mixtureEnabled || setup.combustion_model == 1
                             ? inletValue(setup, inlet, field)
                             : internal;
        // Freestream, pressure and open inlets can see flow in both directions, so their
        // conditions apply the value on inflow and let the interior decide on outflow. The
        // remaining kinds hold a fixed value.
        const QString kind = inlet.inletType.trimmed();
        if (kind.compare(QStringLiteral("Freestream"), Qt::CaseInsensitive) == 0)
            add(name, {{type, QStringLiteral("freestream")},
                       {QStringLiteral("freestreamValue"), uniform(v)},
                       {QStringLiteral("value"), uniform(v)}});
        else if (kind.compare(QStringLiteral("Pressure"), Qt::CaseInsensitive) == 0 ||
                 kind.compare(QStringLiteral("Open"), Qt::CaseInsensitive) == 0)
            add(name, {{type, QStringLiteral("inletOutlet")},
                       {QStringLiteral("inletValue"), uniform(v)},
                       {QStringLiteral("value"), QStringLiteral("$internalField")}});
        else
            add(name,
                {{type, QStringLiteral("fixedValue")}, {QStringLiteral("value"), uniform(v)}});
    }
    for (const strOutlet& outlet : setup.outlets) {
        const QString name = outlet.geometryName.trimmed();
        if (!accepts(name))
            continue;
        QString backflow = QStringLiteral("$internalField");
        // A burning case draws back what the outlet's composition says, air when it says nothing.
        if (setup.combustion_model == 1) {
            // A species missing from the chosen composition counts as 0.
            const setupMassFractions fractions =
                outlet.speciesMassFractions.isEmpty()
                    ? presetComposition(QStringLiteral("air"), setup.reaction_mechanism)
                    : outlet.speciesMassFractions;
            backflow = uniform(fractions.value(field, 0.0));
        }
        add(name, {{type, QStringLiteral("inletOutlet")},
                   {QStringLiteral("inletValue"), backflow},
                   {QStringLiteral("value"), QStringLiteral("$internalField")}});
    }
    // Zero gradient means that no species diffuses through the wall.
    for (const strWall& wall : setup.walls)
        for (const QString& name : wallPatchNames(wall))
            if (accepts(name.trimmed()))
                add(name.trimmed(), {{type, QStringLiteral("zeroGradient")}});
    for (const strSymmetry& symmetry : setup.symmetries)
        if (accepts(symmetry.geometryName.trimmed()))
            add(symmetry.geometryName.trimmed(), {{type, QStringLiteral("symmetry")}});

    // The mesh's own patch list, used below to tell whether an interface exists under its own
    // name.
    const QString boundary = setup.projectPath + QStringLiteral("/Mesh/constant/polyMesh/boundary");
    for (const strInterface& interface : setup.interfaces) {
        const QString own = interface.geometryName.trimmed();
        const QString master = interfaceMasterPatch(interface).trimmed();
        const QString slave = interfaceSlavePatch(interface).trimmed();
        // Fans and porous baffles let gas through, so their two sides are coupled as cyclic; other
        // interfaces are treated like walls.
        const EntryLines lines{{type, isFanOrPorousInterface(interface)
                                          ? QStringLiteral("cyclic")
                                          : QStringLiteral("zeroGradient")}};
        // Master and slave count only as a pair. The interface's own name is added only when the
        // mesh has such a patch, because it may be no more than a label for the pair.
        QStringList names;
        if (!master.isEmpty() && !slave.isEmpty())
            names << master << slave;
        if (!own.isEmpty() && dictionaryHasBlock(boundary, own))
            names << own;
        for (const QString& name : names)
            if (!written.contains(name))
                add(name, lines);
    }
}

void Setup::writeMixture(QString fluidRegion)
{
    if (!hasMultipleSpecies())
        return;
    const QString region = fluidRegion.trimmed();
    const QString folder = casePath + QStringLiteral("/0") +
                           (region.isEmpty() ? QString() : QLatin1Char('/') + region);
    const QString location = region.isEmpty() ? QStringLiteral("0") : QStringLiteral("0/") + region;
    // May be empty, in which case the fallback below sets the internal values.
    const std::optional<strInlet> reference = preferredInlet(inlets, combustion_model == 1);
    const QStringList species = mixtureSpecies();
    QStringList fields = species;
    fields << kDefaultField;
    for (const QString& field : fields) {
        // With gases A and B and no reference inlet, A gets 0, B gets 1 and Ydefault 0. The
        // species list must not be empty at that point, since last() requires an element.
        double internal = 0.0;
        if (reference)
            internal = inletValue(*this, *reference, field);
        else if (field == species.last())
            internal = 1.0;  // without a mixture inlet the last gas fills the domain
        const QString text =
            vrix::casefile::header(QStringLiteral("volScalarField"), location, field) +
            QStringLiteral("dimensions      [0 0 0 0 0 0 0];\n\n") +
            QStringLiteral("internalField   ") + uniform(internal) +
            QStringLiteral(";\n\nboundaryField\n{\n") +
            vrix::casefile::streamed([&](QTextStream& out) {
                // Translates the field name to the empty string by which writeMixtureBoundary
                // knows Ydefault.
                writeMixtureBoundary(*this, out, field == kDefaultField ? QString() : field,
                                     internal, region);
            }) +
            QStringLiteral("}\n");
        // The success message is left empty here; one log line after the loop covers all the
        // fields.
        vrix::casefile::write(folder, field, text, QStringLiteral("SET_MIXTURE_FIELD"),
                              QStringLiteral("Failed to write mixture field: ") + field, QString());
    }
    Logger::instance().log(0, QString(), QStringLiteral("Mixture species fields written."));
}
