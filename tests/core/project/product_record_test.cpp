#include "core/project/product_record.h"

#include "core/util/json_writer.h"
#include "core/util/text.h"

#include <gtest/gtest.h>

#include <regex>

using namespace zentile;

TEST(ProductRecord, IdsWorkOnCodePoints)
{
    struct Case
    {
        const char *name;
        QString in;
        QString id;
    };
    const Case cases[] = {
        {"plain", QStringLiteral("Box A"), QStringLiteral("BOX_A")},
        {"punctuation", QStringLiteral("box-a"), QStringLiteral("BOX_A")},
        {"emoji is one character", QStringLiteral("Bottle \U0001F37E"), QStringLiteral("BOTTLE__")},
        {"full upper-case mapping", QStringLiteral("stra\u00DFe"), QStringLiteral("STRASSE")},
        {"other scripts stay", QStringLiteral("\u0431\u0443\u0442\u044B\u043B\u043A\u0430 1"),
         QStringLiteral("\u0411\u0423\u0422\u042B\u041B\u041A\u0410_1")},
        {"combining mark", QStringLiteral("e\u0301"), QStringLiteral("E_")},
        {"astral letter kept", QStringLiteral("\U0001D400x"), QStringLiteral("\U0001D400X")},
        {"blanks", QStringLiteral("   "), QStringLiteral("___")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(product_id_from_name(c.in), c.id);
    }
}

TEST(ProductRecord, UniqueIdsSuffixCollisions)
{
    RecordList list;
    list.push_back(
        make_product_record(unique_product_id(QStringLiteral("Box A"), list), QStringLiteral("Box A"), {}, {}));
    list.push_back(
        make_product_record(unique_product_id(QStringLiteral("box-a"), list), QStringLiteral("box-a"), {}, {}));
    list.push_back(
        make_product_record(unique_product_id(QStringLiteral("BOX A"), list), QStringLiteral("BOX A"), {}, {}));
    EXPECT_EQ(record_text(*list[0], "id"), QStringLiteral("BOX_A"));
    EXPECT_EQ(record_text(*list[1], "id"), QStringLiteral("BOX_A_2"));
    EXPECT_EQ(record_text(*list[2], "id"), QStringLiteral("BOX_A_3"));

    // Removing one of them drops exactly that record.
    const RecordList rest = records_without_id(list, QStringLiteral("BOX_A_2"));
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0], list[0]);
    EXPECT_EQ(rest[1], list[2]);
}

TEST(ProductRecord, VariantIdIsUuidV4)
{
    const QString a = new_variant_id();
    const QString b = new_variant_id();
    EXPECT_NE(a, b);
    const std::regex re("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    EXPECT_TRUE(std::regex_match(u8(a), re)) << u8(a);
}

TEST(ProductRecord, CreationKeysInOrderAndSelectedIsACopy)
{
    RecordPtr r = make_product_record(QStringLiteral("CAN"), QStringLiteral("Can"),
                                      QStringLiteral("/m/can.obj"),
                                      {QStringLiteral("body"), QStringLiteral("lid")});
    std::vector<std::string> keys;
    for (auto it = r->begin(); it != r->end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "obj_path", "all_groups", "selected_groups"}));
    (*r)["selected_groups"].erase(0);
    EXPECT_EQ(record_text_list(*r, "all_groups").size(), 2);
    EXPECT_EQ(record_text_list(*r, "selected_groups"), QStringList{QStringLiteral("lid")});
}

TEST(ProductRecord, RemovalSharesRecordsWithTheOldList)
{
    RecordList old_list{make_product_record(QStringLiteral("A"), QStringLiteral("A"), {}, {}),
                        make_product_record(QStringLiteral("B"), QStringLiteral("B"), {}, {})};
    RecordList new_list = records_without_id(old_list, QStringLiteral("A"));
    ASSERT_EQ(new_list.size(), 1u);
    // A tab still holding the old list writes into B: the window's list sees it.
    (*old_list[1])["uv_source_mode"] = "Original";
    EXPECT_EQ(record_uv_source_mode(*new_list[0], QStringLiteral("Custom")), QStringLiteral("Original"));
    EXPECT_EQ(find_record_by_id(new_list, QStringLiteral("B")), old_list[1]);
    EXPECT_EQ(find_record_by_id(new_list, QStringLiteral("A")), nullptr);
}

