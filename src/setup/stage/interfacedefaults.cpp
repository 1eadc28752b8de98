/*
 * Works out the interface records of a conjugate case from its present list and the internal
 * surface names, and tells from patch names whether a mesh has interfaces. The functions keep no
 * state and change nothing they are given, so a caller has to store the returned list itself and
 * can tell from the change value whether there is anything to store.
 */
#include "setup/stage/interfacedefaults.h"

#include <QSet>

namespace {

bool isGenericName(const QString& name)
{
    return name.trimmed().compare(QLatin1String("interface"), Qt::CaseInsensitive) == 0;
}

// Only the record's side is trimmed here, so the name has to come without surrounding blanks.
bool hasRecordNamed(const QList<strInterface>& list, const QString& name)
{
    for (const strInterface& record : list)
        if (record.geometryName.trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

strInterface recordFor(const strInterface& templ, const QString& name)
{
    strInterface record = templ;
    record.geometryName = name;
    record.patchMaster = name + QStringLiteral("_master");
    record.patchSlave = name + QStringLiteral("_slave");
    return record;
}

}  // namespace

strInterface defaultInterfaceTemplate(const QList<strInterface>& current)
{
    for (const strInterface& record : current)
        if (isGenericName(record.geometryName))
            return record;
    strInterface templ;
    templ.interfaceType = QStringLiteral("Wall");
    templ.flowType = QStringLiteral("noSlip");
    templ.vofWallAdhesion = false;
    templ.vofContactAngle = 90.0;
    templ.porousModel = QStringLiteral("Simple");
    templ.thermalType = QStringLiteral("Perfect contact");
    return templ;
}

DefaultInterfaces chtDefaultInterfaces(const QList<strInterface>& current, const QStringList& pairs,
                                       bool genericSurface)
{
    DefaultInterfaces result;
    result.interfaces = current;
    // Taken before the generic record is removed below, as its settings could not be found
    // afterwards.
    const strInterface templ = defaultInterfaceTemplate(current);
    if (!pairs.isEmpty()) {
        result.interfaces.removeIf(
            [](const strInterface& record) { return isGenericName(record.geometryName); });
        // The growing list is searched each time, so a pair listed twice gets one record, and a
        // record that already bears a pair's name keeps its own settings.
        for (const QString& pair : pairs)
            if (!hasRecordNamed(result.interfaces, pair))
                result.interfaces.append(recordFor(templ, pair));
        // Set even when every pair already had its record.
        result.change = DefaultInterfaceChange::FromPairs;
        return result;
    }
    if (genericSurface && !hasRecordNamed(result.interfaces, QStringLiteral("interface"))) {
        result.interfaces.append(recordFor(templ, QStringLiteral("interface")));
        result.change = DefaultInterfaceChange::FromGeneric;
    }
    return result;
}

bool boundaryHasInterfacePatches(const QStringList& patchNames)
{
    QSet<QString> names;
    for (const QString& raw : patchNames) {
        const QString name = raw.trimmed();
        if (name.isEmpty())
            continue;
        names.insert(name);
        if (name.contains(QLatin1String("int"), Qt::CaseInsensitive))
            return true;
    }
    const QLatin1String master("_master");
    // With "fan_master" the set is searched for "fan_slave"; a bare "_master" has no base name and
    // is passed over.
    for (const QString& name : std::as_const(names))
        if (name.endsWith(master, Qt::CaseInsensitive) && name.size() > master.size() &&
            names.contains(name.left(name.size() - master.size()) + QStringLiteral("_slave")))
            return true;
    return false;
}
