/*
 * Turns boundary records into JSON in two layouts, the project form and the report form, and reads
 * the fan, porous and species values back. Inlets, outlets and walls share one path: the public
 * function hands its list to arrayOf with a per-record builder and a flag that picks the layout.
 * Interfaces have only a project builder, and their report is made from its result by renaming two
 * keys. The inlet predicates decide which flow values a project record keeps, and the outlet
 * builder borrows the mass-flow one. The readers accept an optional NumberReader, through which
 * refused numbers are reported.
 */
#include "setup/model/boundaryjson.h"

#include "base/numberfields.h"

namespace {
// Order is x, y, z. The report uses it for the inlet velocity, so U = 1, V = 0, W = 0 becomes [1,
// 0, 0] under one key, where the project form has three.
QJsonArray vector3(double x, double y, double z)
{
    return QJsonArray{x, y, z};
}

// Writes the porous and fan values whatever interfaceType says, so switching the type and back
// after a reload loses nothing. The report form starts from this object too: a key added here also
// turns up there.
QJsonObject interfaceProjectObject(const strInterface& f)
{
    QJsonObject o;
    o.insert(QStringLiteral("geometryName"), f.geometryName);
    o.insert(QStringLiteral("interfaceType"), f.interfaceType);
    o.insert(QStringLiteral("flowType"), f.flowType);
    o.insert(QStringLiteral("vofWallAdhesion"), f.vofWallAdhesion);
    o.insert(QStringLiteral("vofContactAngle"), f.vofContactAngle);
    o.insert(QStringLiteral("ksi"), f.ksi);
    porousInterfaceToJson(o, f);
    fanToJson(o, f);
    o.insert(QStringLiteral("thermalType"), f.thermalType);
    o.insert(QStringLiteral("thermalResistance"), f.thermalResistance);
    o.insert(QStringLiteral("patchMaster"), f.patchMaster);
    o.insert(QStringLiteral("patchSlave"), f.patchSlave);
    return o;
}
}  // namespace

// Freestream and Open pass this test and the pressure one, so such inlets keep a velocity and a
// pressure; Velocity keeps only the velocity.
bool inletStoresVelocity(const QString& kind)
{
    return kind == QLatin1String("Velocity") || kind == QLatin1String("Freestream") ||
           kind == QLatin1String("Open");
}

bool inletStoresPressure(const QString& kind)
{
    return kind == QLatin1String("Freestream") || kind == QLatin1String("Pressure") ||
           kind == QLatin1String("Open");
}

// Also asked with an outletType by outletObject, since outlets spell the kind the same way. A
// change of the text here changes which value outlets store as well.
bool inletStoresMassFlow(const QString& kind)
{
    return kind == QLatin1String("Mass flow");
}

// An empty map gives an empty object, so the caller still writes the speciesMassFractions key.
QJsonObject massFractionsToJson(const setupMassFractions& fractions)
{
    QJsonObject o;
    for (auto it = fractions.cbegin(); it != fractions.cend(); ++it)
        o.insert(it.key(), it.value());
    return o;
}

// Fractions are taken as they stand and not rescaled to a sum of 1. With {"CH4": 0.2, "N2": "0.8"}
// the result holds CH4 = 0.2 alone, because the second value is text.
setupMassFractions numericMassFractions(const QJsonObject& object, NumberReader* numbers)
{
    setupMassFractions map;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it.value().isDouble())
            continue;
        if (numbers) {
            // A new reader is made per species, so refused() speaks for this one number and a bad
            // species does not drop the next. It takes over the place and the warning list of the
            // caller's reader, with its own wording of the consequence.
            NumberReader species(numbers->where(), numbers->warnings(),
                                 QStringLiteral("the species is left out"));
            // The returned number is ignored; the call is made for its check, and the value stored
            // below comes straight from the JSON.
            species.real(it.value(), QStringLiteral("speciesMassFractions / ") + it.key(), 0.0);
            if (species.refused())
                continue;
        }
        map.insert(it.key(), it.value().toDouble());
    }
    return map;
}

