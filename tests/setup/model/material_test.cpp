/*
 * Reads materials from JSON, completes them from the library, and merges user entries over the
 * shipped presets. Two places hold user entries: the data folder, which UserLibrary redirects
 * through an environment variable, and the file named by userMaterialsFile(), which is merged
 * last. Tests that write the latter remove it again, because other tests compare against the
 * library without it. Files that are no library are read in a child process, so that a reader that
 * hangs cannot stop the suite.
 */
#include "setup/model/material.h"
#include "setup/model/materialmodels.h"

#include "platform/locations.h"
#include "support/hangguard.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <cmath>
#include <functional>

#include <sys/stat.h>

namespace {
// Points the program's data folder at a temporary one holding the user's material library.
class UserLibrary {
public:
    // The variable holds for the whole process, so the object must be created before the library
    // is loaded and must outlive each lookup that should see its entries.
    explicit UserLibrary(const QJsonObject& library)
    {
        previous_ = qgetenv("VRIX_DATA_DIR");
        QDir().mkpath(dir_.path() + "/Library");
        QFile file(dir_.path() + "/Library/materials.json");
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(library).toJson());
        qputenv("VRIX_DATA_DIR", dir_.path().toUtf8());
    }
    // The body runs before dir_ is destroyed, so the variable stops naming the folder before the
    // folder is deleted.
    ~UserLibrary() { qputenv("VRIX_DATA_DIR", previous_); }

private:
    QTemporaryDir dir_;
    QByteArray previous_;
};

// The entry under the path as it stands: its kind, and the bytes of a small file.
QString fingerprint(const QString& path)
{
    const QFileInfo info(path);
    // Links are checked first, because the other queries follow them and would describe the target
    // instead.
    if (info.isSymLink())
        return "link to " + info.symLinkTarget();
    // A pipe or device ends here without being opened; opening a pipe that has no writer would
    // block.
    if (!info.isFile())
        return info.isDir() ? "folder" : info.exists() ? "special entry" : "nothing";
    // Keeps the 65 MB case out of memory; for such a file the size alone stands for the content.
    if (info.size() > 1024 * 1024)
        return QString("large file of %1 bytes").arg(info.size());
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().toBase64())
                                          : "unreadable file";
}

// Keeps the order of the entries, which the merge tests rely on; an entry without a name gives an
// empty string.
QStringList namesOf(const QJsonArray& entries)
{
    QStringList names;
    for (const QJsonValue& v : entries)
        names << v.toObject()["name"].toString();
    return names;
}
}  // namespace

TEST(Materials, DefaultIsAirWithoutOptionalParts)
{
    const setupMaterial air;
    EXPECT_DOUBLE_EQ(air.powerLawM, air.density * air.viscosity);
    const QJsonObject o = setupMaterialToJson(air);
    for (const char* key : {"janaf", "sutherland", "formationEnthalpy", "radiation_reference",
                            "radiation_absorption", "radiation_emission"})
        EXPECT_FALSE(o.contains(key)) << key;
    // The count catches a key that is written unexpectedly: a new field in the JSON has to be
    // reflected here.
    EXPECT_EQ(o.size(), 16);
    EXPECT_EQ(setupMaterialFromJson(o), air);
}

