/*
 * Reads the boundary conditions and the monitors of a project from JSON into projectContents. One
 * function per record kind turns an object into a struct, with a fallback for each missing number,
 * and the section readers keep the records whose names can serve as file names. A NumberReader
 * made for each numeric record carries its place in the file and the shared warning list. The
 * environment should be in the contents before the boundaries are read, because its reference
 * temperature is a fallback there. Each list is cleared first, so nothing from an earlier load
 * survives.
 */
#include "project/readerparts.h"

#include "base/numberfields.h"
#include "project/projectfiles.h"
#include "setup/model/boundaryjson.h"

#include <QJsonArray>

#include <initializer_list>

namespace {
// Every number of a boundary goes into the case: it must be one a case file can hold.
double number(NumberReader& n, const QJsonObject& o, const char* key, double fallback)
{
    return n.real(o, QLatin1String(key), fallback);
}

QString text(const QJsonObject& o, const char* key)
{
    // A missing key and a value that is not a string both give an empty string.
    return o.value(QLatin1String(key)).toString();
}

// Patch names name the solver's files and folders; an entry with a name that cannot be a file
// name is left out.
bool usablePatchNames(std::initializer_list<QString> names)
{
    // One refused name is enough to reject the whole record.
    for (const QString& name : names)
        if (!acceptOptionalFileName(name, QStringLiteral("patch")))
            return false;
    return true;
}

// Kinds are compared exactly; a kind outside the list reads none of the kind-bound keys.
strInlet readInlet(const QJsonObject& o, double referenceTemperature, NumberReader& n)
{
    strInlet in;
    in.geometryName = text(o, "geometryName");
    in.inletType = text(o, "inletType");
    in.temperature = number(n, o, "temperature", 0.0);
    // Falls back to the reference temperature of the environment, not to the inlet's own
    // temperature.
    in.radiation_temperature = number(n, o, "radiation_temperature", referenceTemperature);
    in.I = number(n, o, "I", 0.0);
    in.L = number(n, o, "L", 0.0);
    in.k = number(n, o, "k", 0.0);
    in.omega = number(n, o, "omega", 0.0);
    in.epsilon = number(n, o, "epsilon", 0.0);
    in.mixtureEnabled = o.value(QStringLiteral("mixtureEnabled")).toBool(false);
    in.mixtureGas1 = text(o, "mixtureGas1");
    in.mixtureGas2 = text(o, "mixtureGas2");
    in.mixtureFraction1 = number(n, o, "mixtureFraction1", 1.0);
    in.mixtureFraction2 = number(n, o, "mixtureFraction2", 0.0);
    in.compositionPreset =
        o.value(QStringLiteral("compositionPreset")).toString(QStringLiteral("air"));
    // The reader is passed along so that trouble with a mass fraction is told under the same
    // record.
    in.speciesMassFractions =
        numericMassFractions(o.value(QStringLiteral("speciesMassFractions")).toObject(), &n);
    in.vofFraction1 = number(n, o, "vofFraction1", 1.0);
    // The inlet type decides which of the next keys are read. A value for another type is ignored
    // even if the file has it, and the field keeps the struct's default, so inletType must be read
    // first.
    if (inletStoresVelocity(in.inletType)) {
        in.U = number(n, o, "U", 0.0);
        in.V = number(n, o, "V", 0.0);
        in.W = number(n, o, "W", 0.0);
    }
    if (inletStoresMassFlow(in.inletType))
        in.massFlow = number(n, o, "massFlow", 0.0);
    if (inletStoresPressure(in.inletType))
        in.pressure = number(n, o, "pressure", 0.0);
    return in;
}

strOutlet readOutlet(const QJsonObject& o, double referenceTemperature, NumberReader& n)
{
    strOutlet out;
    out.geometryName = text(o, "geometryName");
    out.outletType = text(o, "outletType");
    out.vofBackflowFraction1 = number(n, o, "vofBackflowFraction1", 0.0);
    out.temperature = number(n, o, "temperature", 288.15);
    out.radiation_temperature = number(n, o, "radiation_temperature", referenceTemperature);
    out.compositionPreset =
        o.value(QStringLiteral("compositionPreset")).toString(QStringLiteral("air"));
    out.speciesMassFractions =
        numericMassFractions(o.value(QStringLiteral("speciesMassFractions")).toObject(), &n);
    // The inlet rule is applied to the outlet type. Exactly one of the two is read: mass flow if
    // the type stores it, else pressure, which also covers an unknown type.
    if (inletStoresMassFlow(out.outletType))
        out.massFlow = number(n, o, "massFlow", 0.0);
    else
        out.pressure = number(n, o, "pressure", 0.0);
    if (out.outletType == QLatin1String("Open")) {
        out.U = number(n, o, "U", 0.0);
        out.V = number(n, o, "V", 0.0);
        out.W = number(n, o, "W", 0.0);
        out.I = number(n, o, "I", 0.0);
        out.L = number(n, o, "L", 0.0);
    }
    return out;
}

strWall readWall(const QJsonObject& o, NumberReader& n)
{
    strWall w;
    w.geometryName = text(o, "geometryName");
    w.flowType = text(o, "flowType");
    // The Wall dialog takes a roughness of 0 or more and an emissivity from 0 to 1.
    w.roughness = n.real(o, QStringLiteral("roughness"), 0.0, numberRanges::nonnegative);
    w.vofWallAdhesion = o.value(QStringLiteral("vofWallAdhesion")).toBool(false);
    w.vofContactAngle = number(n, o, "vofContactAngle", 90.0);
    w.thermalType = text(o, "thermalType");
    w.temperature = number(n, o, "temperature", 0.0);
    w.heatFlux = number(n, o, "heatFlux", 0.0);
    // The fallback depends on the wall temperature, which must therefore be read before it.
    // Without the key, a wall at 350 gets an ambient of 350 and a wall at 0 gets 288.15.
    w.ambientTemperature =
        number(n, o, "ambientTemperature", w.temperature > 0.0 ? w.temperature : 288.15);
    w.heatTransferCoeff = number(n, o, "heatTransferCoeff", 10.0);
    w.emissivity = n.real(o, QStringLiteral("emissivity"), 0.8, NumberRange::real(0.0, 1.0));
    w.patchMaster = text(o, "patchMaster").trimmed();
    w.patchSlave = text(o, "patchSlave").trimmed();
    w.solidOwned = o.value(QStringLiteral("solidOwned")).toBool(false);
    return w;
}

strInterface readInterface(const QJsonObject& o, NumberReader& n)
{
    strInterface f;
    f.geometryName = text(o, "geometryName").trimmed();
    f.interfaceType = text(o, "interfaceType").trimmed();
    f.flowType = text(o, "flowType").trimmed();
    // Covers a missing key as well as a blank one, since the text was trimmed above.
    if (f.flowType.isEmpty())
        f.flowType = QStringLiteral("noSlip");
    f.vofWallAdhesion = o.value(QStringLiteral("vofWallAdhesion")).toBool(false);
    f.vofContactAngle = number(n, o, "vofContactAngle", 90.0);
    f.ksi = number(n, o, "ksi", 0.0);
    // These two fill their part of the record in place from the same object, and report numbers
    // through the same reader.
    porousInterfaceFromJson(o, f, &n);
    fanFromJson(o, f, &n);
    f.thermalType = text(o, "thermalType").trimmed();
    f.thermalResistance = number(n, o, "thermalResistance", 0.0);
    f.patchMaster = text(o, "patchMaster").trimmed();
    f.patchSlave = text(o, "patchSlave").trimmed();
    return f;
}
}  // namespace

