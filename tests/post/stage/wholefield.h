#pragma once

#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

// Whether a line edit shows its whole text: the text is no wider than the room the field's style
// gives it (less the two pixels the line edit keeps free on either side), so none of it is
// scrolled out of sight.
inline bool showsWholeText(QLineEdit* field)
{
    QStyleOptionFrame option;
    option.initFrom(field);
    option.rect = field->rect();
    option.lineWidth =
        field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field)
                          : 0;
    option.state |= QStyle::State_Sunken;
    const QRect room = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field);
    const QMargins margins = field->textMargins();
    return field->fontMetrics().horizontalAdvance(field->text()) + margins.left() +
               margins.right() + 4 <=
           room.width();
}
