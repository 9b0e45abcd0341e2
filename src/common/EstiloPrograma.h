#pragma once

#include <QProxyStyle>

// The program's look: the platform's style, except that a drop-down list opens under its box
// and shows at most the box's maxVisibleItems rows (20 in the lookup lists). Some styles open
// it over the box as a menu as tall as the list, which covers the screen for a long one.
class EstiloPrograma : public QProxyStyle {
    Q_OBJECT
public:
    // Over the style the application has when it is made.
    EstiloPrograma();

    int styleHint(StyleHint hint, const QStyleOption *option = nullptr,
                  const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
};
