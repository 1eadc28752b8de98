#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QTimer;
class QWidget;

namespace vrix::solution {

// Counts a page's next refresh from the moment the window has drawn the last one, not from the
// refresh itself. Drawing the window can take as long as the time between refreshes (each paint
// of a window that also holds OpenGL views composes the whole window again, under a software
// renderer too); counted from the refresh, the next one could come due as the paint ends and
// hold the event loop right after it, with the window's input waiting behind both. Only the
// first paint after a refresh counts, so that a page drawn over and over (a rubber band, a
// hover) holds the refresh back once at most; a page not drawn (another page shown) leaves the
// timer as it is.
class RefreshPace : public QObject {
public:
    RefreshPace(QTimer* refresh, const QList<QWidget*>& drawn, QObject* parent = nullptr);

    // Tells that a refresh has ended: a next refresh already due is counted from now, and again
    // from the end of the window's next paint of a drawn widget.
    void refreshed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restart();

    QPointer<QTimer> refresh_;
    bool awaitingPaint_ = false;
};

}  // namespace vrix::solution
