#include "widgets/sidepanelscroll.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <utility>

namespace {

constexpr char kKeeperName[] = "sidePanelWidthKeeper";

class PanelWidthKeeper : public QObject {
public:
    explicit PanelWidthKeeper(QScrollArea* area) : QObject(area), area_(area)
    {
        setObjectName(kKeeperName);
        // The area shows and hides the bar's container, not the bar itself.
        QWidget* bar = area->verticalScrollBar();
        (bar->parentWidget() && bar->parentWidget() != area->viewport() ? bar->parentWidget() : bar)
            ->installEventFilter(this);
        area->widget()->installEventFilter(this);
        fit();
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::ShowToParent:
        case QEvent::HideToParent:
        case QEvent::LayoutRequest:  // the panel's size hint may have changed (theme, texts)
            scheduleFit();
            break;
        default:
            break;
        }
        return false;
    }

    // A fit waiting for the next turn is made now.
    void fitNow()
    {
        if (std::exchange(pending_, false))
            fit();
    }

private:
    // The bar comes and goes while the area lays out its children: resizing the area from
    // inside that would leave the viewport at the old width, so the fit waits for the next turn.
    void scheduleFit()
    {
        if (pending_)
            return;
        pending_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                pending_ = false;
                fit();
            },
            Qt::QueuedConnection);
    }

    void fit()
    {
        const QWidget* panel = area_->widget();
        int width = qBound(panel->minimumWidth(), panel->sizeHint().width(), panel->maximumWidth());
        width += 2 * area_->frameWidth();
        const QScrollBar* bar = area_->verticalScrollBar();
        if (bar->isVisibleTo(area_))
            width += bar->sizeHint().width();
        if (area_->minimumWidth() != width || area_->maximumWidth() != width)
            area_->setFixedWidth(width);
    }

    QScrollArea* area_;
    bool pending_ = false;
};

}  // namespace

void fitSidePanelsNow(QWidget* window)
{
    if (!window)
        return;
    for (QScrollArea* area : window->findChildren<QScrollArea*>())
        for (QObject* child : area->children())
            if (child->objectName() == QLatin1String(kKeeperName))
                if (auto* keeper = dynamic_cast<PanelWidthKeeper*>(child))
                    keeper->fitNow();
}

void makeSidePanelScrollable(QScrollArea* area)
{
    if (!area || !area->widget())
        return;
    // The area takes the panel as its widget and fills both with the window colour; the page
    // behind (and, in translucent, its picture) should show through as before.
    area->viewport()->setAutoFillBackground(false);
    area->widget()->setAutoFillBackground(false);
    new PanelWidthKeeper(area);
}
