#pragma once
// The box unwrap inside the engine: reading the OBJ in chunks of whole lines,
// giving the faces texture coordinates, writing the new OBJ. Chunks are read side
// by side; their points, normals and faces keep the file's order and numbers.

#include "nodrix.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nodrix {

// How a call splits its work; the result does not depend on it.
struct RemapOptions
{
    size_t chunk_bytes = size_t(1) << 20; // text per chunk, rounded up to a line end
    unsigned threads = 0;                 // 0: the machine's cores, at most 8
};

// The faces of one chunk of whole lines.
struct ObjChunk
{
    std::string_view text;
    size_t first_point = 0, first_normal = 0; // points and normals before the chunk
    size_t point_count = 0, normal_count = 0;
    std::vector<int32_t> corners;       // 0-based vertex per corner (checked: inside the points)
    std::vector<int32_t> corner_normal; // the normal number written, 0 for none
    std::vector<int64_t> face_start;    // per face, plus one past the end
    std::vector<uint8_t> side;          // per face, set by the unwrap
    std::vector<int64_t> corner_vt;     // 1-based texture coordinate per corner

    [[nodiscard]] size_t face_count() const { return face_start.empty() ? 0 : face_start.size() - 1; }
};

struct ObjModel
{
    std::vector<std::array<float, 3>> points, normals;
    std::vector<ObjChunk> chunks;
    size_t face_count = 0, corner_count = 0;
};

inline std::filesystem::path utf8_path(const char *text)
{
    return std::filesystem::path(reinterpret_cast<const char8_t *>(text));
}

// The whole file in memory; false when it cannot be opened.
bool read_file(const char *path, std::string &text);

// The model of text. Throws the engine's failures: a corner number that is no
// integer (the first in the file), then a vertex outside the points.
ObjModel read_model(std::string_view text, const RemapOptions &options);

// Every face's side and its corners' texture coordinates (m.corner_count of them,
// 1-based numbers in the chunks), for rects rows of x, y, w, h.
using TextureCoordinates = std::unique_ptr<std::array<float, 2>[]>;
TextureCoordinates unwrap(ObjModel &m, const nodrix_array &rects, int32_t front_face_offset, unsigned threads);

// Writes the new OBJ through a temporary file renamed to outpath; false (and no
// file left) when it cannot be written.
bool write_model(const char *outpath, const ObjModel &m, std::span<const std::array<float, 2>> vts,
                 unsigned threads);

// The remap of filepath into outpath: 1 when outpath was written, 0 when the model
// stays as it is. A sink receives the written model.
int32_t remap(const char *filepath, const char *outpath, const nodrix_array &rects, int32_t front_face_offset,
              const RemapOptions &options = {}, const nodrix_unwrap_sink *sink = nullptr);

} // namespace nodrix
