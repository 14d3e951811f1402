/*
 * Serves the build-time RGBA icon bytes and wraps them in a QIcon, copying the pixels so the image
 * no longer points at the static array.
 */
#include "window_icon.h"

#include <QImage>
#include <QPixmap>

namespace quorvel {

namespace generated {
extern const unsigned char kWindowIconRgba[WindowIcon::kByteCount];
} // namespace generated

const unsigned char *WindowIcon::rgba()
{
    return generated::kWindowIconRgba;
}

QIcon WindowIcon::icon()
{
    const QImage image(rgba(), kSize, kSize, kSize * 4, QImage::Format_RGBA8888);
    return QIcon(QPixmap::fromImage(image.copy()));
}

} // namespace quorvel
