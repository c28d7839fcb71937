#ifndef NODRIX_H
#define NODRIX_H
/* nodrix: the native engine's C boundary. One exported function hands out a
 * constant table of the four operations; everything crosses as plain data the
 * caller owns and lends for the call. nodrix keeps no state and no pointer after
 * any call returns, starts no thread and writes nothing to the console. */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define NODRIX_EXPORT __declspec(dllexport)
#else
#define NODRIX_EXPORT __attribute__((visibility("default")))
#endif

/* GL entry points use the platform's GL calling convention. */
#if defined(_WIN32) && !defined(_WIN64)
#define NODRIX_GLAPI __stdcall
#else
#define NODRIX_GLAPI
#endif

#ifdef __cplusplus
#define NODRIX_NOEXCEPT noexcept
#else
#define NODRIX_NOEXCEPT
#endif

/* "major.minor" of the boundary this library was built for. A host passes its own
 * text; it must begin with this text, followed by anything but a decimal digit. */
#define NODRIX_ABI_VERSION "1.0"

/* Name of the single exported symbol. */
#define NODRIX_ENTRY_SYMBOL "nodrix_module_init"

/* Status codes of every call. NODRIX_OK is 0; every other code comes with a
 * NUL-terminated UTF-8 message in the caller's buffer (cut at a code point). */
typedef enum nodrix_status {
    NODRIX_OK = 0,
    NODRIX_E_IMPORT = 1,   /* the library refuses to load (version check) */
    NODRIX_E_TYPE = 2,     /* an argument of the wrong kind */
    NODRIX_E_VALUE = 3,    /* wrong number of dimensions, rows too short, bad shape */
    NODRIX_E_KEY = 4,      /* a missing key */
    NODRIX_E_RUNTIME = 5,  /* a value that cannot be converted */
    NODRIX_E_INDEX = 6,    /* an index or integer out of range */
    NODRIX_E_MEMORY = 7,   /* memory exhausted */
    NODRIX_E_INTERNAL = 8, /* anything else */
    NODRIX_E_NOT_BUILT = 9 /* the operation is not part of this build */
} nodrix_status;

/* Element types of arrays. Only FLOAT32 and INT32 are accepted by the operations;
 * the others exist so that a refusal can name what was given. */
typedef enum nodrix_dtype {
    NODRIX_FLOAT32 = 1,
    NODRIX_INT32 = 2,
    NODRIX_FLOAT64 = 3,
    NODRIX_INT64 = 4
} nodrix_dtype;

/* A caller-owned array read in place. strides are in bytes (any sign); only the
 * first ndim entries of shape and strides are read. data may be NULL when an
 * extent is 0. */
typedef struct nodrix_array
{
    const void *data;
    int32_t dtype; /* nodrix_dtype */
    int32_t ndim;
    int64_t shape[2];
    int64_t strides[2];
} nodrix_array;

/* GL constants used by draw_mesh_opengl, so that this header needs no GL header. */
#define NODRIX_GL_TRIANGLES 0x0004u
#define NODRIX_GL_QUADS 0x0007u
#define NODRIX_GL_POLYGON 0x0009u
#define NODRIX_GL_FRONT_AND_BACK 0x0408u
#define NODRIX_GL_LIGHTING 0x0B50u
#define NODRIX_GL_TEXTURE_2D 0x0DE1u
#define NODRIX_GL_POLYGON_OFFSET_FILL 0x8037u
#define NODRIX_GL_LINE 0x1B01u
#define NODRIX_GL_FILL 0x1B02u

/* The GL 1.1 entry points draw_mesh_opengl draws through, resolved by the caller
 * from the context that is current on the calling thread. Every entry is required. */
typedef struct nodrix_gl_functions
{
    void(NODRIX_GLAPI *begin)(unsigned int mode);
    void(NODRIX_GLAPI *end)(void);
    void(NODRIX_GLAPI *vertex3f)(float x, float y, float z);
    void(NODRIX_GLAPI *normal3f)(float x, float y, float z);
    void(NODRIX_GLAPI *tex_coord2f)(float s, float t);
    void(NODRIX_GLAPI *color3f)(float r, float g, float b);
    void(NODRIX_GLAPI *enable)(unsigned int cap);
    void(NODRIX_GLAPI *disable)(unsigned int cap);
    void(NODRIX_GLAPI *polygon_mode)(unsigned int face, unsigned int mode);
    void(NODRIX_GLAPI *polygon_offset)(float factor, float units);
} nodrix_gl_functions;

/* Reads an OBJ file and writes outpath with box-unwrap texture coordinates.
 * multi_roi_rects: N x 4 FLOAT32 rows (x, y, w, h). On NODRIX_OK *result_is_outpath
 * is 1 when outpath was written (the path to load) and 0 when filepath is to be
 * loaded unchanged. filepath and outpath are UTF-8 and borrowed for the call. */
