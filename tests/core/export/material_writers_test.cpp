#include "core/export/material_writers.h"

#include "../../support/test_support.h"
#include "../../support/validators.h"
#include "core/util/error.h"
#include "core/util/text.h"

#include <QFile>
#include <QSet>

#include <gtest/gtest.h>

#include <string>

namespace zentile {
namespace {

// Passing null for tex leaves out _tex_name, which is what makes the writers skip the layer. The
// metallic value is an integer on purpose of the checks: the outputs must show it as 1.0000 and
// 1.0.
Json gold_layer(const char *name, const char *tex)
{
    Json l = Json::object();
    l["name"] = name;
    l["metallic"] = 1;
    l["roughness"] = 0.25;
    l["opacity"] = 0.5;
    l["diffuse_rgb"] = Json::array({255, 200, 0});
    if (tex)
        l["_tex_name"] = tex;
    return l;
}

// Only the colour is given, so the metalness of 0 and roughness of 0.9 in the expected outputs
// come from the writers' defaults.
Json dark_base()
{
    Json b = Json::object();
    b["diffuse_rgb"] = Json::array({40, 40, 40});
    return b;
}

// The start shared by the expected documents, whatever the layers. The base colour is each channel
// divided by 255 with four decimals: 40 / 255 = 0.1569.
const char *mtlx_head = R"(<?xml version="1.0"?>
<materialx version="1.38" cms="" colorspace="lin_rec709">

  <!-- UV: reads primvars:st (index 0) from the mesh -->
  <texcoord name="UV_texcoord" type="vector2">
    <input name="index" type="integer" value="0" />
  </texcoord>

  <!-- UV correction -->
  <multiply name="UV_Corrected" type="vector2">
    <input name="in1" type="vector2" nodename="UV_texcoord" />
    <input name="in2" type="vector2" value="1.0000, 1.0000" />
  </multiply>

  <!-- Base texture (RGBA product photo) -->
  <image name="Tex_BaseColor" type="color3">
    <input name="file" type="filename" value="./textures/base.png" colorspace="srgb_texture" />
    <input name="texcoord" type="vector2" nodename="UV_Corrected" />
    <input name="uaddressmode" type="string" value="clamp" />
    <input name="vaddressmode" type="string" value="clamp" />
  </image>

  <!-- Base Standard Surface -->
  <standard_surface name="Base_color" type="surfaceshader">
    <input name="base_color" type="color3" value="0.1569, 0.1569, 0.1569" />
    <input name="metalness"          type="float" value="0.0000" />
    <input name="specular_roughness" type="float" value="0.9000" />
  </standard_surface>
)";

// What one masked layer adds. Node names use the cleaned form Gold_Foil while the comment keeps
// the name as given. The shader takes its colour from the base image, not from the layer's
// diffuse_rgb, and the first masked layer has Base_color as its background.
const char *mtlx_gold_layer = R"(
  <!-- ── Layer: Gold Foil ── -->
  <image name="Mask_Gold_Foil" type="float">
    <input name="file" type="filename" value="./textures/mask_Gold_Foil.png" colorspace="raw" />
    <input name="texcoord" type="vector2" nodename="UV_Corrected" />
    <input name="uaddressmode" type="string" value="clamp" />
    <input name="vaddressmode" type="string" value="clamp" />
  </image>

  <standard_surface name="Shader_Gold_Foil" type="surfaceshader">
    <input name="base_color"         type="color3" nodename="Tex_BaseColor" />
    <input name="metalness"          type="float"  value="1.0000" />
    <input name="specular_roughness" type="float"  value="0.2500" />
  </standard_surface>

  <!-- mix: mask=1 → layer visible (fg), mask=0 → previous shader visible (bg) -->
  <mix name="Mix_Gold_Foil" type="surfaceshader">
    <input name="fg"  type="surfaceshader" nodename="Shader_Gold_Foil" />
    <input name="bg"  type="surfaceshader" nodename="Base_color" />
    <input name="mix" type="float"         nodename="Mask_Gold_Foil" />
  </mix>
)";

// The shader argument is the last node of the chain, and it is the only part of the ending that
// varies. The document ends right after the closing tag, without a line break.
std::string mtlx_tail(const char *shader)
{
    return std::string("\n  <!-- Final surface material -->\n"
                       "  <surfacematerial name=\"Zentile_Material\" type=\"material\">\n"
                       "    <input name=\"surfaceshader\" type=\"surfaceshader\" nodename=\"") +
           shader + "\" />\n  </surfacematerial>\n\n</materialx>";
}

