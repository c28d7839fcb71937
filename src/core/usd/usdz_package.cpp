#include "core/usd/usdz_package.h"

#include "core/usd/usd_error.h"

#include <cstdint>
#include <cstring>

namespace zentile {

namespace {

std::uint32_t le(std::string_view s, std::size_t at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= std::uint32_t(static_cast<unsigned char>(s[at + std::size_t(i)])) << (8 * i);
    return v;
}

[[noreturn]] void fail(std::string_view source, const std::string &what)
{
    throw UsdError(std::string(source) + ": USDZ package cannot be read: " + what);
}

} // namespace

bool is_zip_data(std::string_view bytes)
{
    return bytes.substr(0, 4) == std::string_view("PK\x03\x04", 4);
}

std::string_view usdz_root_layer(std::string_view zip, std::string_view source)
{
    // the central directory gives the sizes even when the local header defers them
    constexpr std::size_t kEnd = 22;
    if (zip.size() < kEnd + 30)
        fail(source, "too short");
    std::size_t eocd = std::string_view::npos;
    const std::size_t lowest = zip.size() > kEnd + 0xffff ? zip.size() - kEnd - 0xffff : 0;
    for (std::size_t p = zip.size() - kEnd + 1; p-- > lowest;)
        if (zip.substr(p, 4) == std::string_view("PK\x05\x06", 4)) {
            eocd = p;
            break;
        }
    if (eocd == std::string_view::npos)
        fail(source, "no end of central directory");
    if (le(zip, eocd + 10, 2) == 0)
        fail(source, "the package is empty");
    const std::size_t cd = le(zip, eocd + 16, 4);
    if (cd > eocd || eocd - cd < 46 || zip.substr(cd, 4) != std::string_view("PK\x01\x02", 4))
        fail(source, "bad central directory");
    const std::uint32_t method = le(zip, cd + 10, 2);
    const std::size_t size = le(zip, cd + 20, 4);
    const std::size_t name_len = le(zip, cd + 28, 2);
    const std::size_t local = le(zip, cd + 42, 4);
    if (cd + 46 + name_len > eocd)
        fail(source, "bad central directory entry");
    const std::string name(zip.substr(cd + 46, name_len));
    const std::size_t dot = name.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    if (ext != "usd" && ext != "usda" && ext != "usdc" && ext != "USD" && ext != "USDA" && ext != "USDC")
        fail(source, "the first file \"" + name + "\" is not a USD layer");
    if (method != 0)
        fail(source, "the first file \"" + name + "\" is compressed (packages store their files)");
    if (local > zip.size() - 30 || zip.substr(local, 4) != std::string_view("PK\x03\x04", 4))
        fail(source, "bad local header");
    const std::size_t data = local + 30 + le(zip, local + 26, 2) + le(zip, local + 28, 2);
    if (data > zip.size() || size > zip.size() - data)
        fail(source, "the first file runs past the end of the package");
    return zip.substr(data, size);
}

} // namespace zentile
