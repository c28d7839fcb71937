#include "core/util/memory.h"

#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace zentile {

void return_large_buffers_on_free()
{
#if defined(M_MMAP_THRESHOLD)
    // A fixed threshold also stops the library from raising it after the first free.
    (void)mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

} // namespace zentile
