#pragma once
// The OBJ as the application's box unwrap reads and writes it: the text in chunks
// of whole lines, read side by side. Points and normals land at their place in the
// file; each chunk keeps its faces, numbered as a reading from the start numbers
// them.

#include "core/engine/unwrap_mesh.h"
#include "core/util/parallel_for.h"

#include <QString>

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace zentile {

// How the application's box unwrap splits its work; the file written does not
// depend on it.
struct UnwrapChunking
{
    size_t chunk_bytes = size_t(1) << 20; // text per chunk, rounded up to a line end
    unsigned threads = 0;                 // 0: the machine's cores, at most 8

    [[nodiscard]] unsigned thread_count() const { return threads ? threads : default_threads(); }
};

// The faces of one chunk: corners as (vertex, normal) indices, 0-based and already
// resolved against the whole file, normal -1 when absent; face f owns corners
// face_start[f] .. face_start[f + 1] - 1.
struct UnwrapObjChunk
{
    std::string_view text;
    size_t first_vertex = 0, first_normal = 0; // points and normals before the chunk
    size_t vertex_count = 0, normal_count = 0;
    std::vector<std::pair<int, int>> corners;
    std::vector<size_t> face_start;
    std::vector<uint8_t> side;  // per face, set by the unwrap
    std::vector<int> corner_vt; // 1-based texture coordinate per corner, set by the unwrap

    [[nodiscard]] size_t face_count() const { return face_start.empty() ? 0 : face_start.size() - 1; }
};

struct UnwrapObj
{
    std::vector<std::array<double, 3>> vertices, normals;
    std::vector<UnwrapObjChunk> chunks;
    size_t face_count = 0, corner_count = 0;
};

// Field i of a corner word "v/t/n" (parts between slashes), and whether it exists.
bool unwrap_slash_field(std::string_view word, int i, std::string_view &field);

// The model of text. Throws zentile::Error for the first malformed line of the file.
[[nodiscard]] UnwrapObj read_unwrap_obj(std::string_view text, const UnwrapChunking &chunking);

// Writes the remapped OBJ whole or not at all: points, the texture coordinates vts,
// normals, then groups and faces in the file's order. Throws zentile::Error when
// out_path is in_path or cannot be written. written, when given, receives the model
// as the file holds it.
void write_unwrap_obj(const QString &in_path, const QString &out_path, const UnwrapObj &obj,
                      std::span<const std::array<double, 2>> vts, unsigned threads,
                      UnwrapMesh *written = nullptr);

} // namespace zentile
