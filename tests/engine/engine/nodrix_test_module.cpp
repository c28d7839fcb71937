#include "nodrix_test_module.h"

#include "core/util/numbers.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace zentile::test {

namespace {

void *library_handle()
{
    static void *handle = dlopen(NODRIX_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    return handle;
}

std::string n(float v)
{
    return format_general(v, 6);
}

void rec(std::string s)
{
    GlRecorder::calls.push_back(std::move(s));
}

void gl_begin(unsigned int mode)
{
    rec("Begin(" + std::to_string(mode) + ")");
}
void gl_end()
{
    rec("End()");
}
void gl_vertex(float x, float y, float z)
{
    rec("Vertex3f(" + n(x) + "," + n(y) + "," + n(z) + ")");
}
void gl_normal(float x, float y, float z)
{
    rec("Normal3f(" + n(x) + "," + n(y) + "," + n(z) + ")");
}
void gl_tex(float s, float t)
{
    rec("TexCoord2f(" + n(s) + "," + n(t) + ")");
}
void gl_color(float r, float g, float b)
{
    rec("Color3f(" + n(r) + "," + n(g) + "," + n(b) + ")");
}
void gl_enable(unsigned int cap)
{
    rec("Enable(" + std::to_string(cap) + ")");
}
void gl_disable(unsigned int cap)
{
    rec("Disable(" + std::to_string(cap) + ")");
}
void gl_polygon_mode(unsigned int face, unsigned int mode)
{
    rec("PolygonMode(" + std::to_string(face) + "," + std::to_string(mode) + ")");
}
void gl_polygon_offset(float f, float u)
{
    rec("PolygonOffset(" + n(f) + "," + n(u) + ")");
}

} // namespace

std::vector<std::string> GlRecorder::calls;

nodrix_gl_functions GlRecorder::table()
{
    return {gl_begin, gl_end,    gl_vertex,  gl_normal,       gl_tex,
            gl_color, gl_enable, gl_disable, gl_polygon_mode, gl_polygon_offset};
}

nodrix_module_init_fn nodrix_init_for_tests()
{
    void *h = library_handle();
    if (!h) {
        ADD_FAILURE() << "cannot open " << NODRIX_LIBRARY_PATH << ": " << dlerror();
        return nullptr;
    }
    return reinterpret_cast<nodrix_module_init_fn>(dlsym(h, NODRIX_ENTRY_SYMBOL));
}

const nodrix_module *nodrix_for_tests()
{
    const nodrix_module_init_fn init = nodrix_init_for_tests();
    if (!init) {
        ADD_FAILURE() << "no " NODRIX_ENTRY_SYMBOL;
        return nullptr;
    }
    const nodrix_module *m = nullptr;
    char msg[256];
    if (init(NODRIX_ABI_VERSION, &m, msg, sizeof msg) != NODRIX_OK)
        ADD_FAILURE() << msg;
    return m;
}

nodrix_array f32_rows(const std::vector<float> &flat, int64_t columns)
{
    nodrix_array a{};
    a.data = flat.empty() ? nullptr : flat.data();
    a.dtype = NODRIX_FLOAT32;
    a.ndim = 2;
    a.shape[0] = columns > 0 ? static_cast<int64_t>(flat.size()) / columns : 0;
    a.shape[1] = columns;
    a.strides[0] = columns * static_cast<int64_t>(sizeof(float));
    a.strides[1] = sizeof(float);
    return a;
}

nodrix_array i32_list(const std::vector<int32_t> &v)
{
    nodrix_array a{};
    a.data = v.empty() ? nullptr : v.data();
    a.dtype = NODRIX_INT32;
    a.ndim = 1;
    a.shape[0] = static_cast<int64_t>(v.size());
    a.strides[0] = sizeof(int32_t);
    return a;
}

} // namespace zentile::test
