/*
 * Finds the names of a case's domains from its mesh files and gives domains a fluid or solid role.
 * meshDomainNames takes the cell zones, swaps generic region names for those of the region
 * surfaces where the counts agree, and drops zones that the project file marks as porous or
 * rotating. refreshDomainRoles works on a list of domains passed in and reads no file. Reads of
 * the cell zones and the project file go through caches keyed by path and guarded by a mutex, so
 * repeated calls need not parse an unchanged file again.
 */
#include "setup/stage/domainzones.h"

#include "project/fileread.h"
#include "project/projectfiles.h"
#include "setup/model/meshreaders.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

namespace {

QStringList withoutDuplicates(const QStringList& names)
{
    QStringList out;
    for (const QString& name : names)
        if (!out.contains(name))
            out.append(name);
    return out;
}

QStringList zoneNamesFlagged(const QJsonArray& zones, const QString& flag)
{
    QStringList names;
    for (const QJsonValue& value : zones) {
        if (!value.isObject())
            continue;
        const QJsonObject zone = value.toObject();
        // Only a JSON true sets the flag; the string "true" or the number 1 reads as false.
        if (!zone.value(flag).toBool(false))
            continue;
        const QString name = zone.value(QStringLiteral("name")).toString().trimmed();
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    }
    return names;
}

MeshZoneNames parseZoneNames(const QByteArray& bytes)
{
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (!doc.isObject())
        return {};
    const QJsonObject mesh = doc.object().value(QStringLiteral("02_Mesh")).toObject();
    // The presence of the key decides, not its content: an empty "zones" list still keeps
    // refinement_regions from being used.
    const QJsonArray zones = mesh.contains(QStringLiteral("zones"))
                                 ? mesh.value(QStringLiteral("zones")).toArray()
                                 : mesh.value(QStringLiteral("refinement_regions")).toArray();
    return {zoneNamesFlagged(zones, QStringLiteral("porous")),
            zoneNamesFlagged(zones, QStringLiteral("rotating"))};
}

// What `parse` makes of the file, read again only when the file has changed on disk: the
// identity waits for background writes of the file, so a state just handed to the writer is
// never taken for the one on disk. Empty when the file is missing or cannot be read.
template <class Parsed>
Parsed parsedWhenChanged(const QString& path, qint64 maxBytes, Parsed (*parse)(const QByteArray&))
{
    struct Entry {
        FileIdentity identity;
        Parsed parsed;
    };
    // There is one cache per result type, not per parser. Two parsers returning the same type
    // would share entries, so one could get the other's result for the same path.
    static QMutex mutex;
    static QHash<QString, Entry> cache;
    // Taken before the read: if the file changes in between, the entry is stored under the old
    // identity and the next call reads the file again.
    const std::optional<FileIdentity> identity = regularFileIdentity(path);
    if (!identity)
        return {};
    {
        // Held only for the lookup, so that a slow read does not block calls for other files. Two
        // threads may therefore parse the same file at once, and the later insert replaces the
        // earlier one.
        QMutexLocker lock(&mutex);
        const auto it = cache.constFind(path);
        if (it != cache.constEnd() && it->identity == *identity)
            return it->parsed;
    }
    QByteArray bytes;
    if (!readRegularFile(path, maxBytes, bytes))
        return {};
    Parsed parsed = parse(bytes);
    QMutexLocker lock(&mutex);
    // Bounds the cache: once it holds 17 entries, it is emptied before the next one goes in.
    if (cache.size() > 16)
        cache.clear();
    cache.insert(path, {*identity, parsed});
    return parsed;
}

}  // namespace

QStringList readCellZoneNamesEntry(const QString& path)
{
    // A mesh of a million cells has a cellZones file of megabytes, asked for several times per
    // tree rebuild.
    return parsedWhenChanged(path, dataFileLimit(), &cellZoneNamesOf);
}

QStringList regionSurfaceNames(const QString& projectDir, int expectedCount)
{
    const QDir dir(projectDir + QStringLiteral("/Mesh/constant/triSurface/regions"));
    if (!dir.exists())
        return {};
    // Name filters ignore letter case; the order is by name, letter case counting.
    QStringList stl = dir.entryList({QStringLiteral("*.stl")}, QDir::Files);
    std::sort(stl.begin(), stl.end());
    // With a different count the surfaces cannot stand for the regions one to one. An expected
    // count of 0 or less accepts any number.
    if (expectedCount > 0 && expectedCount != stl.size())
        return {};
    QStringList names;
    for (const QString& file : stl)
        names.append(QFileInfo(file).completeBaseName());
    // Where the file system keeps both a.stl and a.STL, each becomes "a", so the result can be
    // shorter than the expected count.
    return withoutDuplicates(names);
}

MeshZoneNames meshZoneNames(const QString& projectDir)
{
    if (projectDir.trimmed().isEmpty())
        return {};
    return parsedWhenChanged(projectFilePath(projectDir), projectFileLimit(), &parseZoneNames);
}

