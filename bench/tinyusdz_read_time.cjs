// Times tinyusdz reading a USDA file: the parse into a layer and the full load into
// its render scene, from the file's bytes in memory. After one warm-up of each it
// prints "ready"; then each line read from stdin runs one of each and prints their
// times as one JSON line, so that the caller runs them in turn with its own reads.
// Usage: node tinyusdz_read_time.cjs FILE
const fs = require('fs'), path = require('path'), readline = require('readline');
const { loadTinyusdz } = require('../tests/validators/tinyusdz_loader.cjs');

(async () => {
    const native = await loadTinyusdz();
    const file = process.argv[2];
    const bytes = new Uint8Array(fs.readFileSync(file));
    const once = (how) => {
        const u = new native.TinyUSDZLoaderNative();
        const t0 = performance.now();
        const ok = u[how](bytes, path.basename(file));
        const t = performance.now() - t0;
        if (u.delete) u.delete();
        return { ok: Boolean(ok), ms: t };
    };
    once('loadAsLayerFromBinary');
    once('loadFromBinary');
    console.log('ready');
    const lines = readline.createInterface({ input: process.stdin });
    for await (const _ of lines) {
        const layer = once('loadAsLayerFromBinary');
        const full = once('loadFromBinary');
        console.log(JSON.stringify({ layer, full }));
    }
})().catch(e => { console.log(JSON.stringify({ error: String(e) })); process.exit(1); });