TEST(MaterialxWriter, OneMaskedLayerGolden)
{
    const QString path = test::test_output_dir() + QStringLiteral("/Label_Shader.mtlx");
    Json layers = Json::array({gold_layer("Gold Foil", "mask_Gold_Foil.png"), gold_layer("Unmasked", nullptr)});
    build_materialx_layered(path, dark_base(), layers, QStringLiteral("./textures"));
    EXPECT_EQ(test::read_text(path),
              test::platform_text(std::string(mtlx_head) + mtlx_gold_layer + mtlx_tail("Mix_Gold_Foil")));
}

// With nothing to mix, the material takes the base shader directly.
TEST(MaterialxWriter, NoMaskedLayerTakesBaseShader)
{
    const QString path = test::test_output_dir() + QStringLiteral("/Label_Shader.mtlx");
    build_materialx_layered(path, dark_base(), Json::array({gold_layer("Plain", nullptr)}),
                            QStringLiteral("./textures"));
    EXPECT_EQ(test::read_text(path), test::platform_text(std::string(mtlx_head) + mtlx_tail("Base_color")));
}

TEST(MaterialxWriter, DefaultsAndChain)
{
    const QString path = test::test_output_dir() + QStringLiteral("/Label_Shader.mtlx");
    Json a = Json::object({{"name", "A"}, {"_tex_name", "mask_A.png"}});
    Json b = Json::object({{"name", "B"}, {"_tex_name", "mask_B.png"}, {"roughness", 0.55556}});
    build_materialx_layered(path, Json::object(), Json::array({a, b}), QStringLiteral("./tx"));
    const std::string text = test::read_text(path);
    for (const char *want : {"value=\"0.7843, 0.7843, 0.7843\"", "type=\"float\" value=\"0.9000\"",
                             "type=\"float\"  value=\"0.2000\"", "type=\"float\"  value=\"0.5556\"",
                             "value=\"./tx/base.png\"", "value=\"./tx/mask_B.png\"",
                             "nodename=\"Base_color\" />", "\"bg\"  type=\"surfaceshader\" nodename=\"Mix_A\"",
                             "\"surfaceshader\" type=\"surfaceshader\" nodename=\"Mix_B\""}) {
        SCOPED_TRACE(want);
        EXPECT_NE(text.find(want), std::string::npos);
    }
}

TEST(MaterialxNames, StemsAreValidAndUnique)
{
    struct Case
    {
        const char *name;
        std::vector<QString> in;
        std::vector<std::string> out;
    };
    const Case cases[] = {
        {"plain", {QStringLiteral("Gold")}, {"Gold"}},
        {"blank", {QStringLiteral("Gold Foil")}, {"Gold_Foil"}},
        {"markup", {QStringLiteral("A&B \"q\" 'x' <y>")}, {"A_B__q___x___y_"}},
        {"dashes", {QStringLiteral("a--b")}, {"a__b"}},
        {"one per code point", {QString::fromUtf8("é😀")}, {"__"}},
        {"duplicates",
         {QStringLiteral("Gold"), QStringLiteral("Gold"), QStringLiteral("Gold")},
         {"Gold", "Gold_2", "Gold_3"}},
        {"collide after replacing",
         {QStringLiteral("Gold Foil"), QStringLiteral("Gold_Foil")},
         {"Gold_Foil", "Gold_Foil_2"}},
        {"suffix taken",
         {QStringLiteral("a"), QStringLiteral("a_2"), QStringLiteral("a")},
         {"a", "a_2", "a_3"}},
        {"empty", {QString()}, {""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(materialx_layer_stems(c.in), c.out);
    }
}

TEST(MaterialxNames, CommentsAndAttributesStayWellFormed)
{
    EXPECT_EQ(xml_comment_text(QStringLiteral("a--b---c-")), "a- -b- - -c-");
    EXPECT_EQ(xml_comment_text(QString::fromUtf8("x\ny\x01z")), "x_y_z");
    EXPECT_EQ(xml_attribute_text(QStringLiteral("a&b<c>d\"e'f")), "a&amp;b&lt;c&gt;d&quot;e&apos;f");
    EXPECT_EQ(xml_attribute_text(QString::fromUtf8("é")), "\xC3\xA9");
}

TEST(ShaderRecipe, Golden)
{
    const QString path = test::test_output_dir() + QStringLiteral("/Label_Recipe.json");
    Json layers = Json::array({gold_layer("Gold Foil", "mask_Gold_Foil.png"), gold_layer("Unmasked", nullptr)});
    build_shader_recipe_json(path, dark_base(), layers, QStringLiteral("./textures"),
                             QStringLiteral("Cylindrical"), QString::fromUtf8("Crème Brûlée"),
                             {QStringLiteral("Label"), QStringLiteral("Back")}, {});
    // Made with Python's json.dumps(indent=4, ensure_ascii=True).
    const char *expected = R"({
    "version": "1.3",
    "name": "Cr\u00e8me Br\u00fbl\u00e9e",
    "projection_type": "Cylindrical",
    "uv_correction": {
        "location": [
            0.0,
            0.0,
            0.0
        ],
        "scale": [
            1.0,
            1.0,
            1.0
        ]
    },
    "uv_bounds": null,
    "selected_groups": [
        "Label",
        "Back"
    ],
    "extra_groups": [],
    "base_material": {
        "texture": "./textures/base.png",
        "metallic": 0.0,
        "roughness": 0.9,
        "color": [
            0.021219,
            0.021219,
            0.021219
        ]
    },
    "layers": [
        {
            "name": "Gold Foil",
            "mask": "./textures/mask_Gold_Foil.png",
            "metallic": 1.0,
            "roughness": 0.25,
            "opacity": 0.5,
            "color": [
                1.0,
                0.57758,
                0.0
            ]
        }
    ]
})";
    EXPECT_EQ(test::read_text(path), test::platform_text(expected));
}

