#include "mesh/workflow/geometrymeasures.h"

#include "app/core/logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <vtkCleanPolyData.h>
#include <vtkExtractEdges.h>
#include <vtkFeatureEdges.h>
#include <vtkMultiObjectMassProperties.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSTLReader.h>
#include <vtkSelectEnclosedPoints.h>

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// The region STL files of a project in name order, outer shells left out; `exists` tells
// whether the project has a regions folder at all.
QStringList regionFiles(const QString& projectFolder, bool& exists)
{
    const QDir folder(projectFolder + QStringLiteral("/Mesh/constant/triSurface/regions"));
    exists = folder.exists();
    QStringList files;
    if (!exists)
        return files;
    for (const QFileInfo& info :
         folder.entryInfoList({QStringLiteral("*.stl")}, QDir::Files, QDir::Name))
        if (!info.fileName().endsWith(QLatin1String("_outer.stl"), Qt::CaseInsensitive))
            files.append(info.absoluteFilePath());
    return files;
}

struct BlankTable {
    bool blank[256] = {};
    constexpr BlankTable()
    {
        for (unsigned char c : {' ', '\t', '\n', '\r', '\v', '\f'})
            blank[c] = true;
    }
};
constexpr BlankTable blanks;

inline bool isBlank(char c)
{
    return blanks.blank[static_cast<unsigned char>(c)];
}

// A coordinate token; anything that is not a number counts as 0, as a lenient reader should.
// A number beyond double's range still becomes the float it rounds to (infinity or zero).
float coordinate(const char* first, const char* last)
{
    if (first < last && *first == '+')
        ++first;
    double value = 0.0;
    const auto [ptr, error] = std::from_chars(first, last, value);
    if (ptr != last)
        return 0.0f;
    if (error == std::errc())
        return float(value);
    long double wide = 0.0L;
    const auto [widePtr, wideError] = std::from_chars(first, last, wide);
    return widePtr == last && wideError == std::errc() ? float(wide) : 0.0f;
}

// Reads the line that starts at `p`: whether it is a "vertex x y z" line (four words, the
// first beginning with "vertex"), its coordinates then in `corner`. Returns the start of the
// next line.
const char* vertexLine(const char* p, const char* end, float* corner, bool& isVertex)
{
    const char* words[4][2];
    int count = 0;
    isVertex = false;
    while (p < end && *p != '\n' && isBlank(*p))
        ++p;
    if (p < end && *p != 'v') {
        while (p < end && *p != '\n')
            ++p;
        return p < end ? p + 1 : end;
    }
    while (p < end && *p != '\n') {
        if (isBlank(*p)) {
            ++p;
            continue;
        }
        const char* word = p;
        while (p < end && !isBlank(*p))
            ++p;
        if (count < 4) {
            words[count][0] = word;
            words[count][1] = p;
        }
        ++count;
    }
    isVertex = count == 4 && words[0][1] - words[0][0] >= 6 &&
               std::memcmp(words[0][0], "vertex", 6) == 0;
    if (isVertex)
        for (int a = 0; a < 3; ++a)
            corner[a] = coordinate(words[a + 1][0], words[a + 1][1]);
    return p < end ? p + 1 : end;
}

}  // namespace

double closedSurfaceVolume(vtkPolyData* surface)
{
    if (!surface || surface->GetNumberOfPolys() == 0)
        return 0.0;
    vtkNew<vtkCleanPolyData> clean;
    clean->SetInputData(surface);
    clean->SetTolerance(0.0);
    vtkNew<vtkMultiObjectMassProperties> mass;
    mass->SetInputConnection(clean->GetOutputPort());
    mass->Update();
    const double volume = mass->GetTotalVolume();
    return mass->GetAllValid() && std::isfinite(volume) && volume > 0.0 ? volume : 0.0;
}

double estimateCellCount(double volume, double cellSize)
{
    if (!std::isfinite(volume) || !std::isfinite(cellSize) || volume <= 0.0 || cellSize <= 0.0)
        return 0.0;
    const double count = volume / cellSize / cellSize / cellSize;
    return std::isfinite(count) && count > 0.0 ? count : 0.0;
}

double estimateCellSizeFromClosedGeometry(const QString& triSurfaceFolder)
{
    const QString path =
        QDir(triSurfaceFolder).absoluteFilePath(QStringLiteral("add/closed_geometry.stl"));
    if (QFileInfo::exists(path))
        return stlVolumeAndCellSize({path}, 100000).first;
    Logger::instance().log(2, QStringLiteral("ERR027"),
                           QStringLiteral("Missing ") + path +
                               QStringLiteral(" (required for cell size estimate)."));
    return 1.0;
}

