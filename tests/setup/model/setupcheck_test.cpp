/*
 * Runs the check that stands between the setup and the solution, and looks at the box, the log and
 * the mesh boundary file it leaves behind. The stages run in a fixed order: inlet and outlet
 * combinations and record values, then the combustion library, then the boundary file, interfaces
 * and patch assignments. A test shows that a stage was passed by expecting the message of a later
 * one, which is why several need no mesh at all. Prompts, log and library folder are replaced by
 * scoped helpers, so nothing waits for a user.
 */
#include "setup/model/foamcases.h"
#include "setup/model/setup.h"

#include "support/logcapture.h"
#include "support/scriptedprompt.h"

#include <gtest/gtest.h>

#include <cmath>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace vrix::test;

namespace {
// Builds a record with just a name and, where the record has one, a type. The branches must be
// resolved at compile time, because a wall has no inletType and a plain if would not compile for
// it.
template <typename Record>
Record named(const QString& name, const QString& type = QString())
{
    Record r;
    r.geometryName = name;
    if constexpr (std::is_same_v<Record, strInlet>)
        r.inletType = type;
    if constexpr (std::is_same_v<Record, strOutlet>)
        r.outletType = type;
    if constexpr (std::is_same_v<Record, strInterface>)
        r.interfaceType = type;
    return r;
}

// A laminar incompressible air setup on the project, valid for the validation.
void makeValid(::Setup& s, const QString& project)
{
    // The record names are those of the patches in the default channel mesh, so on that mesh no
    // patch is left without a condition. A test then breaks one thing at a time.
    s.setPath(project);
    s.flow_mode = false;
    s.fluidMaterial = lookupMaterial("Air");
    s.inlets = {named<strInlet>("inlet", "Velocity")};
    s.outlets = {named<strOutlet>("outlet", "Pressure")};
    s.walls = {named<strWall>("walls")};
    s.symmetries = {{"front"}, {"back"}};
}

QString meshBoundary(const QTemporaryDir& dir)
{
    return dir.filePath("Mesh/constant/polyMesh/boundary");
}

// The plug-in library folder pointed at a folder of the test's own while it lives.
class LibraryFolder {
public:
    // The old value is saved in the initializer list, before the body overwrites the variable; the
    // destructor needs it to put the folder back.
    explicit LibraryFolder(const QString& folder) : previous_(qgetenv("VRIX_OPENFOAM_LIB"))
    {
        qputenv("VRIX_OPENFOAM_LIB", folder.toUtf8());
    }
    ~LibraryFolder() { qputenv("VRIX_OPENFOAM_LIB", previous_); }
    // A copy would restore the variable a second time, at the end of its own life, so copying is
    // ruled out.
    LibraryFolder(const LibraryFolder&) = delete;
    LibraryFolder& operator=(const LibraryFolder&) = delete;

private:
    QByteArray previous_;
};

// Runs the check and returns the title and text of the one box it showed (empty when none).
QPair<QString, QString> checkFails(::Setup& setup, ScopedPrompt& prompt)
{
    // Boxes from an earlier run are dropped first, so that what is read below belongs to this run.
    prompt->messages.clear();
    EXPECT_FALSE(setup.setupCheck());
    // The EXPECT above does not stop the test, so a check that passes by mistake gets here without
    // any box; last() must not be called on an empty list.
    if (prompt->messages.isEmpty())
        return {};
    // The last box is the check's own verdict: the mesh reader may have shown one before it.
    return {prompt->messages.last().title, prompt->messages.last().text};
}
}  // namespace

TEST(SetupCheck, InletsAndOutletsComeInWorkableCombinations)
{
    // The project stays without a mesh throughout. Reaching the message about the boundary file
    // therefore proves that the inlets and outlets were accepted.
    QTemporaryDir dir;
    ScopedPrompt prompt;
    ::Setup setup;
    makeValid(setup, dir.path());
    setup.outlets.clear();
    EXPECT_EQ(checkFails(setup, prompt),
              (QPair<QString, QString>{"Setup check failed",
                                       "At least one outlet boundary condition is required when "
                                       "an inlet is defined."}));
    setup.inlets = {};
    setup.outlets = {named<strOutlet>("outlet", "Pressure")};
    EXPECT_EQ(checkFails(setup, prompt).second,
              "At least one inlet boundary condition is required when an outlet is defined.");

    // An open outlet alone, or a freestream inlet alone, goes on to the mesh.
    LogCapture log;
    // The blanks around the type must not matter. Unlike the pressure outlet above, an open outlet
    // is accepted without an inlet.
    setup.outlets = {named<strOutlet>("outlet", " Open ")};
    EXPECT_EQ(checkFails(setup, prompt).second,
              "The mesh boundary file is missing, unreadable, or contains no patches. Generate or "
              "load a valid mesh before proceeding to Solution.");
    EXPECT_EQ(prompt->messages.size(), 2);  // the reader's own box first
    EXPECT_TRUE(log.lines.contains("[\u26A0\uFE0F Warning] No patches found in mesh boundary "
                                   "file."));
    setup.outlets.clear();
    setup.inlets = {named<strInlet>("inlet", "Freestream")};
    EXPECT_TRUE(checkFails(setup, prompt).second.startsWith("The mesh boundary file"));

    // The missing material is reported although the mesh is missing too: record values are checked
    // before any mesh file is read.
    setup.fluidMaterial.name.clear();
    EXPECT_EQ(checkFails(setup, prompt).second,
              "Correct these settings before proceeding to Solution:\n\nFluid material '': "
              "select a material in Domain properties.");
}

