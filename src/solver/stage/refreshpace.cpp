/*
 * Pushes back a running refresh timer twice: when a refresh ends, and again after the first paint
 * that follows. A flag set by refreshed() and cleared in the event filter links the two.
 */
#include "solver/stage/refreshpace.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace vrix::solution {

RefreshPace::RefreshPace(QTimer* refresh, const QList<QWidget*>& drawn, QObject* parent)
    : QObject(parent)
    , refresh_(refresh)
{
    for (QWidget* widget : drawn)
        if (widget)
            widget->installEventFilter(this);
}

void RefreshPace::refreshed()
{
    awaitingPaint_ = true;
    restart();
}

void RefreshPace::restart()
{
    // Starting an active QTimer begins its full interval anew; a stopped one stays stopped.
    if (refresh_ && refresh_->isActive())
        refresh_->start();
}

bool RefreshPace::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint && awaitingPaint_) {
        awaitingPaint_ = false;
        // Queued: run once the paint, and the window's flush after it, are over.
        QMetaObject::invokeMethod(this, &RefreshPace::restart, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace vrix::solution
