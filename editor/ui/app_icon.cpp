#include "editor/ui/app_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

QPixmap paintIcon(int size) {
  QPixmap pixmap(size, size);
  // A new pixmap has undefined pixels, which would show outside the tile's rounded corners.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // The coordinates below lie on a 32 by 32 grid; at size 16 the factor is 0.5, so a pen of width
  // 2 becomes one pixel.
  painter.scale(size / 32.0, size / 32.0);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x1f, 0x5f, 0xa8));
  painter.drawRoundedRect(QRectF(1, 1, 30, 30), 6, 6);

  // The dish, its feed arm and the beam.
  painter.setBrush(Qt::white);
  QPainterPath dish;
  dish.moveTo(6, 10);
  dish.quadTo(8, 24, 22, 26);
  dish.lineTo(6, 10);
  painter.drawPath(dish);
  painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(14, 18), QPointF(20, 12));
  painter.drawLine(QPointF(12, 27), QPointF(12, 30));
  painter.setPen(QPen(QColor(0xff, 0xd2, 0x4a), 2, Qt::SolidLine, Qt::RoundCap));
  // Qt counts arc angles in sixteenths of a degree: a quarter circle from three o'clock
  // anticlockwise to twelve.
  painter.drawArc(QRectF(16, 2, 14, 14), 0, 90 * 16);
  painter.drawArc(QRectF(20, 6, 6, 6), 0, 90 * 16);
  return pixmap;
}

}  // namespace

QIcon tarvCfgEditIcon() {
  QIcon icon;
  for (const int size : {16, 32, 48, 64}) icon.addPixmap(paintIcon(size));
  return icon;
}
