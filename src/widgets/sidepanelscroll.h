#pragma once

class QScrollArea;
class QWidget;

// Lets a side panel of fixed width scroll up and down when the window is shorter than the
// panel, instead of forcing the window's height. The scroll area shows the page behind it, as
// the panel alone did, and keeps itself as wide as the panel plus the vertical scroll bar while
// the bar is shown, so the bar never covers the panel.
void makeSidePanelScrollable(QScrollArea* area);
// Fits every such panel within `window` to what it holds now, instead of on the next turn of the
// event loop: a view drawn right after a change of the panels is drawn at the size it keeps.
void fitSidePanelsNow(QWidget* window);
