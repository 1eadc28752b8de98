#pragma once

#include "post/compute/acousticpower.h"
#include "post/compute/fieldarrays.h"
#include "post/compute/foamresult.h"
#include "post/postrecords.h"
#include "setup/model/material.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector3D>

#include <vtkMultiBlockDataSet.h>
#include <vtkSmartPointer.h>
#include <vtkUnstructuredGrid.h>

#include <memory>
#include <utility>

class vtkDataSet;
class vtkPolyData;
class vtkOpenFOAMReader;

// The result model of the Result stage: the solved case of the project's Solution folder as
// VTK data (reader output, its boundary part and one merged volume grid with derived fields),
// the saved times, wall y+ of the time shown, and the post entities the user places. It reaches
// the views only through its signals.
class Post : public QObject {
    Q_OBJECT
public:
    explicit Post(QObject* parent = nullptr);
    ~Post() override;

    // The solver the window knows; every load takes the one its case names instead, when it
    // names one.
    void setSolverName(const QString& name);
    const QString& solverName() const { return solverName_; }
    // Back to the empty model of a new project; emits nothing.
    void clearResults();

    // Read access for the views and the tests.
    const QList<postPoint>& points() const { return points_; }
    const QList<postLine>& lines() const { return lines_; }
    const QList<postPlane>& planes() const { return planes_; }
    const QList<postPatch>& patches() const { return patches_; }
    const QStringList& savedTimes() const { return savedTimes_; }
    const QString& currentTime() const { return currentTime_; }
    const QStringList& resultPatchNameList() const { return resultPatchNames_; }
    vtkUnstructuredGrid* volumeGrid() const { return volumeGrid_; }
    vtkMultiBlockDataSet* boundarySet() const { return boundarySet_; }
    vtkMultiBlockDataSet* volumeMultiblock() const { return volumeMultiblock_; }
    QString projectFolder() const { return projectFolder_; }
    QString resultFolder() const { return resultFolder_; }

    // The sound power of the step shown and its report text (HTML), or the request to show a
    // step while a time statistic is shown (then the summary is invalid with that request as
    // its message).
    struct SoundPowerReport {
        AcousticPowerSummary summary;
        QString text;
    };
    SoundPowerReport soundPowerReport() const;
    QString soundPowerReportText() const { return soundPowerReport().text; }

public slots:
    void setPath(const QString& path);
    void setEnvironment(double pRef);
    void setMaterial(const setupMaterial& mat);
    void loadResults(const QString& solutionDir);
    void setResultTime(const QString& timeText);

    // Entities.
    void setGeoPost(double px, double py, double pz, int idPost);
    void loadPostData(QList<postPoint> pts, QList<postLine> lns, QList<postPlane> pls,
                      QList<postPatch> pas);
    void deletePostEntity(int id, const QString& kind, const QString& var);
    void planeForReport(const QString& label, const QString& field, bool contour);
    void onPlaneContourBarSettingsChanged(int planeId, const QString& var, bool autoRange,
                                          double minValue, double maxValue, int ticks);
    void onPlaneVectorBarSettingsChanged(int planeId, bool autoRange, double minValue,
                                         double maxValue, int ticks);
    void onPatchContourBarSettingsChanged(const QString& patchName, const QString& var,
                                          bool autoRange, double minValue, double maxValue,
                                          int ticks);
    void onPatchVectorBarSettingsChanged(const QString& patchName, bool autoRange,
                                         double minValue, double maxValue, int ticks);
    void onPlaneVectorSettingsChanged(int planeId, bool autoScale, double scaleFactor,
                                      int density, bool uniformLength, bool projected = false);
    void onPatchVectorSettingsChanged(const QString& patchName, bool autoScale,
                                      double scaleFactor, int density, bool uniformLength,
                                      bool projected = false);

    // Probing and the plots chosen for an entity.
    void onPostPointSelected(const QString& variableName, const QString& labelText,
                             bool toReport);
    void onPostLineSelected(const QString& field, const QString& label);
    void onPostPlaneSelected(int planeId, const QString& planeLabel, const QString& oldVar,
                             const QString& newVar, bool contour);
    void onPostPatchSelected(const QString& patchName, const QString& oldVar,
                             const QString& newVar, bool contour);

    // Reports on a surface (a patch or a plane) and on a line.
    void onSurfaceAreaRequest(bool isPatch, const QString& patchName, int planeId);
    void onSurfaceReportRequest(bool isPatch, const QString& patchName, int planeId,
                                const QString& var, const QString& reportType);
    void onLineReportRequest(const QString& label, const QString& field,
                             const QString& reportType);

    // Time histories and statistics over the saved steps.
    void onPointHistoryRequest(const QString& pointLabel, const QString& field, double start,
                               double end);
    void setTransientResult(int mode, double start, double end);

    // Prints the simulation report to report.pdf in outputDir; false (with the reason in
    // `error`) when no report was written.
    bool generateReport(const QString& outputDir, const QString& projectDirPath,
                        QString* error = nullptr);

signals:
    void pointHistoryReady(QList<std::pair<double, double>> values, const QString& pointLabel,
                           const QString& field, const QString& saveDir);
    // Empty when the user cancelled.
    void pointHistoryFailed(const QString& error);
    void transientResultError(const QString& error);
    void setSurfaceAreaValue(const QString& areaText);
    void setScalarReportValue(const QString& txt);
    void setIntegralReportValue(const QString& txt);
    void resultDirChanged(const QString& path);
    // The solver of the case a load opened, before its data reach the views.
    void solverNameToPostWin(const QString& name);
    void boundaryMBToPostWin(vtkMultiBlockDataSet* mb);
    void volumeMBToPostWin(vtkMultiBlockDataSet* volumeMB);
    void patchNamesToWin(const QStringList& names);
    void resultTimesToMainWin(const QStringList& times, const QString& currentTime);
    void volumeGridToPostWin(vtkUnstructuredGrid* volumeGrid);
    void postDataToWin(QList<postPoint> points, QList<postLine> lines, QList<postPlane> planes,
                       QList<postPatch>& patches);
    void transientResultChanged(int mode, double start, double end, const QString& summary);
    void setResultValue(const QString& value);

