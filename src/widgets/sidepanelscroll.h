#pragma once

class QScrollArea;

// Lets a side panel of fixed width scroll up and down when the window is shorter than the
// panel, instead of forcing the window's height. The scroll area shows the page behind it, as
// the panel alone did, and keeps itself as wide as the panel plus the vertical scroll bar while
// the bar is shown, so the bar never covers the panel.
void makeSidePanelScrollable(QScrollArea* area);
