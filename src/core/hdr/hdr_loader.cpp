#include "core/hdr/hdr_loader.h"

#include "core/hdr/exr_reader.h"
#include "core/raster/image_files.h"
#include "core/raster/image_ops.h"

#include <QFileInfo>

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

namespace zentile {

namespace {

// Rows top-first to bottom-first, in place.
void flip_rows(HdrPixels &img)
{
    const size_t row = static_cast<size_t>(img.width) * 3;
    std::vector<float> tmp(row);
    for (int top = 0, bottom = img.height - 1; top < bottom; ++top, --bottom) {
        float *a = img.rgb.data() + static_cast<size_t>(top) * row;
        float *b = img.rgb.data() + static_cast<size_t>(bottom) * row;
        std::memcpy(tmp.data(), a, row * sizeof(float));
        std::memcpy(a, b, row * sizeof(float));
        std::memcpy(b, tmp.data(), row * sizeof(float));
    }
}

// The image library's step: 8-bit RGB scaled to 0..1, bottom row first.
HdrLoadResult read_with_image_library(const QString &path)
{
    QString message;
    const QImage img = read_image_file(path, &message);
    if (img.isNull())
        return {std::nullopt, message.isEmpty() ? QStringLiteral("Cannot read image") : message};
    if (!hdr_size_allowed(img.width(), img.height()))
        return {std::nullopt, QStringLiteral("Image too large: %1 x %2").arg(img.width()).arg(img.height())};
    const QImage rgb = to_rgb(img);
    HdrPixels out;
    out.width = rgb.width();
    out.height = rgb.height();
    out.rgb.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 3);
    for (int y = 0; y < out.height; ++y) {
        const uchar *src = rgb.constScanLine(y);
        float *dst = out.rgb.data() + static_cast<size_t>(out.height - 1 - y) * out.width * 3;
        for (int i = 0; i < out.width * 3; ++i)
            dst[i] = static_cast<float>(src[i]) / 255.0f;
    }
    return {std::move(out), std::nullopt};
}

} // namespace

void clamp_environment_texels(HdrPixels &img)
{
    constexpr float largest_half = 65504.0f;
    for (float &v : img.rgb) {
        if (std::isnan(v))
            v = 0.0f;
        else if (v > largest_half)
            v = largest_half;
        else if (v < -largest_half)
            v = -largest_half;
    }
}

HdrLoadResult _load_hdr(const QString &path)
{
    try {
        if (path.isEmpty() || !QFileInfo(path).isFile())
            return {std::nullopt, QStringLiteral("Invalid file: '%1'").arg(path)};

        // Why the readers before the image library refused the file: added to its
        // message, which alone would only say the format is not supported.
        QStringList reasons;
        const QString suffix = QFileInfo(path).suffix().toLower();
        if (suffix == QLatin1String("hdr")) {
            std::string why;
            if (std::optional<HdrPixels> pixels = _parse_radiance_hdr(path, &why)) {
                clamp_environment_texels(*pixels);
                return {std::move(pixels), std::nullopt};
            }
            reasons << QStringLiteral("HDR parser failed: ") + QString::fromStdString(why);
        }
        try {
            HdrPixels exr = read_exr_rgb(path);
            flip_rows(exr);
            clamp_environment_texels(exr);
            return {std::move(exr), std::nullopt};
        } catch (const std::exception &e) {
            // Only a file that is OpenEXR, or named so, has an OpenEXR reason.
            if (suffix == QLatin1String("exr") || is_exr_file(path))
                reasons << QString::fromUtf8(e.what());
        }
        HdrLoadResult result = read_with_image_library(path);
        if (result.pixels)
            clamp_environment_texels(*result.pixels);
        else if (!reasons.isEmpty())
            result.error = result.error.value_or(QString()) + QStringLiteral(" (") +
                           reasons.join(QStringLiteral("; ")) + QStringLiteral(")");
        return result;
    } catch (const std::exception &e) {
        return {std::nullopt, QString::fromUtf8(e.what())};
    }
}

} // namespace zentile
