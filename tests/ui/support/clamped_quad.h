#pragma once
// A red | blue texture and the check that a quad whose u runs from -1 to 2 over it
// shows it clamped: red on its left third, blue on its right third.

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>

namespace zentile::test {

// 8 x 8: red on the left half, blue on the right.
inline QImage red_blue_halves(QImage::Format format)
{
    QImage halves(8, 8, format);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            halves.setPixelColor(x, y, x < 4 ? QColor(230, 20, 20) : QColor(20, 20, 230));
    return halves;
}

// The quad's span on the middle row of img is red, then blue, with no repeated copy.
inline void expect_clamped_quad(const QImage &img)
{
    const int row = img.height() / 2;
    int left = -1, right = -1;
    for (int x = 0; x < img.width(); ++x) {
        const QColor c = img.pixelColor(x, row);
        if (std::abs(c.red() - c.blue()) > 60) {
            if (left < 0)
                left = x;
            right = x;
        }
    }
    ASSERT_GT(right - left, 100);
    for (const double at : {0.05, 0.25, 0.45}) {
        const QColor c = img.pixelColor(left + int(at * (right - left)), row);
        EXPECT_GT(c.red(), c.blue() + 60) << "at " << at << " of the quad";
    }
    for (const double at : {0.55, 0.75, 0.95}) {
        const QColor c = img.pixelColor(left + int(at * (right - left)), row);
        EXPECT_GT(c.blue(), c.red() + 60) << "at " << at << " of the quad";
    }
}

} // namespace zentile::test
