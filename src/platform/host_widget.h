// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt widget behind each window: it shows the client image (or holds a built-in control),
// draws the edges of child windows, and turns Qt's input into the layer's messages.
#pragma once

#include <QWidget>

#include "platform/win_types.h"

namespace tono::platform::detail {

class HostWidget : public QWidget {
 public:
  HostWidget(HWND handle, QWidget* parent, Qt::WindowFlags flags);

  HWND handle() const { return handle_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  void Forward(QMouseEvent* event, UINT message);

  HWND handle_;
};

}  // namespace tono::platform::detail
