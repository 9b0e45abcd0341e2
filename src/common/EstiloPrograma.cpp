/*
 * Wraps the application's current style and answers only the drop-down popup hint itself, passing
 * every other hint through unchanged.
 */
#include "common/EstiloPrograma.h"

#include <QApplication>

EstiloPrograma::EstiloPrograma() : QProxyStyle(QApplication::style()->name()) {}

int EstiloPrograma::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                              QStyleHintReturn *returnData) const {
    if (hint == SH_ComboBox_Popup)
        return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}
