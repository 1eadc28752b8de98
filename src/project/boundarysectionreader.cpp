#include "project/readerparts.h"

#include "project/projectfiles.h"
#include "setup/model/boundaryjson.h"

#include <QJsonArray>

#include <initializer_list>

namespace {
double number(const QJsonObject& o, const char* key, double fallback)
{
    return o.value(QLatin1String(key)).toDouble(fallback);
}

QString text(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1String(key)).toString();
}

// Patch names name the solver's files and folders; an entry with a name that cannot be a file
// name is left out.
bool usablePatchNames(std::initializer_list<QString> names)
{
    for (const QString& name : names)
        if (!acceptOptionalFileName(name, QStringLiteral("patch")))
            return false;
    return true;
}

// Kinds are compared exactly; a kind outside the list reads none of the kind-bound keys.
strInlet readInlet(const QJsonObject& o, double referenceTemperature)
{
    strInlet in;
    in.geometryName = text(o, "geometryName");
    in.inletType = text(o, "inletType");
    in.temperature = number(o, "temperature", 0.0);
    in.radiation_temperature = number(o, "radiation_temperature", referenceTemperature);
    in.I = number(o, "I", 0.0);
    in.L = number(o, "L", 0.0);
    in.k = number(o, "k", 0.0);
    in.omega = number(o, "omega", 0.0);
    in.epsilon = number(o, "epsilon", 0.0);
    in.mixtureEnabled = o.value(QStringLiteral("mixtureEnabled")).toBool(false);
    in.mixtureGas1 = text(o, "mixtureGas1");
    in.mixtureGas2 = text(o, "mixtureGas2");
    in.mixtureFraction1 = number(o, "mixtureFraction1", 1.0);
    in.mixtureFraction2 = number(o, "mixtureFraction2", 0.0);
    in.compositionPreset =
        o.value(QStringLiteral("compositionPreset")).toString(QStringLiteral("air"));
    in.speciesMassFractions =
        numericMassFractions(o.value(QStringLiteral("speciesMassFractions")).toObject());
    in.vofFraction1 = number(o, "vofFraction1", 1.0);
    if (inletStoresVelocity(in.inletType)) {
        in.U = number(o, "U", 0.0);
        in.V = number(o, "V", 0.0);
        in.W = number(o, "W", 0.0);
    }
    if (inletStoresMassFlow(in.inletType))
        in.massFlow = number(o, "massFlow", 0.0);
    if (inletStoresPressure(in.inletType))
        in.pressure = number(o, "pressure", 0.0);
    return in;
}

strOutlet readOutlet(const QJsonObject& o, double referenceTemperature)
{
    strOutlet out;
    out.geometryName = text(o, "geometryName");
    out.outletType = text(o, "outletType");
    out.vofBackflowFraction1 = number(o, "vofBackflowFraction1", 0.0);
    out.temperature = number(o, "temperature", 288.15);
    out.radiation_temperature = number(o, "radiation_temperature", referenceTemperature);
    out.compositionPreset =
        o.value(QStringLiteral("compositionPreset")).toString(QStringLiteral("air"));
    out.speciesMassFractions =
        numericMassFractions(o.value(QStringLiteral("speciesMassFractions")).toObject());
    if (inletStoresMassFlow(out.outletType))
        out.massFlow = number(o, "massFlow", 0.0);
    else
        out.pressure = number(o, "pressure", 0.0);
    if (out.outletType == QLatin1String("Open")) {
        out.U = number(o, "U", 0.0);
        out.V = number(o, "V", 0.0);
        out.W = number(o, "W", 0.0);
        out.I = number(o, "I", 0.0);
        out.L = number(o, "L", 0.0);
    }
    return out;
}

strWall readWall(const QJsonObject& o)
{
    strWall w;
    w.geometryName = text(o, "geometryName");
    w.flowType = text(o, "flowType");
    w.roughness = number(o, "roughness", 0.0);
    w.vofWallAdhesion = o.value(QStringLiteral("vofWallAdhesion")).toBool(false);
    w.vofContactAngle = number(o, "vofContactAngle", 90.0);
    w.thermalType = text(o, "thermalType");
    w.temperature = number(o, "temperature", 0.0);
    w.heatFlux = number(o, "heatFlux", 0.0);
    w.ambientTemperature =
        number(o, "ambientTemperature", w.temperature > 0.0 ? w.temperature : 288.15);
    w.heatTransferCoeff = number(o, "heatTransferCoeff", 10.0);
    w.emissivity = number(o, "emissivity", 0.8);
    w.patchMaster = text(o, "patchMaster").trimmed();
    w.patchSlave = text(o, "patchSlave").trimmed();
    w.solidOwned = o.value(QStringLiteral("solidOwned")).toBool(false);
    return w;
}