void readBoundarySection(const QJsonObject& setup, projectContents& c)
{
    // Without an environment in the contents, the default of a fresh setupEnvironment is used.
    const double referenceTemperature =
        c.environment ? c.environment->TRef : setupEnvironment().TRef;
    const QJsonObject bc = setup.value(QStringLiteral("boundary_cond")).toObject();
    // Taken before reading, so that warnings left by other sections do not count as trouble here.
    const qsizetype warningsBefore = c.valueWarnings.size();
    // Each record's numbers are told under its list and place: "inlets[0]".
    const auto each = [&](const char* list, const auto& read) {
        const QJsonArray records = bc.value(QLatin1String(list)).toArray();
        // The index is the place in the file, not in the resulting list: if walls[0] is dropped,
        // the next record is still reported as walls[1]. A missing list gives an empty array and
        // no calls.
        for (qsizetype i = 0; i < records.size(); ++i) {
            NumberReader n(
                QStringLiteral("03_Setup / boundary_cond / %1[%2]").arg(QLatin1String(list)).arg(i),
                &c.valueWarnings);
            read(records.at(i), n);
        }
    };
    c.inlets.clear();
    each("inlets", [&](const QJsonValue& v, NumberReader& n) {
        // The numbers are read before the name is judged, so a record that is then left out can
        // still leave warnings.
        const strInlet in = readInlet(v.toObject(), referenceTemperature, n);
        if (usablePatchNames({in.geometryName}))
            c.inlets.append(in);
    });
    c.outlets.clear();
    each("outlets", [&](const QJsonValue& v, NumberReader& n) {
        const strOutlet out = readOutlet(v.toObject(), referenceTemperature, n);
        if (usablePatchNames({out.geometryName}))
            c.outlets.append(out);
    });
    c.walls.clear();
    each("walls", [&](const QJsonValue& v, NumberReader& n) {
        const strWall w = readWall(v.toObject(), n);
        // The master and slave names are checked too; an unusable one drops the wall even if its
        // own name is fine.
        if (usablePatchNames({w.geometryName, w.patchMaster, w.patchSlave}))
            c.walls.append(w);
    });
    c.symmetries.clear();
    // A symmetry is a patch name alone: written by hand, it may stand bare in the list.
    for (const QJsonValue& v : bc.value(QStringLiteral("symmetries")).toArray()) {
        // "sym1" and {"geometryName": "sym1"} both give sym1. An entry of another type, such as a
        // number, yields an empty name and is dropped. A name listed twice is kept twice.
        const QString name =
            (v.isString() ? v.toString() : text(v.toObject(), "geometryName")).trimmed();
        if ((v.isObject() || v.isString()) && !name.isEmpty() && usablePatchNames({name}))
            c.symmetries.append(name);
    }
    c.interfaces.clear();
    each("interfaces", [&](const QJsonValue& v, NumberReader& n) {
        // Leaves only this record; each() goes on with the next one.
        if (!v.isObject())
            return;
        const strInterface f = readInterface(v.toObject(), n);
        // An interface must have a name of its own, in addition to passing the file name check.
        if (!f.geometryName.isEmpty() &&
            usablePatchNames({f.geometryName, f.patchMaster, f.patchSlave}))
            c.interfaces.append(f);
    });
    // The flag is only ever raised here: once set, it survives a later section that reads without
    // warnings.
    c.boundaryRecordsReset = c.boundaryRecordsReset || c.valueWarnings.size() > warningsBefore;
}