namespace {
// The inlet and outlet values both forms share.
void insertFlowState(QJsonObject& o, double temperature, double radiationTemperature,
                     const QString& preset, const setupMassFractions& fractions)
{
    o.insert(QStringLiteral("temperature"), temperature);
    o.insert(QStringLiteral("radiation_temperature"), radiationTemperature);
    o.insert(QStringLiteral("compositionPreset"), preset);
    o.insert(QStringLiteral("speciesMassFractions"), massFractionsToJson(fractions));
}

// The project form names the patch "geometryName" and stores only what the kind uses; the
// report form names it "name" and lists every value.
QJsonObject inletObject(const strInlet& in, bool report)
{
    QJsonObject o;
    o.insert(report ? QStringLiteral("name") : QStringLiteral("geometryName"), in.geometryName);
    o.insert(report ? QStringLiteral("type") : QStringLiteral("inletType"), in.inletType);
    insertFlowState(o, in.temperature, in.radiation_temperature, in.compositionPreset,
                    in.speciesMassFractions);
    o.insert(QStringLiteral("I"), in.I);
    o.insert(QStringLiteral("L"), in.L);
    o.insert(QStringLiteral("k"), in.k);
    o.insert(QStringLiteral("omega"), in.omega);
    o.insert(QStringLiteral("epsilon"), in.epsilon);
    o.insert(QStringLiteral("mixtureEnabled"), in.mixtureEnabled);
    o.insert(QStringLiteral("mixtureGas1"), in.mixtureGas1);
    o.insert(QStringLiteral("mixtureGas2"), in.mixtureGas2);
    o.insert(QStringLiteral("mixtureFraction1"), in.mixtureFraction1);
    o.insert(QStringLiteral("mixtureFraction2"), in.mixtureFraction2);
    // The report returns from here, so velocity, mass flow and pressure are listed for any kind,
    // while vofFraction1 and the kind tests below apply to the project form only.
    if (report) {
        o.insert(QStringLiteral("velocity"), vector3(in.U, in.V, in.W));
        o.insert(QStringLiteral("massFlow"), in.massFlow);
        o.insert(QStringLiteral("pressure"), in.pressure);
        return o;
    }
    o.insert(QStringLiteral("vofFraction1"), in.vofFraction1);
    // An Open inlet ends up with U, V, W and pressure but no massFlow. A kind that none of the
    // three tests knows stores none of these values, and they are then absent from the project.
    if (inletStoresVelocity(in.inletType)) {
        o.insert(QStringLiteral("U"), in.U);
        o.insert(QStringLiteral("V"), in.V);
        o.insert(QStringLiteral("W"), in.W);
    }
    if (inletStoresMassFlow(in.inletType))
        o.insert(QStringLiteral("massFlow"), in.massFlow);
    if (inletStoresPressure(in.inletType))
        o.insert(QStringLiteral("pressure"), in.pressure);
    return o;
}

// Unlike an inlet, an outlet has exactly one of massFlow and pressure, in the report too. Any type
// other than "Mass flow", including an empty or unknown one, gets the pressure.
QJsonObject outletObject(const strOutlet& out, bool report)
{
    QJsonObject o;
    o.insert(report ? QStringLiteral("name") : QStringLiteral("geometryName"), out.geometryName);
    o.insert(report ? QStringLiteral("type") : QStringLiteral("outletType"), out.outletType);
    insertFlowState(o, out.temperature, out.radiation_temperature, out.compositionPreset,
                    out.speciesMassFractions);
    if (inletStoresMassFlow(out.outletType))
        o.insert(QStringLiteral("massFlow"), out.massFlow);
    else
        o.insert(QStringLiteral("pressure"), out.pressure);
    if (report)
        return o;
    o.insert(QStringLiteral("vofBackflowFraction1"), out.vofBackflowFraction1);
    if (out.outletType == QLatin1String("Open")) {
        o.insert(QStringLiteral("U"), out.U);
        o.insert(QStringLiteral("V"), out.V);
        o.insert(QStringLiteral("W"), out.W);
        o.insert(QStringLiteral("I"), out.I);
        o.insert(QStringLiteral("L"), out.L);
    }
    return o;
}

// The report leaves out the convection values.
QJsonObject wallObject(const strWall& w, bool report)
{
    QJsonObject o;
    o.insert(report ? QStringLiteral("name") : QStringLiteral("geometryName"), w.geometryName);
    o.insert(QStringLiteral("flowType"), w.flowType);
    o.insert(QStringLiteral("roughness"), w.roughness);
    o.insert(QStringLiteral("vofWallAdhesion"), w.vofWallAdhesion);
    o.insert(QStringLiteral("vofContactAngle"), w.vofContactAngle);
    o.insert(QStringLiteral("thermalType"), w.thermalType);
    o.insert(QStringLiteral("temperature"), w.temperature);
    o.insert(QStringLiteral("heatFlux"), w.heatFlux);
    o.insert(QStringLiteral("emissivity"), w.emissivity);
    o.insert(QStringLiteral("patchMaster"), w.patchMaster);
    o.insert(QStringLiteral("patchSlave"), w.patchSlave);
    o.insert(QStringLiteral("solidOwned"), w.solidOwned);
    // The condition is the form, not the thermal type: a wall set to fixedValue still stores its
    // convection values in the project.
    if (!report) {
        o.insert(QStringLiteral("ambientTemperature"), w.ambientTemperature);
        o.insert(QStringLiteral("heatTransferCoeff"), w.heatTransferCoeff);
    }
    return o;
}

// Keeps the list order and passes the flag unchanged to the builder. Record is deduced from the
// list and from the function, so a builder for another record type does not compile.
template <typename Record>
QJsonArray arrayOf(const QList<Record>& records, QJsonObject (*toObject)(const Record&, bool),
                   bool report)
{
    QJsonArray array;
    for (const Record& r : records)
        array.append(toObject(r, report));
    return array;
}
}  // namespace

