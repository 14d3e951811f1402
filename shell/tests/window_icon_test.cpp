// The compiled-in window icon is icons/32x32.png as RGBA rows, top to bottom, and shows the mark.
#include "window_icon.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cstring>

using namespace quorvel;

TEST(WindowIcon, HoldsTheDecodedPixelsOfThePng)
{
    const QImage png = QImage(QStringLiteral(QUORVEL_WINDOW_ICON_PNG)).convertToFormat(QImage::Format_RGBA8888);
    ASSERT_EQ(png.size(), QSize(32, 32));
    for (int y = 0; y < 32; ++y)
        ASSERT_EQ(std::memcmp(png.constScanLine(y), WindowIcon::rgba() + y * 128, 128), 0) << "row " << y;

    auto pixel = [](int x, int y) {
        const unsigned char *p = WindowIcon::rgba() + (y * 32 + x) * 4;
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(pixel(0, 0)[3], 0);   // transparent corners
    EXPECT_EQ(pixel(31, 31)[3], 0);
    EXPECT_EQ(pixel(3, 16), (std::vector<int>{20, 17, 14, 255})); // near-black square
    const auto bar = pixel(20, 8);                                    // the top bar is orange
    EXPECT_GT(bar[0], 200);
    EXPECT_LT(bar[2], 80);
}
