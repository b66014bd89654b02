// The web page in headless Chromium, driven by puppeteer-core: kit-made files are dropped on it
// (a real drag of files and folders from disk) and picked with its two pickers, and what it
// offers for download must equal `quenmarl-check --json --why` on the same paths, line for line,
// as must its error lines; the menu view must show the counts, labels, pages and status lines.
//
//   node browser_test.mjs --site DIR --check QUENMARL_CHECK --fixture WEB_FIXTURE --work DIR
//                         --chromium PATH [--screenshot FILE] [--phone-screenshot FILE]
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {copyFileSync, mkdirSync, readFileSync, rmSync} from 'node:fs';
import {join, resolve} from 'node:path';
import {parseArgs} from 'node:util';
import puppeteer from 'puppeteer-core';
import {serve} from '../serve.mjs';

const {values: opt} = parseArgs({options: {
  site: {type: 'string'}, check: {type: 'string'}, fixture: {type: 'string'}, work: {type: 'string'},
  chromium: {type: 'string', default: '/usr/bin/chromium'}, screenshot: {type: 'string'},
  'phone-screenshot': {type: 'string'},
}});
for (const k of ['site', 'check', 'fixture', 'work']) {
  if (!opt[k]) throw new Error(`--${k} is required`);
  opt[k] = resolve(opt[k]);
}

const UNREADABLE = 'Put matching MDL and TEX files with the same base name in ModModels.';
const REFUSED = 'Use a single humanoid PC model with a compatible PC TEX archive.';

let failures = 0;
let passes = 0;
async function check(name, fn) {
  try {
    await fn();
    passes += 1;
    console.log(`ok - ${name}`);
  } catch (e) {
    failures += 1;
    console.log(`FAIL - ${name}\n${e.stack || e}`);
  }
}

function cli(cwd, args) {
  const r = spawnSync(opt.check, ['--json', '--why', ...args], {cwd, encoding: 'utf8'});
  if (r.error) throw r.error;
  return {status: r.status, out: r.stdout, err: r.stderr};
}

function lines(text) {
  return text.split('\n').filter((l) => l !== '');
}

// ------------------------------------------------------------------------------------------------
const work = resolve(opt.work);
mkdirSync(work, {recursive: true});
const fixture = join(work, 'files');
const made = spawnSync(opt.fixture, [fixture], {stdio: 'inherit'});
assert.equal(made.status, 0, 'the fixture writer failed');
const folder = join(fixture, 'ModModels');
const loose = join(fixture, 'loose');

const {server, url} = await serve(opt.site);
const browser = await puppeteer.launch({
  executablePath: opt.chromium,
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--window-size=1280,1600'],
  defaultViewport: {width: 1280, height: 1600},
});
const pageErrors = [];
const page = await browser.newPage();
page.on('pageerror', (e) => pageErrors.push(String(e)));
page.on('console', (m) => { if (m.type() === 'error') pageErrors.push(m.text()); });
const cdp = await page.createCDPSession();

// The download button's file: the click is caught where the page hands the link to the browser.
async function download() {
  return page.evaluate(async () => {
    const button = document.getElementById('download');
    if (button.disabled) return null;
    let href = null;
    const click = HTMLAnchorElement.prototype.click;
    HTMLAnchorElement.prototype.click = function () { href = this.href; };
    try { button.click(); } finally { HTMLAnchorElement.prototype.click = click; }
    return href === null ? null : (await fetch(href)).text();
  });
}

// Marks the page before a drop or a choice; finished() then waits for the end of a newer job.
let armedJob = 0;
async function arm() {
  armedJob = await page.evaluate(() => {
    document.body.dataset.state = 'armed';
    return Number(document.body.dataset.job || 0);
  });
}

async function finished() {
  await page.waitForFunction((job) => ['done', 'failed'].includes(document.body.dataset.state) &&
                                      Number(document.body.dataset.job || 0) > job, {timeout: 0}, armedJob);
  return page.evaluate(() => ({
    state: document.body.dataset.state,
    message: document.getElementById('message').textContent,
    out: window.quenmarlCheck.jsonLines(),
    err: window.quenmarlCheck.errorLines(),
  }));
}

// A real drag from the file manager: the browser gets the paths as files and folders.
async function dropPaths(paths) {
  await arm();
  const data = {items: [], files: paths, dragOperationsMask: 1};
  for (const type of ['dragEnter', 'dragOver', 'drop']) {
    await cdp.send('Input.dispatchDragEvent', {type, x: 300, y: 300, data});
  }
  // The page takes a drop at once (its handler leaves the armed state), so a drop that never
  // arrived fails here instead of waiting for ever.
  const state = await page.evaluate(() => document.body.dataset.state);
  assert.notEqual(state, 'armed', 'the drop did not reach the page');
  return finished();
}

async function pick(selector, paths) {
  await arm();
  const input = await page.$(selector);
  await input.uploadFile(...paths);
  return finished();
}

// The lines of the menu of the first (or the n-th) folder shown.
async function menuLines(n = 0) {
  return page.$$eval('.folder', (folders, n) => [...folders[n].querySelectorAll('.menu .line')].map((l) => ({
    text: l.textContent, top: l.style.top, selected: l.classList.contains('selected'),
    entry: l.classList.contains('entry'), colour: getComputedStyle(l).color,
  })), n);
}

function assertSameAsCli(got, want) {
  assert.deepEqual(lines(got.out), lines(want.out));
  assert.equal(got.out, want.out);
  assert.equal(got.err, want.err);
}

