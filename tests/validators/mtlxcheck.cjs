// Reads MaterialX documents with MaterialX, imports its standard data library and
// prints one JSON line per file: {"file", "read_ok", "valid", "error",
// "nodes": [names], "invalid_names": [names], "without_nodedef": [names],
// "material_shader"}. "valid" is Document::validate() with the library imported,
// so every node must also match a standard node definition.
// Usage: node mtlxcheck.cjs FILE...   Exit code 0 when every file read and validated.
'use strict';
const fs = require('fs'), path = require('path');

function loadFactory() {
  const dir = path.resolve(__dirname, 'node_modules/@needle-tools/materialx/bin');
  // The shader-generation build: the core plus the standard data library.
  const file = path.join(dir, 'JsMaterialXGenShader.js');
  // An ES module build: drop its export and run it as CommonJS.
  const src = fs.readFileSync(file, 'utf8').replace(/export default MaterialX;\s*$/, '');
  const m = { exports: {} };
  new Function('module', 'exports', 'require', '__filename', '__dirname', src)(
    m, m.exports, require, file, dir);
  return { MX: m.exports, dir };
}

(async () => {
  const { MX, dir } = loadFactory();
  // The package ships the library bundle as ".data.txt".
  const mx = await MX({ locateFile: f => path.join(dir, f.endsWith('.data') ? f + '.txt' : f),
                        print: () => {}, printErr: () => {} });
  const stdlib = mx.loadStandardLibraries(new mx.GenContext(mx.EsslShaderGenerator.create()));
  let allOk = true;
  for (const f of process.argv.slice(2)) {
    const out = { file: f, read_ok: false, valid: false, error: '', nodes: [], invalid_names: [],
                  without_nodedef: [], material_shader: null };
    try {
      const doc = mx.createDocument();
      await mx.readFromXmlString(doc, fs.readFileSync(f, 'utf8'));
      out.read_ok = true;
      doc.importLibrary(stdlib);
      out.valid = doc.validate() === true;
      for (const n of doc.getNodes()) {
        const name = n.getName();
        out.nodes.push(name);
        if (!mx.isValidName(name)) out.invalid_names.push(name);
        if (!n.getNodeDef()) out.without_nodedef.push(name);
        if (n.getCategory() === 'surfacematerial') {
          const inp = n.getInput('surfaceshader');
          if (inp) out.material_shader = inp.getNodeName();
        }
      }
    } catch (e) {
      out.error = typeof e === 'number' && mx.getExceptionMessage ? mx.getExceptionMessage(e)
                                                                  : String(e);
    }
    if (!out.read_ok || !out.valid) allOk = false;
    console.log(JSON.stringify(out));
  }
  process.exit(allOk ? 0 : 1);
})().catch(e => { console.log(JSON.stringify({ fatal: String(e) })); process.exit(2); });
