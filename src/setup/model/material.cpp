#include "setup/model/material.h"

#include "base/numberfields.h"
#include "platform/atomicfile.h"
#include "platform/locations.h"
#include "platform/regularfile.h"
#include "setup/model/materialmodels.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <cerrno>
#include <limits>
#include <optional>
#include <utility>

#include <sys/stat.h>

namespace {
const QString kPresetResource = QStringLiteral(":/vrix/preset-materials.json");

// Largest library file that is read; a library of a thousand materials takes about 1 MB.
constexpr qint64 kLibraryFileLimit = qint64(64) * 1024 * 1024;

QJsonObject presetDocument()
{
    QFile file(kPresetResource);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Why the document cannot stand for a library, or nothing when it can. A list written in
// another form (an object keyed by name, say) would be neither listed nor kept by a rewrite.
QString documentProblem(const QJsonObject& document, const QString& path)
{
    for (const char* key : {"Fluid", "Solid"}) {
        const QJsonValue list = document.value(QLatin1String(key));
        if (!list.isUndefined() && !list.isArray())
            return QStringLiteral("%1 holds \"%2\" in a form other than a list of materials.")
                .arg(path, QLatin1String(key));
    }
    return {};
}

enum class FileRead { Missing, Read, Refused };

// Why a library that is a link leads nowhere: its links go round in a loop, or the file it
// names is not there. Empty when the path is no such link (a missing file, or one that is
// there).
QString linkLeadingNowhere(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isSymLink() || info.exists())
        return {};
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 && errno == ELOOP)
        return QStringLiteral("%1 is a link that leads nowhere: its links go round in a loop.")
            .arg(path);
    return QStringLiteral("%1 is a link that leads nowhere: %2, which it names, does not exist.")
        .arg(path, info.symLinkTarget());
}

// Reads one library file. Whatever its name stands for (a named pipe, a link to a device, a
// folder, a file too large) it is read only when it is a regular file of sensible size, and only
// a JSON object whose lists are lists is taken; otherwise the reason says why not.
FileRead readLibraryFile(const QString& path, QJsonObject& document, QString& reason)
{
    if (!QFileInfo::exists(path)) {
        // A link to nothing is not a missing library: writing one would go where it points,
        // or fail.
        reason = linkLeadingNowhere(path);
        return reason.isEmpty() ? FileRead::Missing : FileRead::Refused;
    }
    QByteArray bytes;
    if (!vrix::platform::readRegularFile(path, kLibraryFileLimit, bytes, &reason))
        return FileRead::Refused;
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        reason = QStringLiteral("%1 is not valid JSON (%2 at byte %3).")
                     .arg(path, error.errorString())
                     .arg(error.offset);
        return FileRead::Refused;
    }
    if (!parsed.isObject()) {
        reason = QStringLiteral("%1 does not hold a JSON object.").arg(path);
        return FileRead::Refused;
    }
    reason = documentProblem(parsed.object(), path);
    if (!reason.isEmpty())
        return FileRead::Refused;
    document = parsed.object();
    return FileRead::Read;
}

