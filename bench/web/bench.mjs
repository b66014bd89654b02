// The web page against the native checker on one 32 MiB model file, in the same run:
//   - whole runs: a real drag of the file onto the page in headless Chromium, from the drop to the
//     page's verdict (read in the worker, copy into the module, judge, show), against
//     `quenmarl-check --json --why FILE` as a process (start, read, judge, print);
//   - judging alone: the module's call for a file given by itself, in the page, against the same
//     core calls natively (web-judge-bench).
//   - the page's drop over a bare read of the same file in a worker of the page and the judging.
// Runs alternate between the sides (native, page, bare read, minimal reader); a figure is a
// ratio of medians, or over the bare read the median of the per-run ratios. Prints the figures
// as lines "@row\tfigure\tvalue\tgoal\tmet" and "@note\ttext" for scripts/bench.sh.
//
//   node bench.mjs --site DIR --check QUENMARL_CHECK --judge WEB_JUDGE_BENCH --file MODEL [--reader MINIMAL_READER]
//                  [--chromium PATH] [--runs N]
import {spawnSync} from 'node:child_process';
import {statSync} from 'node:fs';
import {createRequire} from 'node:module';
import {basename, dirname, resolve} from 'node:path';
import {parseArgs} from 'node:util';
import {serve} from '../../web/serve.mjs';
import {CANDIDATES, bareRun as bareFolderRun, installBare, manyFolder, nativeRun as nativeFolderRun,
        pageRun as pageFolderRun} from './many.mjs';

// puppeteer-core is installed with the web page's test, in web/node_modules.
const puppeteer = createRequire(new URL('../../web/package.json', import.meta.url))('puppeteer-core');

const {values: opt} = parseArgs({options: {
  site: {type: 'string'}, check: {type: 'string'}, judge: {type: 'string'}, file: {type: 'string'},
  reader: {type: 'string'}, pairs: {type: 'string', default: '1000,5000'}, 'pair-runs': {type: 'string', default: '9'},
  chromium: {type: 'string', default: '/usr/bin/chromium'}, runs: {type: 'string', default: '31'},
}});
for (const k of ['site', 'check', 'judge', 'file']) {
  if (!opt[k]) throw new Error(`--${k} is required`);
  opt[k] = resolve(opt[k]);
}
if (opt.reader) opt.reader = resolve(opt.reader);
const runs = Number(opt.runs);
const size = statSync(opt.file).size;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (v) => `${v.toFixed(2)} ms`;

// Run beside the file and given its name, the checker prints the same path as the page.
function nativeRun() {
  const t0 = process.hrtime.bigint();
  const r = spawnSync(opt.check, ['--json', '--why', basename(opt.file)], {cwd: dirname(opt.file), encoding: 'utf8'});
  const t1 = process.hrtime.bigint();
  if (r.status !== 0 && r.status !== 1) throw new Error(`quenmarl-check failed: ${r.stderr}`);
  return {ms: Number(t1 - t0) / 1e6, out: r.stdout};
}

// The least a program must do with the file: `minimal-reader FILE` opens it, asks its size,
// reads it whole and closes it.
function readerRun() {
  const t0 = process.hrtime.bigint();
  const r = spawnSync(opt.reader, [opt.file]);
  const t1 = process.hrtime.bigint();
  if (r.status !== 0) throw new Error(`minimal-reader failed: ${r.stderr}`);
  return {ms: Number(t1 - t0) / 1e6};
}

const {server, url} = await serve(opt.site);
const browser = await puppeteer.launch({executablePath: opt.chromium, headless: true,
                                        args: ['--no-sandbox', '--disable-gpu']});