// Fills the monitor points and faces from the solution object. Points are appended whatever they
// contain, while a face must pass the file name check.
void readMonitors(const QJsonObject& solution, projectContents& c)
{
    // Every monitor comes back enabled, whatever the file says. Points keep their place even
    // when unusable: a point's position is its column in the probe files.
    // A coordinate that a point's single-precision fields cannot hold reads as 0.
    c.monitoringPoints.clear();
    const QJsonArray points = solution.value(QStringLiteral("monitoringPoints")).toArray();
    for (qsizetype i = 0; i < points.size(); ++i) {
        const QJsonObject o = points.at(i).toObject();
        NumberReader n(QStringLiteral("04_Solution / monitoringPoints[%1]").arg(i),
                       &c.valueWarnings);
        solMonPoint p;
        p.name = text(o, "name");
        p.variable = text(o, "variable");
        const QJsonArray coords = o.value(QStringLiteral("coords")).toArray();
        // Any other length leaves the coordinates at the struct's defaults, and the point is still
        // appended.
        if (coords.size() == 3) {
            // Ties the array index to the field: coords[1] goes to y, and a warning about it names
            // "coords[1]".
            float* const out[] = {&p.x, &p.y, &p.z};
            for (int k = 0; k < 3; ++k)
                *out[k] = n.single(coords.at(k), QStringLiteral("coords[%1]").arg(k), 0.0f);
        }
        c.monitoringPoints.append(p);
    }
    c.monitoringFaces.clear();
    for (const QJsonValue& v : solution.value(QStringLiteral("monitoringFaces")).toArray()) {
        const QJsonObject o = v.toObject();
        solMonFace f;
        f.name = text(o, "name");
        f.variable = text(o, "variable");
        // A face may be dropped, unlike a point, and the faces after it then move up one place.
        if (usablePatchNames({f.name}))
            c.monitoringFaces.append(f);
    }
}
