/*
 * Looks for damage in a case's results, on disk before reading and in memory after it. For a time
 * folder, timeEntries lists the candidates and entryKind sorts them; unreadableFieldEntries
 * reports the bad kinds, while timeFolderHoldsFields looks for a single good one. nonFiniteFields
 * walks the blocks of a loaded result and counts cells and faces with broken values. Nothing is
 * cached, so each call sees the disk as it is at that moment.
 */
#include "post/compute/resultchecks.h"

#include "post/compute/fieldsource.h"
#include "setup/model/casetext.h"

#include <vtkCellData.h>
#include <vtkCompositeDataIterator.h>
#include <vtkDoubleArray.h>
#include <vtkFieldData.h>
#include <vtkFloatArray.h>
#include <vtkMultiBlockDataSet.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkUnstructuredGrid.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// Field is a usable file and Other something that is rightly no field; neither is reported. The
// remaining kinds each have their own message in unreadableFieldEntries, so a new kind needs a
// case there.
enum class EntryKind { Field, Other, Empty, Unopenable, NoHeader, Folder };

// Sub-folders of a time folder that hold the time's own data, a moved mesh or particles.
bool isTimeDataFolder(const QString& name)
{
    return name == QLatin1String("uniform") || name == QLatin1String("polyMesh") ||
           name == QLatin1String("lagrangian");
}

// A folder "fluid" in a time folder is a region when constant/fluid/polyMesh exists. Without that
// mesh it is judged like any other folder.
bool isRegion(const QString& caseDir, const QString& name)
{
    return QFileInfo(caseDir + QStringLiteral("/constant/") + name + QStringLiteral("/polyMesh"))
        .isDir();
}

// Every OpenFOAM file opens with its FoamFile header, after the banner comment. A compressed
// file is taken as it is: the reader unpacks it and reports what it cannot read.
EntryKind fileKind(const QFileInfo& info)
{
    // The size is tested before opening, so an empty file is called empty even when it could not
    // be opened, and an empty .gz file is caught too.
    if (info.size() == 0)
        return EntryKind::Empty;
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return EntryKind::Unopenable;
    // This comes after the open, so a compressed file without read permission is still reported.
    if (info.suffix() == QLatin1String("gz"))
        return EntryKind::Field;
    // Reading 4096 bytes keeps the check cheap for large fields; the banner and the start of the
    // header must lie within them. Latin-1 maps every byte to a character, so binary data behind
    // the header does no harm.
    const QString start = QString::fromLatin1(file.read(4096));
    return stripDictionaryComments(start).trimmed().startsWith(QLatin1String("FoamFile"))
               ? EntryKind::Field
               : EntryKind::NoHeader;
}

EntryKind entryKind(const QFileInfo& info)
{
    if (info.isDir())
        return isTimeDataFolder(info.fileName()) ? EntryKind::Other : EntryKind::Folder;
    return info.isFile() ? fileKind(info) : EntryKind::Other;
}

// The entries of the time folder and of its region folders, regions left out themselves.
QList<QFileInfo> timeEntries(const QString& caseDir, const QString& timeFolder)
{
    QList<QFileInfo> entries;
    const QString path = caseDir + QLatin1Char('/') + timeFolder;
    // Hidden entries (a file system's own, an editor's) are no fields.
    const QDir::Filters filters = QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot;
    for (const QFileInfo& info : QDir(path).entryInfoList(filters, QDir::Name)) {
        // A region folder is replaced by its contents, one level deep. Its own "uniform" folder
        // then passes through entryKind just as the time's does.
        if (info.isDir() && isRegion(caseDir, info.fileName()))
            entries += QDir(info.filePath()).entryInfoList(filters, QDir::Name);
        else
            entries.append(info);
    }
    return entries;
}

// Arrays this program derives from the solved fields: they follow their inputs.
bool isDerived(vtkDataSet* leaf, const QString& name)
{
    // A Mach array counts as derived only when the leaf carries the marker; without it the array
    // is checked like a solved field.
    if (isVelocityComponentName(name) || isPressureVariantName(name))
        return true;
    return name == QLatin1String("Mach") &&
           leaf->GetFieldData()->GetAbstractArray(derivedCellMachMarker);
}

