/*
 * Feeds damaged project files to the project readers and checks that they return either contents
 * or a proper error. Runs alternate between two kinds of damage to one valid document: edits of
 * its text, which can break the JSON itself, and swapped values in its tree, which leave it
 * parseable so that the damage reaches the section readers. Each result is written over the same
 * file, then read by readProjectFile, by reloadSolutionData if that succeeded, and by a separate
 * projectParser. One seeded generator drives all choices, so the sequence repeats, though the
 * clock decides how far it gets.
 */
#include "projecttest.h"

#include "project/projectmanager.h"
#include "project/projectparser.h"
#include "project/resultsection.h"
#include "setup/model/boundaryjson.h"
#include "setup/model/casejson.h"
#include "support/logcapture.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>

#include <random>

using namespace vrix::test;

namespace {
// A project file that touches every section the readers know.
QJsonObject fullProject()
{
    // Boundaries, ignition and results go through the program's own JSON converters, so their keys
    // follow the model types. The sections written out by hand below do not, and a renamed key
    // there would quietly stop reaching its reader.
    strInlet inlet;
    inlet.geometryName = "in";
    inlet.inletType = "Velocity";
    strInterface fan;
    fan.geometryName = "fan";
    postPlane plane;
    plane.contourVars = {"p"};
    plane.hasVector = true;
    return QJsonObject{
        {"00", QJsonObject{{"current", "solution"}, {"state", "pending"}, {"simulation_type", 2}}},
        {"01_Geometry", QJsonObject{{"points", QJsonArray{QJsonObject{{"name", "P1"}}}},
                                    {"face_map", QJsonObject{{"k", "inlet"}}},
                                    {"history", QJsonObject{{"model_sha256", "00"}}}}},
        {"02_Mesh",
         QJsonObject{{"mesh_set", QJsonObject{{"mesh_size", 0.1}, {"cells_per_circle", 36}}},
                     {"mesh_stat", QJsonObject{{"node_count", 5}}},
                     {"zones", QJsonArray{QJsonObject{{"name", "z"}, {"porous", true}, {"x1", 1}}}},
                     {"surfaces", QJsonArray{QJsonObject{{"name", "s"}, {"size", 0.1}}}}}},
        {"03_Setup",
         QJsonObject{
             {"setup_set",
              QJsonObject{{"high_speed", true},
                          {"flow_type", false},
                          {"steady", false},
                          {"combustion_model", 1},
                          {"ignition", ignitionToJson(setupIgnition())},
                          {"vof_initial_conditions", QJsonObject{{"f", QJsonObject{{"axis", 1}}}}},
                          {"porous_zones", QJsonObject{{"z", QJsonObject{{"ksiX", 1}}}}},
                          {"rotating_zones", QJsonObject{{"r", QJsonObject{{"rpm", 10}}}}},
                          {"domain_roles", QJsonObject{{"a", "solid"}}},
                          {"fluid_properties", QJsonObject{{"name", "Air"}}}}},
             {"environment", QJsonObject{{"g", QJsonArray{0, 1}}}},
             {"boundary_cond",
              QJsonObject{{"inlets", inletToProjectJson({inlet})},
                          {"interfaces", interfaceToProjectJson({fan})},
                          {"symmetries", QJsonArray{QJsonObject{{"geometryName", "s"}}}}}}}},
        {"04_Solution",
         QJsonObject{
             {"monitoringPoints",
              QJsonArray{QJsonObject{
                  {"name", "Pnt1"}, {"coords", QJsonArray{1, 2, 3}}, {"variable", "p"}}}},
             {"monitoringFaces", QJsonArray{QJsonObject{{"name", "in"}, {"variable", "U"}}}}}},
        {"05_Result",
         resultEntitiesToJson({postPoint{1, "P", 1, 2, 3, "p", "1"}}, {postLine()}, {plane}, {})},
        {"Files output", QJsonObject{{"Geometry", QJsonArray{"a.brep"}}}}};
}

// The values are picked to get past simple checks as well as to fail them: both arrays have three
// entries, like the coords of a monitoring point, but one holds a string and an object, and -1e300
// is a number that no int can hold.
QJsonValue randomValue(std::mt19937& random)
{
    switch (random() % 9) {
    case 0: return QJsonValue();
    case 1: return bool(random() % 2);
    // The cast comes before the subtraction because the generator's numbers are unsigned: a
    // remainder of 1 must give -2, not wrap round to a huge value.
    case 2: return int(random() % 7) - 3;
    case 3: return 2.5;
    case 4: return -1e300;
    case 5: return QStringLiteral(" Vector ");
    case 6: return QJsonArray{1, "x", QJsonObject()};
    case 7: return QJsonArray{0.5, 1, 2};
    default: return QJsonObject{{"name", "n"}};
    }
}

// Replaces values anywhere in the tree by values of other types: the text stays valid JSON, so
// the section readers see every wrong type.
QJsonValue mutateTree(const QJsonValue& value, std::mt19937& random)
{
    // Each node has a chance of one in twelve, drawn before its children are visited, so a hit
    // drops the whole subtree. The root can be hit too; the caller's toObject() then turns
    // anything but an object into an empty one.
    if (random() % 12 == 0)
        return randomValue(random);
    if (value.isObject()) {
        QJsonObject o = value.toObject();
        // keys() returns a list of its own, so assigning to the object inside the loop does not
        // disturb the iteration.
        for (const QString& key : o.keys())
            o[key] = mutateTree(o[key], random);
        return o;
    }
    if (value.isArray()) {
        QJsonArray a = value.toArray();
        for (qsizetype i = 0; i < a.size(); ++i)
            a[i] = mutateTree(a[i], random);
        return a;
    }
    return value;
}

QByteArray mutate(QByteArray text, std::mt19937& random)
{
    // Lone brackets and quotes upset the nesting, while 1e400 is well formed as a number but too
    // large for a double.
    static const QByteArray tokens[] = {"{",     "}",   "[",  "]",     ",",      ":",
                                        "\"",    "0",   "-1", "1e400", "true",   "null",
                                        "\"x\"", "2.5", "[]", "{}",    "\\u0000"};
    const int edits = 1 + int(random() % 4);
    // Removals can use up the text, and the check for empty text keeps the remainder below from
    // dividing by zero.
    for (int i = 0; i < edits && !text.isEmpty(); ++i) {
        const qsizetype at = qsizetype(random() % quint32(text.size()));
        switch (random() % 4) {
        // Takes out one to eight bytes; near the end of the text, remove() stops at the last byte.
        case 0: text.remove(at, 1 + qsizetype(random() % 8)); break;
        case 1: text.insert(at, tokens[random() % std::size(tokens)]); break;
        // Any byte value may come up, so the text can also stop being valid UTF-8.
        case 2: text[at] = char(random() % 256); break;
        default: {
            // Replace a value after a colon with another token, keeping the text parseable more
            // often than raw byte edits do.
            const qsizetype colon = text.indexOf(':', at);
            if (colon >= 0)
                text.insert(colon + 1, tokens[random() % std::size(tokens)] + QByteArray(","));
        }
        }
    }
    return text;
}
}  // namespace

