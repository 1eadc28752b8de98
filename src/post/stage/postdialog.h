#pragma once

#include "post/compute/historyfft.h"
#include "post/postrecords.h"
#include "post/stage/postcharts.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

class QLineEdit;

namespace Ui {
class PostDialog;
}

// A patch name that stands for a wall, a solid side, a baffle or an interface side.
bool isWallLikePatchName(const QString& patchName);

// The floating panel of the Result stage: one post entity (point, line, plane or patch) at a
// time, its value, its reports and its charts. It computes nothing; every value comes from the
// result model in answer to one of its signals, delivered before the emitting call returns.
class PostDialog : public QDialog {
    Q_OBJECT

public:
    explicit PostDialog(QWidget* parent = nullptr);
    ~PostDialog() override;

    void setVariableList(const QStringList& fieldNames);
    void selectVariable(const QString& fieldName);
    void showEntity(const QString& label);
    void setVectorSettings(const postBarSettings& settings);
    void setSavedTimes(bool transient, const QStringList& times, const QString& currentTime);
    void plotChart(const ChartPoints& values, const QString& name, const QString& saveDir);
    void refreshHistoryInterval();

    int entityKind = -1;  // -1 none, 0 point, 1 line, 2 surface
    QString entityLabel;
    QString currentVariable;
    QString projectDir;
    ChartPoints experimentalData;
    QString experimentalFile;
    ChartPoints chartValues;
    QString chartName;
    QString chartSaveDir;
    bool swapExperimentalAxes = false;
    bool transientAvailable = false;
    int transientMode = 0;  // 0 current step, 1 time average, 2 RMS fluctuation
    QString currentTime;
    QStringList savedTimes;
    QString transientSummary;
    bool historyShown = false;
    QString historyVariable;
    QString historyPointLabel;
    ChartPoints historyValues;
    bool spectrumShown = false;
    FftSpectrum spectrum;
    int planeId = 0;
    QString entityVariable;
    bool isPatch = false;
    bool hasTemperature = false;
    QString patchName;

signals:
    void sPointToPost(const QString& variableName, const QString& labelText, bool toReport);
    void sLineToPost(const QString& variableName, const QString& labelText);
    void sPlaneToPost(int planeId, const QString& planeLabel, const QString& oldVar,
                      const QString& newVar, bool contour);
    void sPatchToPost(const QString& patchName, const QString& oldVar, const QString& newVar,
                      bool contour);
    void planeVectorSettingsChanged(int planeId, bool autoScale, double scaleFactor, int density,
                                    bool uniformLength, bool projected);
    void patchVectorSettingsChanged(const QString& patchName, bool autoScale, double scaleFactor,
                                    int density, bool uniformLength, bool projected);
    void sSurfaceAreaRequest(bool isPatch, const QString& patchName, int planeId);
    void sSurfaceReportRequest(bool isPatch, const QString& patchName, int planeId,
                               const QString& var, const QString& reportType);
    void sLineReportRequest(const QString& lineLabel, const QString& var,
                            const QString& reportType);
    void transientResultRequested(int mode, double start, double end);
    void pointHistoryRequested(const QString& pointLabel, const QString& field, double start,
                               double end);

public slots:
    void setPointContext();
    void setLineContext();
    void setPlaneContext(int planeId, const QString& oldVar);
    void setPatchContext(const QString& patchName, const QString& oldVar);
    void setResultValue(const QString& value);
    void onVariableChanged(const QString& text = QString());
    void refreshUnits();
    void setSurfaceArea(const QString& areaText);
    void setScalarValue(const QString& txt);
    void setIntegralValue(const QString& txt);
    void on_comboBox_report_currentTextChanged(const QString& reportName);
    // Answers of the result model.
    void setChartData(const ChartPoints& values, const QString& variableName,
                      const QString& saveDir);
    void setPointHistory(const ChartPoints& values, const QString& pointLabel,
                         const QString& field, const QString& saveDir);
    void onPointHistoryFailed(const QString& error);
    void setTransientResultState(int mode, double start, double end, const QString& summary);
    void onTransientResultError(const QString& error);

private slots:
    void on_pushButton_resSave_clicked();
    void updateVectorControlsEnabled();
    void initEmptyChart();
    void refreshCurrentLineChart();
    void refreshExperimentalOverlay();
    void on_pushButton_timeHistory_clicked();
    void on_pushButton_fft_clicked();
    void updateFftControls();
    void updateHistoryControls();
    void clearPointHistory();
    bool loadExperimentalDataFile(const QString& filePath);
    ChartPoints transformedExperimentalData() const;
    void on_pushButton_export_clicked();
    void on_pushButton_swap_pressed();
    void requestScalarReport();
    void resetIntegralReportUi();
    void updateReportOptions();
    void applyTransientResult();
    void updateTransientControls();
    void refreshTransientOutput();

private:
    // A patch context has a patch name; a point, line or plane has none.
    void enterContext(int kind, const QString& patch, int planeId, const QString& oldVar);
    void dropHistory();
    bool vectorsPossible() const;
    QString selectedField() const;
    void intervalEdited();
    void restoreHistoryInterval();
    // Either interval field differs from the interval of the held history.
    bool intervalEditedSinceHistory() const;
    // A figure shown whole: the field grows to hold the text and shows it from its start.
    void showFigure(QLineEdit* field, const QString& text);
    // The statistic a newly opened entity starts on: the average.
    void resetStatistic();
    void resizeToHint();
    // A warning box, also written to the log.
    void warn(const QString& title, const QString& text);
    QString historyChartName() const;
    // The spectrum's part of the panel: the held spectrum, its chart and its controls.
    void clearSpectrum();
    void describeSpectrum(PostChartRequest& request) const;

    static constexpr const char* requestActiveProperty = "historyRequestActive";
    static constexpr const char* intervalTextProperty = "historyIntervalText";

    // The line whose profile the chart shows; empty for any other chart.
    QString chartLine;

    Ui::PostDialog* ui;
};
