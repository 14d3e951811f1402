// The default window icon: 32 x 32 RGBA pixels, rows top to bottom, decoded from
// icons/32x32.png when the program is built.
#pragma once

#include <QIcon>
#include <cstddef>

namespace quorvel {

class WindowIcon {
public:
    static constexpr int kSize = 32;
    static constexpr std::size_t kByteCount = kSize * kSize * 4;

    static const unsigned char *rgba();
    static QIcon icon();
};

} // namespace quorvel
