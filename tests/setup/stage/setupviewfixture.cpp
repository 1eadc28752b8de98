/*
 * Writes small blockMesh cases as dictionary and STL text and gives the Setup view tests a shown
 * window whose renders are counted. The text helpers build on one another: point numbers go into
 * faces, faces into patches, and patches into the boundary list of a dictionary. Each case is made
 * on the first call of its function and its folder kept in a static, so tests share the files and
 * should leave them unchanged. An empty folder name means the case could not be made. The
 * fixture's observer on the renderer feeds the counter that tests set to zero before the step they
 * measure.
 */
#include "setupviewfixture.h"

#include "platform/gui/vtkrenderwidget.h"
#include "setup/model/foamcases.h"
#include "support/testenv.h"

#include <QTest>

#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkProperty.h>

#include <array>

namespace vrix::test {

namespace {

// Point (i, j, k) of a grid of 4 × 2 × 2 points.
int v(int i, int j, int k)
{
    // x runs fastest, then y, then z, so (3, 1, 1) is 8 + 4 + 3 = 15, the last of the 16 points.
    // blockDict must write its vertices in this same order.
    return k * 8 + j * 4 + i;
}

QString face(std::array<int, 4> ids)
{
    return QStringLiteral("(%1 %2 %3 %4)").arg(ids[0]).arg(ids[1]).arg(ids[2]).arg(ids[3]);
}

// The faces of block b (x from b to b + 1) on each side.
QString yLow(int b) { return face({v(b, 0, 0), v(b + 1, 0, 0), v(b + 1, 0, 1), v(b, 0, 1)}); }
// The corners go round the other way than in yLow, so that by the right-hand rule both normals
// point out of the block: yLow(0) is (0 1 9 8), yHigh(0) is (4 12 13 5).
QString yHigh(int b) { return face({v(b, 1, 0), v(b, 1, 1), v(b + 1, 1, 1), v(b + 1, 1, 0)}); }
QString zLow(int b) { return face({v(b, 0, 0), v(b, 1, 0), v(b + 1, 1, 0), v(b + 1, 0, 0)}); }
QString zHigh(int b) { return face({v(b, 0, 1), v(b + 1, 0, 1), v(b + 1, 1, 1), v(b, 1, 1)}); }

QString patch(const QString& name, const QString& type, const QStringList& faces)
{
    return QStringLiteral("    %1 { type %2; faces (%3); }\n").arg(name, type, faces.join(' '));
}

QString blockDict(int blocks, const QString& boundary)
{
    // The scale turns the whole-number points into metres: x from 0 to 0.3, y and z from 0 to 0.1.
    QString text = QStringLiteral("convertToMeters 0.1;\nvertices\n(\n");
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 4; ++i)
                text += QStringLiteral("    (%1 %2 %3)\n").arg(i).arg(j).arg(k);
    text += QStringLiteral(");\nblocks\n(\n");
    // The corners at low z come first, then those above them in the same order: block 0 is 0 1 5 4
    // 8 9 13 12. A single block uses 8 of the 16 points and leaves the others in the list.
    for (int b = 0; b < blocks; ++b)
        text += QStringLiteral("    hex (%1 %2 %3 %4 %5 %6 %7 %8) (3 3 3) simpleGrading (1 1 1)\n")
                    .arg(v(b, 0, 0)).arg(v(b + 1, 0, 0)).arg(v(b + 1, 1, 0)).arg(v(b, 1, 0))
                    .arg(v(b, 0, 1)).arg(v(b + 1, 0, 1)).arg(v(b + 1, 1, 1)).arg(v(b, 1, 1));
    return text + QStringLiteral(");\nedges ();\nboundary\n(\n") + boundary +
           QStringLiteral(");\nmergePatchPairs ();\n");
}

QString facet(const QVector3D& a, const QVector3D& b, const QVector3D& c)
{
    // The normal follows from the corner order, so turning a facet round also turns its normal.
    const QVector3D n = QVector3D::normal(a, b, c);
    auto xyz = [](const QVector3D& p) {
        return QStringLiteral("%1 %2 %3").arg(p.x()).arg(p.y()).arg(p.z());
    };
    return QStringLiteral("facet normal %1\nouter loop\nvertex %2\nvertex %3\nvertex %4\n"
                          "endloop\nendfacet\n")
        .arg(xyz(n), xyz(a), xyz(b), xyz(c));
}

// A quad as two facets, its corners counter-clockwise seen from the side it faces.
QString quad(const QVector3D& a, const QVector3D& b, const QVector3D& c, const QVector3D& d)
{
    // Both facets share the diagonal from a to c and keep the quad's direction of turning.
    return facet(a, b, c) + facet(a, c, d);
}

QString stl(const QString& name, const QString& facets)
{
    return QStringLiteral("solid %1\n%2endsolid %1\n").arg(name, facets);
}

QString boxStl(const QVector3D& lo, const QVector3D& hi)
{
    auto p = [&](int i, int j, int k) {
        return QVector3D(i ? hi.x() : lo.x(), j ? hi.y() : lo.y(), k ? hi.z() : lo.z());
    };
    // Neighbouring sides share their corners exactly, which closes the surface: six quads, 12
    // triangles.
    return stl(QStringLiteral("closed_geometry"),
               quad(p(0, 0, 0), p(0, 0, 1), p(0, 1, 1), p(0, 1, 0)) +   // -x
               quad(p(1, 0, 0), p(1, 1, 0), p(1, 1, 1), p(1, 0, 1)) +   // +x
               quad(p(0, 0, 0), p(1, 0, 0), p(1, 0, 1), p(0, 0, 1)) +   // -y
               quad(p(0, 1, 0), p(0, 1, 1), p(1, 1, 1), p(1, 1, 0)) +   // +y
               quad(p(0, 0, 0), p(0, 1, 0), p(1, 1, 0), p(1, 0, 0)) +   // -z
               quad(p(0, 0, 1), p(1, 0, 1), p(1, 1, 1), p(0, 1, 1)));   // +z
}

QString crossSection(float x)
{
    return stl(QStringLiteral("baffle"), quad({x, 0, 0}, {x, 0.1f, 0}, {x, 0.1f, 0.1f}, {x, 0, 0.1f}));
}

}  // namespace

