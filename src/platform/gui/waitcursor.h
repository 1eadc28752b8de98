#pragma once

namespace vrix::platform {

// The application's wait cursor for the length of a long operation on the GUI thread. Armed on
// construction; release() (or the destructor) puts the previous cursor back, so a message box
// shown after release() has the normal cursor. Off the application's thread the cursor is left
// alone.
class WaitCursorGuard {
public:
    WaitCursorGuard();
    ~WaitCursorGuard();
    WaitCursorGuard(const WaitCursorGuard&) = delete;
    WaitCursorGuard& operator=(const WaitCursorGuard&) = delete;

    void release();
    bool armed() const { return armed_; }

private:
    bool armed_ = false;
    bool overridden_ = false;  // the cursor was set on the application's thread
};

}  // namespace vrix::platform
