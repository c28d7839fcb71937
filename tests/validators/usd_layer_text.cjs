// Reads USD files (text or crate) with tinyusdz and prints, per file, one JSON line
// {"file", "ok", "error", "text"}: the layer as tinyusdz re-serialises it (USDA).
// Usage: node usd_layer_text.cjs FILE...
'use strict';
const fs = require('fs'), path = require('path');
const { loadTinyusdz } = require('./tinyusdz_loader.cjs');

loadTinyusdz().then(native => {
    for (const f of process.argv.slice(2)) {
        const u = new native.TinyUSDZLoaderNative();
        const ok = u.loadAsLayerFromBinary(new Uint8Array(fs.readFileSync(f)), path.basename(f));
        console.log(JSON.stringify({ file: f, ok: !!ok, error: ok ? '' : String(u.error()),
                                     text: ok ? u.layerToString() : '' }));
    }
}).catch(e => { console.error(String(e)); process.exit(1); });
