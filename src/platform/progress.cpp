/*
 * Holds the process-wide progress reporter and desktop opener, each in a function-local static
 * made on first use and exchanged by swapping.
 */
#include "platform/progress.h"

#include <QUrl>

namespace vrix {
namespace {
std::unique_ptr<Progress>& slot()
{
    static std::unique_ptr<Progress> progress = std::make_unique<HeadlessProgress>();
    return progress;
}

class HeadlessTask : public Progress::Task {
public:
    bool setValue(int) override { return true; }
};

platform::DesktopOpener& opener()
{
    static platform::DesktopOpener open;
    return open;
}
}  // namespace

Progress& Progress::current()
{
    return *slot();
}

std::unique_ptr<Progress> Progress::install(std::unique_ptr<Progress> progress)
{
    // Replaced before the swap, because current() dereferences the slot without a test.
    if (!progress)
        progress = std::make_unique<HeadlessProgress>();
    slot().swap(progress);
    return progress;
}

std::unique_ptr<Progress::Task> HeadlessProgress::begin(const Request&)
{
    return std::make_unique<HeadlessTask>();
}

namespace platform {

bool openWithDesktop(const QUrl& url)
{
    // Calling an empty std::function would throw.
    return opener() ? opener()(url) : false;
}

DesktopOpener setDesktopOpener(DesktopOpener open)
{
    // After the swap `open` holds the previous opener.
    std::swap(opener(), open);
    return open;
}

}  // namespace platform
}  // namespace vrix
