#pragma once

// The wait cursor over a long operation on the GUI thread: set when the scope starts, restored
// when it ends. Off the GUI thread it does nothing, since the override cursor belongs to the
// GUI thread.

#include <QCursor>
#include <QGuiApplication>
#include <QThread>

namespace vrix::geostage {

class BusyCursorScope {
public:
    explicit BusyCursorScope(Qt::CursorShape shape = Qt::WaitCursor)
        : active_(QGuiApplication::instance() &&
                  QThread::currentThread() == QGuiApplication::instance()->thread())
    {
        if (active_)
            QGuiApplication::setOverrideCursor(QCursor(shape));
    }
    ~BusyCursorScope()
    {
        if (active_)
            QGuiApplication::restoreOverrideCursor();
    }
    BusyCursorScope(const BusyCursorScope&) = delete;
    BusyCursorScope& operator=(const BusyCursorScope&) = delete;

private:
    bool active_;
};

}  // namespace vrix::geostage
