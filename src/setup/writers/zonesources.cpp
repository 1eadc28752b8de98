/*
 * Writes the two case files that act on cell zones: constant/MRFProperties for rotating zones,
 * system/fvOptions for porous zones and the radiation source. Both writers take the same path:
 * decide from the setup whether there is anything to write, build the text zone by zone while
 * skipping unnamed zones and zones without cells, then write the file or remove it. Removal
 * matters because the solver would otherwise act on what an earlier setup left in the case. The
 * zones come from maps of the Setup keyed by zone name, and side values such as axis, length and
 * resistance are looked up with the same key.
 */
#include "setup/writers/zonesources.h"

#include "setup/model/setup.h"
#include "setup/writers/casefile.h"
#include "setup/writers/rotatingwalls.h"
#include "setup/writers/zonecells.h"
#include "base/logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>

using vrix::casefile::number;

namespace {

// The keyword is padded to 20 characters, so with the indent of four the values line up at column
// 25. Padding does not cut, but a keyword of 20 characters or more would run straight into its
// value; the longest one used here, nonRotatingPatches, has 18.
QString mrfLine(const QString& keyword, const QString& value)
{
    return QStringLiteral("    ") + keyword.leftJustified(20) + value + QStringLiteral(";\n");
}

}  // namespace

// The first zone of that name decides alone: when it lacks a coordinate, that coordinate stays 0
// and no later zone of the same name is tried.
QVector3D rotatingZoneOrigin(const QJsonArray& zones, const QString& name)
{
    const QString wanted = name.trimmed();
    for (const QJsonValue& value : zones) {
        if (!value.isObject())
            continue;
        const QJsonObject zone = value.toObject();
        if (zone.value(QStringLiteral("name"))
                .toString()
                .trimmed()
                .compare(wanted, Qt::CaseInsensitive) != 0)
            continue;
        // Each coordinate falls back by itself, so a zone may mix both spellings: px1 = 0.2 with
        // no py1 but y1 = 0.5 gives x = 0.2 and y = 0.5. A number stored as text is no JSON double
        // and is passed over.
        const auto coordinate = [&zone](const char* primary, const char* secondary) {
            for (const char* key : {primary, secondary}) {
                const QJsonValue v = zone.value(QLatin1String(key));
                if (v.isDouble())
                    return static_cast<float>(v.toDouble());
            }
            return 0.0f;
        };
        return {coordinate("px1", "x1"), coordinate("py1", "y1"), coordinate("pz1", "z1")};
    }
    return {};
}

void appendUniqueTrimmedName(QStringList& names, const QString& name)
{
    const QString trimmed = name.trimmed();
    if (!trimmed.isEmpty() && !names.contains(trimmed))
        names.append(trimmed);
}

// Writes one block per turning zone. The list of fixed patches is gathered once and shared by all
// blocks, so a wall wholly inside one zone is absent from the list of every block, not just its
// own.
void Setup::writeMRFProperties()
{
    const QString folder = casePath + QStringLiteral("/constant");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/MRFProperties");
    if (simulation_type != 1 || rotatingRpm.isEmpty()) {
        QFile::remove(path);
        return;
    }

    const QJsonArray zones = meshZoneArray(projectPath);
    QStringList fixedPatches;
    for (const strInlet& inlet : inlets)
        appendUniqueTrimmedName(fixedPatches, inlet.geometryName);
    for (const strOutlet& outlet : outlets)
        appendUniqueTrimmedName(fixedPatches, outlet.geometryName);
    for (const strSymmetry& symmetry : symmetries)
        appendUniqueTrimmedName(fixedPatches, symmetry.geometryName);
    // A wall not listed here turns wherever a face of it lies on a cell of the zone: a casing
    // the zone touches would turn, and a wall only partly inside would turn in part. Only the
    // walls wholly inside a zone (written rotatingWallVelocity) are left out.
    for (const QString& wall : standingWallPatchNames(*this))
        appendUniqueTrimmedName(fixedPatches, wall);
    const QSet<QString> empty = emptyCellZoneNames(projectPath);

    QString blocks;
    for (auto it = rotatingRpm.cbegin(); it != rotatingRpm.cend(); ++it) {
        const QString name = it.key().trimmed();
        const double rpm = it.value();
        if (name.isEmpty())
            continue;
        // Tested on the absolute value because the sign is the sense of rotation: -1500 rpm passes
        // and gives an omega of the opposite sign to 1500 rpm.
        if (std::abs(rpm) <= 1e-12) {
            Logger::instance().log(0, QString(),
                                   QStringLiteral("Rotating zone '%1' is set to 0 rpm: it is "
                                                  "stationary and gets no MRFProperties entry.")
                                       .arg(name));
            continue;
        }
        // To Solution has told the user; a block for no cell would only look like it acts.
        if (empty.contains(name))
            continue;
        // The axis map is read with the key as stored, since a trimmed name would miss a key with
        // spaces around it. The origin search trims both sides itself.
        const setupVector axis = rotationAxis(rotatingAxes.value(it.key()));
        const QVector3D origin = rotatingZoneOrigin(zones, name);
        blocks += QStringLiteral("MRF_") + name + QStringLiteral("\n{\n");
        blocks += mrfLine(QStringLiteral("active"), QStringLiteral("yes"));
        blocks += mrfLine(QStringLiteral("cellZone"), name);
        blocks +=
            mrfLine(QStringLiteral("nonRotatingPatches"),
                    QLatin1Char('(') + fixedPatches.join(QLatin1Char(' ')) + QLatin1Char(')'));
        blocks += mrfLine(QStringLiteral("origin"), vrix::casefile::vector(origin.x(), origin.y(), origin.z()));
        blocks += mrfLine(QStringLiteral("axis"), vrix::casefile::vector(axis[0], axis[1], axis[2]));
        blocks += mrfLine(QStringLiteral("omega"), number(rpm * kRpmToRadPerSecond));
        blocks += QStringLiteral("}\n\n");
    }
    // Only zones that stand still: no file, so an older one cannot set anything turning.
    if (blocks.isEmpty()) {
        QFile::remove(path);
        return;
    }
    vrix::casefile::write(
        folder, QStringLiteral("MRFProperties"),
        vrix::casefile::header(QStringLiteral("dictionary"), QStringLiteral("constant"),
                               QStringLiteral("MRFProperties")) +
            blocks,
        QStringLiteral("SET_MRF"), QStringLiteral("Failed to write constant/MRFProperties."),
        QStringLiteral("MRFProperties written: ") + path);
}

