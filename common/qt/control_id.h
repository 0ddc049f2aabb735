#pragma once
// The resource numbers of the dialogs and controls, kept as the property
// "controlId" so that a widget can be found by the number the operator's
// documents use.

#include <QWidget>

inline void setControlId(QWidget* widget, int id) { widget->setProperty("controlId", id); }