TEST(Materials, NamedMaterialsAreCompletedFromTheLibrary)
{
    // Only scalar properties never come from the library.
    const setupMaterial air = setupMaterialFromJson(QJsonObject{{"name", "air"}});
    EXPECT_EQ(air.thermalExpansion, 0.003469);
    EXPECT_TRUE(air.state.isEmpty());
    EXPECT_TRUE(air.radiationSpecified);
    EXPECT_EQ(air.radiation_absorption, 0.0);
    EXPECT_EQ(air.radiation_reference["model"].toString(), "transparent");
    EXPECT_EQ(air.As, 1.4608463417102978e-06);
    EXPECT_EQ(air.Ts, 111.0);
    EXPECT_EQ(air.Tcommon, 1000.0);
    EXPECT_EQ(air.lowCpCoeffs[0], 3.4002706656000004);
    // The coefficients above are filled in from the library, yet having them does not switch the
    // model: it stays "hConst" unless the JSON says otherwise.
    EXPECT_EQ(air.thermoModel, "hConst");

    const setupMaterial steel = setupMaterialFromJson(QJsonObject{
        {"name", "Steel"}, {"density", 7850}, {"specificHeat", 500}, {"thermalConductivity", 50}});
    EXPECT_EQ(steel.viscosity, 1.46e-5);
    EXPECT_EQ(steel.molecularWeight, 28.966);
    EXPECT_FALSE(steel.radiationSpecified);
    EXPECT_EQ(steel.Thigh, 0.0);

    // A missing powerLawM becomes density times viscosity, 2 * 0.5 = 1. The expected limits lie a
    // factor of 100 below and above that.
    const setupMaterial thick =
        setupMaterialFromJson(QJsonObject{{"name", "Thick"}, {"density", 2}, {"viscosity", 0.5}});
    EXPECT_EQ(thick.powerLawM, 1.0);
    EXPECT_EQ(thick.muMin, 0.01);
    EXPECT_EQ(thick.muMax, 100.0);

    // The value is optional, so a real 0 differs from none at all: the text "0" leaves it unset,
    // the number 0 sets it.
    EXPECT_FALSE(setupMaterialFromJson(QJsonObject{{"formationEnthalpy", "0"}}).formationEnthalpy);
    EXPECT_EQ(setupMaterialFromJson(QJsonObject{{"formationEnthalpy", 0}}).formationEnthalpy, 0.0);

    // Seven coefficients are needed. A list of six is dropped whole and leaves zeros, while the
    // temperatures beside it are still taken.
    const QJsonArray six{1, 2, 3, 4, 5, 6};
    const setupMaterial shortJanaf =
        setupMaterialFromJson(QJsonObject{{"janaf", QJsonObject{{"Tlow", 200},
                                                                {"Tcommon", 1000},
                                                                {"Thigh", 3000},
                                                                {"lowCpCoeffs", six},
                                                                {"highCpCoeffs", six}}}});
    EXPECT_EQ(shortJanaf.Thigh, 3000.0);
    EXPECT_EQ(shortJanaf.lowCpCoeffs, (std::array<double, 7>{}));
    // With the right length, just the entry that is no number turns into NaN and its neighbours
    // keep their values.
    const QJsonArray bad{1, 2, 3, 4, 5, 6, "x"};
    const setupMaterial badJanaf = setupMaterialFromJson(
        QJsonObject{{"janaf", QJsonObject{{"lowCpCoeffs", bad}, {"highCpCoeffs", bad}}}});
    EXPECT_EQ(badJanaf.lowCpCoeffs[5], 6.0);
    EXPECT_TRUE(std::isnan(badJanaf.highCpCoeffs[6]));
}

TEST(Materials, LibraryMaterialsRoundTripThroughJson)
{
    for (const char* name : {"Air", "CH4", "CO2", "Water", "Blood (Power law)", "Copper"}) {
        const setupMaterial m = lookupMaterial(name);
        EXPECT_EQ(m.name, name);
        EXPECT_EQ(setupMaterialFromJson(setupMaterialToJson(m)), m) << name;
    }
    // The lookup ignores case, but the material carries the name as it was asked for.
    EXPECT_EQ(lookupMaterial("ch4").name, "ch4");
    EXPECT_EQ(*lookupMaterial("ch4").formationEnthalpy, -4667019.884061584);
    EXPECT_EQ(lookupMaterial("Blood (Power law)").viscosityModel, "powerLaw");
    // An unknown name gives the default material, so a caller cannot tell from the result's values
    // that the lookup failed.
    EXPECT_EQ(lookupMaterial("Unobtainium"), setupMaterial());
}

