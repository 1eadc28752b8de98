#pragma once

#include "mesh/stage/meshquality.h"

#include <QObject>
#include <QPointer>
#include <QChartView>

class QBarCategoryAxis;
class QBarSet;
class QChart;
class QGraphicsRectItem;
class QHorizontalBarSeries;
class QValueAxis;

// The Mesh panel's bar chart of cells per quality band of one measure (orthogonality or
// skewness). Clicking a row selects its band, clicking it again clears the selection; the
// selection goes out through `selectionChanged` (band, or -1).
class MeshQualityHistogram : public QObject {
    Q_OBJECT
public:
    MeshQualityHistogram(QChartView* view, QObject* parent = nullptr);
    ~MeshQualityHistogram() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

    bool skewness() const { return skewnessMode; }
    int selected() const { return selectedBin; }
    int firstShownBin() const { return firstBin; }
    QChart* chart() const { return chart_; }
    QValueAxis* qualityAxis() const { return qualityAxis_; }
    QValueAxis* countAxis() const { return countAxis_; }
    QBarSet* bars() const { return barSet; }
    // The explanation shown as the title's tooltip.
    QString explanation() const { return explanation_; }
    // The band under a viewport position, or -1.
    int binAt(const QPoint& viewportPos) const;

public slots:
    void setDistribution(const MeshQualityDistribution& distribution);
    void clearDistribution();
    void setSkewnessMode(bool skewness);
    void clearSelection();

signals:
    void selectionChanged(bool skewness, int bin);

private:
    void rebuildChart();
    void hideHover();
    void toggleBin(int band);
    void updateHover(int band);
    const std::array<qint64, 10>& counts() const;
    void deselectAll();

    QPointer<QChartView> view;
    QPointer<QWidget> viewport_;  // the view's, watched for the pointer
    QChart* chart_;
    QHorizontalBarSeries* series;
    QBarSet* barSet;
    QBarCategoryAxis* categoryAxis;
    QValueAxis* qualityAxis_;
    QValueAxis* countAxis_;
    QGraphicsRectItem* hoverRect;
    MeshQualityDistribution distribution_;
    QString explanation_;
    bool skewnessMode = false;
    int selectedBin = -1;
    int firstBin = 0;
    int hoverBin = -1;
    int pressedBin = -1;
};
