/*
 * Implements the base of the result model: its project path, its reset, the inputs of derived
 * fields and the log of array names. The setters only store the reference pressure, material and
 * solver name; the values enter the data when derived fields are next requested, for every leaf of
 * a step or for the grid built for one field. Arrays are added to the data sets in place, so
 * everyone holding such a grid sees them. The debug lines go to a file below the result folder,
 * which setPath must have set before.
 */
#include "post/model/post.h"

#include "base/logger.h"
#include "post/compute/fieldarrays.h"
#include "post/compute/fieldsource.h"

#include <vtkCellData.h>
#include <vtkCompositeDataIterator.h>
#include <vtkDataObjectTreeIterator.h>
#include <vtkInformation.h>
#include <vtkMultiBlockDataSet.h>
#include <vtkOpenFOAMReader.h>
#include <vtkPointData.h>
#include <vtkSmartPointer.h>
#include <vtkUnstructuredGrid.h>

#include <QDir>
#include <QFile>
#include <QTextStream>

namespace {

QString arrayNames(vtkFieldData* data)
{
    QStringList names;
    for (int i = 0; i < data->GetNumberOfArrays(); ++i) {
        vtkAbstractArray* array = data->GetAbstractArray(i);
        const QString name =
            array && array->GetName() ? QString::fromUtf8(array->GetName()).trimmed() : QString();
        if (!name.isEmpty())
            names << name;
    }
    return names.isEmpty() ? QStringLiteral("<none>") : names.join(QStringLiteral(", "));
}

}  // namespace

Post::Post(QObject* parent) : QObject(parent)
{
    registerPostRecordTypes();
}

Post::~Post() = default;

void Post::setPath(const QString& path)
{
    // Setting the same path again keeps the statistic and the time shown. The merged grid, the
    // readers and the placed entities are not dropped here; clearResults does that.
    if (path != projectFolder_) {
        statisticResult_ = nullptr;
        heatData_ = nullptr;
        volumeMultiblock_ = nullptr;
        currentTime_.clear();
        statisticMode_ = 0;
        statisticSummary_.clear();
    }
    resultFolder_ = path + QStringLiteral("/Result");
    projectFolder_ = path;
    emit resultDirChanged(resultFolder_);
}

void Post::setSolverName(const QString& name)
{
    solverName_ = name.trimmed();
}

void Post::setEnvironment(double pRef)
{
    referencePressure_ = pRef;
}

void Post::setMaterial(const setupMaterial& mat)
{
    material_ = mat;
}

void Post::clearResults()
{
    statisticMode_ = 0;
    statisticStart_ = statisticEnd_ = 0.0;
    statisticSummary_.clear();
    statisticResult_ = nullptr;
    heatData_ = nullptr;
    // With this empty, appendDebugLine writes nothing until setPath is called again.
    resultFolder_.clear();
    projectFolder_.clear();
    pendingLine_ = postLine();
    linePending_ = false;
    points_.clear();
    lines_.clear();
    planes_.clear();
    patches_.clear();
    volumeGrid_ = nullptr;
    reader_ = nullptr;
    readerCase_.clear();
    ownOutput_ = nullptr;
    // The kept mesh goes with the project.
    ownReader_ = std::make_shared<FoamResultReader>();
    timeValues_.clear();
    boundarySet_ = nullptr;
    volumeMultiblock_ = nullptr;
    resultPatchNames_.clear();
    savedTimes_.clear();
    currentTime_.clear();
    nonFiniteWarned_.clear();
    // The same default as the member's initialiser in the class; change both together, or a
    // cleared model differs from a newly constructed one.
    referencePressure_ = 101325.0;
    material_ = setupMaterial();
    solverName_.clear();
}

DerivedFieldInputs Post::derivedInputs() const
{
    return DerivedFieldInputs{referencePressure_, material_, solverName_};
}

// The leading :: is needed to reach the free function: inside the class the plain name finds this
// member, which takes no inputs.
void Post::ensureDerivedPressureFields(vtkDataSet* ds, bool makePoint, bool makeCell)
{
    ::ensureDerivedPressureFields(ds, derivedInputs(), makePoint, makeCell);
}