std::pair<double, double> stlVolumeAndCellSize(const QStringList& files, int targetCells)
{
    double volume = 0.0;
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Mapped rather than read: these files are tens of megabytes and read once.
        QByteArray copy;
        const char* p = nullptr;
        const qint64 size = file.size();
        if (const uchar* mapped = size > 0 ? file.map(0, size) : nullptr) {
            p = reinterpret_cast<const char*>(mapped);
        } else {
            copy = file.readAll();
            p = copy.constData();
        }
        const char* const end = p + (copy.isNull() ? size : copy.size());
        float corner[3][3] = {};
        int k = 0;
        while (p < end) {
            bool isVertex = false;
            p = vertexLine(p, end, corner[k], isVertex);
            if (!isVertex || ++k < 3)
                continue;
            k = 0;
            const float* A = corner[0];
            const float* B = corner[1];
            const float* C = corner[2];
            const float cx = B[1] * C[2] - B[2] * C[1];
            const float cy = B[2] * C[0] - B[0] * C[2];
            const float cz = B[0] * C[1] - B[1] * C[0];
            volume += double(A[0] * cx + A[1] * cy + A[2] * cz) / 6.0;
        }
    }
    volume = std::abs(volume);
    if (volume < 1e-12)
        volume = 1e-6;
    return {std::cbrt(volume / double(targetCells)), volume};
}

double sharpEdgeFraction(vtkPolyData* surface, double featureAngle)
{
    if (!surface)
        return 0.0;
    vtkNew<vtkExtractEdges> all;
    all->SetInputData(surface);
    all->Update();
    const vtkIdType edges = all->GetOutput()->GetNumberOfCells();
    if (edges < 1)
        return 0.0;
    vtkNew<vtkFeatureEdges> features;
    features->SetInputData(surface);
    features->BoundaryEdgesOff();
    features->NonManifoldEdgesOff();
    features->ManifoldEdgesOff();
    features->FeatureEdgesOn();
    features->SetFeatureAngle(featureAngle);
    features->Update();
    return double(features->GetOutput()->GetNumberOfCells()) / double(edges);
}

QString formatPositiveNumber(double value, bool compact)
{
    if (!std::isfinite(value) || value <= 0.0)
        return {};
    QString text;
    if (compact) {
        text = QString::number(value, 'f', 1);
        if (text.toDouble() == 0.0)
            text = QString::number(value, 'e', 1);
    } else {
        text = QString::number(value, 'g', 12);
    }
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'), Qt::CaseInsensitive))
        text += QStringLiteral(".0");
    return text;
}

bool isPointInStl(const QString& stlPath, double x, double y, double z)
{
    if (!QFileInfo::exists(stlPath))
        return false;
    vtkNew<vtkSTLReader> reader;
    reader->SetFileName(stlPath.toLocal8Bit().constData());
    reader->Update();
    vtkPolyData* surface = reader->GetOutput();
    if (surface->GetNumberOfPoints() <= 2 || surface->GetNumberOfCells() == 0)
        return false;
    vtkNew<vtkPoints> points;
    points->InsertNextPoint(x, y, z);
    vtkNew<vtkPolyData> probe;
    probe->SetPoints(points);
    vtkNew<vtkSelectEnclosedPoints> select;
    select->SetInputData(probe);
    select->SetSurfaceData(surface);
    select->SetTolerance(1e-9);
    select->Update();
    return select->IsInside(0) != 0;
}

QString regionContainingPoint(const QString& projectFolder, double x, double y, double z)
{
    bool exists = false;
    for (const QString& file : regionFiles(projectFolder, exists))
        if (isPointInStl(file, x, y, z))
            return QFileInfo(file).completeBaseName();
    return {};
}

bool isPointInsideDomain(const QString& projectFolder, double x, double y, double z)
{
    bool exists = false;
    const QStringList regions = regionFiles(projectFolder, exists);
    if (exists) {
        for (const QString& file : regions)
            if (isPointInStl(file, x, y, z))
                return true;
        return false;
    }
    const QString closed =
        projectFolder + QStringLiteral("/Mesh/constant/triSurface/add/closed_geometry.stl");
    return QFileInfo::exists(closed) && isPointInStl(closed, x, y, z);
}
