// Times tinyusdz reading a USDA file (parse into a layer, and the full load into
// its render scene), best of N runs after one warm-up. Prints one JSON line.
// Usage: node tinyusdz_read_time.cjs FILE [RUNS]
const fs = require('fs'), path = require('path');
const { loadTinyusdz } = require('../tests/validators/tinyusdz_loader.cjs');

(async () => {
    const native = await loadTinyusdz();
    const file = process.argv[2];
    const runs = Number(process.argv[3] || 3);
    const bytes = new Uint8Array(fs.readFileSync(file));
    const time = (how) => {
        let best = Infinity, ok = false;
        for (let i = 0; i <= runs; i++) {
            const u = new native.TinyUSDZLoaderNative();
            const t0 = performance.now();
            ok = u[how](bytes, path.basename(file));
            const t = performance.now() - t0;
            if (i > 0) best = Math.min(best, t);
            if (u.delete) u.delete();
        }
        return { ok, best_ms: best };
    };
    const layer = time('loadAsLayerFromBinary');
    const full = time('loadFromBinary');
    console.log(JSON.stringify({ layer, full }));
})().catch(e => { console.log(JSON.stringify({ error: String(e) })); process.exit(1); });