namespace {
MeshData sample_mesh(bool with_uv_indices)
{
    MeshData m;
    m.points = {{0.0, 0.0, 0.0}, {1.0, 0.0, 0.25}, {0.10000000149011612, 1.0, -2.5}};
    m.face_vertex_counts = {3};
    m.face_vertex_indices = {0, 1, 2};
    m.uvs = {{0.0, 0.0}, {1.0, 0.0}, {0.5, 1e-05}};
    if (with_uv_indices)
        m.uv_indices = std::vector<int>{2, 1, 0};
    return m;
}
} // namespace

TEST(ProductRecord, StoredFormRoundTrip)
{
    for (bool with_idx : {false, true}) {
        SCOPED_TRACE(with_idx ? "uv indices" : "no uv indices");
        RecordPtr r = make_product_record(QStringLiteral("CAN"), QStringLiteral("Can \u00E9"),
                                          QStringLiteral("/m/can.obj"), {QStringLiteral("body")});
        (*r)["roi"] = Json::array({0.1, 0.2, 0.3, 0.4});
        (*r)["shader_groups"] = Json::array({Json{{"name", "Label"}, {"layers", Json::array()}}});
        set_mesh_data(*r, sample_mesh(with_idx));
        Json entry = Json::object();
        entry["mask_path"] = "/tmp/m.png";
        entry["diffuse"] = Json::array({254.6, 12, -3});
        entry["metallic"] = 0.0;
        (*r)["shader_materials"] = Json{{"__base__", entry}};

        const Json stored = stored_form(*r);
        std::vector<std::string> keys;
        for (auto it = stored.begin(); it != stored.end(); ++it)
            keys.push_back(it.key());
        EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "obj_path", "all_groups", "selected_groups",
                                                  "roi", "shader_groups", "mesh_data", "shader_materials"}));
        EXPECT_EQ(stored["mesh_data"]["points"][2], Json::array({0.10000000149011612, 1.0, -2.5}));
        EXPECT_EQ(stored["mesh_data"]["uvs"][2], Json::array({0.5, 1e-05}));
        EXPECT_EQ(stored["mesh_data"]["face_vertex_indices"], Json::array({0, 1, 2}));
        if (with_idx)
            EXPECT_EQ(stored["mesh_data"]["uv_indices"], Json::array({2, 1, 0}));
        else
            EXPECT_TRUE(stored["mesh_data"]["uv_indices"].is_null());
        EXPECT_EQ(stored["shader_materials"]["__base__"]["diffuse"], Json::array({255, 12, 0}));
        EXPECT_TRUE(stored["shader_materials"]["__base__"]["diffuse"][0].is_number_integer());

        // Through text and back: the mesh is typed again, everything else equal.
        const std::string text = json_dumps(stored, JsonFormat{2, false});
        RecordPtr back = record_from_stored(Json::parse(text));
        const auto mesh = record_mesh_data(*back);
        ASSERT_TRUE(mesh.has_value());
        const MeshData expect = sample_mesh(with_idx);
        EXPECT_EQ(mesh->points, expect.points);
        EXPECT_EQ(mesh->uvs, expect.uvs);
        EXPECT_EQ(mesh->face_vertex_counts, expect.face_vertex_counts);
        EXPECT_EQ(mesh->uv_indices, expect.uv_indices);
        EXPECT_TRUE((*back)["mesh_data"].is_binary());
        EXPECT_EQ(json_dumps(stored_form(*back), JsonFormat{2, false}), text);
        EXPECT_EQ(record_roi(*back), (std::array<double, 4>{0.1, 0.2, 0.3, 0.4}));
    }
}

