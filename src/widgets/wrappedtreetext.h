#pragma once

class QTreeView;

// Lets the items of a tree wrap their text at word breaks, each row as tall as its lines: a tree
// kept narrow beside a view shows a long item (a point's coordinates with their unit and its
// variable) whole instead of cutting it off at the right edge. The tree keeps its width.
void wrapTreeItemText(QTreeView* tree);