QString setupViewCase()
{
    // The static keeps a failure too: after an empty result, later tests skip without trying to
    // build the case again.
    static const QString folder = []() -> QString {
        if (!openFoamAvailable())
            return {};
        const QString dir = tempHome() + QStringLiteral("/setupview");
        // The 14 outer faces of the three blocks are shared out among the patches with none left
        // over. The mixed-case names probe which patches the view leaves out.
        const QString boundary =
            patch("inlet", "patch", {face({v(0, 0, 0), v(0, 0, 1), v(0, 1, 1), v(0, 1, 0)})}) +
            patch("outlet", "patch", {face({v(3, 0, 0), v(3, 1, 0), v(3, 1, 1), v(3, 0, 1)})}) +
            patch("walls", "wall", {yLow(0), yHigh(0), yHigh(2), zLow(2), zHigh(2)}) +
            patch("minX", "patch", {zLow(0)}) + patch("MAXz", "patch", {zHigh(0)}) +
            patch("maxy", "patch", {yHigh(1)}) + patch("minXY", "patch", {yLow(1)}) +
            patch("IFC_wall", "wall", {zLow(1)}) + patch("fan1_MASTER", "patch", {zHigh(1)}) +
            patch("Closed_Geometry", "wall", {yLow(2)});
        const QString surfaces = dir + QStringLiteral("/constant/triSurface/");
        // The steps stop at the first failure. B.STL and notes.txt are there to test how the view
        // picks the internal files by extension.
        if (!makeBlockMesh(dir, blockDict(3, boundary)) ||
            !writeCaseFile(dir + QStringLiteral("/case.foam"), QString()) ||
            !writeCaseFile(surfaces + QStringLiteral("closed_geometry.stl"),
                           boxStl({0, 0, 0}, {0.3f, 0.1f, 0.1f})) ||
            !writeCaseFile(surfaces + QStringLiteral("internal/a.stl"), crossSection(0.15f)) ||
            !writeCaseFile(surfaces + QStringLiteral("internal/B.STL"), crossSection(0.25f)) ||
            !writeCaseFile(surfaces + QStringLiteral("internal/notes.txt"), QStringLiteral("x")))
            return {};
        return dir;
    }();
    return folder;
}

QString regionNamesCase()
{
    static const QString folder = []() -> QString {
        if (!openFoamAvailable())
            return {};
        const QString dir = tempHome() + QStringLiteral("/regionnames");
        const QString boundary =
            patch("fluid-inlet", "patch", {face({v(0, 0, 0), v(0, 0, 1), v(0, 1, 1), v(0, 1, 0)})}) +
            patch("FLUID_wall", "wall", {face({v(1, 0, 0), v(1, 1, 0), v(1, 1, 1), v(1, 0, 1)})}) +
            patch("fluidinlet", "patch", {yLow(0)}) + patch("air-inlet", "patch", {yHigh(0)}) +
            patch("outer_wall", "wall", {zLow(0)}) + patch("block_top", "wall", {zHigh(0)});
        if (!makeBlockMesh(dir, blockDict(1, boundary)) ||
            !writeCaseFile(dir + QStringLiteral("/case.foam"), QString()))
            return {};
        return dir;
    }();
    return folder;
}

void SetupView::SetUp()
{
    view.resize(640, 480);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // The first frame is drawn before the observer is attached, so showing the window does not
    // count as a render.
    view.renderView()->grabFrame();
    vtkNew<vtkCallbackCommand> counter;
    counter->SetClientData(&renders);
    counter->SetCallback([](vtkObject*, unsigned long, void* count, void*) {
        ++*static_cast<int*>(count);
    });
    // The renderer holds its own reference to the command, which therefore outlives this function.
    // StartEvent comes once at the start of each render of this renderer.
    renderer()->AddObserver(vtkCommand::StartEvent, counter);
    renders = 0;
}

int SetupView::propCount()
{
    // Hidden props are counted as well, since hiding one does not take it out of the renderer.
    return renderer()->GetViewProps()->GetNumberOfItems();
}

Look lookOf(vtkActor* actor)
{
    double rgb[3];
    actor->GetProperty()->GetColor(rgb);
    return {rgb[0], rgb[1], rgb[2], actor->GetProperty()->GetOpacity()};
}

// GoogleTest finds this overload through the namespace of Look and uses it to print the values of
// a failed comparison.
void PrintTo(const Look& look, std::ostream* os)
{
    *os << "(" << look.r << ", " << look.g << ", " << look.b << ") at " << look.opacity;
}

}  // namespace vrix::test