strInterface readInterface(const QJsonObject& o)
{
    strInterface f;
    f.geometryName = text(o, "geometryName").trimmed();
    f.interfaceType = text(o, "interfaceType").trimmed();
    f.flowType = text(o, "flowType").trimmed();
    if (f.flowType.isEmpty())
        f.flowType = QStringLiteral("noSlip");
    f.vofWallAdhesion = o.value(QStringLiteral("vofWallAdhesion")).toBool(false);
    f.vofContactAngle = number(o, "vofContactAngle", 90.0);
    f.ksi = number(o, "ksi", 0.0);
    porousInterfaceFromJson(o, f);
    fanFromJson(o, f);
    f.thermalType = text(o, "thermalType").trimmed();
    f.thermalResistance = number(o, "thermalResistance", 0.0);
    f.patchMaster = text(o, "patchMaster").trimmed();
    f.patchSlave = text(o, "patchSlave").trimmed();
    return f;
}
}  // namespace

void readBoundarySection(const QJsonObject& setup, projectContents& c)
{
    const double referenceTemperature =
        c.environment ? c.environment->TRef : setupEnvironment().TRef;
    const QJsonObject bc = setup.value(QStringLiteral("boundary_cond")).toObject();
    c.inlets.clear();
    for (const QJsonValue& v : bc.value(QStringLiteral("inlets")).toArray()) {
        const strInlet in = readInlet(v.toObject(), referenceTemperature);
        if (usablePatchNames({in.geometryName}))
            c.inlets.append(in);
    }
    c.outlets.clear();
    for (const QJsonValue& v : bc.value(QStringLiteral("outlets")).toArray()) {
        const strOutlet out = readOutlet(v.toObject(), referenceTemperature);
        if (usablePatchNames({out.geometryName}))
            c.outlets.append(out);
    }
    c.walls.clear();
    for (const QJsonValue& v : bc.value(QStringLiteral("walls")).toArray()) {
        const strWall w = readWall(v.toObject());
        if (usablePatchNames({w.geometryName, w.patchMaster, w.patchSlave}))
            c.walls.append(w);
    }
    c.symmetries.clear();
    for (const QJsonValue& v : bc.value(QStringLiteral("symmetries")).toArray()) {
        const QString name = text(v.toObject(), "geometryName").trimmed();
        if (v.isObject() && !name.isEmpty() && usablePatchNames({name}))
            c.symmetries.append(name);
    }
    c.interfaces.clear();
    for (const QJsonValue& v : bc.value(QStringLiteral("interfaces")).toArray()) {
        if (!v.isObject())
            continue;
        const strInterface f = readInterface(v.toObject());
        if (!f.geometryName.isEmpty() &&
            usablePatchNames({f.geometryName, f.patchMaster, f.patchSlave}))
            c.interfaces.append(f);
    }
}

void readMonitors(const QJsonObject& solution, projectContents& c)
{
    // Every monitor comes back enabled, whatever the file says. Points keep their place even
    // when unusable: a point's position is its column in the probe files.
    c.monitoringPoints.clear();
    for (const QJsonValue& v : solution.value(QStringLiteral("monitoringPoints")).toArray()) {
        const QJsonObject o = v.toObject();
        solMonPoint p;
        p.name = text(o, "name");
        p.variable = text(o, "variable");
        const QJsonArray coords = o.value(QStringLiteral("coords")).toArray();
        if (coords.size() == 3) {
            p.x = float(coords.at(0).toDouble(0.0));
            p.y = float(coords.at(1).toDouble(0.0));
            p.z = float(coords.at(2).toDouble(0.0));
        }
        c.monitoringPoints.append(p);
    }
    c.monitoringFaces.clear();
    for (const QJsonValue& v : solution.value(QStringLiteral("monitoringFaces")).toArray()) {
        const QJsonObject o = v.toObject();
        solMonFace f;
        f.name = text(o, "name");
        f.variable = text(o, "variable");
        if (usablePatchNames({f.name}))
            c.monitoringFaces.append(f);
    }
}