TEST(Materials, UserEntriesReplaceOrExtendThePresets)
{
    // Names match whatever their case. "co2" takes the place of the preset, and "ARGON" replaces
    // the "Argon" just before it, so one entry is added at the end. The state "Gas" of the
    // replaced entry is not carried over.
    UserLibrary user(QJsonObject{
        {"Fluid", QJsonArray{QJsonObject{{"name", "co2"}, {"density", 2.0}},
                             QJsonObject{{"name", "Argon"}, {"state", "Gas"}},
                             QJsonObject{{"name", "ARGON"}, {"density", 1.6}}}},
        {"Solid", QJsonArray{QJsonObject{{"name", "copper"}, {"radiation_absorption", 1}}}}});
    const QJsonObject library = loadMaterialLibrary();
    const QJsonArray fluids = library["Fluid"].toArray();
    EXPECT_EQ(namesOf(fluids),
              (QStringList{"Air", "CH4", "O2", "co2", "H2", "Water", "Blood (Newtonian)",
                           "Blood (Power law)", "Water-vapour", "N2", "ARGON"}));
    // The replacing entry inherits the optional parts, such as janaf and sutherland, but no plain
    // scalars: specificHeat is not among the keys.
    const QJsonObject co2 = fluids[3].toObject();
    EXPECT_EQ(co2.keys(),
              (QStringList{"density", "formationEnthalpy", "janaf", "name", "radiation_absorption",
                           "radiation_emission", "radiation_reference", "sutherland"}));
    // A later entry of the same name inherits what it lacks from the earlier one.
    EXPECT_EQ(fluids[10].toObject(), (QJsonObject{{"name", "ARGON"}, {"density", 1.6}}));
    EXPECT_EQ(library["Solid"].toArray()[2].toObject(),
              (QJsonObject{{"name", "copper"}, {"radiation_absorption", 1}}));

    // Three sources meet here: the density comes from the user's entry, Ts from the inherited
    // sutherland part, and the specific heat, which the merged entry lacks, from the defaults.
    const setupMaterial read = lookupMaterial("CO2");
    EXPECT_EQ(read.density, 2.0);
    EXPECT_EQ(read.specificHeat, 1006.43);
    EXPECT_EQ(read.Ts, 222.0);
}

TEST(Materials, TheUsersOwnLibraryIsMergedLast)
{
    UserLibrary data(QJsonObject{
        {"Fluid", QJsonArray{QJsonObject{{"name", "Argon"}, {"density", 1.6}},
                             QJsonObject{{"name", "Krypton"}, {"density", 3.7}}}}});
    const QString path = vrix::platform::userMaterialsFile();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonObject{{"Fluid", QJsonArray{QJsonObject{{"name", "argon"},
                                                                          {"density", 1.7}},
                                                              QJsonObject{{"name", "Water"},
                                                                          {"density", 999}}}}})
                   .toJson());
    // The file object stays in scope, so without this the load below could miss bytes still in its
    // buffer.
    file.close();

    const QJsonArray fluids = loadMaterialLibrary()["Fluid"].toArray();
    const QStringList names = namesOf(fluids);
    // "argon" takes over the place of "Argon" from the data folder instead of being added after
    // "Krypton".
    EXPECT_EQ(names.mid(names.size() - 2), (QStringList{"argon", "Krypton"}));
    EXPECT_EQ(lookupMaterial("Argon").density, 1.7);
    EXPECT_EQ(lookupMaterial("Krypton").density, 3.7);
    EXPECT_EQ(lookupMaterial("Water").density, 999.0);
    QFile::remove(path);
}

