// Loads the tinyusdz web build from node_modules into Node and resolves to its module
// (TinyUSDZLoaderNative and friends), with the module's own printing silenced.
// Shared by usdcheck.cjs, usd_meshes.cjs and bench/tinyusdz_read_time.cjs.
'use strict';
const fs = require('fs'), path = require('path'), vm = require('vm');

function loadTinyusdz() {
  const dir = path.resolve(__dirname, 'node_modules/tinyusdz');
  let src = fs.readFileSync(path.join(dir, 'tinyusdz.js'), 'utf8');
  // The package is a web build: hide Node from it and take the factory from a global.
  src = src.replace(/import\.meta\.url/g, JSON.stringify('http://localhost/tinyusdz.js'))
           .replace(/export default Module;\s*$/, 'globalThis.__M = Module;');
  const ctx = { window: {}, console, WebAssembly, TextDecoder, TextEncoder, URL, setTimeout,
                clearTimeout, setInterval, clearInterval, crypto: require('crypto').webcrypto,
                performance };
  ctx.globalThis = ctx; ctx.self = ctx;
  vm.createContext(ctx);
  vm.runInContext(src, ctx);
  const wasmBinary = fs.readFileSync(path.join(dir, 'tinyusdz.wasm'));
  return ctx.__M({ wasmBinary, print: () => {}, printErr: () => {} });
}

module.exports = { loadTinyusdz };
