// Reads MaterialX documents with the MaterialX core library and prints one JSON
// line per file: {"file", "read_ok", "valid", "error", "nodes": [names],
// "invalid_names": [names], "material_shader"}.
// Usage: node mtlxcheck.cjs FILE...   Exit code 0 when every file read and validated.
'use strict';
const fs = require('fs'), path = require('path');

function loadFactory() {
  const dir = path.resolve(__dirname, 'node_modules/@needle-tools/materialx/bin');
  const file = path.join(dir, 'JsMaterialXCore.js');
  // An ES module build: drop its export and run it as CommonJS.
  const src = fs.readFileSync(file, 'utf8').replace(/export default MaterialX;\s*$/, '');
  const m = { exports: {} };
  new Function('module', 'exports', 'require', '__filename', '__dirname', src)(
    m, m.exports, require, file, dir);
  return { MX: m.exports, dir };
}

(async () => {
  const { MX, dir } = loadFactory();
  const mx = await MX({ locateFile: f => path.join(dir, f), print: () => {}, printErr: () => {} });
  let allOk = true;
  for (const f of process.argv.slice(2)) {
    const out = { file: f, read_ok: false, valid: false, error: '', nodes: [], invalid_names: [],
                  material_shader: null };
    try {
      const doc = mx.createDocument();
      await mx.readFromXmlString(doc, fs.readFileSync(f, 'utf8'));
      out.read_ok = true;
      out.valid = doc.validate() === true;
      for (const n of doc.getNodes()) {
        const name = n.getName();
        out.nodes.push(name);
        if (!mx.isValidName(name)) out.invalid_names.push(name);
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