TEST_F(ProjectTest, MutatedProjectFilesNeverCrashTheReaders)
{
    const QString folder = scratch("Fuzz");
    // Named after the folder in lower case, since the parser below is given only the folder.
    const QString path = folder + "/fuzz.vrix";
    writeBytes(folder + "/Solution/residuals.csv", "1,p,0.1\n");
    const QByteArray valid = QJsonDocument(fullProject()).toJson();
    projectManager pm;
    std::mt19937 random(20240611);
    QElapsedTimer clock;
    clock.start();
    int runs = 0;
    int parsed = 0;
    LogCapture log;
    // Whichever limit comes first ends the loop, so a slow machine does fewer runs; the check
    // after the loop asks for more than 50. Odd runs edit the text, even runs the tree.
    while (clock.elapsed() < 3000 && runs < 5000) {
        const QByteArray text =
            runs % 2 ? mutate(valid, random)
                     : QJsonDocument(mutateTree(fullProject(), random).toObject()).toJson();
        writeBytes(path, text);
        projectContents contents;
        QString error;
        const bool ok = pm.readProjectFile(path, contents, error);
        if (ok) {
            ++parsed;
            EXPECT_TRUE(error.isEmpty());
            pm.reloadSolutionData(contents);
            // Must hold however badly the solution section is damaged, as long as the file parsed.
            EXPECT_TRUE(contents.solutionData.has_value());
        } else {
            // Stops at the first wrong message and prints the text that led to it, since the next
            // run would overwrite the file.
            ASSERT_TRUE(error.startsWith("Failed to open or parse project file.\n\n" + path + " "))
                << text.toStdString();
        }
        QList<postPoint> points;
        QList<postLine> lines;
        QList<postPlane> planes;
        QList<postPatch> patches;
        // Drops what readProjectFile may have logged for the same text, so that the check below
        // counts only lines from readResults.
        log.lines.clear();
        projectParser parser;
        parser.projectPath = folder;
        parser.readResults(points, lines, planes, patches);
        // Only this direction is checked: a file that parses may still hold wrong types, and lines
        // about those are allowed.
        if (!ok) {
            EXPECT_FALSE(log.lines.isEmpty());
        }
        ++runs;
    }
    EXPECT_GT(runs, 50);
    // Without one parsed file the branch for successful reads would never have run, and the test
    // would pass on rejections alone.
    EXPECT_GT(parsed, 0);
}
