// The web page on folders of many small pairs, against the least a page must do with the same
// folder, in the same browser and the same run:
//   - the page: a real drag of the folder onto it, from the drop until its verdict shows;
//   - the floor: the same drag onto a bare handler of the same page, which only takes the
//     folder's files from the browser (its entries, then each entry's File) and has a worker read
//     every one of them whole, by the fastest of the candidate reads of that run;
//   - the native checker on the same folder (`quenmarl-check --json --why FOLDER`), as information.
// The candidate reads, each a side of its own in the alternating runs: one `await
// file.arrayBuffer()` after another; `arrayBuffer()` of all files at once; in batches of 64;
// `FileReaderSync.readAsArrayBuffer` in a loop; and a stream read of each file, chunk by chunk,
// straight into a WebAssembly memory (a reader cannot fill a view of such memory itself: its
// buffer cannot be transferred). Every candidate lands the bytes in a WebAssembly memory, as the module needs
// them.
import {spawnSync} from 'node:child_process';
import {copyFileSync, existsSync, mkdirSync, readdirSync, rmSync} from 'node:fs';
import {join} from 'node:path';

// The bare worker: reads the files it is handed by the candidate it is told, into one memory.
const BARE_WORKER = `
const memory = new WebAssembly.Memory({initial: 1});
let used = 0;
function room(n) {
  const need = used + n - memory.buffer.byteLength;
  if (need > 0) memory.grow(Math.ceil(need / 65536));
  const at = used;
  used += n;
  return at;
}
const put = (buffer) => {
  const at = room(buffer.byteLength);
  new Uint8Array(memory.buffer, at, buffer.byteLength).set(new Uint8Array(buffer));
};
const candidates = {
  sequential: async (files) => { for (const f of files) put(await f.arrayBuffer()); },
  parallel: async (files) => { for (const b of await Promise.all(files.map((f) => f.arrayBuffer()))) put(b); },
  batches64: async (files) => {
    for (let i = 0; i < files.length; i += 64) {
      for (const b of await Promise.all(files.slice(i, i + 64).map((f) => f.arrayBuffer()))) put(b);
    }
  },
  readerSync: async (files) => { const r = new FileReaderSync(); for (const f of files) put(r.readAsArrayBuffer(f)); },
  streamInto: async (files) => {
    for (const f of files) {
      const reader = f.stream().getReader();
      for (let at = room(f.size); ;) {
        const {done, value} = await reader.read();
        if (done) break;
        new Uint8Array(memory.buffer, at, value.byteLength).set(value);
        at += value.byteLength;
      }
    }
  },
};
onmessage = async (e) => {
  used = 0;
  await candidates[e.data.how](e.data.files);
  postMessage(used);
};`;

export const CANDIDATES = ['sequential', 'parallel', 'batches64', 'readerSync', 'streamInto'];

// Writes `count` copies of one acceptable pair into DIR/Many<count>, once.
export function manyFolder(dir, count, mdl, tex) {
  const folder = join(dir, `Many${count}`);
  if (existsSync(folder) && readdirSync(folder).length === 2 * count) return folder;
  rmSync(folder, {recursive: true, force: true});
  mkdirSync(folder, {recursive: true});
  for (let i = 0; i < count; i += 1) {
    const base = join(folder, `p${String(i).padStart(5, '0')}`);
    copyFileSync(mdl, `${base}.mdl`);
    copyFileSync(tex, `${base}.tex`);
  }
  return folder;
}

// Installs the bare drop handler in the page: while window.benchBare names a candidate, a drop
// goes to it instead of the page.
export async function installBare(page) {
  await page.evaluate((code) => {
    window.benchBareFolder = new Worker(URL.createObjectURL(new Blob([code], {type: 'text/javascript'})));
    window.benchBare = null;
    const entries = (dir) => new Promise((resolve, reject) => {
      const reader = dir.createReader();
      const all = [];
      const next = () => reader.readEntries((batch) => {
        if (batch.length === 0) resolve(all);
        else { all.push(...batch); next(); }
      }, reject);
      next();
    });
    document.addEventListener('drop', (e) => {
      if (window.benchBare === null) return;
      e.preventDefault();
      e.stopImmediatePropagation();
      const t0 = performance.now();
      const how = window.benchBare;
      const dir = e.dataTransfer.items[0].webkitGetAsEntry();
      entries(dir).then((children) => Promise.all(children.filter((c) => c.isFile)
        .map((c) => new Promise((ok, bad) => c.file(ok, bad))))).then((files) => {
        const handed = performance.now() - t0;
        window.benchBareFolder.onmessage = (m) => {
          window.benchBareResult = {ms: performance.now() - t0, handed, bytes: m.data};
        };
        window.benchBareFolder.postMessage({how, files});
      });
    }, true);
  }, BARE_WORKER);
}

async function drag(cdp, path) {
  const data = {items: [], files: [path], dragOperationsMask: 1};
  for (const type of ['dragEnter', 'dragOver', 'drop']) {
    await cdp.send('Input.dispatchDragEvent', {type, x: 300, y: 300, data});
  }
}

export async function bareRun(page, cdp, path, how) {
  await page.evaluate((how) => { window.benchBare = how; window.benchBareResult = null; }, how);
  await drag(cdp, path);
  await page.waitForFunction(() => window.benchBareResult !== null, {timeout: 0, polling: 1});
  return page.evaluate(() => { window.benchBare = null; return window.benchBareResult; });
}

// The page's own drop: from the drop event to the verdict (the page's state "done").
export async function pageRun(page, cdp, path) {
  await page.evaluate(() => { window.benchDone = null; document.body.dataset.state = 'armed'; });
  await drag(cdp, path);
  await page.waitForFunction(() => window.benchDone !== null, {timeout: 0, polling: 1});
  return page.evaluate(() => ({ms: window.benchDone - window.benchDrop, out: window.quenmarlCheck.jsonLines()}));
}

export function nativeRun(check, cwd, name) {
  const t0 = process.hrtime.bigint();
  const r = spawnSync(check, ['--json', '--why', name], {cwd, encoding: 'utf8', maxBuffer: 1 << 30});
  const t1 = process.hrtime.bigint();
  if (r.status !== 0 && r.status !== 1) throw new Error(`quenmarl-check failed: ${r.stderr}`);
  return {ms: Number(t1 - t0) / 1e6, out: r.stdout};
}
