#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class vtkMultiBlockDataSet;

// The solver (application) the case's system/controlDict names, comments left out; empty when
// the file cannot be read or names none. What the case's pressure means follows from it.
QString caseSolverName(const QString& caseDir);

// What VTK's reader passes over in silence: field files it cannot even recognise, time folders
// without fields, and values that are not finite numbers.

// The entries of a time folder (and of its region folders) that stand where a field would but
// cannot be read, each as "<path> is empty", "<path> cannot be opened", "<path> has no OpenFOAM
// file header" or "<path> is a folder". The time's own folders (uniform, polyMesh, lagrangian,
// regions) are no fields.
QStringList unreadableFieldEntries(const QString& caseDir, const QString& timeFolder);

// Whether the time folder or one of its region folders holds a field file: a full disk can
// leave a time folder empty, with only "uniform", or with empty files.
bool timeFolderHoldsFields(const QString& caseDir, const QString& timeFolder);

// A field with values that are not finite numbers: the internal cells and the boundary faces
// holding at least one such component.
struct NonFiniteField {
    QString name;
    long long cells = 0;
    long long faces = 0;
};
// Per field name, summed over the regions: the cell data of the volume leaves (unstructured
// grids with cells) and of the boundary leaves (poly data). The fields derived from the solved
// ones (velocity components, pressure variants, a computed Mach number) and fields without
// such values are not listed; the order is that of their first appearance.
QList<NonFiniteField> nonFiniteFields(vtkMultiBlockDataSet* output);