int indexByName(const QJsonArray& entries, const QString& name, int from = 0)
{
    for (int i = from; i < entries.size(); ++i)
        if (entries.at(i)
                .toObject()
                .value(QStringLiteral("name"))
                .toString()
                .compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// A user entry that replaces a preset keeps the preset's thermodynamic and radiation data
// unless it brings its own.
QJsonObject completedFrom(QJsonObject user, const QJsonObject& matched)
{
    for (const char* key : {"formationEnthalpy", "sutherland", "janaf"}) {
        const QString k = QLatin1String(key);
        if (!user.contains(k) && matched.contains(k))
            user.insert(k, matched.value(k));
    }
    if (!user.contains(QStringLiteral("radiation_absorption")) &&
        !user.contains(QStringLiteral("radiation_emission"))) {
        for (const char* key :
             {"radiation_absorption", "radiation_emission", "radiation_reference"}) {
            const QString k = QLatin1String(key);
            if (matched.contains(k))
                user.insert(k, matched.value(k));
        }
    }
    return user;
}

// The library supplies what a named material leaves out; without a loaded library it is read
// only when needed.
class LibraryFluid {
public:
    LibraryFluid(const QString& name, const QJsonObject* library) : name_(name), library_(library)
    {
    }
    QJsonObject get()
    {
        if (!loaded_ && !name_.isEmpty()) {
            const QJsonArray fluids = (library_ ? *library_ : loadMaterialLibrary())
                                          .value(QStringLiteral("Fluid"))
                                          .toArray();
            const int i = indexByName(fluids, name_);
            if (i >= 0) {
                entry_ = fluids.at(i).toObject();
                found_ = true;
            }
        }
        loaded_ = true;
        return entry_;
    }
    bool found()
    {
        get();
        return found_;
    }

private:
    QString name_;
    const QJsonObject* library_;
    QJsonObject entry_;
    bool loaded_ = false;
    bool found_ = false;
};

void readCoefficients(const QJsonObject& janaf, setupMaterial& m, NumberReader* numbers)
{
    const QJsonArray low = janaf.value(QStringLiteral("lowCpCoeffs")).toArray();
    const QJsonArray high = janaf.value(QStringLiteral("highCpCoeffs")).toArray();
    if (!janaf.value(QStringLiteral("lowCpCoeffs")).isArray() ||
        !janaf.value(QStringLiteral("highCpCoeffs")).isArray() || low.size() != 7 ||
        high.size() != 7)
        return;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A coefficient that is no number reads as NaN, for the material check to report; one a
    // case cannot hold, through `numbers`, as 0 with a warning.
    const auto coefficient = [&](const QJsonValue& value, const char* list, int i) {
        return numbers ? numbers->real(value, QStringLiteral("janaf / %1[%2]").arg(list).arg(i), 0.0)
                       : value.toDouble(nan);
    };
    for (int i = 0; i < 7; ++i) {
        m.lowCpCoeffs[i] = coefficient(low.at(i), "lowCpCoeffs", i);
        m.highCpCoeffs[i] = coefficient(high.at(i), "highCpCoeffs", i);
    }
}

QJsonArray coefficientArray(const std::array<double, 7>& c)
{
    QJsonArray a;
    for (double v : c)
        a.append(v);
    return a;
}
}  // namespace

namespace {
// With `numbers`, each number the object itself holds is checked against what a case holds;
// data taken from the library is not the object's to check.
setupMaterial materialFromJson(const QJsonObject& o, const QJsonObject* loadedLibrary,
                               NumberReader* numbers)
{
    setupMaterial m;
    const auto number = [](const QJsonObject& from, const QString& key, double fallback,
                           NumberReader* checking, const QString& prefix = QString()) {
        return numberOf(checking, from.value(key), prefix + key, fallback);
    };
    m.name = o.value(QStringLiteral("name")).toString();
    for (const auto& [key, member] :
         {std::pair{"density", &setupMaterial::density},
          std::pair{"viscosity", &setupMaterial::viscosity},
          std::pair{"specificHeat", &setupMaterial::specificHeat},
          std::pair{"thermalConductivity", &setupMaterial::thermalConductivity},
          std::pair{"molecularWeight", &setupMaterial::molecularWeight},
          std::pair{"thermalExpansion", &setupMaterial::thermalExpansion},
          std::pair{"heatSource", &setupMaterial::heatSource}})
        m.*member = number(o, QLatin1String(key), m.*member, numbers);
    m.state = o.value(QStringLiteral("state")).toString();
    const QString enthalpy = QStringLiteral("formationEnthalpy");
    double formation = 0.0;
    if (numbers && o.contains(enthalpy)) {
        if (numbers->accept(o.value(enthalpy), enthalpy, numberRanges::caseNumber,
                            QStringLiteral("none"), formation))
            m.formationEnthalpy = formation;
    } else if (o.value(enthalpy).isDouble()) {
        m.formationEnthalpy = o.value(enthalpy).toDouble();
    }

    LibraryFluid library(m.name, loadedLibrary);
    QJsonObject radiation = o;
    const bool ownRadiation = o.contains(QStringLiteral("radiation_absorption")) ||
                              o.contains(QStringLiteral("radiation_emission"));
    if (!ownRadiation && library.found())
        radiation = library.get();
    NumberReader* const radiationNumbers = ownRadiation ? numbers : nullptr;
    m.radiationSpecified = radiation.value(QStringLiteral("radiation_absorption")).isDouble() &&
                           radiation.value(QStringLiteral("radiation_emission")).isDouble();
    m.radiation_absorption =
        number(radiation, QStringLiteral("radiation_absorption"), 0.0, radiationNumbers);
    m.radiation_emission =
        number(radiation, QStringLiteral("radiation_emission"), 0.0, radiationNumbers);
    m.radiation_reference = radiation.value(QStringLiteral("radiation_reference")).toObject();

    m.viscosityModel = o.value(QStringLiteral("viscosityModel")).toString(m.viscosityModel);
    m.transportModel = o.value(QStringLiteral("transportModel")).toString(m.transportModel);

    // The object's own part of that name, checked through `numbers`, else the library's.
    const auto part = [&](const QString& key) {
        const bool own = o.contains(key);
        return std::pair{(own ? o : library.get()).value(key).toObject(), own ? numbers : nullptr};
    };
    const auto [sutherland, sutherlandNumbers] = part(QStringLiteral("sutherland"));
    const QString inSutherland = QStringLiteral("sutherland / ");
    m.As = number(sutherland, QStringLiteral("As"), 0.0, sutherlandNumbers, inSutherland);
    m.Ts = number(sutherland, QStringLiteral("Ts"), 0.0, sutherlandNumbers, inSutherland);

    m.thermoModel = o.value(QStringLiteral("thermoModel")).toString(m.thermoModel);
    const auto [janaf, janafNumbers] = part(QStringLiteral("janaf"));
    const QString inJanaf = QStringLiteral("janaf / ");
    m.Tlow = number(janaf, QStringLiteral("Tlow"), 0.0, janafNumbers, inJanaf);
    m.Thigh = number(janaf, QStringLiteral("Thigh"), 0.0, janafNumbers, inJanaf);
    m.Tcommon = number(janaf, QStringLiteral("Tcommon"), 0.0, janafNumbers, inJanaf);
    readCoefficients(janaf, m, janafNumbers);

    // The power law's defaults follow the dynamic viscosity of the density and viscosity read.
    const double mu = m.density * m.viscosity;
    m.powerLawM = number(o, QStringLiteral("powerLawM"), mu, numbers);
    m.powerLawN = number(o, QStringLiteral("powerLawN"), 1.0, numbers);
    m.muMin = number(o, QStringLiteral("muMin"), 0.01 * mu, numbers);
    m.muMax = number(o, QStringLiteral("muMax"), 100.0 * mu, numbers);
    return m;
}
}  // namespace

setupMaterial setupMaterialFromJson(const QJsonObject& object, NumberReader* numbers)
{
    return materialFromJson(object, nullptr, numbers);
}

setupMaterial setupMaterialFromJson(const QJsonObject& object, const QJsonObject& library)
{
    return materialFromJson(object, &library, nullptr);
}

QJsonObject setupMaterialToJson(const setupMaterial& m)
{
    QJsonObject o{{QStringLiteral("name"), m.name},
                  {QStringLiteral("density"), m.density},
                  {QStringLiteral("viscosity"), m.viscosity},
                  {QStringLiteral("specificHeat"), m.specificHeat},
                  {QStringLiteral("thermalConductivity"), m.thermalConductivity},
                  {QStringLiteral("molecularWeight"), m.molecularWeight},
                  {QStringLiteral("thermalExpansion"), m.thermalExpansion},
                  {QStringLiteral("state"), m.state},
                  {QStringLiteral("heatSource"), m.heatSource},
                  {QStringLiteral("viscosityModel"), m.viscosityModel},
                  {QStringLiteral("powerLawM"), m.powerLawM},
                  {QStringLiteral("powerLawN"), m.powerLawN},
                  {QStringLiteral("muMin"), m.muMin},
                  {QStringLiteral("muMax"), m.muMax},
                  {QStringLiteral("transportModel"), m.transportModel},
                  {QStringLiteral("thermoModel"), m.thermoModel}};
    if (m.formationEnthalpy)
        o.insert(QStringLiteral("formationEnthalpy"), *m.formationEnthalpy);
    if (m.radiationSpecified || m.radiation_absorption != 0.0 || m.radiation_emission != 0.0) {
        o.insert(QStringLiteral("radiation_absorption"), m.radiation_absorption);
        o.insert(QStringLiteral("radiation_emission"), m.radiation_emission);
    }
    if (!m.radiation_reference.isEmpty())
        o.insert(QStringLiteral("radiation_reference"), m.radiation_reference);
    if (m.As != 0.0 || m.Ts != 0.0)
        o.insert(QStringLiteral("sutherland"),
                 QJsonObject{{QStringLiteral("As"), m.As}, {QStringLiteral("Ts"), m.Ts}});
    if (m.Thigh > 0.0)
        o.insert(QStringLiteral("janaf"),
                 QJsonObject{{QStringLiteral("Tlow"), m.Tlow},
                             {QStringLiteral("Thigh"), m.Thigh},
                             {QStringLiteral("Tcommon"), m.Tcommon},
                             {QStringLiteral("lowCpCoeffs"), coefficientArray(m.lowCpCoeffs)},
                             {QStringLiteral("highCpCoeffs"), coefficientArray(m.highCpCoeffs)}});
    return o;
}

namespace {
QString nameKey(const QJsonObject& entry)
{
    return entry.value(QStringLiteral("name")).toString().toCaseFolded();
}

// Merges one library document over the library, list by list.
void mergeLibrary(QJsonObject& library, const QJsonObject& file)
{
    for (const char* key : {"Fluid", "Solid"}) {
        const QString k = QLatin1String(key);
        QJsonArray merged = library.value(k).toArray();
        // First entry of each name, letter case ignored: one pass instead of a search per entry
        // (a replaced entry keeps its slot and, being equal ignoring case, its key).
        QHash<QString, qsizetype> firstOfName;
        for (qsizetype i = 0; i < merged.size(); ++i) {
            const QString name = nameKey(merged.at(i).toObject());
            if (!firstOfName.contains(name))
                firstOfName.insert(name, i);
        }
        const QJsonArray fileEntries = file.value(k).toArray();
        for (const QJsonValue& value : fileEntries) {
            const QJsonObject entry = value.toObject();
            const QString name = nameKey(entry);
            const auto found = firstOfName.constFind(name);
            if (found == firstOfName.cend()) {
                firstOfName.insert(name, merged.size());
                merged.append(entry);
            } else {
                merged.replace(*found, completedFrom(entry, merged.at(*found).toObject()));
            }
        }
        library.insert(k, merged);
    }
}

// Merges one library file over the library; a file that is missing or refused changes nothing.
void mergeLibraryFile(QJsonObject& library, const QString& path, QStringList* unread)
{
    QJsonObject file;
    QString reason;
    switch (readLibraryFile(path, file, reason)) {
    case FileRead::Read: mergeLibrary(library, file); break;
    case FileRead::Refused:
        if (unread)
            unread->append(reason);
        break;
    case FileRead::Missing: break;
    }
}

QJsonObject presetsAndDataLibrary(QStringList* unread)
{
    QJsonObject result = presetDocument();
    mergeLibraryFile(result, vrix::platform::materialsFile(), unread);
    return result;
}

bool hasTextName(const QJsonValue& entry)
{
    return entry.isObject() && entry.toObject().value(QStringLiteral("name")).isString();
}

// The entry that a change of that name goes to: the last of the name, letter case ignored,
// since that is the one the merged library gives for the name.
qsizetype entryForChange(const QJsonArray& entries, const QString& name)
{
    const QString key = name.toCaseFolded();
    for (qsizetype i = entries.size() - 1; i >= 0; --i)
        if (hasTextName(entries.at(i)) && nameKey(entries.at(i).toObject()) == key)
            return i;
    return -1;
}
}  // namespace

QJsonObject loadMaterialLibrary()
{
    return loadMaterialLibrary(nullptr);
}

QJsonObject loadMaterialLibrary(QStringList* unread)
{
    QJsonObject result = presetsAndDataLibrary(unread);
    // The user's own library comes last, so what the user saved wins.
    mergeLibraryFile(result, vrix::platform::userMaterialsFile(), unread);
    return result;
}

QJsonObject withMaterialEntry(QJsonObject library, const QString& list, const QString& name,
                              const MaterialEntryChange& change)
{
    QJsonArray entries = library.value(list).toArray();
    const qsizetype i = entryForChange(entries, name);
    if (i >= 0)
        entries.replace(i, change(entries.at(i).toObject()));
    else
        entries.append(change(QJsonObject{{QStringLiteral("name"), name}}));
    library.insert(list, entries);
    return library;
}

UserLibrarySave saveToUserMaterialLibrary(const QString& list, const QString& name,
                                          const MaterialEntryChange& change, QJsonObject& library,
                                          QString* reason)
{
    const QString path = vrix::platform::userMaterialsFile();
    QString why;
    QJsonObject document;
    if (readLibraryFile(path, document, why) == FileRead::Refused) {
        if (reason)
            *reason = why;
        return UserLibrarySave::NotRead;
    }
    document = withMaterialEntry(document, list, name, change);

    // The shipped materials are written with the user's: each that the file does not name yet,
    // in front of the user's own, so that the merged library keeps its order.
    const QJsonObject shipped = presetsAndDataLibrary(nullptr);
    for (const char* key : {"Fluid", "Solid"}) {
        const QString k = QLatin1String(key);
        const QJsonArray own = document.value(k).toArray();
        QSet<QString> named;
        for (const QJsonValue& entry : own)
            if (hasTextName(entry))
                named.insert(nameKey(entry.toObject()));
        QJsonArray written;
        for (const QJsonValue& entry : shipped.value(k).toArray())
            if (!named.contains(nameKey(entry.toObject())))
                written.append(entry);
        for (const QJsonValue& entry : own)
            written.append(entry);
        if (!written.isEmpty() || document.contains(k))
            document.insert(k, written);
    }

    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!vrix::platform::writeFileAtomically(
            path, QJsonDocument(document).toJson(QJsonDocument::Indented), &why)) {
        if (reason)
            *reason = why;
        return UserLibrarySave::NotWritten;
    }
    library = shipped;
    mergeLibrary(library, document);
    return UserLibrarySave::Written;
}

