#pragma once
// The studio's export and DCC buttons at work: the universal export driver and the
// DCC hand-off over the studio's export host, run by the studio's requests.

#include <QObject>

#include <memory>

namespace zentile {

class DccHandoff;
class ProjectState;
class Services;
class ShaderStudioExportHost;
class ShaderStudioWidget;
class UniversalExportDriver;

class StudioExportActions : public QObject
{
    Q_OBJECT
public:
    // Borrows the studio for the object's life.
    StudioExportActions(ProjectState &state, Services &services, ShaderStudioWidget &studio,
                        QObject *parent = nullptr);
    // Waits for a running export (the driver goes before the host it borrows).
    ~StudioExportActions() override;

    [[nodiscard]] UniversalExportDriver &export_driver() { return *_export_driver; }
    [[nodiscard]] DccHandoff &dcc() { return *_dcc; }

private:
    Services &_services;
    std::unique_ptr<ShaderStudioExportHost> _host;
    std::unique_ptr<UniversalExportDriver> _export_driver;
    std::unique_ptr<DccHandoff> _dcc;
};

} // namespace zentile
