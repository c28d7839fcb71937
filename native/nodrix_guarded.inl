// Body of nodrix::guarded: exceptions become status codes at the boundary.

#include <new>
#include <stdexcept>

namespace nodrix {

template <class Body>
int32_t guarded(char *message, size_t capacity, Body &&body) noexcept
{
    try {
        body();
        write_message(message, capacity, {});
        return NODRIX_OK;
    } catch (const Failure &f) {
        write_message(message, capacity, f.message);
        return f.status;
    } catch (const std::bad_alloc &) {
        write_message(message, capacity, "memory exhausted");
        return NODRIX_E_MEMORY;
    } catch (const std::invalid_argument &e) {
        write_message(message, capacity, e.what());
        return NODRIX_E_VALUE;
    } catch (const std::out_of_range &e) {
        write_message(message, capacity, e.what());
        return NODRIX_E_INDEX;
    } catch (const std::exception &e) {
        write_message(message, capacity, e.what());
        return NODRIX_E_INTERNAL;
    } catch (...) {
        write_message(message, capacity, "unknown failure");
        return NODRIX_E_INTERNAL;
    }
}

} // namespace nodrix