setupMaterial lookupMaterial(const QString& name)
{
    const QJsonObject library = loadMaterialLibrary();
    for (const char* key : {"Fluid", "Solid"}) {
        const QJsonArray entries = library.value(QLatin1String(key)).toArray();
        const int i = indexByName(entries, name);
        if (i >= 0) {
            setupMaterial m = setupMaterialFromJson(entries.at(i).toObject());
            m.name = name;
            return m;
        }
    }
    return setupMaterial();
}

QStringList mechanismSpecies(const QString& mechanism)
{
    if (mechanism == QLatin1String("methane-air"))
        return {QStringLiteral("CH4"), QStringLiteral("O2"), QStringLiteral("CO2"),
                QStringLiteral("H2O"), QStringLiteral("N2")};
    return {};
}

setupSpeciesMaterials defaultSpeciesMaterials()
{
    setupSpeciesMaterials map;
    for (const QString& species : mechanismSpecies(QStringLiteral("methane-air"))) {
        setupMaterial m = lookupMaterial(
            species == QLatin1String("H2O") ? QStringLiteral("Water-vapour") : species);
        // A flame is as hot as the heat capacity of its burnt gas lets it be, and a constant Cp
        // taken near room temperature puts a methane flame hundreds of kelvin too hot. Species
        // take the library's temperature-dependent data where it holds them: the solver's
        // JANAF thermodynamics come with Sutherland transport, so the two go together.
        if (m.state == QLatin1String("Gas") && !isPowerLawViscosity(m) &&
            sutherlandCoefficientsValid(m) && janafCoefficientsValid(m)) {
            m.transportModel = QStringLiteral("sutherland");
            m.thermoModel = QStringLiteral("janaf");
        }
        map.insert(species, m);
    }
    return map;
}

setupSpeciesMaterials speciesMaterialsFromJson(const QJsonObject& object, const QString& where,
                                               QStringList* warnings)
{
    setupSpeciesMaterials map = defaultSpeciesMaterials();
    for (auto it = object.begin(); it != object.end(); ++it) {
        std::optional<NumberReader> checked;
        if (warnings)
            checked.emplace(where + QStringLiteral(" / ") + it.key(), warnings);
        map.insert(it.key(),
                   setupMaterialFromJson(it.value().toObject(), checked ? &*checked : nullptr));
    }
    return map;
}

QJsonObject speciesMaterialsToJson(const setupSpeciesMaterials& materials)
{
    QJsonObject o;
    for (auto it = materials.cbegin(); it != materials.cend(); ++it)
        o.insert(it.key(), setupMaterialToJson(it.value()));
    return o;
}

QMap<QString, double> doubleMapFromJson(const QJsonObject& object)
{
    QMap<QString, double> map;
    for (auto it = object.begin(); it != object.end(); ++it)
        map.insert(it.key(), it.value().toDouble(std::numeric_limits<double>::quiet_NaN()));
    return map;
}
