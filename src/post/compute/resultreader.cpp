#include "post/compute/resultreader.h"

#include <vtkCompositeDataPipeline.h>
#include <vtkDoubleArray.h>
#include <vtkInformation.h>
#include <vtkLogger.h>
#include <vtkMultiBlockDataSet.h>
#include <vtkObjectFactory.h>
#include <vtkOpenFOAMReader.h>
#include <vtkOutputWindow.h>
#include <vtkStreamingDemandDrivenPipeline.h>
#include <vtkStringArray.h>

#include <QDir>
#include <QRegularExpression>
#include <QLocale>

#include <cmath>

namespace {

class CapturingOutputWindow : public vtkOutputWindow {
public:
    static CapturingOutputWindow* New();
    vtkTypeMacro(CapturingOutputWindow, vtkOutputWindow);

    void DisplayText(const char* text) override { keep(text); }
    void DisplayErrorText(const char* text) override { keep(text); }
    void DisplayWarningText(const char* text) override { keep(text); }
    void DisplayGenericWarningText(const char* text) override { keep(text); }
    void DisplayDebugText(const char*) override {}

    QStringList messages;

private:
    // VTK's text is "ERROR: In <source file>, line N" and "<class> (0x...): <message>"; the
    // message alone is kept. fromUtf8 replaces invalid sequences, so a file name in another
    // encoding stays legible.
    void keep(const char* text)
    {
        static const QRegularExpression header(QStringLiteral(R"(^\w+: In .*, line \d+$)"));
        static const QRegularExpression sender(QStringLiteral(R"(^\w+ \(0x[0-9a-fA-F]+\): )"));
        const QStringList lines = QString::fromUtf8(text ? text : "").split(QLatin1Char('\n'));
        for (const QString& raw : lines) {
            QString line = raw.trimmed();
            if (line.isEmpty() || header.match(line).hasMatch())
                continue;
            // The pipeline's echo of a failed request adds nothing to the reader's own text.
            if (line.contains(QLatin1String("returned failure for request")))
                return;
            messages.append(line.remove(sender));
            return;
        }
    }
};
vtkStandardNewMacro(CapturingOutputWindow);

bool sameTime(double a, double b)
{
    return std::abs(a - b) <= std::max(std::abs(a), 1.0) * 1e-12;
}

}  // namespace

VtkMessageCapture::VtkMessageCapture()
    : previous_(vtkOutputWindow::GetInstance()),
      capture_(vtkSmartPointer<CapturingOutputWindow>::New()),
      verbosity_(vtkLogger::GetCurrentVerbosityCutoff())
{
    vtkOutputWindow::SetInstance(capture_);
    // VTK's logger would print the same errors on the terminal.
    vtkLogger::SetStderrVerbosity(vtkLogger::VERBOSITY_OFF);
}

VtkMessageCapture::~VtkMessageCapture()
{
    vtkOutputWindow::SetInstance(previous_);
    vtkLogger::SetStderrVerbosity(static_cast<vtkLogger::Verbosity>(verbosity_));
}

QStringList VtkMessageCapture::messages() const
{
    return static_cast<CapturingOutputWindow*>(capture_.Get())->messages;
}

vtkSmartPointer<vtkOpenFOAMReader> newResultReader(const QString& caseFile)
{
    auto reader = vtkSmartPointer<vtkOpenFOAMReader>::New();
    reader->SetFileName(caseFile.toUtf8().constData());
    reader->SetCreateCellToPoint(1);
    reader->SetDecomposePolyhedra(0);
    reader->SetSkipZeroTime(true);
    reader->UpdateInformation();
    enableResultSelections(reader);
    return reader;
}

void enableResultSelections(vtkOpenFOAMReader* reader)
{
    // Only what differs is switched: a selection call marks the reader changed, and a changed
    // reader reads its mesh again at the next time.
    for (int i = 0; i < reader->GetNumberOfCellArrays(); ++i)
        if (!reader->GetCellArrayStatus(reader->GetCellArrayName(i)))
            reader->SetCellArrayStatus(reader->GetCellArrayName(i), 1);
    for (int i = 0; i < reader->GetNumberOfPointArrays(); ++i)
        if (!reader->GetPointArrayStatus(reader->GetPointArrayName(i)))
            reader->SetPointArrayStatus(reader->GetPointArrayName(i), 1);
    // Region meshes are listed as "/<region>/..."; beside them the undivided mesh must stay off.
    bool regions = false;
    for (int i = 0; i < reader->GetNumberOfPatchArrays(); ++i)
        regions = regions || QByteArray(reader->GetPatchArrayName(i)).startsWith('/');
    for (int i = 0; i < reader->GetNumberOfPatchArrays(); ++i) {
        const char* name = reader->GetPatchArrayName(i);
        const int wanted = !regions || QByteArray(name).startsWith('/') ? 1 : 0;
        if (reader->GetPatchArrayStatus(name) != wanted)
            reader->SetPatchArrayStatus(name, wanted);
    }
}

QList<double> resultTimeValues(vtkOpenFOAMReader* reader)
{
    QList<double> times;
    vtkDoubleArray* values = reader->GetTimeValues();
    vtkStringArray* names = reader->GetTimeNames();
    if (!values)
        return times;
    for (vtkIdType i = 0; i < values->GetNumberOfTuples(); ++i) {
        // With only the initial fields the reader lists the mesh folder as a time.
        if (names && i < names->GetNumberOfValues() && names->GetValue(i) == "constant")
            continue;
        times.append(values->GetValue(i));
    }
    return times;
}

vtkMultiBlockDataSet* readResultAt(vtkOpenFOAMReader* reader, const QList<double>& times,
                                   double time)
{
    if (times.isEmpty()) {
        reader->Update();
        return reader->GetOutput();
    }
    // UpdateTimeStep asks the pipeline for that time; setting the reader's time alone can leave
    // it delivering the step it read first.
    reader->UpdateTimeStep(time);
    vtkMultiBlockDataSet* output = reader->GetOutput();
    if (!output)
        return nullptr;
    vtkInformation* info = output->GetInformation();
    if (!info->Has(vtkDataObject::DATA_TIME_STEP()) ||
        !sameTime(info->Get(vtkDataObject::DATA_TIME_STEP()), time))
        return nullptr;
    return output;
}

bool parallelTimesNotReconstructed(const QString& caseDir, const QList<double>& times)
{
    const QStringList folders =
        QDir(caseDir + QStringLiteral("/processor0")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& folder : folders) {
        bool numeric = false;
        const double time = folder.toDouble(&numeric);
        if (numeric && time > 0.0 &&
            (times.isEmpty() || (time > times.last() && !sameTime(time, times.last()))))
            return true;
    }
    return false;
}

QString resultTimeText(double time)
{
    return QString::number(time, 'g', 12);
}

bool matchSavedTime(const QList<double>& times, const QString& text, double* time)
{
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return false;
    for (double saved : times)
        if (sameTime(saved, value)) {
            *time = saved;
            return true;
        }
    return false;
}