// The flag false selects the project form; the report functions further down call the same
// builders with true. A value meant for one form only must therefore be guarded inside the
// builder.
QJsonArray inletToProjectJson(const QList<strInlet>& inlets)
{
    return arrayOf(inlets, inletObject, false);
}

QJsonArray outletToProjectJson(const QList<strOutlet>& outlets)
{
    return arrayOf(outlets, outletObject, false);
}

QJsonArray wallToProjectJson(const QList<strWall>& walls)
{
    return arrayOf(walls, wallObject, false);
}

// A symmetry record has nothing but its name, so the object is built in place and the two forms
// differ in the key alone.
QJsonArray symmetryToProjectJson(const QList<strSymmetry>& symmetries)
{
    QJsonArray array;
    for (const strSymmetry& s : symmetries)
        array.append(QJsonObject{{QStringLiteral("geometryName"), s.geometryName}});
    return array;
}

QJsonArray interfaceToProjectJson(const QList<strInterface>& interfaces)
{
    QJsonArray array;
    for (const strInterface& f : interfaces)
        array.append(interfaceProjectObject(f));
    return array;
}

QJsonArray inletToReportJson(const QList<strInlet>& inlets)
{
    return arrayOf(inlets, inletObject, true);
}

QJsonArray outletToReportJson(const QList<strOutlet>& outlets)
{
    return arrayOf(outlets, outletObject, true);
}

QJsonArray wallToReportJson(const QList<strWall>& walls)
{
    return arrayOf(walls, wallObject, true);
}

QJsonArray symmetryToReportJson(const QList<strSymmetry>& symmetries)
{
    QJsonArray array;
    for (const strSymmetry& s : symmetries)
        array.append(QJsonObject{{QStringLiteral("name"), s.geometryName}});
    return array;
}

