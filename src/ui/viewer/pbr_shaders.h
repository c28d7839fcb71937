#pragma once
// GLSL 1.20 sources of the studio viewer: the PBR program lit only by the
// environment, and the flat single-colour program of the grid and axes.

namespace zentile {

extern const char *const kPbrVertexShader;
extern const char *const kPbrFragmentShader;
extern const char *const kFlatVertexShader;
extern const char *const kFlatFragmentShader;

} // namespace zentile