// Eddy dissipation needs the combustion library, whatever the species' transport, and is told
// before any mesh file is read; laminar combustion runs without it.
TEST(SetupCheck, TurbulentCombustionNeedsItsLibrary)
{
    QTemporaryDir dir;
    const LibraryFolder folder(dir.filePath("lib"));
    ScopedPrompt prompt;
    ::Setup setup;
    makeValid(setup, dir.path());
    setupConfig cfg;
    cfg.flow_type = false;
    cfg.heat_transfer = true;
    cfg.mixture = true;
    cfg.combustion_model = 1;
    // This also replaces the laminar flow_mode that makeValid set, so the turbulent branch with
    // its library is the one under test.
    setup.applyConfig(cfg);
    // The species chosen with constant properties (they default to Sutherland and JANAF).
    for (setupMaterial& m : setup.combustion_materials) {
        m.transportModel = "const";
        m.thermoModel = "hConst";
    }
    // Validation errors would end the check before it looks for the library, so the setup has to
    // be free of them first.
    ASSERT_TRUE(setup.validationErrors().isEmpty()) << setup.validationErrors().join('\n').toStdString();
    const QString library = dir.filePath("lib/libvrixCombustionThermo.so");
    for (const char* transport : {"const", "sutherland"}) {
        for (setupMaterial& m : setup.combustion_materials)
            m.transportModel = transport;
        EXPECT_EQ(checkFails(setup, prompt),
                  (QPair<QString, QString>{"Combustion runtime",
                                           "The EDM thermodynamic library is missing:\n" + library +
                                               "\nInstall libvrixCombustionThermo.so from the "
                                               "Vrix runtime package before solving."}))
            << transport;
        // Exactly one box: the mesh reader, which would add its own, has not run yet.
        EXPECT_EQ(prompt->messages.size(), 1);
    }
    // An empty file is enough, since the check only asks whether the library is there. Both
    // transports now get as far as the missing mesh.
    ASSERT_TRUE(writeCaseFile(library, ""));
    for (const char* transport : {"const", "sutherland"}) {
        for (setupMaterial& m : setup.combustion_materials)
            m.transportModel = transport;
        EXPECT_TRUE(checkFails(setup, prompt).second.startsWith("The mesh boundary file"))
            << transport;
    }
    // The library is gone again, but with laminar flow the check still goes on to the mesh.
    QFile::remove(library);
    setup.flow_mode = false;
    EXPECT_TRUE(checkFails(setup, prompt).second.startsWith("The mesh boundary file"));
}

TEST(SetupCheck, TouchingZonesOfOneRoleAreRefused)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(makeChannelMesh(dir.filePath("Mesh")));
    // The boxes share the plane x = 0.4, so the two zones touch along it.
    ASSERT_TRUE(addCellZones(dir.filePath("Mesh"), {{"b", {-1, -1, -1}, {0.4f, 1, 1}},
                                                    {"a", {0.4f, -1, -1}, {1, 1, 1}}}));
    ScopedPrompt prompt;
    LogCapture log;
    ::Setup setup;
    makeValid(setup, dir.path());
    setup.simulation_type = 2;
    setup.heat_transfer = true;
    setup.solidMaterial = lookupMaterial("Steel");
    // Both zones get the fluid role, which makes the touching pair invalid. The pair must appear
    // once in the box and once in the log, not once for each shared face.
    setup.setDomainRoles({{"a", "fluid"}, {"b", "fluid"}});
    const auto [title, text] = checkFails(setup, prompt);
    EXPECT_EQ(title, "CHT domain check failed");
    EXPECT_EQ(text.count("a (fluid) <-> b (fluid)"), 1);
    EXPECT_EQ(log.lines, QStringList{"[\u26A0\uFE0F Warning] Invalid CHT same-role touching "
                                     "region pairs: a (fluid) <-> b (fluid)"});
    // Only the role of b changes, and the same mesh passes the entire check.
    setup.setDomainRoles({{"a", "fluid"}, {"b", "solid"}});
    EXPECT_TRUE(setup.setupCheck());
}

