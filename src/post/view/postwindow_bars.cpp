// The scalar bars: their common look and their row along the right edge of the view.
#include "post/view/postwindow.h"

#include "platform/gui/vtkrenderwidget.h"
#include "widgets/appearance.h"

#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkCommand.h>
#include <vtkLookupTable.h>
#include <vtkNew.h>
#include <vtkRenderer.h>
#include <vtkScalarBarActor.h>
#include <vtkStdString.h>
#include <vtkTextProperty.h>
#include <vtkTextRenderer.h>
#include <vtkWeakPointer.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The colours and range of a plot's table in the bar's own table, the range in the unit system
// chosen: the plot keeps its SI values, the bar reads them in ft/s, psi or °F. Every conversion
// is increasing, so the colours run the same way.
void showInDisplayUnits(vtkLookupTable* source, vtkLookupTable* shown, const ResultFieldUnit* unit)
{
    // The copy replaces the bar's whole table, its range included, so it has to come before the
    // converted range is set. A field without a unit, or with one that needs no conversion, keeps
    // the copied SI range.
    shown->DeepCopy(source);
    if (!unit || !unit->toDisplay)
        return;
    // The range is read from the plot's table, which stays in SI, and not from the bar's. Repeated
    // calls therefore start from the same numbers and never convert a value twice.
    double range[2];
    source->GetTableRange(range);
    shown->SetTableRange(unit->display(range[0]), unit->display(range[1]));
}

// Keeps a bar's table in step with the plot's: a new range (the bar dialog, a new time) shows
// at once in display units.
class BarUnitsFollower : public vtkCommand {
public:
    static BarUnitsFollower* New() { return new BarUnitsFollower; }
    void Execute(vtkObject*, unsigned long, void*) override
    {
        // The weak pointers turn null once a table is gone, and the call then does nothing.
        if (source && shown)
            showInDisplayUnits(source, shown, resultFieldUnit(field));
    }
    // Weak because the plot's table holds this follower as its observer: a counted pointer back to
    // that table would be a cycle, and neither would be freed.
    vtkWeakPointer<vtkLookupTable> source;
    vtkWeakPointer<vtkLookupTable> shown;
    QString field;
};

// The title with the field's unit in the chosen system, unless it names a unit of its own.
QString titleWithUnit(const QString& title, const QString& field)
{
    // "U |mag|" with a unit labelled ft/s becomes "U |mag| [ft/s]", while "Acoustic Power\nDensity
    // [W/m^3]" already has a bracket and is returned as it came.
    const ResultFieldUnit* unit = resultFieldUnit(field);
    if (!unit || title.contains(QLatin1Char('[')) || title.contains(QLatin1Char('(')))
        return title;
    return QStringLiteral("%1 [%2]").arg(title, unit->label());
}

}  // namespace

const ResultFieldUnit* postWindow::barUnit(const QString& key, bool contour)
{
    // Contour keys read "contour|plane id|field" or "patchContour|patch|field", so the third part
    // is the field: "contour|3|p" gives "p". A streamline key is recognised by its first part and,
    // like every vector key, takes the unit of "U". A key with fewer parts yields an empty field
    // name, not an error.
    const QStringList parts = key.split(QLatin1Char('|'));
    if (!contour || parts.value(0) == QLatin1String("stream"))
        return resultFieldUnit(QStringLiteral("U"));
    return resultFieldUnit(parts.value(2));
}

vtkSmartPointer<vtkScalarBarActor> postWindow::addScalarBar(vtkLookupTable* table,
                                                            const QString& title, int ticks,
                                                            const QString& field)
{
    // The bar gets a table of its own because the plot's mapper colours by the one passed in,
    // which must keep its SI range.
    auto bar = vtkSmartPointer<vtkScalarBarActor>::New();
    auto shown = vtkSmartPointer<vtkLookupTable>::New();
    // Filled once by hand, as the follower acts only on later changes of the plot's table.
    showInDisplayUnits(table, shown, resultFieldUnit(field));
    vtkNew<BarUnitsFollower> follower;
    follower->source = table;
    follower->shown = shown;
    follower->field = field;
    // The observer list takes its own reference, so the follower outlives the vtkNew above and
    // lasts as long as the plot's table observes with it.
    table->AddObserver(vtkCommand::ModifiedEvent, follower);
    bar->SetLookupTable(shown);
    // The title is kept without its unit, so that a change of units builds it afresh and does not
    // add a second bracket.
    barTitles.insert(bar, {title, field});
    bar->SetTitle(titleWithUnit(title, field).toUtf8().constData());
    bar->SetNumberOfLabels(ticks < 1 ? 5 : ticks);
    bar->SetLabelFormat("%.3g");
    bar->SetTextPositionToPrecedeScalarBar();
    // Font sizes are drawn as set, not fitted to the bar's box; layoutScalarBars relies on this
    // when it shrinks a long title.
    bar->UnconstrainedFontSizeOn();
    const QColor text = Appearance::viewTextColor();
    for (vtkTextProperty* property : {bar->GetTitleTextProperty(), bar->GetLabelTextProperty()})
        property->SetColor(text.redF(), text.greenF(), text.blueF());
    bar->GetTitleTextProperty()->SetFontSize(14);
    bar->GetLabelTextProperty()->SetFontSize(12);
    bar->GetPositionCoordinate()->SetCoordinateSystemToNormalizedViewport();
    // Only a starting place: layoutScalarBars moves and sizes the bar once the caller has stored
    // it in contourBars or vectorBars.
    bar->SetPosition(0.82, 0.12);
    bar->SetWidth(0.1);
    bar->SetHeight(0.76);
    renderer->AddActor2D(bar);
    return bar;
}

