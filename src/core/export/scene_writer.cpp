#include "core/export/scene_writer.h"

#include "core/export/geometry_writers.h"
#include "core/export/material_writers.h"
#include "core/util/text_output.h"
#include "core/util/numbers.h"
#include "core/util/text.h"

#include <string>
#include <vector>

namespace zentile {

QString build_usd_scene_layered(const QString &usd_path, const MeshData &scene_mesh, const Json &base_material,
                                const QString &texture_prefix)
{
    const MeshData mesh = usd_mesh_faces(scene_mesh);
    const std::string metallic = format_fixed(material_value(base_material, "metallic", 0.0), 4);
    const std::string roughness = format_fixed(material_value(base_material, "roughness", 0.9), 4);
    const std::string mat = "</World/Materials/Base_Material/";

    std::vector<std::string> l;
    l.emplace_back("#usda 1.0");
    l.emplace_back("(");
    l.emplace_back("    defaultPrim = \"World\"");
    l.emplace_back("    upAxis = \"Y\"");
    l.emplace_back("    metersPerUnit = 0.01");
    l.emplace_back(")");
    l.emplace_back();
    l.emplace_back("def Xform \"World\"");
    l.emplace_back("{");
    l.emplace_back("    def Xform \"Model\" (");
    l.emplace_back("    ){");
    l.emplace_back("        rel material:binding = </World/Materials/Base_Material>");
    l.emplace_back("        ");
    if (!mesh.points.empty()) {
        l.emplace_back("        def Mesh \"Mesh\"");
        l.emplace_back("        {");
        l.push_back("            point3f[]  points = [" + usda_points(mesh.points) + "]");
        l.push_back("            int[]      faceVertexCounts   = [" + usda_ints(mesh.face_vertex_counts) + "]");
        l.push_back("            int[]      faceVertexIndices  = [" + usda_ints(mesh.face_vertex_indices) +
                    "]");
        append_usda_uv_primvars(l, mesh, "            ");
        l.emplace_back("            uniform token subdivisionScheme = \"none\"");
        l.emplace_back("        }");
    }
    l.emplace_back("    }");
    l.emplace_back();
    l.emplace_back("    def Scope \"Materials\"");
    l.emplace_back("    {");
    l.emplace_back("        def Material \"Base_Material\"");
    l.emplace_back("        {");
    l.push_back("            token outputs:surface.connect = " + mat + "PBRShader.outputs:surface>");
    l.emplace_back();
    l.emplace_back("            def Shader \"PrimvarReader\"");
    l.emplace_back("            {");
    l.emplace_back("                uniform token info:id = \"UsdPrimvarReader_float2\"");
    l.emplace_back("                token  inputs:varname = \"st\"");
    l.emplace_back("                float2 outputs:result");
    l.emplace_back("            }");
    l.emplace_back("            ");
    l.emplace_back("            def Shader \"UVTransform\"");
    l.emplace_back("            {");
    l.emplace_back("                uniform token info:id = \"UsdTransform2d\"");
    l.push_back("                float2 inputs:in.connect = " + mat + "PrimvarReader.outputs:result>");
    l.emplace_back("                float2 inputs:scale = (1.000000, 1.000000)");
    l.emplace_back("                float2 inputs:translation = (0.000000, 0.000000)");
    l.emplace_back("                float2 outputs:result");
    l.emplace_back("            }");
    l.emplace_back();
    l.emplace_back("            def Shader \"BaseColorTex\"");
    l.emplace_back("            {");
    l.emplace_back("                uniform token info:id = \"UsdUVTexture\"");
    l.push_back("                asset  inputs:file  = @" + u8(texture_prefix) + "/base.png@");
    l.emplace_back("                token  inputs:wrapS = \"repeat\"");
    l.emplace_back("                token  inputs:wrapT = \"repeat\"");
    l.push_back("                float2 inputs:st.connect = " + mat + "UVTransform.outputs:result>");
    l.emplace_back("                color3f outputs:rgb");
    l.emplace_back("                float   outputs:a");
    l.emplace_back("            }");
    l.emplace_back();
    l.emplace_back("            def Shader \"PBRShader\"");
    l.emplace_back("            {");
    l.emplace_back("                uniform token info:id = \"UsdPreviewSurface\"");
    l.push_back("                color3f inputs:diffuseColor.connect  = " + mat + "BaseColorTex.outputs:rgb>");
    l.push_back("                float   inputs:opacity.connect       = " + mat + "BaseColorTex.outputs:a>");
    l.push_back("                float   inputs:metallic              = " + metallic);
    l.push_back("                float   inputs:roughness             = " + roughness);
    l.emplace_back("                int     inputs:useSpecularWorkflow   = 0");
    l.emplace_back("                token   outputs:surface");
    l.emplace_back("            }");
    l.emplace_back("        }");
    l.emplace_back("    }");
    l.emplace_back("}");
    write_file_atomic(usd_path, join_lines(l, platform_line_separator(), true));
    return usd_path;
}

} // namespace zentile
