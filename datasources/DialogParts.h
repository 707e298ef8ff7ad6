#pragma once
// What the data-source dialogs build their components with: object names as the component
// names, buttons that do not take Return unless made the default.
#include <QPushButton>
#include <QString>

template <class T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

inline QPushButton* DialogButton(QWidget* parent, const char* name, const QString& text) {
    auto* button = Named(new QPushButton(text, parent), name);
    button->setAutoDefault(false);
    return button;
}