try {
  await page.goto(url);
  await page.waitForFunction(() => document.body.dataset.state === 'idle', {timeout: 0});

  const folderCli = cli(fixture, ['ModModels']);

  await check('the folder covers every outcome (as the command line judges it)', () => {
    const byPath = new Map(lines(folderCli.out).map((l) => [JSON.parse(l).path, JSON.parse(l)]));
    const expect = [
      ['Wolf.mdl', {pairOk: true}], ['Ranger.MDL', {pairOk: true}], ['Giant.mdl', {pairOk: true}],
      ['Lonely.mdl', {message: UNREADABLE, partner: null}], ['Hollow.mdl', {message: UNREADABLE, partnerRead: 'empty'}],
      ['Blank.mdl', {message: UNREADABLE, read: 'empty'}], ['Heavy.mdl', {message: UNREADABLE, partnerRead: 'too large'}],
      ['Shelf.mdl', {message: UNREADABLE, partnerRead: 'not a file'}],
      ['Magic.mdl', {message: REFUSED, field: 'magic'}], ['Version.mdl', {message: REFUSED, field: 'version'}],
      ['Stub.mdl', {message: REFUSED, field: 'file'}], ['Cracked.mdl', {message: REFUSED, field: 'root frame offset'}],
      ['Flat.mdl', {message: REFUSED, field: 'mesh list first entry'}], ['Stride.mdl', {message: REFUSED, field: 'vertex stride'}],
      ['Paint.tex', {result: 0, field: 'DDS payload'}], ['Empty.tex', {result: 0, field: 'texture count'}],
      ['Packed.tex', {result: 0, field: 'zlib FLG'}], ['RANGER.TEX', {result: 2}], ['Wolf.tex', {result: 1}],
    ];
    for (const [name, want] of expect) {
      const got = byPath.get(`ModModels/${name}`);
      assert.ok(got, `no line for ${name}`);
      for (const [k, v] of Object.entries(want)) {
        assert.deepEqual(k === 'field' ? got.why && got.why.field : got[k], v, `${name}: ${k}`);
      }
    }
    assert.equal(folderCli.status, 1);
  });

  let folderRun;
  await check('a dropped folder gives the command line\'s JSON lines and error lines', async () => {
    folderRun = await dropPaths([folder]);
    assert.equal(folderRun.state, 'done', folderRun.message);
    assertSameAsCli(folderRun, folderCli);
    assert.equal(await download(), folderCli.out, 'the download differs from what the page holds');
  });

  await check('the menu: counts line, labels of the first page, status line of the first entry', async () => {
    const ls = await menuLines();
    const texts = ls.map((l) => l.text);
    assert.deepEqual(texts.slice(0, 5), ['QUENMARL', 'Arrows move | ENTER select | F6 close', 'Behavior: Static',
                                         'Rescan ModModels', 'ModModels: 20 MDL / 19 TEX (20 listed)']);
    const entries = ls.filter((l) => l.entry);
    assert.deepEqual(entries.map((l) => l.text), ['Blank.mdl', 'Caf?.mdl', 'Cracked.mdl', 'Empty.mdl', 'Flat.mdl',
      'Giant.mdl', 'Heavy.mdl', 'Hollow.mdl', 'Lonely.mdl', 'Long' + 'g'.repeat(91)]);
    const tops = [0.33, 0.373, 0.416, 0.459, 0.502, 0.545, 0.588, 0.631, 0.674, 0.717];
    entries.forEach((l, t) => assert.ok(Math.abs(parseFloat(l.top) - 100 * tops[t]) < 1e-6, `${l.text}: ${l.top}`));
    assert.deepEqual(entries.map((l) => l.selected), [true, false, false, false, false, false, false, false, false, false]);
    // The menu's colours: the selected row in the highlight colour, every other line in the normal one.
    for (const l of ls) assert.equal(l.colour, l.selected ? 'rgb(160, 255, 130)' : 'rgb(240, 255, 240)', l.text);
    assert.equal(await page.$eval('.folder .menu', (m) => getComputedStyle(m).backgroundColor), 'rgb(16, 20, 24)');
    const status = ls[ls.length - 1];
    assert.deepEqual([status.text, parseFloat(status.top)], [UNREADABLE, 81]);
    const progress = await page.$eval('#progress', (p) => [p.value, p.max]);
    assert.deepEqual(progress, [20, 20]);
  });

  await check('the menu: arrows page through ten entries at a time', async () => {
    await page.focus('.folder .menu');
    for (let i = 0; i < 10; i += 1) await page.keyboard.press('ArrowDown');
    let entries = (await menuLines()).filter((l) => l.entry);
    assert.deepEqual(entries.map((l) => l.text), ['Magic.mdl', 'Packed.mdl', 'Paint.mdl', 'Ranger.MDL', 'Shelf.mdl',
      'Stride.mdl', 'Stub.mdl', 'Version.mdl', 'Wolf.mdl', 'Wolf?2.mdl']);
    assert.equal(entries[0].selected, true);
    let ls = await menuLines();
    assert.equal(ls[ls.length - 1].text, REFUSED);
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    ls = await menuLines();
    assert.equal(ls[ls.length - 1].text, 'acceptable: model "Ranger", 2 meshes; compressed archive');
    // Down past the last entry wraps to the behaviour row, which shows the first page again.
    for (let i = 0; i < 7; i += 1) await page.keyboard.press('ArrowDown');
    ls = await menuLines();
    assert.equal(ls.find((l) => l.text.startsWith('Behavior')).selected, true);
    assert.equal(ls.filter((l) => l.entry)[0].text, 'Blank.mdl');
    assert.equal(ls[ls.length - 1].text, 'Select an MDL and press ENTER to spawn.');
    await page.keyboard.press('ArrowUp');
    entries = (await menuLines()).filter((l) => l.entry);
    assert.equal(entries[entries.length - 1].text, 'Wolf?2.mdl');
    assert.equal(entries[entries.length - 1].selected, true);
  });

  await check('the menu by the page\'s keys: Home and End, Page Down, Enter on an entry shows its verdict beside the menu', async () => {
    await page.setViewport({width: 1280, height: 700});
    await page.focus('.folder .menu');
    const selected = async () => ((await menuLines()).find((l) => l.selected) || {}).text;
    const reason = () => page.$eval('.folder .reason', (r) => ({text: r.querySelector('.verdict').textContent,
                                                                  cls: r.className, top: r.getBoundingClientRect().top,
                                                                  bottom: r.getBoundingClientRect().bottom}));
    await page.keyboard.press('End');
    assert.equal(await selected(), 'Wolf?2.mdl');
    assert.equal(await page.$eval('.folder .pager .page', (p) => p.textContent), 'page 2 of 2');
    assert.equal((await reason()).text, 'Wolf?2.mdl: acceptable');
    await page.keyboard.press('Home');
    assert.equal(await selected(), 'Blank.mdl');
    await page.keyboard.press('PageDown');
    assert.equal(await selected(), 'Magic.mdl');
    // Enter on an entry: its verdict and reasons, beside the menu, in sight.
    await page.evaluate(() => window.scrollTo(0, document.body.scrollHeight));
    await page.keyboard.press('Enter');
    const r = await reason();
    assert.equal(r.text, 'Magic.mdl: refused');
    // What the plug-in's message means, from its table of words (as docs/messages.md has it).
    const means = await page.$eval('.folder .reason .means', (m) => m.textContent);
    const table = readFileSync(new URL('../../docs/messages.md', import.meta.url), 'utf8').replace(/`/g, '');
    assert.match(means, /^The game's message means: ./);
    assert.ok(table.includes(means.replace(/^The game's message means: /, '')), means);
    assert.match(r.cls, /\brefused\b.*\bshown\b|\bshown\b.*\brefused\b/);
    assert.ok(r.top >= 0 && r.bottom <= 700, `the reasons are out of sight: ${r.top}..${r.bottom}`);
    // F6 and Escape close the drawn menu, as in the game; F6 opens it again where it was.
    await page.keyboard.press('F6');
    assert.deepEqual(await menuLines(), []);
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('F6');
    assert.equal(await selected(), 'Magic.mdl');
    await page.keyboard.press('Escape');
    assert.deepEqual(await menuLines(), []);
    await page.keyboard.press('F6');
    // The game's arrows still wrap; the page's Home goes back to the first entry.
    await page.keyboard.press('Home');
    await page.keyboard.press('ArrowUp');
    assert.equal(await selected(), 'Rescan ModModels');
    await page.keyboard.press('Home');
    await page.setViewport({width: 1280, height: 1600});
  });

  await check('each pair\'s reason in words: rule, field and byte offset', async () => {
    await page.click('.pager button');  // back to the first page
    const rows = await page.$$eval('.folder table.entries tr', (trs) => trs.map((tr) => tr.textContent));
    const cracked = rows.find((r) => r.startsWith('Cracked.mdl'));
    assert.match(cracked, /no frame named Bip01_Pelvis/);
    assert.match(cracked, /"root frame offset" at byte offset 64 \(0x40\)/);
    assert.match(rows.find((r) => r.startsWith('Giant.mdl')),
                 /acceptable.*\(model "Wolf_{35}", 64 meshes; plain archive\)/);
    assert.match(rows.find((r) => r.startsWith('Heavy.mdl')), /larger than 33554432 bytes/);
    assert.match(rows.find((r) => r.startsWith('Lonely.mdl')), /\(no Lonely\.tex\)/);
    // A partner found only without regard to case: acceptable with the command line's warning, on the row.
    const text = spawnSync(opt.check, ['ModModels'], {cwd: fixture, encoding: 'utf8'}).stdout;
    const warned = text.split('\n').find((l) => l.startsWith('ModModels/RANGER.TEX: warning: '));
    await page.click('.folder .page-down');
    const ranger = await page.$$eval('.folder table.entries tr', (trs) => trs.filter((tr) => tr.cells[0] &&
      tr.cells[0].textContent === 'Ranger.MDL').map((tr) => [tr.className, tr.querySelector('.warning').textContent]));
    assert.deepEqual(ranger, [['warned', warned.replace(/^ModModels\/RANGER\.TEX: /, '')]]);
    await page.click('.folder .page-up');
  });

  await check('a pair\'s status cell: the plug-in\'s message when refused; when acceptable, its first report', async () => {
    const cells = await page.$$eval('.folder table.entries tr', (trs) => trs.slice(1).map((tr) => ({
      label: tr.cells[0].textContent, status: tr.cells[2].textContent, ok: tr.classList.contains('ok'),
      report: tr.querySelector('.report') && tr.querySelector('.report').textContent,
    })));
    assert.ok(cells.length >= 10);
    for (const c of cells) {
      assert.equal((c.status.match(/acceptable/g) || []).length, c.ok ? 1 : 0, c.label);
      if (!c.ok) {
        assert.ok(c.status === `refused${UNREADABLE}` || c.status === `refused${REFUSED}`, `${c.label}: ${c.status}`);
        continue;
      }
      const name = c.status.match(/\(model "([^"]*)"/)[1];
      assert.equal(c.report, `Loaded ModModels archive, internal model ${name}.`, c.label);
      assert.match(c.status, /^acceptableThe plug-in will load it and report first: /);
    }
    assert.equal(cells.find((c) => c.label === 'Giant.mdl').report,
                 `Loaded ModModels archive, internal model Wolf${'_'.repeat(35)}.`);
  });

  await check('keyboard: Tab reaches every control in order, focus shows, Enter and Space work', async () => {
    // A click on the heading: the Tab order starts from the top of the page.
    await page.evaluate(() => { document.activeElement.blur(); window.scrollTo(0, 0); });
    await page.click('h1');
    const order = [];
    for (let i = 0; i < 40 && !order.some((o) => o.name === 'page-down'); i += 1) {
      await page.keyboard.press('Tab');
      order.push(await page.evaluate(() => {
        const a = document.activeElement;
        return {name: a.id || a.className, outline: getComputedStyle(a).outlineStyle};
      }));
    }
    // The controls, then the refused and warned pairs listed before the menu (a folder of more
    // than one page), the menu and its pager; Page up is disabled on the first page.
    const picks = await page.$$eval('.folder .attention button', (bs) => bs.map((b) => b.className));
    assert.ok(picks.length > 0);
    assert.deepEqual(order.map((o) => o.name), ['choose-files', 'choose-folder', 'download', 'clear', ...picks, 'menu',
                                                'page-down']);
    for (const o of order) assert.equal(o.outline, 'solid', `${o.name} shows no focus`);
    // Enter on the pager's button turns the page; the focus moves to the button still enabled.
    await page.focus('.folder .page-down');
    await page.keyboard.press('Enter');
    assert.equal(await page.$eval('.folder .pager .page', (p) => p.textContent), 'page 2 of 2');
    assert.equal(await page.evaluate(() => document.activeElement.className), 'page-up');
    await page.keyboard.press('Space');
    assert.equal(await page.$eval('.folder .pager .page', (p) => p.textContent), 'page 1 of 2');
    // The menu: the arrows move, Enter and Space switch the behaviour row.
    await page.focus('.folder .menu');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('Enter');
    assert.ok((await menuLines()).some((l) => l.text === 'Behavior: Hunter' && l.selected));
    assert.match(await page.$eval('.folder .spoken', (s) => s.textContent), /^Behavior: Hunter\. Select an MDL/);
    await page.keyboard.press('Space');
    assert.ok((await menuLines()).some((l) => l.text === 'Behavior: Static' && l.selected));
    // The choosers are buttons: Enter and Space open the browser's file and folder inputs (each
    // opening is caught here, before a dialog would show).
    await page.evaluate(() => {
      window.opened = [];
      for (const id of ['pick-files', 'pick-folder']) {
        document.getElementById(id).addEventListener('click', (e) => { window.opened.push(id); e.preventDefault(); });
      }
    });
    for (const [button, key] of [['#choose-files', 'Enter'], ['#choose-files', 'Space'], ['#choose-folder', 'Enter'],
                                 ['#choose-folder', 'Space']]) {
      await page.focus(button);
      await page.keyboard.press(key);
    }
    assert.deepEqual(await page.evaluate(() => window.opened), ['pick-files', 'pick-files', 'pick-folder', 'pick-folder']);
  });

  await check('a second drop while the first folder is still being read: the last one wins', async () => {
    // The first folder's first batch of entries is held until the second drop has been checked.
    await page.evaluate(() => {
      const real = DataTransferItem.prototype.webkitGetAsEntry;
      window.heldRead = null;
      DataTransferItem.prototype.webkitGetAsEntry = function () {
        const entry = real.call(this);
        DataTransferItem.prototype.webkitGetAsEntry = real;
        const createReader = entry.createReader.bind(entry);
        entry.createReader = () => {
          const reader = createReader();
          const readEntries = reader.readEntries.bind(reader);
          let held = true;
          reader.readEntries = (ok, bad) => {
            if (!held) return readEntries(ok, bad);
            held = false;
            window.heldRead = () => readEntries(ok, bad);
          };
          return reader;
        };
        return entry;
      };
    });
    await arm();
    const crowd = {items: [], files: [join(fixture, 'Crowd')], dragOperationsMask: 1};
    for (const type of ['dragEnter', 'dragOver', 'drop']) {
      await cdp.send('Input.dispatchDragEvent', {type, x: 300, y: 300, data: crowd});
    }
    await page.waitForFunction(() => window.heldRead !== null);
    const reading = await page.evaluate(() => [document.body.dataset.state, document.getElementById('message').textContent]);
    assert.deepEqual(reading, ['working', 'Reading what was dropped\u2026']);
    const overtakenBefore = await page.evaluate(() => window.quenmarlCheck.overtaken());
    const second = await dropPaths([folder]);
    assertSameAsCli(second, folderCli);
    // The first drop's read ends now, and is dropped: the page still shows the second folder.
    await page.evaluate(() => window.heldRead());
    await page.waitForFunction((n) => window.quenmarlCheck.overtaken() > n, {timeout: 0}, overtakenBefore);
    const after = await page.evaluate(() => ({state: document.body.dataset.state, out: window.quenmarlCheck.jsonLines(),
                                              folders: [...document.querySelectorAll('.folder h2')].map((h) => h.textContent)}));
    assert.deepEqual(after, {state: 'done', out: folderCli.out, folders: ['ModModels/']});
  });

  await check('reports of an overtaken job are dropped: the page keeps the newest job\'s results', async () => {
    const got = await page.evaluate(() => {
      const job = Number(document.body.dataset.job);
      const before = [window.quenmarlCheck.jsonLines(), window.quenmarlCheck.overtaken()];
      const stale = {kind: 'mdl', name: 'stale.mdl', out: '{"path":"stale.mdl"}\n', err: '', view: {ok: true, status: 's', explain: []}};
      for (const data of [{type: 'progress', done: 1, total: 9, job: job - 1}, {type: 'item', result: stale, job: job - 1},
                          {type: 'done', job: job - 1}]) worker.onmessage({data});
      return {same: window.quenmarlCheck.jsonLines() === before[0], dropped: window.quenmarlCheck.overtaken() - before[1],
              progress: document.getElementById('progress-text').textContent};
    });
    assert.deepEqual(got, {same: true, dropped: 3, progress: '20 of 20 checked'});
  });

  await check('the worker tags every report with its job and finishes the newest one whole', async () => {
    const got = await page.evaluate(async () => {
      const w = new Worker('worker.js');
      const heard = [];
      await new Promise((ready) => { w.onmessage = (e) => { if (e.data.type === 'ready') ready(); }; });
      const finished = new Promise((end) => {
        w.onmessage = (e) => { heard.push([e.data.type, e.data.job]); if (e.data.type === 'done' && e.data.job === 2) end(); };
      });
      const entries = (prefix) => Array.from({length: 6}, (_, i) => ({name: `${prefix}${i}.mdl`, isRegular: true,
                                                                      file: new File(['not a model'], `${prefix}${i}.mdl`)}));
      w.postMessage({type: 'judge', job: 1, items: [{kind: 'folder', name: 'First', entries: entries('a')}]});
      w.postMessage({type: 'judge', job: 2, items: [{kind: 'folder', name: 'Second', entries: entries('b')}]});
      await finished;
      w.terminate();
      return heard;
    });
    // The first job stops at its next file once the second arrives (or has ended before it):
    // its reports never follow the second's.
    const firstOfSecond = got.findIndex(([, job]) => job === 2);
    assert.ok(got.slice(firstOfSecond).every(([, job]) => job === 2), JSON.stringify(got));
    assert.ok(got.every(([, job]) => job === 1 || job === 2), JSON.stringify(got));
    assert.deepEqual(got.slice(firstOfSecond).map(([type]) => type),
                     ['progress', 'progress', 'progress', 'progress', 'progress', 'progress', 'progress', 'item', 'done']);
  });

  await check('the folder picker reads the folder the same way', async () => {
    const run = await pick('#pick-folder', [folder]);
    assertSameAsCli(run, folderCli);
  });

  await check('two folders at once: one beyond the menu\'s 512 entries, one without MDL files', async () => {
    await page.evaluate(() => {
      window.said = [];
      new MutationObserver(() => window.said.push(document.getElementById('message').textContent))
        .observe(document.getElementById('message'), {childList: true, characterData: true, subtree: true});
    });
    const run = await dropPaths([join(fixture, 'Crowd'), join(fixture, 'Bare')]);
    const said = await page.evaluate(() => window.said);
    const want = cli(fixture, ['Crowd', 'Bare']);
    assertSameAsCli(run, want);
    assert.match(want.err, /Crowd: 513 MDL files; the plug-in's menu lists only the first 512/);
    assert.match(want.err, /Bare: no MDL files/);
    const ls = await menuLines();
    assert.equal(ls[4].text, 'ModModels: 513 MDL / 0 TEX (512 listed)');
    await page.focus('.folder .menu');
    for (let i = 0; i < 3; i += 1) await page.keyboard.press('ArrowUp');
    // Up from the first entry, past the rescan and behaviour rows: the last listed entry, 511,
    // with 510 on the last page.
    const entries = (await menuLines()).filter((l) => l.entry);
    assert.deepEqual(entries.map((l) => [l.text, l.selected]), [['m510.mdl', false], ['m511.mdl', true]]);
    const pager = await page.$eval('.folder .pager .page', (p) => p.textContent);
    assert.equal(pager, 'page 52 of 52');
    const progress = await page.$eval('#progress', (p) => [p.value, p.max]);
    assert.deepEqual(progress, [513, 513]);
    // While the folders' entries were read, the page counted them.
    assert.ok(said.includes('Reading the folder Crowd: 513 entries read…'), said.join('\n'));
    const bare = await menuLines(1);
    assert.deepEqual(bare.map((l) => l.text), ['QUENMARL', 'Arrows move | ENTER select | F6 close', 'Behavior: Static',
      'Rescan ModModels', 'ModModels: 0 MDL / 1 TEX (0 listed)', 'Select an MDL and press ENTER to spawn.']);
    assert.equal(bare[2].selected, true);
    // The pair beyond the menu's 512 is on the page, and the refused pairs come before the menu.
    const beyond = await page.$$eval('.folder .beyond tr', (trs) => trs.slice(1).map((tr) => tr.cells[0].textContent));
    assert.deepEqual(beyond, ['m512.mdl']);
    const attention = await page.$$eval('.folder:first-of-type .attention button', (bs) => bs.map((b) => b.textContent));
    assert.deepEqual([attention.length, attention[0]], [200, 'm000.mdl']);
    assert.match(await page.$eval('.folder', (f) => f.textContent), /513 pairs need a look.*and 313 more, in the pages below/s);
  });

  const looseNames = ['good.mdl', 'old.MDL', 'plain.tex', 'packed.TEX', 'paint.tex', 'notes.txt', 'zero.mdl', 'huge.tex'];
  const looseCli = cli(loose, looseNames);

  await check('dropped files are judged alone, as on the command line', async () => {
    const run = await dropPaths(looseNames.map((n) => join(loose, n)));
    assertSameAsCli(run, looseCli);
    // One line per file: notes.txt, which is no model file, included.
    assert.equal(lines(looseCli.out).length, 8);
    const rows = await page.$$eval('.files table.entries tr', (trs) => trs.map((tr) => tr.textContent));
    assert.match(rows.find((r) => r.startsWith('old.MDL')), /version is not 1.*byte offset 4 \(0x4\)/);
    assert.match(rows.find((r) => r.startsWith('packed.TEX')), /acceptable: compressed archive/);
  });

  await check('the file picker judges the same files the same way', async () => {
    const run = await pick('#pick-files', looseNames.map((n) => join(loose, n)));
    assertSameAsCli(run, looseCli);
  });

  await check('partners beyond ASCII are found as Windows finds them, as on the command line', async () => {
    const want = cli(fixture, ['Cases']);
    const run = await dropPaths([join(fixture, 'Cases')]);
    assertSameAsCli(run, want);
    const partners = new Map(lines(want.out).map((l) => JSON.parse(l)).filter((o) => o.kind === 'mdl')
      .map((o) => [o.path, o.partner]));
    assert.equal(partners.get('Cases/\u00c9b\u00e8ne.mdl'), 'Cases/\u00e9b\u00e8ne.tex');
    assert.equal(partners.get('Cases/\u0416\u0443\u043a.mdl'), 'Cases/\u0436\u0443\u043a.tex');
    assert.equal(partners.get('Cases/\u03a3\u03bf.mdl'), 'Cases/\u03c3\u03bf.tex');
    assert.equal(partners.get('Cases/\u03a3.mdl'), null);
    assert.equal(partners.get('Cases/\uff21.mdl'), 'Cases/\uff41.tex');
    for (const name of ['Stra\u00dfe.mdl', '\u0131.mdl', 'Caf\u00e9.mdl']) assert.equal(partners.get(`Cases/${name}`), null, name);
  });

  await check('compressed archives are inflated and judged, with the command line\'s words', async () => {
    const names = ['cut.tex', 'crushed.tex', 'inner.tex', 'tail.tex'];
    const want = cli(loose, names);
    const run = await dropPaths(names.map((n) => join(loose, n)));
    assertSameAsCli(run, want);
    const inflated = lines(want.out).map((l) => JSON.parse(l).inflated);
    assert.deepEqual(inflated.map((x) => [x.ok, x.trailing]), [[false, 0], [false, 0], [false, 0], [true, 2]]);
    assert.equal(inflated[0].why, 'the zlib stream ends early after 285 inflated bytes');
    assert.match(inflated[1].why, /^the stream is damaged at compressed byte \d+$/);
    assert.match(inflated[2].why, /^the inflated archive breaks rule version is not 1/);
    const rows = await page.$$eval('.files table.entries tr', (trs) => trs.map((tr) => tr.textContent));
    assert.match(rows.find((r) => r.startsWith('cut.tex')), /the game's engine may refuse this archive/);
  });

  // A folder of hostile names, written here: one the browser cannot pass on (not UTF-8), one with a
  // backslash, and names with a right-to-left override, a control character and a newline in
  // both columns, beside one plain pair.
  const odd = join(work, 'names', 'Odd');
  rmSync(join(work, 'names'), {recursive: true, force: true});
  mkdirSync(odd, {recursive: true});
  const oddBases = [Buffer.from('bad\xff', 'latin1'), 'back\\slash', 'r\u202eevil', 'c\u0001x', 'n\nx', 'plain'];
  for (const base of oddBases) {
    for (const [ext, from] of [['.mdl', 'Wolf.mdl'], ['.tex', 'Wolf.tex']]) {
      const name = typeof base === 'string' ? Buffer.from(base + ext) : Buffer.concat([base, Buffer.from(ext)]);
      copyFileSync(join(folder, from), Buffer.concat([Buffer.from(`${odd}/`), name]));
    }
  }
  const oddCli = cli(join(work, 'names'), ['Odd']);
  // The command line's lines less the pair whose names the browser cannot pass on, and less the
  // folder's summary line, which counts that pair too.
  const notBad = (text) => lines(text).filter((l) => !JSON.parse(l).path.startsWith('Odd/bad') &&
                                                     JSON.parse(l).kind !== 'summary').join('\n');
  // Every text of the results, each checked for characters that could reorder or break a line:
  // controls, and the layout controls the module escapes.
  const unsafeTexts = () => page.evaluate(async () => {
    const {instance} = await WebAssembly.instantiate(await (await fetch('quenmarl-check.wasm')).arrayBuffer(), {});
    const layout = (c) => instance.exports.qc_is_layout_control(c) === 1;
    const texts = [...document.querySelectorAll('#results *')].flatMap((n) => [...n.childNodes])
      .filter((c) => c.nodeType === Node.TEXT_NODE).map((c) => c.textContent);
    return texts.filter((t) => [...t].some((ch) => {
      const c = ch.codePointAt(0);
      return c < 0x20 || (c >= 0x7f && c <= 0x9f) || layout(c);
    }));
  });

  await check('a dropped folder with names the browser cannot pass on: counted and named, the rest as on the command line', async () => {
    const run = await dropPaths([odd]);
    assert.equal(lines(oddCli.out).length, 13, 'an MDL line and a TEX line for each of six pairs, and the summary');
    assert.equal(notBad(run.out), notBad(oddCli.out));
    const ls = await menuLines();
    assert.match(oddCli.err + oddCli.out, /Odd/);
    assert.equal(ls[4].text, 'ModModels: 5 MDL / 5 TEX (5 listed)', 'the command line counts 6 and 6');
    assert.equal(await page.$eval('.folder .lost', (p) => p.textContent),
                 '2 entries whose names the browser could not pass on; check this folder with quenmarl-check');
  });

  await check('names with controls and layout controls are shown escaped in every column, as on the command line', async () => {
    await dropPaths([odd]);
    assert.deepEqual(await unsafeTexts(), []);
    const rows = await page.$$eval('.folder table.entries tr', (trs) => trs.slice(1).map((tr) => [tr.cells[0].textContent,
                                                                                                   tr.cells[1].textContent]));
    // The menu's labels put '?' for what it cannot draw; the archive column escapes as the
    // command line's text does (a backslash too, where it is no separator).
    assert.deepEqual(rows, [['back\\slash.mdl', 'back\\\\slash.tex'], ['c?x.mdl', 'c\\x01x.tex'], ['n?x.mdl', 'n\\x0ax.tex'],
                            ['plain.mdl', 'plain.tex'], ['r?evil.mdl', 'r\\xe2\\x80\\xaeevil.tex']]);
    // The command line's text output shows the same names.
    const text = spawnSync(opt.check, ['Odd'], {cwd: join(work, 'names'), encoding: 'utf8'}).stdout;
    for (const [, tex] of rows) assert.ok(text.includes(`Odd/${tex}`), tex);
  });

  await check('the folder picker keeps a backslash in a name; names it cannot pass on it leaves out', async () => {
    const run = await pick('#pick-folder', [odd]);
    assert.equal(notBad(run.out), notBad(oddCli.out));
    assert.ok(lines(run.out).some((l) => JSON.parse(l).path === 'Odd/back\\slash.mdl'));
  });

  // A pair whose compressed archive is damaged: acceptable, with the engine's warning.
  const warnedDir = join(work, 'names', 'Warned');
  mkdirSync(warnedDir, {recursive: true});
  copyFileSync(join(folder, 'Wolf.mdl'), join(warnedDir, 'Cut.mdl'));
  copyFileSync(join(loose, 'cut.tex'), join(warnedDir, 'Cut.tex'));
  copyFileSync(join(folder, 'Wolf.mdl'), join(warnedDir, 'Wolf.mdl'));
  copyFileSync(join(folder, 'Wolf.tex'), join(warnedDir, 'Wolf.tex'));
  copyFileSync(join(loose, 'cut.tex'), join(work, 'names', 'cut.tex'));

  await check('a damaged compressed archive\'s row: acceptable with a warning, in amber, the warning on the row', async () => {
    const run = await dropPaths([warnedDir, join(work, 'names', 'cut.tex')]);
    assertSameAsCli(run, cli(join(work, 'names'), ['Warned', 'cut.tex']));
    const rows = await page.$$eval('table.entries tr', (trs) => trs.slice(1).filter((tr) => tr.cells.length > 1)
      .map((tr) => ({look: tr.className.split(' ')[0], text: tr.textContent,
                     colour: tr.querySelector('.verdict') && getComputedStyle(tr.querySelector('.verdict')).color,
                     warning: tr.querySelector('.warning') && tr.querySelector('.warning').textContent})));
    const warning = 'warning: the zlib stream ends early after 285 inflated bytes; the game\'s engine may refuse this archive';
    const [cut, wolf] = rows.filter((r) => /^(Cut|Wolf)\.mdl/.test(r.text));
    assert.deepEqual([cut.look, cut.warning, cut.colour], ['warned', warning, 'rgb(255, 200, 80)']);
    assert.match(cut.text, /acceptable with a warning/);
    assert.deepEqual([wolf.look, wolf.warning, wolf.colour], ['ok', null, 'rgb(160, 255, 130)']);
    const alone = rows.find((r) => r.text.includes('cut.tex') && !r.text.startsWith('Cut'));
    assert.deepEqual([alone.look, alone.warning], ['warned', warning]);
    assert.match(run.message, /: 0 refused, 2 acceptable with a warning\./);
  });

  await check('a drop of nothing says so', async () => {
    await arm();
    await page.evaluate(() => {
      document.dispatchEvent(new DragEvent('drop', {dataTransfer: new DataTransfer(), bubbles: true, cancelable: true}));
    });
    const run = await finished();
    assert.equal(run.out, '');
    assert.match(run.message, /^Nothing to check was dropped/);
    assert.equal(await download(), null, 'the download should be disabled');
    // The progress of the run before goes with it.
    assert.deepEqual(await page.evaluate(() => [document.getElementById('progress-box').hidden,
                                                document.getElementById('progress-text').textContent]), [true, '']);
  });

  await check('a drop of text, not files, says so', async () => {
    await arm();
    const data = {items: [{mimeType: 'text/plain', data: 'Wolf.mdl'}], dragOperationsMask: 1};
    for (const type of ['dragEnter', 'dragOver', 'drop']) {
      await cdp.send('Input.dispatchDragEvent', {type, x: 300, y: 300, data});
    }
    const run = await finished();
    assert.equal(run.out, '');
    assert.match(run.message, /^Nothing to check was dropped/);
    assert.equal(await page.$$eval('#results > *', (xs) => xs.length), 0);
  });

  for (const [name, wantText] of [
    ['notes.txt', /not a folder and not named \.mdl or \.tex/],
    ['zero.mdl', /rejected: empty file/],
    ['huge.tex', /rejected: larger than 33554432 bytes/],
  ]) {
    await check(`a drop of ${name} alone`, async () => {
      const run = await dropPaths([join(loose, name)]);
      const want = cli(loose, [name]);
      assertSameAsCli(run, want);
      const row = await page.$eval('.files table.entries tr:nth-of-type(2)', (tr) => tr.textContent);
      assert.match(row, wantText);
    });
  }

  for (const [name, wantText] of [['Game.exe', /supported build/], ['Other.EXE', /not the supported build: build stamp/]]) {
    await check(`a drop of the game executable ${name}: the game-build check`, async () => {
      const run = await dropPaths([join(loose, name)]);
      const r = spawnSync(opt.check, ['--json', '--game', name], {cwd: loose, encoding: 'utf8'});
      assertSameAsCli(run, {out: r.stdout, err: r.stderr});
      assert.equal(lines(r.stdout).length, 1);
      const row = await page.$eval('.files table.entries tr:nth-of-type(2)', (tr) => tr.textContent);
      assert.match(row, wantText);
    });
  }

  await check('a second executable shows its own result, none of the first one\'s', async () => {
    const run = await dropPaths([join(loose, 'Vast.exe'), join(loose, 'Game.exe')]);
    const game = (name) => spawnSync(opt.check, ['--json', '--game', name], {cwd: loose, encoding: 'utf8'});
    const [vast, good] = [game('Vast.exe'), game('Game.exe')];
    assert.equal(vast.status, 2);
    assertSameAsCli(run, {out: vast.stdout + good.stdout, err: vast.stderr + good.stderr});
  });

  // The installation check: the command line's lines, less those a page cannot make (the path
  // lengths and the code page of the paths), which the page names as skipped.
  const installCli = (name, json) => {
    const r = spawnSync(opt.check, [...(json ? ['--json'] : []), '--install', name], {cwd: fixture, encoding: 'utf8'});
    return {status: r.status, out: r.stdout, err: r.stderr};
  };
  const pageless = (text) => lines(text).filter((l) => !l.startsWith('paths: ') && !l.startsWith('{"check":"paths"') &&
    !l.startsWith('ModModels: each pair\'s paths') && !l.includes('"text":"each pair\'s paths'));
  const installLines = () => page.$$eval('.install', (boxes) => boxes.map((b) =>
    [...b.querySelectorAll('.install-lines li')].map((li) => li.textContent)));
  const assertInstallLikeCli = async (run, names) => {
    const shown = await installLines();
    assert.equal(shown.length, names.length);
    let json = '';
    names.forEach((name, i) => {
      const text = installCli(name, false);
      // Where the command line points at --why for a refused pair's reason, the page gives the
      // reason itself; every other line is the same.
      const pointer = / \(quenmarl-check --why on the ModModels folder names the reason\)\.$|(?:refused; )?--why tells why\)?$/;
      const page = pageless(shown[i].join('\n'));
      const want = pageless(text.out);
      assert.equal(page.length, want.length, name);
      want.forEach((line, k) => {
        const m = line.match(pointer);
        if (m === null) assert.equal(page[k], line, name);
        else assert.ok(page[k].startsWith(line.slice(0, m.index)) && page[k].length > m.index && !/--why/.test(page[k]),
                       `${name}: ${page[k]}`);
      });
      assert.ok(!shown[i].some((l) => /--why/.test(l)), 'no line sends the user to --why');
      assert.equal(shown[i].filter((l) => l.startsWith('paths: ')).length, 1, 'one paths line: skipped');
      assert.match(shown[i].find((l) => l.startsWith('paths: ')), /^paths: skipped: this page sees no absolute path/);
      json += installCli(name, true).out;
    });
    assert.deepEqual(pageless(run.out), pageless(json));
    assert.equal(run.err, '');
  };

  await check('a dropped game folder gets the installation check, as on the command line', async () => {
    const run = await dropPaths([join(fixture, 'Game'), join(fixture, 'Bare-game')]);
    await assertInstallLikeCli(run, ['Game', 'Bare-game']);
    const [game, bare] = await installLines();
    for (const want of ['game: Game/game.exe: supported build', 'Game/Launcher.exe: not the supported build',
                        'loader: Game/dinput8.dll: beside the game', 'plug-in: warning: 2 copies of Quenmarl.asi',
                        'Game/plugins/Quenmarl.asi: version 1.0.1.0', 'menu: "ModModels: 2 MDL / 1 TEX (2 listed)"',
                        'log: "Static NPC spawned. HP 100.": an NPC was spawned: the plug-in works']) {
      assert.ok(game.some((l) => l.includes(want)), want);
    }
    // Lone.mdl is refused beside Wolf.mdl, and the two copies differ in version: two warnings.
    assert.match(game.at(-1), /^verdict: ready, with warnings: 2 warnings above/);
    assert.ok(bare.some((l) => l.startsWith('loader: to fix: no plug-in loader found beside the game')));
    assert.ok(bare.some((l) => l.includes('Bare-game/scripts/ModModels: a ModModels folder, but not beside the game')));
    assert.match(bare.at(-1), /^verdict: something to fix: Install a plug-in loader/);
    assert.match(run.message, /Installation check of Game: ready, with warnings; Bare-game: something to fix/);
    // The level and the verdict come first.
    const heads = await page.$$eval('.install', (boxes) => boxes.map((b) => [b.querySelector('h2 + .level').textContent,
      b.querySelector('.level + .install-verdict li').textContent]));
    assert.deepEqual(heads.map((h) => h[0]), ['ready, with warnings', 'something to fix']);
    assert.equal(heads[0][1], game.at(-1));
    assert.equal(heads[1][1], bare.at(-1));
  });

  await check('each kit-made game folder gets its findings and verdict level on the page, as on the command line', async () => {
    const cases = lines(readFileSync(join(fixture, 'kit-cases.txt'), 'utf8')).map((l) => l.split(' '));
    assert.ok(cases.length >= 10, 'the kit cases are there');
    const names = cases.map(([name]) => `kit-${name}`);
    const run = await dropPaths(names.map((n) => join(fixture, n)));
    await assertInstallLikeCli(run, names);
    const verdicts = lines(run.out).filter((l) => l.startsWith('{"check":"verdict"'));
    assert.deepEqual(verdicts.map((l) => JSON.parse(l).level), cases.map(([, level]) => level));
    const words = {ready: 'ready', warnings: 'ready, with warnings', fix: 'something to fix'};
    assert.match(run.message, new RegExp(`Installation check of ${names[0]}: ${words[cases[0][1]]};`));
  });

  await check('the folder picker gives a game folder the same installation check', async () => {
    const run = await pick('#pick-folder', [join(fixture, 'Game')]);
    await assertInstallLikeCli(run, ['Game']);
  });

  await check('the module refuses what a page could pass wrongly', async () => {
    const got = await page.evaluate(async () => {
      const {instance} = await WebAssembly.instantiate(await (await fetch('quenmarl-check.wasm')).arrayBuffer(), {});
      const w = instance.exports;
      w._initialize();
      const failed = w.qc_read_failed();
      const sizes = [-1, NaN, Infinity, -Infinity, 1.5, -0.5].map((v) => w.qc_size_status(v) === failed);
      const gameSizes = [-1, NaN, Infinity].map((v) => w.qc_game_size_status(v) === failed);
      const bounds = [w.qc_size_status(0), w.qc_size_status(2 ** 70), w.qc_size_status(100)];
      const results = [w.qc_result_ptr(3), w.qc_result_len(3), w.qc_result_ptr(-1), w.qc_result_len(-1)];
      // Bytes that never arrived (a null pointer with a size), or a read code the module does not
      // know, are a failed read: the same lines as the worker's own failed read.
      const name = new TextEncoder().encode('x.mdl');
      const p = w.qc_alloc(name.length);
      new Uint8Array(w.memory.buffer).set(name, p);
      const lines = (read, ptr, size) => {
        const status = w.qc_file(0, p, name.length, read, ptr, size);
        const text = (i) => new TextDecoder().decode(new Uint8Array(w.memory.buffer, w.qc_result_ptr(i), w.qc_result_len(i)));
        return [status, text(0), text(1), text(2)];
      };
      const asFailed = JSON.stringify(lines(failed, 0, 0));
      return {sizes, gameSizes, bounds, results, failed,
              nullBytes: JSON.stringify(lines(0, 0, 100)) === asFailed,
              unknownRead: JSON.stringify(lines(99, 0, 0)) === asFailed && JSON.stringify(lines(-3, 0, 0)) === asFailed,
              gameNull: w.qc_game(p, name.length, 0, 0, 100)};
    });
    assert.deepEqual(got.sizes, [true, true, true, true, true, true]);
    assert.deepEqual(got.gameSizes, [true, true, true]);
    assert.deepEqual(got.bounds, [3, 4, 0], 'empty, too large, to be read');
    assert.deepEqual(got.results, [0, 0, 0, 0]);
    assert.equal(got.nullBytes, true);
    assert.equal(got.unknownRead, true);
    assert.equal(got.gameNull, 2);
  });

  await check('the module refuses a bad hand-over of an installation file, a pair index out of range; 512 is not too many', async () => {
    const got = await page.evaluate(async () => {
      const {instance} = await WebAssembly.instantiate(await (await fetch('quenmarl-check.wasm')).arrayBuffer(), {});
      const w = instance.exports;
      w._initialize();
      const put = (s) => {
        const b = new TextEncoder().encode(s);
        const p = w.qc_alloc(b.length);
        new Uint8Array(w.memory.buffer).set(b, p);
        return [p, b.length];
      };
      const text = (i) => new TextDecoder().decode(new Uint8Array(w.memory.buffer, w.qc_result_ptr(i), w.qc_result_len(i)));
      const block = w.qc_alloc(64);
      // A game folder of one executable, whose read is handed over as `exe` says; the check's text lines.
      const install = (exe) => {
        w.qc_install_begin(...put('G'));
        w.qc_install_entry(...put('game.exe'), 1);
        for (let round = 0; round < 3 && w.qc_install_run() > 0; round += 1) {
          for (const key of text(1).split('\n').filter((k) => k !== '')) {
            const [read, ptr, size, whole] = key === 'R game.exe' ? exe : [w.qc_read_not_a_file(), 0, 0, 0];
            w.qc_install_file(...put(key), read, ptr, size, whole);
          }
        }
        return text(2);
      };
      const failed = install([w.qc_read_failed(), 0, 0, 64]);
      const tooLarge = install([0, block, 64, 2 ** 40]);
      const empty = install([0, block, 0, 0]);
      const asFailed = [[0, 0, 4096, 4096], [0, block, 2 ** 31, 2 ** 31], [0, block, 64, NaN], [0, block, 64, Infinity],
                        [0, block, 64, -1], [99, block, 64, 64]].map((exe) => install(exe) === failed);
      const asTooLarge = [[0, block, 64, 1e300], [0, block, 64, 2 ** 64]].map((exe) => install(exe) === tooLarge);
      // A folder of exactly as many models as the menu lists, then one more.
      const folder = (n) => {
        w.qc_folder_begin(...put('F'));
        for (let i = 0; i < n; i += 1) w.qc_folder_entry(...put(`m${String(i).padStart(3, '0')}.mdl`), 1);
        return [w.qc_folder_plan(), text(1)];
      };
      const pair = (i) => [w.qc_folder_pair(i, w.qc_read_failed(), 0, 0, w.qc_read_missing(), 0, 0), text(0), text(2)];
      const full = folder(512);
      return {distinct: new Set([failed, tooLarge, empty]).size, asFailed, asTooLarge, full, last: pair(511),
              beyond: pair(512), more: folder(513)};
    });
    assert.equal(got.distinct, 3, 'a failed, an oversized and an empty executable read alike');
    assert.deepEqual(got.asFailed, [true, true, true, true, true, true], 'null bytes, bytes past memory, a bad size or code');
    assert.deepEqual(got.asTooLarge, [true, true]);
    assert.deepEqual(got.full, [512, ''], '512 models are not too many');
    assert.match(got.last[1], /"path":"F\/m511\.mdl"/);
    assert.deepEqual(got.beyond, [2, '', ''], 'a pair index equal to the count is refused');
    assert.equal(got.more[0], 513);
    assert.match(got.more[1], /F: 513 MDL files; the plug-in's menu lists only the first 512/);
  });

  await check('at 390 px: no sideways scrolling, no text under 12 px, menu lines apart; at 1280 px cells hold their text', async () => {
    await dropPaths([folder]);
    const measure = () => page.evaluate(() => {
      const small = [];
      // The drawn menu is a picture of the game's screen: its text scales with it.
      for (const node of document.querySelectorAll('body *:not(.menu .line)')) {
        const own = [...node.childNodes].some((c) => c.nodeType === Node.TEXT_NODE && c.textContent.trim() !== '');
        const box = node.getBoundingClientRect();
        if (own && box.width > 1 && parseFloat(getComputedStyle(node).fontSize) < 12) small.push(node.textContent.slice(0, 30));
      }
      const entries = [...document.querySelector('.folder .menu').querySelectorAll('.line')].map((l) => l.getBoundingClientRect());
      let overlaps = 0;
      for (let i = 1; i < entries.length; i += 1) if (entries[i].top < entries[i - 1].bottom - 0.5) overlaps += 1;
      const spill = [...document.querySelectorAll('table.entries td')].filter((td) => td.scrollWidth > td.clientWidth + 1)
        .map((td) => td.textContent.slice(0, 30));
      // No line of the drawn menu runs past its edge, the status line included.
      const edge = document.querySelector('.folder .menu').getBoundingClientRect().right;
      const cut = [...document.querySelectorAll('.folder .menu .line')].filter((l) => l.getBoundingClientRect().right > edge)
        .map((l) => l.textContent);
      return {scroll: document.documentElement.scrollWidth - document.documentElement.clientWidth, small, overlaps, spill,
              cut};
    });
    await page.setViewport({width: 390, height: 844});
    const phone = await measure();
    if (opt['phone-screenshot']) await page.screenshot({path: opt['phone-screenshot'], clip: {x: 0, y: 0, width: 390, height: 1500}});
    await page.setViewport({width: 1280, height: 800});
    const desk = await measure();
    if (opt.screenshot) await page.screenshot({path: opt.screenshot, clip: {x: 0, y: 0, width: 1280, height: 1100}});
    await page.setViewport({width: 1280, height: 1600});
    assert.deepEqual(phone, {scroll: 0, small: [], overlaps: 0, spill: [], cut: []});
    assert.deepEqual(desk, {scroll: 0, small: [], overlaps: 0, spill: [], cut: []});
  });

  await check('a reload keeps the last result; offline the page still opens and checks; clear removes the result', async () => {
    await dropPaths([folder]);
    const shownNow = () => page.evaluate(() => ({out: window.quenmarlCheck.jsonLines(),
      folders: [...document.querySelectorAll('.folder h2')].map((h) => h.textContent),
      status: [...document.querySelectorAll('.folder .menu .line.status')].map((l) => l.textContent),
      message: document.getElementById('message').textContent}));
    const before = await shownNow();
    // The service worker has kept the page's files once it is active.
    await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
    const ready = () => page.waitForFunction(() => ['idle', 'done'].includes(document.body.dataset.state), {timeout: 0});
    await page.reload();
    await ready();
    assert.deepEqual(await shownNow(), before);
    await page.setOfflineMode(true);
    try {
      await page.reload();
      await ready();
      assert.deepEqual(await shownNow(), before);
      assert.equal(await page.evaluate(() => !!navigator.serviceWorker.controller), true);
      // Offline, a new drop is judged as before.
      assertSameAsCli(await dropPaths([folder]), folderCli);
    } finally {
      await page.setOfflineMode(false);
    }
    await page.click('#clear');
    assert.equal(await page.$$eval('#results > *', (xs) => xs.length), 0);
    assert.equal(await page.evaluate(() => window.quenmarlCheck.jsonLines()), '');
    await page.reload();
    await ready();
    assert.equal(await page.$$eval('#results > *', (xs) => xs.length), 0);
    assert.match(await page.$eval('#message', (m) => m.textContent), /^Ready\./);
  });

  await check('no script errors on the page', () => assert.deepEqual(pageErrors, []));
} finally {
  await browser.close();
  server.close();
}

console.log(`${passes} passed, ${failures} failed`);
process.exit(failures === 0 ? 0 : 1);