TEST(ShaderRecipe, NoMaskedLayerGivesEmptyList)
{
    const QString path = test::test_output_dir() + QStringLiteral("/Label_Recipe.json");
    build_shader_recipe_json(path, Json::object(), Json::array({gold_layer("x", nullptr)}),
                             QStringLiteral("./textures"), QStringLiteral("Planar"), QStringLiteral("P"), {},
                             {QStringLiteral("Cap")});
    const Json r = Json::parse(test::read_text(path));
    EXPECT_EQ(r["layers"], Json::array());
    EXPECT_EQ(r["selected_groups"], Json::array());
    EXPECT_EQ(r["extra_groups"], Json::array({"Cap"}));
    EXPECT_EQ(r["base_material"]["color"], Json::array({0.57758, 0.57758, 0.57758}));
    EXPECT_EQ(r["base_material"]["roughness"], 0.9);
    EXPECT_NE(test::read_text(path).find("\"layers\": []"), std::string::npos);
}

TEST(ShaderRecipe, LinearColourTable)
{
    const std::pair<int, double> cases[] = {{0, 0.0},        {10, 0.003035}, {11, 0.003347}, {40, 0.021219},
                                            {128, 0.215861}, {200, 0.57758}, {255, 1.0}};
    for (const auto &[c, want] : cases) {
        SCOPED_TRACE(c);
        EXPECT_EQ(linear_from_srgb8(c), want);
    }
}

TEST(MaterialWriters, BadValuesAndFailedWritesThrow)
{
    const QString dir = test::test_output_dir();
    const QString path = dir + QStringLiteral("/Label_Shader.mtlx");
    test::write_file(path, "old");
    Json bad = Json::object({{"name", "A"}, {"_tex_name", "m.png"}, {"metallic", "shiny"}});
    EXPECT_THROW(build_materialx_layered(path, Json::object(), Json::array({bad}), QStringLiteral("./t")),
                 Error);
    Json bad_rgb = Json::object({{"diffuse_rgb", Json::array({1, 2})}});
    EXPECT_THROW(build_shader_recipe_json(path, bad_rgb, Json::array(), QStringLiteral("./t"),
                                          QStringLiteral("Planar"), QStringLiteral("P"), {}, {}),
                 Error);
    EXPECT_EQ(test::read_file(path), QByteArray("old"));
    const QString missing = dir + QStringLiteral("/no/such/folder/x.mtlx");
    EXPECT_THROW(build_materialx_layered(missing, Json::object(), Json::array(), QStringLiteral("./t")), Error);
    EXPECT_THROW(build_shader_recipe_json(missing, Json::object(), Json::array(), QStringLiteral("./t"),
                                          QStringLiteral("Planar"), QStringLiteral("P"), {}, {}),
                 Error);
}

