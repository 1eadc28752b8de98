// The Material dialog and a user library written by hand: a new material changes only its own
// entry, and a library the dialog cannot take is left alone with the reason.
#include "setup/dialogs/materialdialogtesting.h"

#include "support/hangguard.h"
#include "support/logcapture.h"
#include "support/scriptedprompt.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>

#include <sys/stat.h>

using namespace materialtest;

namespace {
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Opens the dialog for a fluid domain and applies a new liquid "oil" to it.
void applyNewOil(Material& dialog)
{
    MaterialOpening().applyTo(dialog);
    chooseMaterial(dialog, "New ->");
    setText(dialog, "lineEdit_material", "oil");
    setText(dialog, "lineEdit_density", "870");
    setText(dialog, "lineEdit_viscosity", "1e-4");
    child<QComboBox>(dialog, "comboBox_state")->setCurrentIndex(1);
    child<QPushButton>(dialog, "pushButton")->click();
}

QJsonArray slice(const QJsonArray& entries, qsizetype from, qsizetype to)
{
    QJsonArray part;
    for (qsizetype i = from; i < to; ++i)
        part.append(entries[i]);
    return part;
}

QSet<QString> namesOf(const QJsonArray& entries)
{
    QSet<QString> names;
    for (const QJsonValue& entry : entries)
        names.insert(entry.toObject()["name"].toString().toCaseFolded());
    return names;
}

// A user library of three fluids and a solid, spoiled by hand in one way.
struct HandEditedLibrary {
    const char* name;
    QByteArray text;
    // The fluid entry that "oil" changes, or -1 when it is added; unused when refused.
    int changed;
    // A part of the reason for refusing it; empty when it is taken.
    QString refusal;
};

const QList<HandEditedLibrary>& handEditedLibraries()
{
    static const QByteArray spellings = R"({
  "Fluid": [{"name": "Oil", "density": 800, "state": "Liquid"},
            {"name": "OIL", "density": 850, "state": "Liquid", "vendor": "Acme"},
            {"name": "Brine", "density": 1025, "state": "Liquid"}],
  "Solid": [{"name": "Rock", "density": 2600}]})";
    static const QList<HandEditedLibrary> libraries{
        {"one name in two spellings", spellings, 1, {}},
        {"entries without a name",
         R"({
  "Fluid": [{"density": 1.5, "state": "Liquid"}, {"density": 2.5, "state": "Gas"},
            {"name": "Brine", "density": 1025, "state": "Liquid"}],
  "Solid": [{"name": "Rock", "density": 2600}]})",
         -1,
         {}},
        {"keys other than the lists",
         R"({
  "Comment": "my own fluids", "Gases": [{"name": "Argon"}], "Version": 3,
  "Fluid": [{"name": "Brine", "density": 1025, "state": "Liquid"},
            {"name": "Glycol", "density": 1110, "state": "Liquid"},
            {"name": "Argon", "density": 1.6, "state": "Gas"}],
  "Solid": [{"name": "Rock", "density": 2600}]})",
         -1,
         {}},
        {"entries the dialog cannot list",
         R"({
  "Fluid": ["a note", {"name": 7, "density": 3},
            {"name": "Brine", "density": 1025, "state": "Liquid", "vendor": "Acme",
             "sutherland": {"As": 1e-6, "Ts": 110, "source": "handbook"}}],
  "Solid": [{"name": "Rock", "density": 2600}, null]})",
         -1,
         {}},
        {"fluids as an object keyed by name", R"({
  "Fluid": {"Brine": {"density": 1025}, "Glycol": {"density": 1110}, "Argon": {"density": 1.6}},
  "Solid": [{"name": "Rock", "density": 2600}]})",
         0, R"( holds "Fluid" in a form other than a list of materials.)"},
        {"a solid that is no list", R"({"Fluid": [], "Solid": "Rock"})", 0,
         R"( holds "Solid" in a form other than a list of materials.)"},
        {"cut", spellings.left(spellings.size() / 2), 0, " is not valid JSON ("},
        {"garbled", QByteArray(spellings).replace(':', '='), 0, " is not valid JSON ("},
        {"a list at the top", R"([{"name": "Brine", "density": 1025}])", 0,
         " does not hold a JSON object."},
    };
    return libraries;
}
}  // namespace