    void pointToPostWin(postPoint p);
    void lineToPostWin(postLine ln);
    void planeToPostWin(postPlane pl);
    void tempPointToPostWin(QVector3D p);
    void removeTempPointToPostWin();
    void setChart(QList<std::pair<double, double>> values, const QString& variableName,
                  const QString& saveDir);
    void drawContourOnPlaneRequested(int planeId, const QString& var, QVector3D origin,
                                     QVector3D normal);
    void drawVectorOnPlaneRequested(int planeId, QVector3D origin, QVector3D normall,
                                    postBarSettings settings);
    void drawContourOnPatchRequested(const QString& patchName, const QString& oldVar,
                                     const QString& newVar);
    void drawVectorOnPatchRequested(const QString& patchName, postBarSettings settings);

private slots:
    void publishResultData(vtkMultiBlockDataSet* mb);
    void planeDefinition(postPlane& pl);
    QString valueAtPointAcrossRegions(const QString& field, QVector3D worldPt);
    void ensureDerivedPressureFields(vtkDataSet* ds, bool makePoint, bool makeCell);
    void ensureDerivedMachField(vtkDataSet* ds, bool makePoint, bool makeCell);
    void prepareDerivedResultFields(vtkMultiBlockDataSet* mb);
    vtkSmartPointer<vtkUnstructuredGrid> buildSourceGridForField(const QString& field);

private:
    // Loading (postload.cpp).
    void startLoad();
    bool readerUpdate(const QString& caseDir, double time, bool withTime,
                      vtkMultiBlockDataSet** output);
    void logReaderMessages(const QStringList& messages);
    // Field files of the time the reader passed over without a word; logged as it does.
    QStringList unreadableTimeEntries(const QString& caseDir, double time);
    // One warning per field and time whose cells or faces hold inf or NaN.
    void warnNonFiniteFields(double time, vtkMultiBlockDataSet* output);
    // The newest saved time whose folder holds fields; the newer ones are named in the log.
    double newestTimeWithFields(const QString& caseDir);
    void takeBoundaryAndVolume(vtkMultiBlockDataSet* output);
    vtkSmartPointer<vtkUnstructuredGrid> mergedVolumeGrid(vtkMultiBlockDataSet* mb) const;
    void prepareVolumeGrid();
    void reprobePoints();
    void emitPostData();
    // The patch record of that trimmed name, appended with default plots when there is none.
    postPatch& patchRecord(const QString& name);
    // The plane of a positive id, or null.
    postPlane* planeWithId(int id);
    // After a stored plot setting: the lists and the report follow.
    void settingsChanged();
    // Logging (post.cpp).
    void logArrays(vtkMultiBlockDataSet* mb);
    void appendDebugLine(const QString& line) const;
    // Rewrites the result section of the report document from the entities and the statistic.
    // `refreshOnly`: only a result section the document already holds is written again (loading
    // results brings a section of an earlier session up to date, but adds none).
    void emitResultReport(bool refreshOnly = false);
    // Time histories and statistics (posttime.cpp).
    vtkSmartPointer<vtkMultiBlockDataSet> readSavedStep(vtkOpenFOAMReader* reader,
                                                        const QList<double>& times, double time,
                                                        bool strict);
    DerivedFieldInputs derivedInputs() const;
    // Reports (postreports.cpp).
    void emitReportText(const QString& type, const QString& text);
    void heatReport(const QString& type, bool isPatch, const QString& patchName, int planeId);
    void integralReport(const QString& type, vtkPolyData* surface, vtkDataSet* probeSource,
                        bool isPatch, const QString& patchName, const QString& field,
                        const postPlane* plane);

    QString resultFolder_;
    QString projectFolder_;
    QList<postPoint> points_;
    QList<postLine> lines_;
    QList<postPlane> planes_;
    QList<postPatch> patches_;
    postLine pendingLine_;
    bool linePending_ = false;
    vtkSmartPointer<vtkUnstructuredGrid> volumeGrid_;
    vtkSmartPointer<vtkOpenFOAMReader> reader_;
    QString readerCase_;
    // The program's own reader, for the cases it reads; its last output stays alive as the VTK
    // reader's does, until the next read.
    std::shared_ptr<FoamResultReader> ownReader_ = std::make_shared<FoamResultReader>();
    vtkSmartPointer<vtkMultiBlockDataSet> ownOutput_;
    QList<double> timeValues_;
    vtkSmartPointer<vtkMultiBlockDataSet> boundarySet_;
    vtkSmartPointer<vtkMultiBlockDataSet> volumeMultiblock_;
    vtkSmartPointer<vtkMultiBlockDataSet> statisticResult_;
    vtkSmartPointer<vtkMultiBlockDataSet> heatData_;  // the heat flux of the time shown
    QStringList resultPatchNames_;
    QStringList savedTimes_;
    QString currentTime_;
    QSet<QString> nonFiniteWarned_;  // "<time>\n<field>" already warned of since the last load
    int statisticMode_ = 0;
    double statisticStart_ = 0.0;
    double statisticEnd_ = 0.0;
    QString statisticSummary_;
    double referencePressure_ = 101325.0;
    setupMaterial material_;
    QString solverName_;
};
