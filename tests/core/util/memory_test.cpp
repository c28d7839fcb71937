#include "core/util/memory.h"

#include "core/raster/image_ops.h"
#include "core/util/parallel_for.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace zentile;

// Inside an operation a freed canvas serves the next image of its size, also on the
// threads of parallel_for; small images and images made outside stay on the heap.
TEST(OperationBuffers, FreedCanvasesServeTheNextImageOfTheirSize)
{
    const QSize canvas(1500, 1000); // 1.5 MB grey
    {
        const OperationBuffers buffers;
        const uchar *first = nullptr;
        {
            QImage a = new_raster(canvas, QImage::Format_Grayscale8, RasterFill::grey(7));
            first = a.constBits();
            EXPECT_EQ(buffers.stats().made, 1u);
            EXPECT_GE(buffers.stats().held_bytes, std::size_t(1500 * 1000));
        }
        EXPECT_EQ(buffers.stats().held_bytes, 0u);
        QImage b = pooled_image(canvas, QImage::Format_Grayscale8);
        EXPECT_EQ(b.constBits(), first);
        EXPECT_EQ(buffers.stats().reused, 1u);
        (void)pooled_image(QSize(100, 100), QImage::Format_Grayscale8); // small: not pooled
        std::atomic<int> sevens{0};
        parallel_for(4, 4, [&](std::size_t) {
            const QImage c = new_raster(canvas, QImage::Format_Grayscale8, RasterFill::grey(7));
            sevens += c.constScanLine(999)[1499] == 7;
        });
        EXPECT_EQ(sevens.load(), 4);
        const OperationBuffers::Stats s = buffers.stats();
        EXPECT_EQ(s.made + s.reused, 6u);
        EXPECT_LE(s.waiting_bytes, s.peak_bytes);
        {
            const OperationBuffers nested; // the outer operation's pool
            (void)pooled_image(canvas, QImage::Format_Grayscale8);
        }
        EXPECT_EQ(buffers.stats().made + buffers.stats().reused, 7u);
    }
    // outside any operation an image is the heap's
    const QImage outside = pooled_image(canvas, QImage::Format_RGBA8888);
    EXPECT_EQ(outside.size(), canvas);
    EXPECT_TRUE(current_buffer_pool() == nullptr);
}

// An image that outlives its operation keeps its pixels and can still be copied,
// changed and freed; a pooled image written through a shared copy detaches.
TEST(OperationBuffers, ImagesOutliveTheirOperation)
{
    QImage kept;
    {
        const OperationBuffers buffers;
        kept = new_raster(QSize(1024, 1024), QImage::Format_RGBA8888, RasterFill::opaque_black());
        QImage shared = kept;
        shared.scanLine(0)[0] = 200; // detaches: kept is unchanged
        EXPECT_EQ(kept.constScanLine(0)[0], 0);
        EXPECT_EQ(shared.constScanLine(0)[0], 200);
    }
    EXPECT_EQ(kept.constScanLine(1023)[1023 * 4 + 3], 255);
    kept.scanLine(5)[9] = 42;
    const QImage copy = kept.copy();
    EXPECT_EQ(copy.constScanLine(5)[9], 42);
    kept = QImage(); // given back to the system
    EXPECT_EQ(copy.constScanLine(1023)[3], 255);
}
