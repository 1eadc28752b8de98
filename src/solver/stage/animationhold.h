#pragma once

#include <QObject>
#include <QPointer>

class QTimer;
class QWidget;

namespace vrix::solution {

// Holds back a widget's style animation frames (the progress bar's moving stripes) while a
// refresh of the page is due, and lets that refresh draw the newest frame. Each repaint of a
// window that also holds OpenGL views composes the whole window again, so a frame drawn on its
// own costs as much as a refresh of every chart: tied to the refresh, the animation keeps its
// look (each frame is still drawn at its own place in time) without adding repaints. With no
// refresh due the frames pass as the style sends them.
class AnimationHold : public QObject {
public:
    AnimationHold(QWidget* widget, QTimer* refresh, QObject* parent = nullptr);

    // Repaints the widget when a frame was held back since the last call.
    void release();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> widget_;
    QPointer<QTimer> refresh_;
    bool held_ = false;
};

}  // namespace vrix::solution
