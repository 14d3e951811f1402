// Draws the Quorvel mark and writes every icon file the program and the pages use:
//   <icons dir>/32x32.png, 128x128.png, 128x128@2x.png, icon.icns, icon.ico
//   <page assets dir>/favicon-32.png, apple-touch-icon.png
// Usage: generate-icons <icons dir> <page assets dir>
// Built and run on demand: cmake --build build --target icons
//
// The mark: a near-black rounded square (RGB 20, 17, 14, transparent corners) with an orange
// stroke: a quarter curve rising from the lower left into a long bar along the top, and two
// shorter bars beneath it.
#include <QCoreApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <cstdio>

namespace {

const QColor kBackground(20, 17, 14);
const QColor kStroke(244, 122, 32);

// The mark is designed on a 256 x 256 grid and scaled to the requested size.
QImage drawMark(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 256.0, size / 256.0);

    painter.setPen(Qt::NoPen);
    painter.setBrush(kBackground);
    painter.drawRoundedRect(QRectF(0, 0, 256, 256), 56, 56);

    QPen pen(kStroke, 26, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);

    // Quarter of an ellipse centred at (124, 196) from its leftmost point up to its top,
    // continued by the long top bar.
    QPainterPath top;
    top.moveTo(60, 196);
    top.arcTo(QRectF(60, 68, 128, 256), 180, -90);
    top.lineTo(200, 68);
    painter.drawPath(top);

    painter.drawLine(QPointF(122, 124), QPointF(196, 124));
    painter.drawLine(QPointF(122, 178), QPointF(168, 178));
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

bool write(const QImage &image, const QString &path, const char *format)
{
    QImageWriter writer(path, format);
    if (writer.write(image))
        return true;
    std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(writer.errorString()));
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv); // loads the image format plugins (ico, icns)
    if (argc != 3) {
        std::fprintf(stderr, "usage: generate-icons <icons dir> <page assets dir>\n");
        return 2;
    }
    const QString icons = QString::fromLocal8Bit(argv[1]);
    const QString assets = QString::fromLocal8Bit(argv[2]);

    bool ok = write(drawMark(32), icons + "/32x32.png", "png")
        && write(drawMark(128), icons + "/128x128.png", "png")
        && write(drawMark(256), icons + "/128x128@2x.png", "png")
        && write(drawMark(256), icons + "/icon.icns", "icns")
        && write(drawMark(256), icons + "/icon.ico", "ico")
        && write(drawMark(32), assets + "/favicon-32.png", "png")
        && write(drawMark(180), assets + "/apple-touch-icon.png", "png");
    return ok ? 0 : 1;
}
