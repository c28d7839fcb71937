#pragma once
// The project tab's requests carried out in the other tabs: a start loads the source
// document in the mask designer (shown when that load ends), a resume shows the mask
// designer, a chosen model goes to the staging tab and the studio.

#include <QObject>

namespace zentile {

class DocumentLoader;
class FrameLink;
class ModelView;
class ProjectTab;
class Services;

class ProjectRequests : public QObject
{
    Q_OBJECT
public:
    // Borrows every collaborator for the object's life.
    ProjectRequests(Services &services, ProjectTab &project_tab, DocumentLoader &loader, ModelView &staging,
                    ModelView &studio, FrameLink &frame, QObject *parent = nullptr);

private:
    Services &_services;
    DocumentLoader &_loader;
    ModelView &_staging;
    ModelView &_studio;
    FrameLink &_frame;
};

} // namespace zentile