TEST(SetupCheck, MeshPatchesGetTheirConditions)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    QTemporaryDir dir;
    ChannelLayout layout;
    // With this name the patch qualifies for the automatic wall condition; the setup's own walls
    // are cleared below so that it is needed.
    layout.walls.name = "wall";
    ASSERT_TRUE(makeChannelMesh(dir.filePath("Mesh"), layout));
    ScopedPrompt prompt;
    ::Setup setup;
    makeValid(setup, dir.path());
    setup.walls.clear();
    // Leaving out "back" gives the check one patch that it cannot assign by itself.
    setup.symmetries = {{"front"}};
    const QByteArray before = fileBytes(meshBoundary(dir));

    // "back" has no condition: refused; only the automatic wall has been added.
    {
        LogCapture log;
        EXPECT_EQ(checkFails(setup, prompt),
                  (QPair<QString, QString>{"Unassigned boundary patches",
                                           "Some boundary patches have no boundary condition "
                                           "assigned:\n\nback\n\nPlease assign them in Setup."}));
        EXPECT_EQ(log.lines, QStringList({"[\u2139\uFE0F Info] Wall BC auto-assigned to patch "
                                          "'wall'.",
                                          "[\u26A0\uFE0F Warning] Unassigned boundary patches: "
                                          "back"}));
    }
    // The automatic wall stays in the setup even though the check was refused, and it carries
    // neutral thermal values.
    ASSERT_EQ(setup.walls.size(), 1);
    EXPECT_EQ(setup.walls[0].temperature, 0.0);
    EXPECT_EQ(setup.walls[0].thermalType, "zeroGradient");

    // An outlet on a patch the solver treats as a constraint is refused before any write.
    const QByteArray withWall = fileBytes(meshBoundary(dir));
    setup.symmetries = {{"front"}, {"back"}};
    // "wall" is now named by an outlet as well as by the wall record added before, and one patch
    // cannot have both. "back" is assigned again, so this conflict is the only thing left to
    // report.
    setup.outlets = {named<strOutlet>("outlet", "Pressure"), named<strOutlet>("wall", "Pressure")};
    EXPECT_EQ(checkFails(setup, prompt),
              (QPair<QString, QString>{"Boundary setup failed",
                                       "Conflicting boundary assignments for 'wall'."}));
    EXPECT_EQ(fileBytes(meshBoundary(dir)), withWall);

    // Once the conflict is gone the check passes and rewrites the patch types in the boundary
    // file, for example "back" to symmetry.
    setup.outlets = {named<strOutlet>("outlet", "Pressure")};
    prompt->messages.clear();
    ASSERT_TRUE(setup.setupCheck()) << prompt->texts().join('\n').toStdString();
    EXPECT_EQ(setup.walls.size(), 1);
    EXPECT_NE(fileBytes(meshBoundary(dir)), before);
    EXPECT_TRUE(QString::fromUtf8(fileBytes(meshBoundary(dir))).contains(
        QRegularExpression(R"(back\s*\{\s*type\s+symmetry;)")));
    QString log;
    // The rewritten boundary must still be a mesh that OpenFOAM accepts.
    EXPECT_TRUE(meshChecksOk(dir.filePath("Mesh"), &log)) << log.toStdString();
    // A second run on the same setup must not add another automatic wall: the count stays at 1.
    ASSERT_TRUE(setup.setupCheck());
    EXPECT_EQ(setup.walls.size(), 1);
}

