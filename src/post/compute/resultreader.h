#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <vtkSmartPointer.h>

class vtkMultiBlockDataSet;
class vtkOpenFOAMReader;
class vtkOutputWindow;

// Reading a solved OpenFOAM case with VTK's reader, set up the same way for every load: cell
// data also as point data, polyhedra kept whole, the initial fields of time 0 left out, every
// field and patch enabled, and of a case split into regions only the region meshes (the
// undivided mesh the case still keeps would double the cells and carry no fields).

// Collects what VTK writes to its output window while it exists (the reader reports unreadable
// field files only there) instead of printing it.
class VtkMessageCapture {
public:
    VtkMessageCapture();
    ~VtkMessageCapture();
    VtkMessageCapture(const VtkMessageCapture&) = delete;
    VtkMessageCapture& operator=(const VtkMessageCapture&) = delete;

    // The messages so far, each trimmed and valid UTF-8.
    QStringList messages() const;

private:
    vtkSmartPointer<vtkOutputWindow> previous_;
    vtkSmartPointer<vtkOutputWindow> capture_;
    int verbosity_;
};

// A new reader of the case file with its information read and every selection enabled.
vtkSmartPointer<vtkOpenFOAMReader> newResultReader(const QString& caseFile);
// Enables every field and every patch again (and keeps the undivided mesh of a split case off).
void enableResultSelections(vtkOpenFOAMReader* reader);
// The saved result times in the reader's order; a case without any lists none.
QList<double> resultTimeValues(vtkOpenFOAMReader* reader);
// Reads the data of the time (or, without times, the case's mesh). Null when the reader gave no
// output or delivered another time than the one asked for.
vtkMultiBlockDataSet* readResultAt(vtkOpenFOAMReader* reader, const QList<double>& times,
                                   double time);
// Whether processor0 holds a time later than the last reconstructed one (or any when none is).
bool parallelTimesNotReconstructed(const QString& caseDir, const QList<double>& times);

// A time as the result stage writes it: 'g' with 12 significant digits.
QString resultTimeText(double time);
// The saved time that the text names, by value (relative 1e-12); false when none does.
bool matchSavedTime(const QList<double>& times, const QString& text, double* time);
