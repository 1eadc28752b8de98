/*
 * Lets a timer's refresh pace a widget's animation: frames are swallowed and noted while the timer
 * runs, and release() turns that note into one repaint, however many frames were swallowed.
 */
#include "solver/stage/animationhold.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace vrix::solution {

AnimationHold::AnimationHold(QWidget* widget, QTimer* refresh, QObject* parent)
    : QObject(parent), widget_(widget), refresh_(refresh)
{
    if (widget)
        widget->installEventFilter(this);
}

void AnimationHold::release()
{
    if (!held_)
        return;
    held_ = false;
    if (widget_)
        widget_->update();
}

bool AnimationHold::eventFilter(QObject* watched, QEvent* event)
{
    // Both pointers go null once their object is destroyed; with no timer left, frames pass on.
    if (event->type() == QEvent::StyleAnimationUpdate && watched == widget_ && refresh_ &&
        refresh_->isActive()) {
        // Accepted, or the style takes the frame as unwanted and stops the animation.
        event->accept();
        held_ = true;
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace vrix::solution
