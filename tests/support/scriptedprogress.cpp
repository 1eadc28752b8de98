/*
 * Replaces the program-wide progress display and desktop opener with recording ones, and puts the
 * previous ones back on destruction.
 */
#include "support/scriptedprogress.h"

namespace vrix::test {
namespace {
class ScriptedTask : public Progress::Task {
public:
    explicit ScriptedTask(ScriptedProgress& owner) : owner_(owner) { ++owner_.openTasks; }
    ~ScriptedTask() override { --owner_.openTasks; }

    bool setValue(int value) override
    {
        // Steps count from 0 across all tasks of one owner: with cancelAtStep = 2 the third call
        // returns false, and its value is still recorded.
        const int step = int(owner_.values.size());
        owner_.values.append(value);
        return step != owner_.cancelAtStep;
    }

private:
    ScriptedProgress& owner_;
};
}  // namespace

std::unique_ptr<Progress::Task> ScriptedProgress::begin(const Request& request)
{
    requests.append(request);
    return std::make_unique<ScriptedTask>(*this);
}

ScopedScriptedProgress::ScopedScriptedProgress()
{
    auto progress = std::make_unique<ScriptedProgress>();
    // The plain pointer is kept because ownership moves to Progress on the next line.
    progress_ = progress.get();
    previous_ = Progress::install(std::move(progress));
}

ScopedScriptedProgress::~ScopedScriptedProgress()
{
    Progress::install(std::move(previous_));
}

RecordedDesktop::RecordedDesktop(bool answer)
{
    // The opener captures this object, so the destructor must replace it.
    previous_ = platform::setDesktopOpener([this, answer](const QUrl& url) {
        opened.append(url);
        return answer;
    });
}

RecordedDesktop::~RecordedDesktop()
{
    platform::setDesktopOpener(std::move(previous_));
}

}  // namespace vrix::test
