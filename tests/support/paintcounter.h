#pragma once

#include <QEvent>
#include <QObject>
#include <QSet>

namespace vrix::test {

// Counts the paint events of the objects it filters while it is armed, and notes which were
// painted.
struct PaintCounter : QObject {
    bool armed = true;
    int paints = 0;
    QSet<QObject*> painted;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (armed && event->type() == QEvent::Paint) {
            ++paints;
            painted.insert(watched);
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace vrix::test