// Whatever stands under the name of the user's library is read only when it is a library: a
// named pipe would block the reader for ever and a link to a device would feed it without end.
TEST(Materials, ALibraryFileThatIsNoLibraryAddsNothingIsKeptAndSaysWhy)
{
    const QString path = vrix::platform::userMaterialsFile();
    // Loaded before any case puts something under the path, so it is the reference for "adds
    // nothing".
    const QJsonObject shipped = loadMaterialLibrary();
    // ASSERT returns from the enclosing function, here the lambda alone: a failed write is
    // recorded, but the loop over the cases goes on.
    const auto writeText = [&](const QByteArray& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    };
    struct Case {
        const char* name;
        std::function<void()> make;
        // The text expected right after the path. It is compared as a prefix, so the JSON case can
        // end at the bracket, before the parser's own words.
        const char* reason;
    };
    const QList<Case> cases{
        {"named pipe", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0); },
         " is not a regular file."},
        {"link to /dev/zero", [&] { ASSERT_TRUE(QFile::link("/dev/zero", path)); },
         " is not a regular file."},
        {"folder", [&] { ASSERT_TRUE(QDir().mkpath(path)); }, " is not a regular file."},
        {"larger than a library can be",
         [&] {
             // One megabyte above the limit, reached by setting the length, without building the
             // content in memory.
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             ASSERT_TRUE(file.resize(qint64(65) * 1024 * 1024));
         },
         " is larger than the limit of 64 MB."},
        {"cut", [&] { writeText(R"({"Fluid": [{"name": "Oil", "dens)"); }, " is not valid JSON ("},
        {"a list keyed by name", [&] { writeText(R"({"Fluid": {"Oil": {"density": 800}}})"); },
         R"( holds "Fluid" in a form other than a list of materials.)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Needed in each round, since the end of the previous one removes the folder.
        QDir().mkpath(QFileInfo(path).absolutePath());
        c.make();
        // Taken after the entry is made and before the child runs, so the comparison at the end
        // shows whether loading or saving touched it.
        const QString before = fingerprint(path);
        // The child shares no memory with the test, so it sends its findings back as JSON bytes.
        // No answer means that it did not finish.
        const std::optional<QByteArray> answer = vrix::test::runInChildProcess([] {
            QStringList unread;
            const QJsonObject library = loadMaterialLibrary(&unread);
            QString reason;
            QJsonObject written;
            // The change returns the entry as it is: what counts is that saving is refused with
            // NotRead, because writing would replace content that could not be read.
            const UserLibrarySave saved = saveToUserMaterialLibrary(
                "Fluid", "Oil", [](QJsonObject entry) { return entry; }, written, &reason);
            return QJsonDocument(QJsonObject{{"library", library},
                                             {"unread", QJsonArray::fromStringList(unread)},
                                             {"refused", saved == UserLibrarySave::NotRead},
                                             {"reason", reason}})
                .toJson();
        });
        // EXPECT instead of ASSERT, so that the cleanup at the end of the round still runs after a
        // failure.
        EXPECT_TRUE(answer) << "the reader waited or ran out of memory";
        if (answer) {
            const QJsonObject result = QJsonDocument::fromJson(*answer).object();
            EXPECT_EQ(result["library"].toObject(), shipped);
            EXPECT_EQ(result["unread"].toArray().size(), 1);
            const QString unread = result["unread"][0].toString();
            EXPECT_TRUE(unread.startsWith(path + c.reason)) << qPrintable(unread);
            EXPECT_TRUE(result["refused"].toBool());
            // Loading and saving must give the same explanation, word for word.
            EXPECT_EQ(result["reason"].toString(), unread);
        }
        EXPECT_EQ(fingerprint(path), before);
        // Removes the entry whatever its kind; a link is deleted itself, not followed to its
        // target.
        QDir(QFileInfo(path).absolutePath()).removeRecursively();
    }
}

TEST(Materials, SpeciesMapsAndNumberMaps)
{
    const setupSpeciesMaterials defaults = defaultSpeciesMaterials();
    EXPECT_EQ(defaults.keys(), (QStringList{"CH4", "CO2", "H2O", "N2", "O2"}));
    EXPECT_EQ(defaults["H2O"].name, "Water-vapour");
    // Every species burns with the library's temperature-dependent data, which the checks of
    // its models take.
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
        EXPECT_EQ(it->thermoModel, "janaf") << qPrintable(it.key());
        EXPECT_EQ(it->transportModel, "sutherland") << qPrintable(it.key());
        EXPECT_TRUE(cpModelErrors(*it).isEmpty()) << qPrintable(it.key());
        EXPECT_TRUE(viscosityTemperatureModelErrors(*it).isEmpty()) << qPrintable(it.key());
    }
    // An empty object stands for no stored species and gives the full default set.
    EXPECT_EQ(speciesMaterialsFromJson(QJsonObject()), defaults);
    // A species stored with constant properties keeps them.
    setupSpeciesMaterials constant = defaults;
    constant["CH4"].thermoModel = "hConst";
    constant["CH4"].transportModel = "const";
    EXPECT_EQ(speciesMaterialsFromJson(speciesMaterialsToJson(constant)), constant);
    // Unlike material names, mechanism names are case-sensitive: "methane-air" is known, this
    // spelling is not.
    EXPECT_TRUE(mechanismSpecies("Methane-air").isEmpty());

    setupSpeciesMaterials changed = defaults;
    changed["CH4"].density = 0.9;
    // A species outside the default set has to survive the round trip too.
    changed["XE"] = setupMaterial();
    EXPECT_EQ(speciesMaterialsFromJson(speciesMaterialsToJson(changed)), changed);
    // An entry that is no object becomes the default material, not the library's O2.
    EXPECT_EQ(speciesMaterialsFromJson(QJsonObject{{"O2", 5}})["O2"], setupMaterial());

    // A value that is no number keeps its key and becomes NaN, so it can be told apart from a
    // missing one.
    const QMap<QString, double> numbers = doubleMapFromJson(QJsonObject{{"a", 0.5}, {"b", "x"}});
    EXPECT_EQ(numbers["a"], 0.5);
    EXPECT_TRUE(std::isnan(numbers["b"]));
}
