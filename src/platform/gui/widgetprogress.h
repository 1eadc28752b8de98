#pragma once

#include "platform/progress.h"

namespace vrix {

// The progress the running program uses: a parentless, application-modal QProgressDialog that
// appears only when a task lasts longer than half a second.
class WidgetProgress : public Progress {
public:
    std::unique_ptr<Task> begin(const Request& request) override;
};

// Opens URLs with the desktop's default application (QDesktopServices).
void installDesktopOpener();

}  // namespace vrix
