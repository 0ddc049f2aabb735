#pragma once
// Acting on a modal dialog from inside the event loop that shows it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <functional>
#include <memory>

// Once a modal T shows (within about 5 s), calls act with it. Arm it before
// the action that opens the dialog.
template <class T>
void whenModal(std::function<void(T*)> act) {
  auto* timer = new QTimer;
  auto tries = std::make_shared<int>(0);
  QObject::connect(timer, &QTimer::timeout, [timer, tries, act] {
    auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
    if (dialog == nullptr && ++*tries < 500) return;
    timer->stop();
    timer->deleteLater();
    if (dialog == nullptr) {
      ADD_FAILURE() << "no modal " << T::staticMetaObject.className() << " showed";
      return;
    }
    act(dialog);
  });
  timer->start(10);
}
