#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <utility>

namespace vrix {

// Gathers the redraws a view is asked for while a caller changes it several times over: while a
// hold is open a redraw is only noted, and the view is drawn once, as the last change left it,
// when the outermost hold ends. A view keeps one gate and sends every redraw through it.
class RenderGate : public QObject {
public:
    explicit RenderGate(std::function<void()> draw) : draw_(std::move(draw)) {}

    // Draws now, or at the end of the outermost open hold.
    void request()
    {
        if (holds_ > 0) {
            heldBack_ = true;
            return;
        }
        draw_();
    }

    class Hold {
    public:
        explicit Hold(RenderGate* gate) : gate_(gate)
        {
            if (gate_)
                ++gate_->holds_;
        }
        ~Hold()
        {
            if (gate_ && --gate_->holds_ == 0 && std::exchange(gate_->heldBack_, false))
                gate_->draw_();
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        QPointer<RenderGate> gate_;  // a hold may outlive its view
    };

private:
    std::function<void()> draw_;
    int holds_ = 0;
    bool heldBack_ = false;
};

}  // namespace vrix