// The tuples holding at least one component that is not a finite number.
template <typename T> long long nonFiniteTuples(const T* values, vtkIdType tuples, int components)
{
    // Components lie side by side, so component 1 of tuple 2 in a vector array is value 7. The
    // break leaves the tuple at its first bad component: (nan, nan, 1) counts once, which keeps
    // the result a number of cells or faces.
    long long count = 0;
    for (vtkIdType i = 0; i < tuples; ++i)
        for (int c = 0; c < components; ++c)
            if (!std::isfinite(values[i * components + c])) {
                ++count;
                break;
            }
    return count;
}

long long nonFiniteTuples(vtkDataArray* array)
{
    const vtkIdType tuples = array->GetNumberOfTuples();
    const int components = array->GetNumberOfComponents();
    // Float and double arrays are scanned through their raw buffer, which spares a virtual call
    // per value on large meshes.
    if (auto* f = vtkFloatArray::FastDownCast(array))
        return nonFiniteTuples(f->GetPointer(0), tuples, components);
    if (auto* d = vtkDoubleArray::FastDownCast(array))
        return nonFiniteTuples(d->GetPointer(0), tuples, components);
    return 0;  // integer arrays hold only finite values
}

}  // namespace

QString caseSolverName(const QString& caseDir)
{
    // The word boundary keeps a longer key that merely ends in "application" from matching.
    // "application simpleFoam;" yields "simpleFoam"; without a match the captured text is empty.
    static const QRegularExpression application(
        QStringLiteral(R"(\bapplication\s+([A-Za-z][A-Za-z0-9_]*)\s*;)"));
    return application
        .match(readFileWithoutComments(caseDir + QStringLiteral("/system/controlDict")))
        .captured(1);
}

QStringList unreadableFieldEntries(const QString& caseDir, const QString& timeFolder)
{
    QStringList entries;
    // An empty name would make timeEntries list the case folder itself and report "system" and
    // "constant" as stray folders.
    if (timeFolder.isEmpty())
        return entries;
    for (const QFileInfo& info : timeEntries(caseDir, timeFolder)) {
        switch (entryKind(info)) {
        case EntryKind::Empty: entries << info.filePath() + QStringLiteral(" is empty"); break;
        case EntryKind::Unopenable:
            entries << info.filePath() + QStringLiteral(" cannot be opened");
            break;
        case EntryKind::NoHeader:
            entries << info.filePath() + QStringLiteral(" has no OpenFOAM file header");
            break;
        case EntryKind::Folder: entries << info.filePath() + QStringLiteral(" is a folder"); break;
        case EntryKind::Field:
        case EntryKind::Other: break;
        }
    }
    return entries;
}

bool timeFolderHoldsFields(const QString& caseDir, const QString& timeFolder)
{
    if (timeFolder.isEmpty())
        return false;
    for (const QFileInfo& info : timeEntries(caseDir, timeFolder))
        if (entryKind(info) == EntryKind::Field)
            return true;
    return false;
}

QList<NonFiniteField> nonFiniteFields(vtkMultiBlockDataSet* output)
{
    QList<NonFiniteField> fields;
    if (!output)
        return fields;
    vtkSmartPointer<vtkCompositeDataIterator> it;
    it.TakeReference(output->NewIterator());
    for (it->InitTraversal(); !it->IsDoneWithTraversal(); it->GoToNextItem()) {
        auto* grid = vtkUnstructuredGrid::SafeDownCast(it->GetCurrentDataObject());
        auto* patch = vtkPolyData::SafeDownCast(it->GetCurrentDataObject());
        // At most one of the two casts succeeds; when neither does, `leaf` is null and the block
        // is skipped.
        vtkDataSet* leaf = grid ? static_cast<vtkDataSet*>(grid) : patch;
        if (!leaf || leaf->GetNumberOfCells() == 0)
            continue;
        vtkCellData* cells = leaf->GetCellData();
        for (int i = 0; i < cells->GetNumberOfArrays(); ++i) {
            // GetArray gives null for arrays that are not numeric, such as strings.
            vtkDataArray* array = cells->GetArray(i);
            if (!array || !array->GetName())
                continue;
            const QString name = QString::fromUtf8(array->GetName());
            if (isDerived(leaf, name))
                continue;
            const long long count = nonFiniteTuples(array);
            if (count == 0)
                continue;
            auto found = std::find_if(fields.begin(), fields.end(),
                                      [&name](const NonFiniteField& f) { return f.name == name; });
            // insert returns the position of the new entry, which is needed because growing the
            // list can invalidate the old iterator. The same name in another region finds this
            // entry again and adds to its counts.
            if (found == fields.end())
                found = fields.insert(fields.end(), NonFiniteField{name});
            (grid ? found->cells : found->faces) += count;
        }
    }
    return fields;
}