void postWindow::refreshBarUnits()
{
    for (const auto* bars : {&contourBars, &vectorBars}) {
        // A bar and its plot's table share one key in two parallel maps, so the tables must come
        // from the same kind of plot as the bars.
        const auto* tables = bars == &contourBars ? &contourTables : &vectorTables;
        for (auto it = bars->cbegin(); it != bars->cend(); ++it) {
            vtkScalarBarActor* bar = it.value();
            vtkLookupTable* table = tables->value(it.key());
            if (!bar || !table)
                continue;
            // The follower converts the range again.
            table->Modified();
            const auto titled = barTitles.constFind(bar);
            if (titled != barTitles.cend())
                bar->SetTitle(titleWithUnit(titled->first, titled->second).toUtf8().constData());
        }
    }
    // A new unit label changes the width of a title, and with it the room each bar needs.
    layoutScalarBars();
}

void postWindow::refreshUnits()
{
    refreshBarUnits();
    // Without bars nothing in the view depends on the units, so no drawing is asked for.
    if (!contourBars.isEmpty() || !vectorBars.isEmpty())
        render();
}

void postWindow::layoutScalarBars()
{
    if (!renderer || !renderWidget)
        return;
    // Hidden bars are left out and take no room, so the row has to be laid out again whenever a
    // bar is shown, hidden, added or removed.
    std::vector<std::pair<QString, vtkScalarBarActor*>> bars;
    for (const auto* map : {&contourBars, &vectorBars})
        for (auto it = map->cbegin(); it != map->cend(); ++it)
            if (it.value() && it.value()->GetVisibility())
                bars.emplace_back(it.key(), it.value());
    if (bars.empty())
        return;
    // One order by key across both maps keeps each bar's place in the row independent of when it
    // was drawn.
    std::stable_sort(bars.begin(), bars.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    const auto n = static_cast<double>(bars.size());
    const double limit = 0.18999999999999995;
    const double gaps = (n - 1.0) * 0.02;
    // Bars are 0.1 of the view wide while they fit the limit, then share it. One bar keeps 0.1;
    // two would need 0.22, so each gets (0.19 - 0.02) / 2 = 0.085; six would get 0.015 and are
    // held at 0.02.
    const double width = n * 0.1 + gaps > limit ? std::max(0.02, (limit - gaps) / n) : 0.1;
    const int* size = renderer->GetSize();
    const double viewWidth = size ? size[0] : 0.0;
    // The pixel margins below are divided by this width, so a view without a size is not laid out.
    if (viewWidth <= 0.0)
        return;
    // The pixels one title may take when all share the view: with two bars in 1200 pixels, (1200 -
    // 24 - 24) / 2 - 24 = 552.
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
            // Long titles shrink to fit and short ones do not grow past 14; the lower bound also
            // catches a failed fit. The size is set before the box is measured, so the slot
            // matches the title as drawn.
            property->SetFontSize(std::clamp(fitted, 1, 14));
            int box[4] = {0, 0, 0, 0};
            if (text->GetBoundingBox(property, vtkStdString(title), box, dpi))
                titleWidth = box[1] - box[0];
        }
        // A slot is as wide as the bar or its title with 24 pixels of margin, whichever is more: a
        // 126-pixel title in a 1200-pixel view gives 150 / 1200 = 0.125 against a bar of 0.1.
        slotWidths.push_back(std::max(width, (titleWidth + 24.0) / viewWidth));
        total += slotWidths.back();
    }
    // The row ends 12 pixels short of the right edge. With that single slot of 0.125 it starts at
    // 1 - 0.01 - 0.125 = 0.865.
    double x = 1.0 - 12.0 / viewWidth - total;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        vtkScalarBarActor* bar = bars[i].second;
        bar->GetPositionCoordinate()->SetCoordinateSystemToNormalizedViewport();
        // Centres the bar in its slot: 0.865 + (0.125 - 0.1) / 2 = 0.8775.
        bar->SetPosition((slotWidths[i] - width) / 2.0 + x, 0.1);
        bar->SetWidth(width);
        bar->SetHeight(0.76);
        bar->Modified();
        x += slotWidths[i] + 0.02;
    }
}
