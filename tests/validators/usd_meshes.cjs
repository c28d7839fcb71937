// Reads USDA files with tinyusdz and prints, per file, the Mesh prims as tinyusdz
// holds them: one JSON line {"file", "ok", "error", "meshes": [...]}, each mesh with
// its path, whether the default traversal reaches it (every prim on the way defined
// with "def" and not inactive), the point count, counts, indices and the "st"
// primvar (values, interpolation, indices; null when absent or blocked).
// The mesh data comes from tinyusdz's own re-serialisation of the layer it parsed,
// which prints one property per line.
// Usage: node usd_meshes.cjs FILE...
const fs = require('fs'), path = require('path');
const { loadTinyusdz } = require('./tinyusdz_loader.cjs');

function numbers(text) {
    const m = text.match(/[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?|[-+]?inf|nan/g);
    return m ? m.map(Number) : [];
}

// The bracketed array that starts at text[i] (text[i] === '[').
function arrayAt(text, i) {
    let depth = 0;
    for (let j = i; j < text.length; j++) {
        if (text[j] === '[') depth++;
        else if (text[j] === ']' && --depth === 0) return text.slice(i, j + 1);
    }
    return null;
}

function meshesOf(layerText) {
    const lines = layerText.split(/\r?\n/);
    const frames = [];      // open braces: {prim, variant}
    let parens = 0;         // open parentheses (metadata, tuples)
    let pending = null;     // a prim statement whose '{' has not come yet
    let lastAttr = null;    // the attribute whose metadata may follow
    const meshes = [];
    const top = () => (frames.length ? frames[frames.length - 1] : null);
    const inVariant = () => frames.some(f => f.variant);
    const curPrim = () => { for (let i = frames.length - 1; i >= 0; i--) if (frames[i].prim) return frames[i].prim; return null; };
    for (let li = 0; li < lines.length; li++) {
        let line = lines[li].trim();
        const prim = parens === 0 && line.match(/^(def|over|class)\s+(?:([A-Za-z_][\w:]*)\s+)?"([^"]*)"/);
        if (prim) {
            const parent = curPrim();
            pending = { spec: prim[1], type: prim[2] || '', name: prim[3],
                        path: (parent ? parent.path : '') + '/' + prim[3],
                        parentReached: parent ? parent.reached : true, active: true,
                        variant: inVariant() };
            lastAttr = null;
        } else if (pending && parens > 0 && /^active\s*=\s*(false|0)\b/.test(line)) {
            pending.active = false;
        } else if (parens > 0 && lastAttr) {
            const im = line.match(/^interpolation\s*=\s*"([^"]*)"/);
            if (im) lastAttr.interpolation = im[1];
        } else if (parens === 0 && top() && top().prim && top().prim.mesh) {
            const attr = line.match(/^(?:custom\s+)?(?:uniform\s+)?([\w\[\]]+)\s+([\w:]+)\s*=\s*(.*)$/);
            if (attr) {
                const name = attr[2];
                const rest = attr[3].trim();
                let arr = null;
                if (rest.startsWith('[')) {
                    let text = rest;
                    while (arrayAt(text, 0) === null && li + 1 < lines.length) text += '\n' + lines[++li];
                    arr = arrayAt(text, 0);
                    line = text; // scanned below for parentheses
                }
                const m = top().prim.mesh;
                lastAttr = { name, interpolation: null, mesh: m };
                if (name === 'points' && arr) m.points = numbers(arr).length / 3;
                else if (name === 'faceVertexCounts' && arr) m.faceVertexCounts = numbers(arr);
                else if (name === 'faceVertexIndices' && arr) m.faceVertexIndices = numbers(arr);
                else if (name === 'primvars:st') { m.st = arr ? numbers(arr) : null; m._st = lastAttr; }
                else if (name === 'primvars:st:indices') m.st_indices = arr ? numbers(arr) : null;
            }
        }
        // braces and parentheses outside strings
        for (let i = 0; i < line.length; i++) {
            const c = line[i];
            if (c === '"' || c === "'") {
                const triple = line.startsWith(c.repeat(3), i);
                const close = triple ? c.repeat(3) : c;
                let j = i + close.length;
                for (; j < line.length; j++) {
                    if (line[j] === '\\') { j++; continue; }
                    if (line.startsWith(close, j)) break;
                }
                i = j + close.length - 1;
            } else if (c === '(') parens++;
            else if (c === ')') parens--;
            else if (c === '{') {
                if (pending && parens === 0) {
                    const p = pending;
                    p.reached = p.parentReached && p.spec === 'def' && p.active;
                    if (p.type === 'Mesh' && !p.variant) {
                        p.mesh = { path: p.path, name: p.name, traversed: p.reached, points: null,
                                   faceVertexCounts: null, faceVertexIndices: null, st: null,
                                   st_interpolation: null, st_indices: null };
                        meshes.push(p.mesh);
                    }
                    frames.push({ prim: p, variant: false });
                    pending = null;
                } else {
                    frames.push({ prim: null, variant: /^variantSet\b/.test(line) });
                }
            } else if (c === '}') frames.pop();
        }
    }
    for (const m of meshes) {
        if (m._st) m.st_interpolation = m._st.interpolation;
        delete m._st;
    }
    return meshes;
}

(async () => {
    const native = await loadTinyusdz();
    for (const f of process.argv.slice(2)) {
        const out = { file: f, ok: false, error: '', meshes: [] };
        try {
            const u = new native.TinyUSDZLoaderNative();
            const ok = u.loadAsLayerFromBinary(new Uint8Array(fs.readFileSync(f)), path.basename(f));
            out.ok = ok === true;
            try { out.error = u.error() || ''; } catch (e) { /* no message */ }
            if (out.ok) out.meshes = meshesOf(u.layerToString() || '');
        } catch (e) {
            out.error = String(e);
        }
        console.log(JSON.stringify(out));
    }
})().catch(e => { console.log(JSON.stringify({ fatal: String(e) })); process.exit(2); });