// Layer names that break naive documents: blanks, markup characters, quotes,
// comment dashes, duplicates, non-ASCII and an empty name.
std::vector<QString> awkward_documents(const QString &dir)
{
    // The order matters to the callers: the first set must be the single layer Gold, and the layer
    // counts in the MaterialX test follow these rows.
    const std::vector<std::vector<const char *>> sets = {
        {"Gold"},
        {"Gold Foil", "Silver Foil"},
        {"Salt & Pepper"},
        {"\"quoted\" 'single'", "<tag>"},
        {"cut--line", "---", "ends-"},
        {"Gold", "Gold", "Gold Foil", "Gold_Foil"},
        {"Crème", "金箔", ""},
        {},
    };
    std::vector<QString> files;
    int k = 0;
    for (const auto &names : sets) {
        Json layers = Json::array();
        int i = 0;
        // The counter keeps mask file names distinct even for equal layer names. The temporary
        // string lives until the end of the statement, long enough for gold_layer to store its
        // text in the Json.
        for (const char *n : names)
            layers.push_back(gold_layer(n, ("mask_" + std::to_string(i++) + ".png").c_str()));
        const QString path = dir + QStringLiteral("/doc_%1.mtlx").arg(k++);
        // The ampersand in the folder name makes the file attributes need escaping too, not just
        // the layer names.
        build_materialx_layered(path, dark_base(), layers, QStringLiteral("./tex & more"));
        files.push_back(path);
    }
    return files;
}

// Checks XML syntax alone, so wrong node types or values would pass here; the next test covers
// those.
TEST(MaterialxWriter, WellFormedForXmllint)
{
    ZT_REQUIRE_READER(test::xmllint_missing());
    for (const QString &f : awkward_documents(test::test_output_dir())) {
        SCOPED_TRACE(f.toStdString());
        const auto r = test::run_xmllint(f);
        EXPECT_TRUE(r.well_formed) << r.message.toStdString();
    }
}

TEST(MaterialxWriter, ValidatedByMaterialX)
{
    ZT_REQUIRE_READER(test::node_validators_missing());
    const QString dir = test::test_output_dir();
    const auto files = awkward_documents(dir);
    QStringList list;
    for (const QString &f : files)
        list << f;
    // Broken documents show that the checks can fail: an unknown node, a bad value.
    QByteArray unknown = test::read_file(files[0]);
    unknown.replace("<mix name", "<mixx name").replace("</mix>", "</mixx>");
    list << test::write_file(dir + QStringLiteral("/unknown_node.mtlx"), unknown);
    QByteArray bad_value = test::read_file(files[0]);
    bad_value.replace("value=\"1.0000\"", "value=\"shiny\"");
    list << test::write_file(dir + QStringLiteral("/bad_value.mtlx"), bad_value);
    auto checks = test::run_mtlxcheck(list);
    ASSERT_EQ(checks.size(), files.size() + 2);
    EXPECT_TRUE(checks[files.size()].read_ok);
    EXPECT_EQ(checks[files.size()].without_nodedef, QStringList{QStringLiteral("Mix_Gold")});
    EXPECT_TRUE(checks.back().read_ok);
    EXPECT_FALSE(checks.back().valid);
    checks.resize(files.size());
    const int layer_counts[] = {1, 2, 1, 2, 3, 4, 3, 0};
    for (size_t i = 0; i < checks.size(); ++i) {
        const auto &c = checks[i];
        SCOPED_TRACE(c.file.toStdString());
        EXPECT_TRUE(c.read_ok) << c.error.toStdString();
        EXPECT_TRUE(c.valid);
        EXPECT_TRUE(c.invalid_names.isEmpty()) << c.invalid_names.join(QStringLiteral(",")).toStdString();
        EXPECT_TRUE(c.without_nodedef.isEmpty()) << c.without_nodedef.join(QStringLiteral(",")).toStdString();
        // 5 fixed nodes, three per layer; every name once.
        EXPECT_EQ(c.nodes.size(), 5 + 3 * layer_counts[i]);
        EXPECT_EQ(c.nodes.size(), QSet<QString>(c.nodes.begin(), c.nodes.end()).size());
        EXPECT_EQ(c.material_shader.startsWith(QStringLiteral("Mix_")), layer_counts[i] > 0)
            << c.material_shader.toStdString();
    }
}

} // namespace
} // namespace zentile
