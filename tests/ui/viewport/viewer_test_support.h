#pragma once
// Shown viewports under Xvfb: the framebuffer as an image, pixel counts by colour,
// a checker texture and console capture.

#include "../../support/test_support.h"
#include "core/engine/engine_loader.h"
#include "core/util/log.h"
#include "ui/viewport/usd_viewer_widget.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zentile::test {

// A viewport shown at a fixed size with its GL context created; null when the
// display offers no context (the caller skips).
inline std::unique_ptr<USDViewerWidget> shown_viewer(bool preview_only = false, int w = 320, int h = 240)
{
    auto v = std::make_unique<USDViewerWidget>(nullptr, preview_only);
    v->resize(w, h);
    v->show();
    if (!QTest::qWaitForWindowExposed(v.get()) || !v->isValid())
        return nullptr;
    return v;
}

inline QImage frame_of(USDViewerWidget &v)
{
    return v.grabFramebuffer().convertToFormat(QImage::Format_RGB32);
}

inline int count_pixels(const QImage &img, const std::function<bool(QColor)> &pred)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (pred(img.pixelColor(x, y)))
                ++n;
    return n;
}

// The clear colour (0.1 grey) of the viewport.
inline bool is_background(QColor c)
{
    return std::abs(c.red() - 26) <= 2 && std::abs(c.green() - 26) <= 2 && std::abs(c.blue() - 26) <= 2;
}

// Mean absolute difference per channel of two images of one size.
inline double mean_difference(const QImage &a, const QImage &b)
{
    double sum = 0.0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            sum += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) +
                   std::abs(p.blue() - q.blue());
        }
    return sum / (3.0 * a.width() * a.height());
}

// A 256 x 256 red/blue checker of 32-pixel squares.
inline QString checker_png(const QString &dir)
{
    QImage img(256, 256, QImage::Format_RGB32);
    QPainter p(&img);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            p.fillRect(x * 32, y * 32, 32, 32, (x + y) % 2 ? QColor(230, 20, 20) : QColor(20, 20, 230));
    p.end();
    const QString path = dir + QStringLiteral("/checker.png");
    img.save(path);
    return path;
}

inline bool reddish(QColor c)
{
    return c.red() > 60 && c.red() > 2 * c.green() && c.red() > 2 * c.blue();
}

inline bool bluish(QColor c)
{
    return c.blue() > 60 && c.blue() > 2 * c.green() && c.blue() > 2 * c.red();
}

// Hides or restores the engine library for the drawing, as CI runs it hidden.
struct EngineHidden
{
    EngineHidden()
    {
        qputenv("ZENTILE_ENGINE_HIDDEN", "1");
        forget_engine_for_tests();
    }
    ~EngineHidden()
    {
        qunsetenv("ZENTILE_ENGINE_HIDDEN");
        forget_engine_for_tests();
    }
};

} // namespace zentile::test
