/*
 * Holds the GLSL sources as raw string literals, which the viewer compiles into two programs.
 * Attributes and uniforms are looked up by name at run time, so a name changed here has to be
 * changed in the viewer too. A name that isn't found gives location -1, and drawing goes on
 * without that input.
 */
#include "ui/viewer/pbr_shaders.h"

namespace zentile {

// The normal is turned by the upper 3x3 of uM without an inverse transpose, which suits rotations
// and uniform scale; the viewer passes the identity.
const char *const kPbrVertexShader = R"(#version 120
attribute vec3 aPos;
attribute vec3 aNrm;
attribute vec2 aUV;
uniform mat4 uMVP;
uniform mat4 uM;
varying vec3 vWorld;
varying vec3 vNormal;
varying vec2 vUV;
void main()
{
    vWorld = (uM * vec4(aPos, 1.0)).xyz;
    vNormal = normalize(mat3(uM) * aNrm);
    vUV = aUV;
    gl_Position = uMVP * vec4(aPos, 1.0);
}
)";

// Albedo is decoded with a 2.2 power so that lighting works on linear values, and the result is
// encoded back after tone mapping. Reflection scales the base reflectance of non-metals: 0.5 gives
// 0.08 * 0.5 = 0.04, while metallic 1 takes it from albedo and removes the diffuse part. Roughness
// becomes a mip bias, so 0.5 adds 5 levels, which blurs only if uHDRI has mipmaps. Normals facing
// away from the camera are flipped, so both sides of a face are lit.
const char *const kPbrFragmentShader = R"(#version 120
uniform sampler2D uAlbedo;
uniform sampler2D uMetallic;
uniform sampler2D uRoughness;
uniform sampler2D uReflection;
uniform sampler2D uCoating;
uniform sampler2D uEmission;
uniform sampler2D uHDRI;
uniform vec3 uCam;
uniform float uHDRIIntensity;
uniform float uHDRIRotation;
uniform int uHasHDRI;
uniform float uReflectIntensity;
varying vec3 vWorld;
varying vec3 vNormal;
varying vec2 vUV;

const float PI = 3.14159265359;

vec3 fresnel(float x, vec3 f0)
{
    return f0 + (1.0 - f0) * pow(clamp(1.0 - x, 0.0, 1.0), 5.0);
}

// Equirectangular lookup: v = 0 looks straight down, 1 straight up.
vec3 environment(vec3 d, float bias)
{
    float u = fract(atan(d.z, d.x) / (2.0 * PI) + uHDRIRotation + 0.5);
    float v = acos(clamp(-d.y, -1.0, 1.0)) / PI;
    if (uHasHDRI != 0)
        return texture2D(uHDRI, vec2(u, v), bias).rgb * uHDRIIntensity;
    return vec3(uHDRIIntensity * 0.85);
}

vec3 aces(vec3 x)
{
    return clamp(x * (2.51 * x + 0.03) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0);
}

void main()
{
    vec3 albedo = pow(texture2D(uAlbedo, vUV).rgb, vec3(2.2));
    float metallic = texture2D(uMetallic, vUV).r;
    float roughness = clamp(texture2D(uRoughness, vUV).r, 0.05, 1.0);
    float reflection = texture2D(uReflection, vUV).r;
    float coat = texture2D(uCoating, vUV).r;
    vec3 emission = texture2D(uEmission, vUV).rgb;

    vec3 N = normalize(vNormal);
    vec3 V = normalize(uCam - vWorld);
    if (dot(N, V) < 0.0)
        N = -N;
    vec3 R = reflect(-V, N);

    vec3 f0 = (1.0 - metallic) * vec3(0.08 * reflection) + metallic * albedo;
    float x = max(dot(N, V), 0.0);
    vec3 F = fresnel(x, f0);
    vec3 diffuse = (1.0 - F) * (1.0 - metallic) * albedo * environment(N, 8.0);
    vec3 specular = F * environment(R, roughness * 10.0) * uReflectIntensity;
    vec3 FC = fresnel(x, vec3(0.04)) * coat;
    vec3 coatLight = FC * environment(R, 0.0) * uReflectIntensity;
    vec3 colour = (diffuse + specular) * (1.0 - FC) + coatLight + emission;
    gl_FragColor = vec4(pow(aces(colour), vec3(1.0 / 2.2)), 1.0);
}
)";

const char *const kFlatVertexShader = R"(#version 120
attribute vec3 aPos;
uniform mat4 uMVP;
void main()
{
    gl_Position = uMVP * vec4(aPos, 1.0);
}
)";

const char *const kFlatFragmentShader = R"(#version 120
uniform vec4 uColor;
void main()
{
    gl_FragColor = uColor;
}
)";

} // namespace zentile
