#include "core/project/project_state.h"

#include "core/analysis/ai_extractor.h"
#include "core/analysis/color_extractor.h"
#include "core/pdf/pdf_document.h"

#include <QMetaMethod>

#include <utility>

namespace zentile {

ProjectState::ProjectState(QObject *parent) : QObject(parent) {}

ProjectState::~ProjectState() = default;

void ProjectState::set_products(RecordList products, int active)
{
    _products = std::move(products);
    _active_index = active >= 0 && active < static_cast<int>(_products.size()) ? active : -1;
    emit products_replaced();
}

void ProjectState::add_product(RecordPtr record)
{
    _products.push_back(std::move(record));
    emit product_added(static_cast<int>(_products.size()) - 1);
}

RecordPtr ProjectState::active_product() const
{
    if (_active_index < 0 || _active_index >= static_cast<int>(_products.size()))
        return nullptr;
    return _products[static_cast<size_t>(_active_index)];
}

void ProjectState::set_active_index(int index)
{
    if (index < -1 || index >= static_cast<int>(_products.size()) || index == _active_index)
        return;
    _active_index = index;
    emit active_product_changed(index);
}

void ProjectState::activate_product(int index, const std::optional<NormRect> &roi, Json groups)
{
    _active_index = index >= 0 && index < static_cast<int>(_products.size()) ? index : -1;
    _roi = roi;
    _shader_groups = groups.is_array() ? std::move(groups) : Json::array();
    emit roi_changed();
    emit shader_groups_changed();
    emit active_product_changed(_active_index);
}

void ProjectState::choose_product(int index)
{
    if (isSignalConnected(QMetaMethod::fromSignal(&ProjectState::product_chosen)))
        emit product_chosen(index);
    else
        set_active_index(index);
}

void ProjectState::rename_product(int index, const QString &name)
{
    if (index < 0 || index >= static_cast<int>(_products.size()))
        return;
    (*_products[static_cast<size_t>(index)])["name"] = name.toStdString();
    emit product_renamed(index);
}

void ProjectState::set_document(std::shared_ptr<AIExtractor> extractor, std::shared_ptr<ColorExtractor> colors,
                                const QString &path)
{
    _extractor = std::move(extractor);
    _colors = std::move(colors);
    _loaded_path = path;
}

void ProjectState::set_source_path(const QString &path)
{
    if (path == _source_path)
        return;
    _source_path = path;
    emit source_path_changed(path);
}

PageSize ProjectState::page_size() const
{
    if (!_extractor || !_extractor->doc)
        return {};
    const PageBox box = _extractor->doc->page_rect(0);
    return PageSize{box.width(), box.height()};
}

void ProjectState::set_roi(const std::optional<NormRect> &roi)
{
    _roi = roi;
    emit roi_changed();
}

void ProjectState::set_multi_rois(std::vector<NormRect> rois)
{
    _multi_rois = std::move(rois);
    emit roi_changed();
}

void ProjectState::set_shader_groups(Json groups)
{
    _shader_groups = groups.is_array() ? std::move(groups) : Json::array();
    if (const RecordPtr active = active_product())
        (*active)["shader_groups"] = _shader_groups;
    emit shader_groups_changed();
}

void ProjectState::load_shader_groups(Json groups)
{
    _shader_groups = groups.is_array() ? std::move(groups) : Json::array();
    emit shader_groups_changed();
}

} // namespace zentile