// Apply adds or changes only the entry of the new material: every other entry and key stays as
// the user wrote it, and a library the dialog cannot take is refused and left byte for byte.
TEST(MaterialLibrary, NewMaterialsKeepWhatAHandEditedLibraryHoldsOrRefuseIt)
{
    UserLibraryGuard guard;
    const QJsonObject shipped = loadMaterialLibrary();
    const QString path = UserLibraryGuard::path();
    for (const HandEditedLibrary& library : handEditedLibraries()) {
        SCOPED_TRACE(library.name);
        writeBytes(path, library.text);
        vrix::test::ScopedPrompt prompt;
        vrix::test::LogCapture log;
        Material dialog;
        applyNewOil(dialog);

        if (!library.refusal.isEmpty()) {
            EXPECT_NE(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(fileBytes(path), library.text);
            EXPECT_EQ(prompt->messages.size(), 1);
            const QString shown = prompt->messages.isEmpty() ? "" : prompt->messages[0].text;
            EXPECT_TRUE(shown.contains(path + library.refusal)) << qPrintable(shown);
            EXPECT_EQ(prompt->messages.value(0).title, "❌ Failed to write materials.json");
            const QString logged = log.lines.isEmpty() ? "" : log.lines.last();
            EXPECT_TRUE(logged.startsWith(
                "[❌ Error][ERR030] Failed to write materials.json: " + path + library.refusal))
                << qPrintable(logged);
            continue;
        }

        EXPECT_EQ(dialog.result(), QDialog::Accepted) << qPrintable(prompt->texts().join('|'));
        const QJsonObject before = QJsonDocument::fromJson(library.text).object();
        const QJsonObject after = QJsonDocument::fromJson(fileBytes(path)).object();
        // Keys other than the lists, as they were.
        QJsonObject beforeRest = before, afterRest = after;
        for (const char* list : {"Fluid", "Solid"}) {
            beforeRest.remove(list);
            afterRest.remove(list);
        }
        EXPECT_EQ(afterRest, beforeRest);
        // Each list: the shipped materials the user's file does not name, then the user's
        // entries as they were, but for the one of the new material.
        for (const char* list : {"Fluid", "Solid"}) {
            QJsonArray expected = before[list].toArray();
            const QJsonArray written = after[list].toArray();
            if (QLatin1String(list) == QLatin1String("Fluid")) {
                const qsizetype shippedCount =
                    written.size() - expected.size() - (library.changed < 0 ? 1 : 0);
                const qsizetype oil =
                    library.changed >= 0 ? shippedCount + library.changed : written.size() - 1;
                if (oil < 0 || oil >= written.size()) {
                    ADD_FAILURE() << "no entry for the new material";
                    continue;
                }
                EXPECT_EQ(written[oil].toObject()["name"], "oil");
                EXPECT_EQ(written[oil].toObject()["density"], 870.0);
                if (library.changed >= 0)
                    expected.replace(library.changed, written[oil]);
                else
                    expected.append(written[oil]);
            }
            if (written.size() < expected.size()) {
                ADD_FAILURE() << list << ": entries are missing";
                continue;
            }
            const qsizetype shippedCount = written.size() - expected.size();
            EXPECT_EQ(slice(written, shippedCount, written.size()), expected) << list;
            const QSet<QString> own = namesOf(expected);
            const QSet<QString> known = namesOf(shipped[list].toArray());
            for (const QJsonValue& entry : slice(written, 0, shippedCount)) {
                const QString name = entry.toObject()["name"].toString().toCaseFolded();
                EXPECT_TRUE(known.contains(name) && !own.contains(name)) << qPrintable(name);
            }
        }
        // The merged library gives the new material under its name.
        EXPECT_EQ(lookupMaterial("Oil").density, 870.0);
    }
}

// The dialog reads the user's library when it is built and again when it adds a material; a
// named pipe in its place must block neither, and the refusal says why.
TEST(MaterialLibrary, ANamedPipeForALibraryBlocksNoReadAndIsKept)
{
    UserLibraryGuard guard;
    const QString path = UserLibraryGuard::path();
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    vrix::test::ScopedPrompt prompt;
    vrix::test::LogCapture log;
    vrix::test::PipeWatch watch(path);
    {
        Material dialog;
        applyNewOil(dialog);
        EXPECT_NE(dialog.result(), QDialog::Accepted);
    }
    EXPECT_FALSE(watch.finish()) << "a reader waited on the pipe";
    const QString reason = path + " is not a regular file.";
    ASSERT_EQ(prompt->messages.size(), 1);
    EXPECT_TRUE(prompt->messages[0].text.contains(reason)) << qPrintable(prompt->messages[0].text);
    ASSERT_FALSE(log.lines.isEmpty());
    EXPECT_EQ(log.lines.last(), "[❌ Error][ERR030] Failed to write materials.json: " + reason);
    const QFileInfo info(path);
    EXPECT_TRUE(info.exists() && !info.isFile() && !info.isSymLink());
}

// A user library that is a link going round in a loop, or naming a file that is not there, is
// told as such, as every library the dialog cannot read is, and the link is left as it was.
TEST(MaterialLibrary, ALinkThatLeadsNowhereIsToldAsSuch)
{
    UserLibraryGuard guard;
    const QString path = UserLibraryGuard::path();
    const QString folder = QFileInfo(path).absolutePath();
    const QString other = folder + "/other.json";
    const struct {
        const char* name;
        QString target;  // of the library's link
        QString reason;
    } links[] = {
        {"a loop", other, path + " is a link that leads nowhere: its links go round in a loop."},
        {"a missing file", folder + "/gone.json",
         path + " is a link that leads nowhere: " + folder + "/gone.json, which it names, does "
                "not exist."},
    };
    for (const auto& link : links) {
        SCOPED_TRACE(link.name);
        QDir().mkpath(folder);
        QFile::remove(path);
        QFile::remove(other);
        ASSERT_TRUE(QFile::link(link.target, path));
        ASSERT_TRUE(QFile::link(path, other));  // closes the loop when the library names it

        QStringList unread;
        loadMaterialLibrary(&unread);
        EXPECT_EQ(unread.join('|').toStdString(), link.reason.toStdString());

        vrix::test::ScopedPrompt prompt;
        vrix::test::LogCapture log;
        Material dialog;
        applyNewOil(dialog);
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        ASSERT_EQ(prompt->messages.size(), 1);
        EXPECT_TRUE(prompt->messages[0].text.contains(link.reason))
            << qPrintable(prompt->messages[0].text);
        ASSERT_FALSE(log.lines.isEmpty());
        EXPECT_EQ(log.lines.last().toStdString(),
                  ("[❌ Error][ERR030] Failed to write materials.json: " + link.reason)
                      .toStdString());
        EXPECT_EQ(QFileInfo(path).symLinkTarget(), link.target);
    }
    QFile::remove(path);
    QFile::remove(other);
}
