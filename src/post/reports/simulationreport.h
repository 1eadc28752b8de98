#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <functional>

class vtkDataObject;

// What the simulation report takes besides the report document and the saved images.
struct SimulationReportInputs {
    QString outputDir;   // where report.json is read and report.pdf written
    QString projectDir;  // the project folder; its Result folder holds the named images
    QString statisticsSummary;  // empty unless a time statistic is shown
    int statisticsMode = 0;
    QString currentTime;
    vtkDataObject* currentStep = nullptr;  // for the sound power report; may be null
    // The name a variable is shown by, with its unit. Unchanged when not set.
    std::function<QString(const QString&)> variableName;
    QDateTime now = QDateTime::currentDateTime();
};

// The whole report as HTML, from the document's five sections.
QString simulationReportHtml(const SimulationReportInputs& inputs, const QJsonObject& document);

struct SimulationReportOutcome {
    bool written = false;  // report.pdf exists, is not empty and starts with "%PDF"
    QString pdfPath;
    QString error;  // why no report was written
};

// Reads report.json of the output folder, builds the HTML and prints it to report.pdf there.
// A report.json that is not a JSON object still gives a report, with the defaults.
SimulationReportOutcome writeSimulationReport(const SimulationReportInputs& inputs);

// The parts of the HTML, one per chapter, each appended to `html`.
namespace reporthtml {
QString g6(double value);
void appendHeader(QString& html, const SimulationReportInputs& inputs);
void appendGeometry(QString& html, const QJsonObject& geometry);
void appendMesh(QString& html, const QJsonObject& mesh);
// `solution`: the Solution stage's section, for the convection the run had and its preset.
void appendSetup(QString& html, const QJsonObject& setup, const QJsonObject& solution = {});
void appendSolution(QString& html, const QJsonObject& solution, const QString& resultFolder);
// `steady`: the run's times are its iterations (a probe's value is told at an iteration, not at
// a time in seconds).
void appendResult(QString& html, const QJsonObject& result, const SimulationReportInputs& inputs,
                  bool steady);
void appendOtherPlots(QString& html, const QString& outputDir);
}  // namespace reporthtml