QStringList meshDomainNames(const QString& projectDir)
{
    const QString fallback = QStringLiteral("Fluid");
    QStringList names;
    // The first folder that yields names wins; the lists are not merged.
    for (const char* folder : {"/Mesh", "/Solution", "/Setup"}) {
        names = readCellZoneNamesEntry(projectDir + QLatin1String(folder) +
                                       QStringLiteral("/constant/polyMesh/cellZones"));
        if (!names.isEmpty())
            break;
    }
    if (names.isEmpty())
        return {fallback};
    static const QRegularExpression generic(QStringLiteral("^region\\d+$"),
                                            QRegularExpression::CaseInsensitiveOption);
    // One name of another form is enough to keep all zone names. With region0 and region1 and the
    // surfaces air.stl and water.stl, the names become air and water.
    const bool allGeneric = std::all_of(names.cbegin(), names.cend(), [](const QString& name) {
        return generic.match(name).hasMatch();
    });
    if (allGeneric) {
        const QStringList surfaces = regionSurfaceNames(projectDir, int(names.size()));
        // An empty result, or one shortened by duplicates, leaves the zone names in place.
        if (surfaces.size() == names.size())
            names = surfaces;
    }
    const MeshZoneNames zones = meshZoneNames(projectDir);
    QStringList domains;
    for (const QString& name : names)
        if (!zones.porous.contains(name) && !zones.rotating.contains(name) &&
            !domains.contains(name))
            domains.append(name);
    // If every zone is porous or rotating, the case still gets one domain.
    return domains.isEmpty() ? QStringList{fallback} : domains;
}

bool isGenericDomainName(const QString& name)
{
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() || trimmed.compare(QLatin1String("Fluid"), Qt::CaseInsensitive) == 0 ||
           trimmed.compare(QLatin1String("Solid"), Qt::CaseInsensitive) == 0 ||
           trimmed.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0;
}

DomainRoleState refreshDomainRoles(const QStringList& domains, int simulationType,
                                   const QMap<QString, QString>& currentRoles,
                                   const QString& fluidDomain, const QString& solidDomain)
{
    const bool conjugate = simulationType == 2;
    DomainRoleState state;
    state.domains = domains;
    if (conjugate) {
        // Position matters: with no stored roles, the first domain becomes fluid and the others
        // solid, so the fluid goes in front and the solid at the end. Placeholder names such as
        // "Fluid" or "none" are not added.
        if (!isGenericDomainName(fluidDomain) && !state.domains.contains(fluidDomain))
            state.domains.prepend(fluidDomain);
        if (!isGenericDomainName(solidDomain) && !state.domains.contains(solidDomain))
            state.domains.append(solidDomain);
        state.domains = withoutDuplicates(state.domains);
    }
    // A single stored entry for one of the domains is enough to switch off the assignment by
    // position below.
    const bool known =
        std::any_of(state.domains.cbegin(), state.domains.cend(),
                    [&](const QString& name) { return currentRoles.contains(name.trimmed()); });
    for (qsizetype i = 0; i < state.domains.size(); ++i) {
        const QString name = state.domains.at(i).trimmed();
        if (name.isEmpty())
            continue;
        QString role = currentRoles.value(name).trimmed().toLower();
        // A valid stored role wins. In a conjugate case with air, steel and copper and nothing
        // stored, air becomes fluid and the other two solid. Once steel has an entry, a domain
        // without a valid role is fluid unless it bears the name in solidDomain.
        if (role != QLatin1String("solid") && role != QLatin1String("fluid")) {
            if (conjugate && !known && state.domains.size() >= 2)
                role = i == 0 ? QStringLiteral("fluid") : QStringLiteral("solid");
            else
                role = name.compare(solidDomain, Qt::CaseInsensitive) == 0
                           ? QStringLiteral("solid")
                           : QStringLiteral("fluid");
        }
        // Roles are keyed by the trimmed name, while state.domains keeps the names as given, so a
        // lookup by domain has to trim first.
        state.roles.insert(name, role);
    }
    for (auto it = state.roles.cbegin(); it != state.roles.cend(); ++it) {
        if (state.fluidDomain.isEmpty() &&
            it.value().compare(QLatin1String("fluid"), Qt::CaseInsensitive) == 0)
            state.fluidDomain = it.key();
        if (state.solidDomain.isEmpty() &&
            it.value().compare(QLatin1String("solid"), Qt::CaseInsensitive) == 0)
            state.solidDomain = it.key();
    }
    if (state.fluidDomain.isEmpty())
        state.fluidDomain =
            state.domains.isEmpty() ? QStringLiteral("Fluid") : state.domains.first();
    if (state.solidDomain.isEmpty())
        state.solidDomain =
            state.domains.size() >= 2 ? state.domains.at(1) : QStringLiteral("Solid");
    return state;
}