TEST(ProductRecord, MalformedStoredMeshIsDropped)
{
    struct Case
    {
        const char *name;
        const char *mesh;
    };
    const Case cases[] = {
        {"point with two values",
         R"({"points": [[1, 2]], "face_vertex_counts": [], "face_vertex_indices": []})"},
        {"text index", R"({"points": [], "face_vertex_counts": ["3"], "face_vertex_indices": []})"},
        {"not a map", R"([1, 2, 3])"},
        {"index out of int range", R"({"face_vertex_indices": [99999999999]})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Json stored = Json::parse(R"({"id": "A", "name": "A"})");
        stored["mesh_data"] = Json::parse(c.mesh);
        RecordPtr r = record_from_stored(stored);
        EXPECT_FALSE(record_mesh_data(*r).has_value());
        EXPECT_FALSE(r->contains("mesh_data"));
        EXPECT_EQ(record_text(*r, "name"), QStringLiteral("A"));
    }
    EXPECT_TRUE(record_from_stored(Json::parse("[1]"))->empty());
}

TEST(ProductRecord, ReaderDefaults)
{
    const Record empty = Record::object();
    const Record mistyped = Json::parse(
        R"({"id": 7, "name": null, "obj_path": 3, "selected_groups": "body", "roi": [1, 2, 3],
            "shader_groups": {}, "projection_params": [], "uv_source_mode": 1, "shader_materials": []})");
    for (const Record *r : {&empty, &mistyped}) {
        SCOPED_TRACE(r == &empty ? "absent" : "mistyped");
        EXPECT_EQ(record_list_name(*r), QStringLiteral("?"));
        EXPECT_EQ(record_row_id(*r), QString());
        EXPECT_EQ(record_export_name(*r, 3), QStringLiteral("Asset_3"));
        EXPECT_EQ(record_text(*r, "obj_path"), QString());
        EXPECT_TRUE(record_text_list(*r, "selected_groups").isEmpty());
        EXPECT_FALSE(record_roi(*r).has_value());
        EXPECT_EQ(record_shader_groups(*r), Json::array());
        EXPECT_FALSE(record_projection_params(*r).has_value());
        EXPECT_EQ(record_uv_source_mode(*r, QStringLiteral("Custom")), QStringLiteral("Custom"));
        EXPECT_FALSE(record_shader_materials(*r).has_value());
        EXPECT_FALSE(record_mesh_data(*r).has_value());
    }
    const Record named_only = Json::parse(R"({"name": "Jar"})");
    EXPECT_EQ(record_row_id(named_only), QStringLiteral("Jar"));
    EXPECT_EQ(record_export_name(named_only, 0), QStringLiteral("Jar"));
}

TEST(ProductRecord, VariantIsADeepCopyWithItsOwnIdAndNoGroupsOrMaterials)
{
    RecordPtr src = make_product_record(QStringLiteral("CAN"), QStringLiteral("Can"),
                                        QStringLiteral("/m/can.obj"), {QStringLiteral("body")});
    store_edit_state(*src, std::array<double, 4>{0.1, 0.2, 0.3, 0.4},
                     Json::array({Json{{"name", "Label"}, {"layers", Json::array()}}}));
    (*src)["projection_params"] = Json{{"type", "Cylindrical"}};
    set_mesh_data(*src, sample_mesh(true));
    (*src)["shader_materials"] = Json{{"__base__", Json{{"metallic", 0.5}}}};

    RecordPtr copy = make_variant_record(*src);
    std::vector<std::string> keys;
    for (auto it = copy->begin(); it != copy->end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "obj_path", "all_groups", "selected_groups", "roi",
                                              "shader_groups", "projection_params", "mesh_data",
                                              "shader_materials"}));
    EXPECT_NE(record_text(*copy, "id"), record_text(*src, "id"));
    EXPECT_EQ(record_text(*copy, "id").size(), 36);
    EXPECT_EQ((*copy)["shader_groups"], Json::array());
    EXPECT_EQ((*copy)["shader_materials"], Json::object());
    EXPECT_EQ(record_roi(*copy), record_roi(*src));
    EXPECT_EQ(record_mesh_data(*copy)->points, sample_mesh(true).points);

    // Independent afterwards, both ways.
    (*copy)["selected_groups"].push_back("cap");
    (*src)["projection_params"]["type"] = "Planar";
    EXPECT_EQ(record_text_list(*src, "selected_groups"), QStringList{QStringLiteral("body")});
    EXPECT_EQ((*copy)["projection_params"]["type"], "Cylindrical");
    EXPECT_EQ(record_shader_groups(*src).size(), 1u);

    // A variant of a bare record appends the keys it sets.
    RecordPtr bare = make_variant_record(Json::parse(R"({"name": "X"})"));
    keys.clear();
    for (auto it = bare->begin(); it != bare->end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "id", "shader_groups", "shader_materials"}));

    // No ROI is stored as null.
    store_edit_state(*src, std::nullopt, Json::array());
    EXPECT_TRUE((*src)["roi"].is_null());
    EXPECT_FALSE(record_roi(*src).has_value());
}
