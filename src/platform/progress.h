#pragma once

#include <QString>

#include <functional>
#include <memory>

class QUrl;

namespace vrix {

// Long model computations report their steps through the current Progress, so they show a
// progress dialog in the program and can be cancelled by a script in tests, without the model
// code knowing about widgets. The program installs the dialog implementation at start; until
// then (and in model tests) a headless one runs every task to its end.
class Progress {
public:
    struct Request {
        QString label;
        QString cancelText;
        int minimum = 0;
        int maximum = 100;
    };

    // One running task. Closing it (destroying it) closes its dialog.
    class Task {
    public:
        virtual ~Task() = default;
        // Shows the step, lets pending events through and answers false once the task was
        // cancelled.
        virtual bool setValue(int value) = 0;
    };

    virtual ~Progress() = default;
    virtual std::unique_ptr<Task> begin(const Request& request) = 0;

    // The progress in use. Never null.
    static Progress& current();
    // Replaces the progress in use and returns the previous one (null restores the headless one).
    static std::unique_ptr<Progress> install(std::unique_ptr<Progress> progress);
};

// Never shows anything and never cancels.
class HeadlessProgress : public Progress {
public:
    std::unique_ptr<Task> begin(const Request& request) override;
};

namespace platform {

// Opens a file or link with the desktop's default application. The program installs the
// desktop's own opener; tests install one that records the URL. Without one, nothing is opened
// and the answer is false.
using DesktopOpener = std::function<bool(const QUrl&)>;
bool openWithDesktop(const QUrl& url);
// Replaces the opener and returns the previous one.
DesktopOpener setDesktopOpener(DesktopOpener opener);

}  // namespace platform
}  // namespace vrix