try {
  const page = await browser.newPage();
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.state === 'idle', {timeout: 0});
  const cdp = await page.createCDPSession();
  // The drop's time and the verdict's, taken in the page itself.
  await page.evaluate(() => {
    document.addEventListener('drop', () => { window.benchDrop = performance.now(); }, true);
    new MutationObserver(() => {
      if (document.body.dataset.state === 'done') window.benchDone = performance.now();
    }).observe(document.body, {attributes: true, attributeFilter: ['data-state']});
  });

  async function pageRun() {
    await page.evaluate(() => { window.benchDone = null; document.body.dataset.state = 'armed'; });
    const data = {items: [], files: [opt.file], dragOperationsMask: 1};
    for (const type of ['dragEnter', 'dragOver', 'drop']) {
      await cdp.send('Input.dispatchDragEvent', {type, x: 300, y: 300, data});
    }
    await page.waitForFunction(() => window.benchDone !== null, {timeout: 0});
    return page.evaluate(() => ({ms: window.benchDone - window.benchDrop, out: window.quenmarlCheck.jsonLines()}));
  }

  // The dropped file once more, chosen in an input of the page: the bare read and the judging alone use it.
  const input = await page.evaluateHandle(() => {
    const i = document.createElement('input');
    i.type = 'file';
    i.id = 'bench-file';
    i.hidden = true;  // out of the way of the drops
    document.body.append(i);
    return i;
  });
  await input.uploadFile(opt.file);
  // The least a page must do with the dropped file besides judging it: hand the file to a
  // worker, read it whole there and copy it into memory of its own (as into the module's memory),
  // then answer. Timed in the page, a side of its own in the alternating runs.
  await page.evaluate(() => {
    const code = `let room = null;
      onmessage = async (e) => {
        const buffer = await e.data.arrayBuffer();
        if (!room || room.length < buffer.byteLength) room = new Uint8Array(buffer.byteLength);
        room.set(new Uint8Array(buffer));
        postMessage(buffer.byteLength);
      };`;
    window.benchBareWorker = new Worker(URL.createObjectURL(new Blob([code], {type: 'text/javascript'})));
  });
  const bareRun = () => page.evaluate(() => new Promise((done) => {
    const file = document.getElementById('bench-file').files[0];
    const t0 = performance.now();
    window.benchBareWorker.onmessage = () => done(performance.now() - t0);
    window.benchBareWorker.postMessage(file);
  }));
  await bareRun();
  const native = [];
  const inPage = [];
  const want = nativeRun().out;
  let sameOutput = (await pageRun()).out === want;
  const reader = [];
  const bareReads = [];
  const sides = opt.reader ? ['native', 'page', 'bare', 'reader'] : ['native', 'page', 'bare'];
  for (let i = 0; i < runs; i += 1) {
    // The order turns from run to run.
    const order = sides.map((_, k) => sides[(k + i) % sides.length]);
    for (const side of order) {
      if (side === 'reader') {
        reader.push(readerRun().ms);
        continue;
      }
      if (side === 'bare') {
        bareReads.push(await bareRun());
        continue;
      }
      const r = side === 'native' ? nativeRun() : await pageRun();
      (side === 'native' ? native : inPage).push(r.ms);
      sameOutput &&= r.out === want;
    }
  }

  // Judging alone: the module's own call on bytes already in its memory, in a page of the site.
  const wasmTimes = await page.evaluate(async (reps) => {
    const file = document.getElementById('bench-file').files[0];
    const bytes = new Uint8Array(await file.arrayBuffer());
    const {instance} = await WebAssembly.instantiate(await (await fetch('quenmarl-check.wasm')).arrayBuffer(), {});
    const x = instance.exports;
    x._initialize();
    const name = new TextEncoder().encode(file.name);
    const namePtr = x.qc_alloc(name.length);
    new Uint8Array(x.memory.buffer).set(name, namePtr);
    const ptr = x.qc_alloc(bytes.length);
    new Uint8Array(x.memory.buffer).set(bytes, ptr);
    const times = [];
    for (let i = 0; i < reps; i += 1) {
      const t0 = performance.now();
      x.qc_file(0, namePtr, name.length, 0, ptr, bytes.length);
      times.push(performance.now() - t0);
    }
    return times;
  }, Math.max(runs, 21));
  const judgeNative = spawnSync(opt.judge, [opt.file, String(Math.max(runs, 21))], {encoding: 'utf8'});
  if (judgeNative.status !== 0) throw new Error(`web-judge-bench failed: ${judgeNative.stderr}`);
  const nativeJudge = Number(judgeNative.stdout.trim());

  const whole = median(inPage) / median(native);
  const judged = median(wasmTimes) / nativeJudge;
  const mib = (size / 1048576).toFixed(0);
  // Per run: the page's drop over that run's bare read and the judging's median.
  const bare = median(bareReads) + median(wasmTimes);
  const overBare = median(inPage.map((t, i) => t / (bareReads[i] + median(wasmTimes))));
  console.log(['@row', `web page, ${mib} MiB model dropped: drop to verdict / a bare read of the file in a worker ` +
               'and the module\'s judging, in the same page',
               `${overBare.toFixed(2)} (${ms(median(inPage))} / ${ms(bare)}: the read ${ms(median(bareReads))}, ` +
               `the judging ${ms(median(wasmTimes))})`, '<= 1.2',
               overBare <= 1.2 && sameOutput ? 'met' : 'NOT MET'].join('\t'));
  console.log(['@row', `web page, ${mib} MiB model dropped: drop to verdict / native quenmarl-check run`,
               `${whole.toFixed(2)} (${ms(median(inPage))} / ${ms(median(native))}); the browser's bare read of ` +
               `the file alone is ${(median(bareReads) / median(native)).toFixed(2)} times the native run`,
               '(information)', '-'].join('\t'));
  if (opt.reader) {
    const overReader = median(inPage) / median(reader);
    console.log(['@row', `web page, ${mib} MiB model dropped: drop to verdict / a minimal native reader of the file ` +
                 '(open, size, one read, close) as a process',
                 `${overReader.toFixed(2)} (${ms(median(inPage))} / ${ms(median(reader))}; the native checker ` +
                 `${(median(native) / median(reader)).toFixed(2)})`, '(information)', '-'].join('\t'));
  }
  console.log(['@row', `web page, ${mib} MiB model: judging in WebAssembly / native judging`,
               `${judged.toFixed(2)} (${ms(median(wasmTimes))} / ${ms(nativeJudge)})`, '<= 3',
               judged <= 3 ? 'met' : 'NOT MET'].join('\t'));
  console.log(['@note', `web page: ${runs} alternating runs of each side on a ${size}-byte model; the page's ` +
               `JSON lines ${sameOutput ? 'equalled' : 'DIFFERED FROM'} the checker's in every run; ` +
               `${Math.max(runs, 21)} judging calls per side`].join('\t'));

  // Folders of many small pairs: copies of the fixture's acceptable pair beside the large model.
  await installBare(page);
  const pairRuns = Number(opt['pair-runs']);
  const here = dirname(opt.file);
  for (const count of opt.pairs.split(',').filter((c) => c !== '').map(Number)) {
    const folder = manyFolder(dirname(here), count, resolve(here, 'Wolf.mdl'), resolve(here, 'Wolf.tex'));
    const cwd = dirname(folder);
    const name = basename(folder);
    const wantMany = nativeFolderRun(opt.check, cwd, name).out;
    let same = (await pageFolderRun(page, cdp, folder)).out === wantMany;
    const times = {native: [], page: [], handed: []};
    for (const how of CANDIDATES) {
      times[how] = [];
      await bareFolderRun(page, cdp, folder, how);
    }
    const sidesMany = ['native', 'page', ...CANDIDATES];
    for (let i = 0; i < pairRuns; i += 1) {
      for (const side of sidesMany.map((_, k) => sidesMany[(k + i) % sidesMany.length])) {
        if (side === 'native') times.native.push(nativeFolderRun(opt.check, cwd, name).ms);
        else if (side === 'page') {
          const r = await pageFolderRun(page, cdp, folder);
          times.page.push(r.ms);
          same &&= r.out === wantMany;
        } else {
          const r = await bareFolderRun(page, cdp, folder, side);
          times[side].push(r.ms);
          times.handed.push(r.handed);
        }
      }
    }
    const med = Object.fromEntries(Object.entries(times).map(([k, v]) => [k, median(v)]));
    const fastest = CANDIDATES.reduce((a, b) => (med[b] < med[a] ? b : a));
    const over = med.page / med[fastest];
    console.log(['@row', `web page, ${count} small pairs dropped as a folder: drop to verdict / the least a page must ` +
                 'do (the browser hands the files over, a worker reads them all by the fastest candidate)',
                 `${over.toFixed(2)} (${ms(med.page)} / ${ms(med[fastest])}: hand-over ${ms(med.handed)}, ` +
                 `fastest read ${fastest})`, '<= 1.5', over <= 1.5 && same ? 'met' : 'NOT MET'].join('\t'));
    console.log(['@row', `web page, ${count} small pairs: the candidate reads, hand-over included`,
                 CANDIDATES.map((c) => `${c} ${ms(med[c])}`).join(', '), '(information)', '-'].join('\t'));
    console.log(['@row', `web page, ${count} small pairs dropped as a folder: drop to verdict / native quenmarl-check run`,
                 `${(med.page / med.native).toFixed(2)} (${ms(med.page)} / ${ms(med.native)})`, '(information)', '-']
                 .join('\t'));
    console.log(['@note', `web page: ${pairRuns} alternating runs of each side on ${count} pairs; the page's JSON ` +
                 `lines ${same ? 'equalled' : 'DIFFERED FROM'} the checker's in every run`].join('\t'));
  }
} finally {
  await browser.close();
  server.close();
}
