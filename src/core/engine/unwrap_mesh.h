#pragma once
// A box-unwrapped model as its written OBJ holds it (the values its text gives when
// read back), handed to the viewport so that it need not read the file again. The
// engine fills it, so it lives beside the engine facade.

#include <array>
#include <cstdint>
#include <vector>

namespace zentile {

struct UnwrapMesh
{
    std::vector<std::array<float, 3>> points; // every point, in file order
    std::vector<std::array<float, 2>> uvs;    // every texture coordinate, in file order
    std::vector<std::int32_t> face_counts;    // corners per face, faces in file order
    std::vector<std::int32_t> corner_points;  // 0-based point per corner
    std::vector<std::int32_t> corner_uvs;     // 0-based texture coordinate per corner

    void clear() { *this = UnwrapMesh{}; }
};

} // namespace zentile