void Setup::writePorousFvOptions()
{
    const QString folder = casePath + QStringLiteral("/system");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/fvOptions");
    // The compressible solvers (rhoSimpleFoam, rhoPimpleFoam and rhoReactingFoam, which every
    // gas mixture runs on) solve radiation only through this source, for the view-factor model
    // as for P1; sonicFoam has no radiation at all.
    const bool radiationSource = heat_transfer && radiation_model != 0 && !high_speed &&
                                 (!flow_type || hasMultipleSpecies());
    // Either content is reason enough for the file: a case with radiation but no porous zone still
    // needs it.
    if (simulation_type != 1 || (porousCoefficients.isEmpty() && !radiationSource)) {
        QFile::remove(path);
        return;
    }

    QString text = vrix::casefile::header(QStringLiteral("dictionary"), QStringLiteral("system"),
                                          QStringLiteral("fvOptions"));
    // Only the label of the block depends on the radiation model; the source type and its field,
    // h, are the same for both.
    if (radiationSource)
        text += (radiation_model == 2 ? QStringLiteral("p1Radiation")
                                      : QStringLiteral("viewFactorRadiation")) +
                QStringLiteral("\n{\n    type    radiation;\n    active  yes;\n"
                               "    fields  (h);\n}\n\n");

    const QSet<QString> empty = emptyCellZoneNames(projectPath);
    // The text already holds the header here, so it cannot show by being empty that no zone was
    // written, as blocks does in writeMRFProperties.
    bool porousWritten = false;
    for (auto it = porousCoefficients.cbegin(); it != porousCoefficients.cend(); ++it) {
        const QString name = it.key().trimmed();
        if (name.isEmpty() || empty.contains(name))
            continue;
        const QVector3D ksi = it.value();
        // A zone without a stored length counts as 1 long. The floor of 1e-12 keeps a zero length
        // from dividing by zero and a negative one from turning the resistance into a push.
        const double length = std::max(porousLengths.value(it.key(), 1.0), 1e-12);
        const setupPorousZoneResistance resistance =
            porousResistances.value(it.key(), setupPorousZoneResistance{});
        double d[3] = {0.0, 0.0, 0.0};
        // A pressure loss of ksi·½·ρ·U² over the length L is a Forchheimer coefficient f = ksi /
        // L: ksi = 8 over a length of 0.5 gives 16. This loss has no part linear in the speed, so
        // d stays 0.
        double f[3] = {ksi.x() / length, ksi.y() / length, ksi.z() / length};
        if (resistance.model.compare(QStringLiteral("Viscous/Inertial"), Qt::CaseInsensitive) ==
            0) {
            // These resistances replace the loss coefficients altogether. DarcyForchheimer applies
            // (μ·d + ½·ρ·|U|·f)·U, so d is the viscous resistance over density times kinematic
            // viscosity, and f is twice the inertial one over the density: 600 at a density of 1.2
            // gives 1000. A zero density or viscosity would leave no finite coefficients.
            for (int i = 0; i < 3; ++i) {
                d[i] = resistance.viscous[i] / fluidMaterial.density / fluidMaterial.viscosity;
                f[i] = 2.0 * resistance.inertial[i] / fluidMaterial.density;
            }
        }
        porousWritten = true;
        // The axes e1 and e2 are the global x and y, so the three components of d and f act along
        // x, y and z.
        text += QStringLiteral("porous_") + name +
                QStringLiteral(
                    "\n{\n    type            explicitPorositySource;\n    active          yes;\n"
                    "    explicitPorositySourceCoeffs\n    {\n        selectionMode   cellZone;\n"
                    "        cellZone        ") +
                name +
                QStringLiteral(
                    ";\n        type            DarcyForchheimer;\n        DarcyForchheimerCoeffs\n"
                    "        {\n            d   d [0 -2 0 0 0 0 0] ") +
                vrix::casefile::vector(d[0], d[1], d[2]) +
                QStringLiteral(";\n            f   f [0 -1 0 0 0 0 0] ") +
                vrix::casefile::vector(f[0], f[1], f[2]) +
                QStringLiteral(";\n            coordinateSystem\n            {\n"
                               "                type cartesian;\n                origin (0 0 0);\n"
                               "                coordinateRotation\n                {\n"
                               "                    type axesRotation;\n"
                               "                    e1 (1 0 0);\n                    e2 (0 1 0);\n"
                               "                }\n            }\n        }\n    }\n}\n\n");
    }
    // Porous zones that caught no cell are all the file would hold.
    if (!porousWritten && !radiationSource) {
        QFile::remove(path);
        return;
    }
    vrix::casefile::write(folder, QStringLiteral("fvOptions"), text,
                          QStringLiteral("SET_POROUS_FVOPTIONS"),
                          QStringLiteral("Failed to write porous fvOptions."),
                          QStringLiteral("Porous fvOptions written: ") + path);
}
