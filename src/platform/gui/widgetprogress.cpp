/*
 * Shows a task's progress in a dialog that lives as long as the task object, and registers the
 * desktop's URL opener.
 */
#include "platform/gui/widgetprogress.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProgressDialog>
#include <QUrl>

namespace vrix {
namespace {
class DialogTask : public Progress::Task {
public:
    explicit DialogTask(const Progress::Request& request)
        : dialog_(request.label, request.cancelText, request.minimum, request.maximum, nullptr)
    {
        dialog_.setWindowModality(Qt::ApplicationModal);
        dialog_.setMinimumDuration(500);
        // Reaching the maximum neither hides nor resets the dialog; destroying the task closes it.
        dialog_.setAutoClose(false);
        dialog_.setAutoReset(false);
    }
    ~DialogTask() override { dialog_.close(); }

    bool setValue(int value) override
    {
        dialog_.setValue(value);
        // Keeps the window painting while the caller occupies the GUI thread. Timers and queued
        // slots can run in here too, so code reporting progress must tolerate re-entry.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // False once the user has cancelled.
        return !dialog_.wasCanceled();
    }

private:
    QProgressDialog dialog_;
};
}  // namespace

std::unique_ptr<Progress::Task> WidgetProgress::begin(const Request& request)
{
    return std::make_unique<DialogTask>(request);
}

void installDesktopOpener()
{
    platform::setDesktopOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); });
}

}  // namespace vrix