// Mach needs only the material, so neither the reference pressure nor the solver name is passed
// on.
void Post::ensureDerivedMachField(vtkDataSet* ds, bool makePoint, bool makeCell)
{
    ::ensureDerivedMachField(ds, material_, makePoint, makeCell);
}

void Post::prepareDerivedResultFields(vtkMultiBlockDataSet* mb)
{
    if (!mb)
        return;
    vtkSmartPointer<vtkCompositeDataIterator> it;
    // NewIterator hands over a reference the caller owns. TakeReference adopts it without adding
    // another, which would leak the iterator.
    it.TakeReference(mb->NewIterator());
    for (it->InitTraversal(); !it->IsDoneWithTraversal(); it->GoToNextItem()) {
        auto* leaf = vtkDataSet::SafeDownCast(it->GetCurrentDataObject());
        if (!leaf)
            continue;
        ensureVelocityComponentArrays(leaf, true, true);
        ensureDerivedPressureFields(leaf, true, true);
        ensureDerivedMachField(leaf, true, true);
    }
}

// The result can be the shared volumeGrid_ itself, or null before one exists, so a caller that
// alters the grid may be altering the model's own.
vtkSmartPointer<vtkUnstructuredGrid> Post::buildSourceGridForField(const QString& field)
{
    const QString t = field.trimmed();
    const bool pressure = isPressureVariantName(t);
    const bool mach = t.compare(QLatin1String("Mach"), Qt::CaseInsensitive) == 0;
    const auto addDerived = [&](vtkUnstructuredGrid* grid) {
        if (pressure)
            ensureDerivedPressureFields(grid, true, true);
        if (mach)
            ensureDerivedMachField(grid, true, true);
    };
    // Without blocks, or without a base array name to merge by, the shared grid serves, and the
    // derived arrays are added to it directly.
    if (!volumeMultiblock_ || fieldBaseArrayName(t).isEmpty()) {
        if (volumeGrid_)
            addDerived(volumeGrid_);
        return volumeGrid_;
    }
    vtkSmartPointer<vtkUnstructuredGrid> grid =
        mergeFieldSourceBlocks(volumeMultiblock_, t, findFieldArray);
    if (!grid)
        return volumeGrid_;
    addDerived(grid);
    return grid;
}

void Post::logArrays(vtkMultiBlockDataSet* mb)
{
    if (!mb)
        return;
    vtkSmartPointer<vtkCompositeDataIterator> it;
    it.TakeReference(mb->NewIterator());
    for (it->InitTraversal(); !it->IsDoneWithTraversal(); it->GoToNextItem()) {
        auto* leaf = vtkUnstructuredGrid::SafeDownCast(it->GetCurrentDataObject());
        // Only volume blocks with cells are logged; surface leaves of another type and empty
        // blocks get no line.
        if (!leaf || leaf->GetNumberOfCells() == 0)
            continue;
        QString name;
        if (it->HasCurrentMetaData() && it->GetCurrentMetaData()->Has(vtkCompositeDataSet::NAME()))
            name = QString::fromUtf8(it->GetCurrentMetaData()->Get(vtkCompositeDataSet::NAME()))
                       .trimmed();
        const QString line = QStringLiteral("Post block '%1' point arrays=[%2] cell arrays=[%3]")
                                 .arg(name.isEmpty() ? QStringLiteral("<unnamed>") : name,
                                      arrayNames(leaf->GetPointData()),
                                      arrayNames(leaf->GetCellData()));
        Logger::instance().log(0, QStringLiteral("POST_ARRAYS"), line);
        appendDebugLine(line);
    }
}

void Post::appendDebugLine(const QString& line) const
{
    // An empty folder would make the path relative to the working directory, so the line is
    // dropped instead.
    if (resultFolder_.isEmpty())
        return;
    QFile file(QDir(resultFolder_).filePath(QStringLiteral("Solution/post_debug.txt")));
    // Opening does not create the Solution folder. If it is missing the line is lost silently,
    // which debug output may be.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    // The temporary stream flushes when it is destroyed at the end of this statement, while the
    // file is still open.
    QTextStream(&file) << line << '\n';
}

