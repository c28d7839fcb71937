#include "ui/common/guarded.h"

#include "core/util/log.h"
#include "ui/common/services.h"

#include <QString>

#include <exception>
#include <string>

namespace zentile {

void guarded(Services &services, const char *where, const std::function<void()> &body)
{
    try {
        body();
    } catch (const std::exception &e) {
        services.set_status(QStringLiteral("Error: ") + QString::fromUtf8(e.what()));
        log_line("[UI]", std::string(where) + ": " + e.what());
    } catch (...) {
        services.set_status(QStringLiteral("Error: unknown failure"));
        log_line("[UI]", std::string(where) + ": unknown failure");
    }
}

} // namespace zentile
