/*
 * Pushes a wait cursor onto Qt's override cursor stack and pops it at most once, with two flags
 * recording whether there is still something to undo.
 */
#include "platform/gui/waitcursor.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QThread>

namespace vrix::platform {

namespace {
bool onApplicationThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    // The cast gives null without an application or with a console-only one, so no cursor is set
    // then.
    return qobject_cast<const QGuiApplication*>(app) && QThread::currentThread() == app->thread();
}
}  // namespace

WaitCursorGuard::WaitCursorGuard()
{
    overridden_ = onApplicationThread();
    if (overridden_)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    armed_ = true;
}

WaitCursorGuard::~WaitCursorGuard()
{
    release();
}

void WaitCursorGuard::release()
{
    // The destructor calls this again after an explicit release(); a second pop would remove an
    // override pushed by other code.
    if (!armed_)
        return;
    if (overridden_)
        QGuiApplication::restoreOverrideCursor();
    overridden_ = false;
    armed_ = false;
}

}  // namespace vrix::platform