TEST(SetupCheck, InterfacesNeedTheirMeshedHalves)
{
    if (!openFoamAvailable())
        GTEST_SKIP() << "OpenFOAM is not installed";
    QTemporaryDir dir;
    const QString mesh = dir.filePath("Mesh");
    ASSERT_TRUE(makeChannelMesh(mesh));
    // Both baffles are meshed as cyclic pairs. That suits the fan but not the thin wall, and the
    // steps below rely on this difference.
    ASSERT_TRUE(addBaffle(mesh, "fan", 0.2, "cyclic"));
    ASSERT_TRUE(addBaffle(mesh, "thin", 0.6, "cyclic"));
    const LibraryFolder folder(dir.filePath("lib"));
    ScopedPrompt prompt;
    ::Setup setup;
    makeValid(setup, dir.path());
    strInterface fan = named<strInterface>("fan", "Fan");
    // Nonzero swirl makes the fan need its library, and it also brings the diameter check into
    // play, hence the tip diameter.
    fan.swirlAngle = 15;
    fan.tipDiameter = 0.2;
    setup.setInterfaces({fan, named<strInterface>("thin", "Thin wall")});
    const QByteArray before = fileBytes(meshBoundary(dir));

    const QString library = dir.filePath("lib/libvrixFan.so");
    // The thin wall is wrong as well, but the missing library is reported first.
    EXPECT_EQ(checkFails(setup, prompt),
              (QPair<QString, QString>{"Fan swirl library",
                                       "The fan swirl library is missing:\n" + library +
                                           "\nBuild or install libvrixFan.so before running a "
                                           "nonzero swirl angle."}));
    // Without swirl no library is needed, so the check moves on to the thin wall's halves.
    setup.interfaces[0].swirlAngle = 0;
    // The thin wall's halves are cyclic: its wall entries would stop the solver.
    EXPECT_EQ(checkFails(setup, prompt).second,
              "Thin wall 'thin' requires both sides meshed as wall patches. Generate its Thin "
              "wall mesh before proceeding.");
    // Whatever else an interface is called, the writers make it a thin wall.
    for (const char* type : {"Wall", " ", "baffle"}) {
        setup.interfaces[1].interfaceType = type;
        EXPECT_EQ(checkFails(setup, prompt).first, "Setup check failed") << type;
    }
    setup.interfaces[1].interfaceType = "Thin wall";
    // Written straight into the stored record, because setInterfaces would derive the patch name
    // from the mesh again. The fan is now reported ahead of the thin wall, which still has its
    // cyclic halves.
    setup.interfaces[0].patchSlave = "fan_other";
    EXPECT_EQ(checkFails(setup, prompt),
              (QPair<QString, QString>{"Fan interface",
                                       "Fan 'fan' requires both sides of an internal surface. "
                                       "Generate its interface mesh before proceeding."}));
    // None of the refusals above may touch the boundary file, so it must match the copy taken
    // before the first one.
    EXPECT_EQ(fileBytes(meshBoundary(dir)), before);

    // Fans and porous baffles stay cyclic.
    setup.interfaces[0].patchSlave.clear();
    // Porous takes the same cyclic halves that a thin wall was refused for. The cleared slave name
    // falls back to the one derived from the geometry name, "fan_slave".
    setup.interfaces[1].interfaceType = "Porous";
    prompt->messages.clear();
    EXPECT_TRUE(setup.setupCheck()) << prompt->texts().join('\n').toStdString();
}

TEST(SetupCheck, SwirlPassesWhenTheLibraryIsInstalled)
{
    QTemporaryDir dir;
    ASSERT_TRUE(writeCaseFile(dir.filePath("lib/libvrixFan.so"), ""));
    // Written by hand, so this test runs without OpenFOAM. The fan's two halves are the only
    // patches, and their names follow from its geometry name "f".
    ASSERT_TRUE(writeCaseFile(meshBoundary(dir), "2\n(\nf_master\n{\n    type cyclic;\n}\n"
                                                 "f_slave\n{\n    type cyclic;\n}\n)\n"));
    const LibraryFolder folder(dir.filePath("lib"));
    ScopedPrompt prompt;
    ::Setup setup;
    makeValid(setup, dir.path());
    strInterface fan = named<strInterface>("f", "Fan");
    fan.swirlAngle = 15;
    fan.tipDiameter = 0.2;
    setup.setInterfaces({fan});
    // Past the fan checks: the boundary lists no conditions' patches.
    EXPECT_EQ(checkFails(setup, prompt).first, "Unassigned boundary patches");
}

// A solid's heat source beyond what any real device produces is refused at To Solution as at
// Apply (a project file may hold one).
TEST(SetupCheck, SolidHeatSourceWithinWhatRealDevicesProduce)
{
    QTemporaryDir dir;
    ::Setup setup;
    makeValid(setup, dir.path());
    setup.simulation_type = 2;
    setup.heat_transfer = true;
    setup.solidMaterial = lookupMaterial("Steel");
    // The limit itself is allowed with either sign: 1e12 and -1e12 pass, as does 0, while -2e12
    // and 1e300 are refused.
    for (const double q : {1e300, -2e12, 1e12, -1e12, 0.0}) {
        SCOPED_TRACE(q);
        setup.solidMaterial.heatSource = q;
        const QStringList refused =
            setup.validationErrors().filter("heat source must be finite and within ±1e+12 W/m³");
        EXPECT_EQ(refused.size(), std::abs(q) > 1e12 ? 1 : 0) << refused.join('\n').toStdString();
    }
}