typedef int32_t (*nodrix_apply_smart_uv_remapping_fn)(const char *filepath, const char *outpath,
                                                      const nodrix_array *multi_roi_rects,
                                                      int32_t front_face_offset, int32_t *result_is_outpath,
                                                      char *message, size_t message_capacity);

/* Receives the remapped model as outpath holds it (the values its text gives when
 * read back), lent for the callback only. model is called once, after outpath was
 * written: points (x, y, z) and texture coordinates (u, v) in file order. faces is
 * then called for runs of faces in file order: face f of a run owns corners
 * face_start[f] .. face_start[f + 1] - 1, each with its 0-based point and 1-based
 * texture coordinate. A callback returning non-zero stops the call with
 * NODRIX_E_INTERNAL (outpath stays written). */
typedef struct nodrix_unwrap_sink
{
    void *context;
    int32_t (*model)(void *context, const float *points, int64_t point_count, const float *uvs,
                     int64_t uv_count);
    int32_t (*faces)(void *context, const int64_t *face_start, int64_t face_count, const int32_t *corner_points,
                     const int64_t *corner_uvs);
} nodrix_unwrap_sink;

/* apply_smart_uv_remapping, handing the written model to sink as well (sink may be
 * NULL; nothing is handed over when outpath was not written). */
typedef int32_t (*nodrix_apply_smart_uv_remapping_to_fn)(const char *filepath, const char *outpath,
                                                         const nodrix_array *multi_roi_rects,
                                                         int32_t front_face_offset, int32_t *result_is_outpath,
                                                         const nodrix_unwrap_sink *sink, char *message,
                                                         size_t message_capacity);

/* Draws a mesh in immediate mode through gl. points N x 3 FLOAT32, indices, counts,
 * uv_indices 1-D INT32, uvs M x 2 FLOAT32. Every point index, count and the sum of
 * counts are checked before any GL call; a bad mesh draws nothing. */
typedef int32_t (*nodrix_draw_mesh_opengl_fn)(const nodrix_array *points, const nodrix_array *indices,
                                              const nodrix_array *counts, const nodrix_array *uvs,
                                              const nodrix_array *uv_indices, int32_t uv_mode,
                                              int32_t wireframe, int32_t draw_debug_colors,
                                              const nodrix_gl_functions *gl, char *message,
                                              size_t message_capacity);

/* Box matchings. Both box arrays are N x 4 FLOAT32 (x0, y0, x1, y1). result has
 * result_length entries, which must equal the rows of the first array; each gets
 * the matched row of the second array or -1. */
typedef int32_t (*nodrix_find_best_clipping_paths_fn)(const nodrix_array *img_boxes,
                                                      const nodrix_array *clip_boxes, int32_t *result,
                                                      int64_t result_length, char *message,
                                                      size_t message_capacity);
typedef int32_t (*nodrix_match_manifest_clips_to_images_fn)(const nodrix_array *manifest_clips,
                                                            const nodrix_array *img_boxes, int32_t *result,
                                                            int64_t result_length, char *message,
                                                            size_t message_capacity);

/* Registration record of one operation. */
typedef struct nodrix_operation
{
    const char *name;
    const char *doc;
    int32_t arg_count;
    const char *const *arg_names;
    const char *defaults; /* "name=value" list, "" when none */
} nodrix_operation;

/* The module table: constant, valid for the life of the loaded library. */
typedef struct nodrix_module
{
    uint32_t struct_size;
    const char *name;      /* "nodrix" */
    const char *built_for; /* NODRIX_ABI_VERSION of the build */
    const char *doc;
    int32_t operation_count;
    const nodrix_operation *operations; /* in registration order */
    nodrix_apply_smart_uv_remapping_fn apply_smart_uv_remapping;
    nodrix_draw_mesh_opengl_fn draw_mesh_opengl;
    nodrix_find_best_clipping_paths_fn find_best_clipping_paths;
    nodrix_match_manifest_clips_to_images_fn match_manifest_clips_to_images;
    nodrix_apply_smart_uv_remapping_to_fn apply_smart_uv_remapping_to;
} nodrix_module;

/* The one exported function. Checks host_version against NODRIX_ABI_VERSION and on
 * success stores the module table in *module and returns NODRIX_OK; otherwise
 * returns NODRIX_E_IMPORT with a message naming both versions. */
typedef int32_t (*nodrix_module_init_fn)(const char *host_version, const nodrix_module **module, char *message,
                                         size_t message_capacity);
NODRIX_EXPORT int32_t nodrix_module_init(const char *host_version, const nodrix_module **module, char *message,
                                         size_t message_capacity) NODRIX_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* NODRIX_H */