QJsonArray interfaceToReportJson(const QList<strInterface>& interfaces)
{
    QJsonArray array;
    for (const strInterface& f : interfaces) {
        // Starts from the project object and swaps the two keys that the report spells
        // differently. Both old keys are removed, or the patch name and type would stand in the
        // object twice.
        QJsonObject o = interfaceProjectObject(f);
        o.remove(QStringLiteral("geometryName"));
        o.remove(QStringLiteral("interfaceType"));
        o.insert(QStringLiteral("name"), f.geometryName);
        o.insert(QStringLiteral("type"), f.interfaceType);
        array.append(o);
    }
    return array;
}

// Adds to the caller's object and replaces members of the same name. The keys must match those
// fanFromJson looks up, since a key changed on one side only reads back as 0 or false.
void fanToJson(QJsonObject& o, const strInterface& f)
{
    o.insert(QStringLiteral("pressureRise"), f.pressureRise);
    o.insert(QStringLiteral("fanReverse"), f.fanReverse);
    o.insert(QStringLiteral("swirlAngle"), f.swirlAngle);
    o.insert(QStringLiteral("fanCenterX"), f.fanCenterX);
    o.insert(QStringLiteral("fanCenterY"), f.fanCenterY);
    o.insert(QStringLiteral("fanCenterZ"), f.fanCenterZ);
    o.insert(QStringLiteral("hubDiameter"), f.hubDiameter);
    o.insert(QStringLiteral("tipDiameter"), f.tipDiameter);
}

// The counterpart of porousInterfaceFromJson, with the same three keys; porousModel is stored as
// its text.
void porousInterfaceToJson(QJsonObject& o, const strInterface& f)
{
    o.insert(QStringLiteral("porousModel"), f.porousModel);
    o.insert(QStringLiteral("porousLinear"), f.porousLinear);
    o.insert(QStringLiteral("porousQuadratic"), f.porousQuadratic);
}

namespace {
// Missing or mistyped: 0. Through `numbers` also a number a case cannot hold, with a warning.
double zeroOr(const QJsonObject& o, const char* key, NumberReader* numbers)
{
    // One name serves as the key to look up and as the name given to numberOf. An absent key
    // yields an undefined JSON value, so no separate test for presence is needed.
    const QLatin1String name(key);
    return numberOf(numbers, o.value(name), name, 0.0);
}
}  // namespace

// Assigns the fan members and leaves the others alone, so it can run before or after the porous
// reader on the same record. A missing key resets its member: an object with only tipDiameter =
// 0.4 sets that and turns the other numbers to 0 and fanReverse to false.
void fanFromJson(const QJsonObject& o, strInterface& f, NumberReader* numbers)
{
    f.pressureRise = zeroOr(o, "pressureRise", numbers);
    f.fanReverse = o.value(QStringLiteral("fanReverse")).toBool(false);
    f.swirlAngle = zeroOr(o, "swirlAngle", numbers);
    f.fanCenterX = zeroOr(o, "fanCenterX", numbers);
    f.fanCenterY = zeroOr(o, "fanCenterY", numbers);
    f.fanCenterZ = zeroOr(o, "fanCenterZ", numbers);
    f.hubDiameter = zeroOr(o, "hubDiameter", numbers);
    f.tipDiameter = zeroOr(o, "tipDiameter", numbers);
}

void porousInterfaceFromJson(const QJsonObject& o, strInterface& f, NumberReader* numbers)
{
    // The default covers a missing or non-text member. Any text that is present, even an empty or
    // unknown one, is taken as it is.
    f.porousModel = o.value(QStringLiteral("porousModel")).toString(QStringLiteral("Simple"));
    f.porousLinear = zeroOr(o, "porousLinear", numbers);
    f.porousQuadratic = zeroOr(o, "porousQuadratic", numbers);
}
