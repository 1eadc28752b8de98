// The scalar bars: their common look and their row along the right edge of the view.
#include "post/view/postwindow.h"

#include "platform/gui/vtkrenderwidget.h"
#include "widgets/appearance.h"

#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkLookupTable.h>
#include <vtkRenderer.h>
#include <vtkScalarBarActor.h>
#include <vtkStdString.h>
#include <vtkTextProperty.h>
#include <vtkTextRenderer.h>

#include <algorithm>
#include <utility>
#include <vector>

vtkSmartPointer<vtkScalarBarActor> postWindow::addScalarBar(vtkLookupTable* table,
                                                            const QString& title, int ticks)
{
    auto bar = vtkSmartPointer<vtkScalarBarActor>::New();
    bar->SetLookupTable(table);
    bar->SetTitle(title.toUtf8().constData());
    bar->SetNumberOfLabels(ticks < 1 ? 5 : ticks);
    bar->SetLabelFormat("%.3g");
    bar->SetTextPositionToPrecedeScalarBar();
    bar->UnconstrainedFontSizeOn();
    const QColor text = Appearance::viewTextColor();
    for (vtkTextProperty* property : {bar->GetTitleTextProperty(), bar->GetLabelTextProperty()})
        property->SetColor(text.redF(), text.greenF(), text.blueF());
    bar->GetTitleTextProperty()->SetFontSize(14);
    bar->GetLabelTextProperty()->SetFontSize(12);
    bar->GetPositionCoordinate()->SetCoordinateSystemToNormalizedViewport();
    bar->SetPosition(0.82, 0.12);
    bar->SetWidth(0.1);
    bar->SetHeight(0.76);
    renderer->AddActor2D(bar);
    return bar;
}

void postWindow::layoutScalarBars()
{
    if (!renderer || !renderWidget)
        return;
    std::vector<std::pair<QString, vtkScalarBarActor*>> bars;
    for (const auto* map : {&contourBars, &vectorBars})
        for (auto it = map->cbegin(); it != map->cend(); ++it)
            if (it.value() && it.value()->GetVisibility())
                bars.emplace_back(it.key(), it.value());
    if (bars.empty())
        return;
    std::stable_sort(bars.begin(), bars.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    const auto n = static_cast<double>(bars.size());
    const double limit = 0.18999999999999995;
    const double gaps = (n - 1.0) * 0.02;
    const double width = n * 0.1 + gaps > limit ? std::max(0.02, (limit - gaps) / n) : 0.1;
    const int* size = renderer->GetSize();
    const double viewWidth = size ? size[0] : 0.0;
    if (viewWidth <= 0.0)
        return;
    const double titleLimit = std::max(1.0, (viewWidth - 24.0 - viewWidth * 0.02 * (n - 1.0)) / n - 24.0);

    vtkTextRenderer* text = vtkTextRenderer::GetInstance();
    const int dpi = renderWindow ? renderWindow->GetDPI() : 72;
    std::vector<double> slotWidths;
    double total = gaps;
    for (const auto& [key, bar] : bars) {
        double titleWidth = 0.0;
        vtkTextProperty* property = bar->GetTitleTextProperty();
        const char* title = bar->GetTitle();
        if (text && property && title && *title) {
            const int fitted = text->GetConstrainedFontSize(
                vtkStdString(title), property, static_cast<int>(titleLimit), 100, dpi);
            property->SetFontSize(std::clamp(fitted, 1, 14));
            int box[4] = {0, 0, 0, 0};
            if (text->GetBoundingBox(property, vtkStdString(title), box, dpi))
                titleWidth = box[1] - box[0];
        }
        slotWidths.push_back(std::max(width, (titleWidth + 24.0) / viewWidth));
        total += slotWidths.back();
    }
    double x = 1.0 - 12.0 / viewWidth - total;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        vtkScalarBarActor* bar = bars[i].second;
        bar->GetPositionCoordinate()->SetCoordinateSystemToNormalizedViewport();
        bar->SetPosition((slotWidths[i] - width) / 2.0 + x, 0.1);
        bar->SetWidth(width);
        bar->SetHeight(0.76);
        bar->Modified();
        x += slotWidths[i] + 0.02;
    }
}
