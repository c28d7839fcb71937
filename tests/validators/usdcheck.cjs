// Reads USD files with tinyusdz and prints one JSON line per file:
//   {"file", "layer_ok", "error", "meshes": [{"name", "path", "points", "faces",
//    "face_vertex_indices", "st", "st_indices", "st_interpolation"}],
//    "render_ok", "render_error", "render_meshes"}
// The mesh counts come from tinyusdz's own layer (its re-serialised parse result);
// render_* tell whether tinyusdz's render-scene conversion accepts the file.
// Usage: node usdcheck.cjs FILE...   Exit code 0 when every layer parsed, else 1.
'use strict';
const fs = require('fs'), path = require('path');
const { loadTinyusdz } = require('./tinyusdz_loader.cjs');

function arrayText(line) {
  const a = line.indexOf('['), b = line.lastIndexOf(']');
  return a >= 0 && b > a ? line.slice(a + 1, b).trim() : null;
}
const countTuples = t => (t ? (t.match(/\(/g) || []).length : 0);
const countInts = t => (t ? t.split(',').filter(s => s.trim() !== '').length : 0);

// Meshes of a layer printed by tinyusdz, with their paths and array sizes.
function meshesOf(text) {
  const lines = text.split(/\r?\n/);
  const stack = [];      // {name, type, depth}
  let depth = 0, pending = null;
  const meshes = [];
  let cur = null;
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i].trim();
    const def = line.match(/^def\s+(\w+)\s+"([^"]*)"/);
    if (def) pending = { type: def[1], name: def[2] };
    for (const ch of line) {
      if (ch === '{') {
        depth++;
        if (pending) {
          stack.push({ ...pending, depth });
          if (pending.type === 'Mesh') {
            cur = { name: pending.name, path: '/' + stack.map(s => s.name).join('/'),
                    points: 0, faces: 0, face_vertex_indices: 0, st: 0, st_indices: 0,
                    st_interpolation: null };
            meshes.push(cur);
          }
          pending = null;
        }
      } else if (ch === '}') {
        if (stack.length && stack[stack.length - 1].depth === depth) {
          const s = stack.pop();
          if (s.type === 'Mesh') cur = null;
        }
        depth--;
      }
    }
    if (!cur) continue;
    if (/\bpoints\s*=/.test(line)) cur.points = countTuples(arrayText(line));
    else if (/\bfaceVertexCounts\s*=/.test(line)) cur.faces = countInts(arrayText(line));
    else if (/\bfaceVertexIndices\s*=/.test(line)) cur.face_vertex_indices = countInts(arrayText(line));
    else if (/primvars:st:indices\s*=/.test(line)) cur.st_indices = countInts(arrayText(line));
    else if (/primvars:st\s*=/.test(line)) {
      cur.st = countTuples(arrayText(line));
      for (let j = i + 1; j < Math.min(lines.length, i + 4); j++) {
        const m = lines[j].match(/interpolation\s*=\s*"(\w+)"/);
        if (m) { cur.st_interpolation = m[1]; break; }
      }
    }
  }
  return meshes;
}

(async () => {
  const native = await loadTinyusdz();
  let allOk = true;
  for (const f of process.argv.slice(2)) {
    const out = { file: f, layer_ok: false, error: '', meshes: [], render_ok: false,
                  render_error: '', render_meshes: 0 };
    let bin;
    try { bin = new Uint8Array(fs.readFileSync(f)); } catch (e) { out.error = String(e); }
    if (bin) {
      const layer = new native.TinyUSDZLoaderNative();
      try { out.layer_ok = layer.loadAsLayerFromBinary(bin, path.basename(f)) === true; }
      catch (e) { out.error = String(e); }
      if (out.layer_ok) out.meshes = meshesOf(layer.layerToString() || '');
      else if (!out.error) { try { out.error = layer.error() || 'not parsed'; } catch (e) { out.error = 'not parsed'; } }
      const scene = new native.TinyUSDZLoaderNative();
      try { out.render_ok = scene.loadFromBinary(bin, path.basename(f)) === true; }
      catch (e) { out.render_error = String(e); }
      if (out.render_ok) out.render_meshes = scene.numMeshes();
      else if (!out.render_error) { try { out.render_error = scene.error() || 'not converted'; } catch (e) { out.render_error = 'not converted'; } }
    }
    if (!out.layer_ok) allOk = false;
    console.log(JSON.stringify(out));
  }
  process.exit(allOk ? 0 : 1);
})().catch(e => { console.log(JSON.stringify({ fatal: String(e) })); process.exit(2); });
