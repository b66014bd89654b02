// The web page in headless Chromium, driven by puppeteer-core: kit-made files are dropped on it
// (a real drag of files and folders from disk) and picked with its two pickers, and what it
// offers for download must equal `quenmarl-check --json --why` on the same paths, line for line,
// as must its error lines; the menu view must show the counts, labels, pages and status lines.
//
//   node browser_test.mjs --site DIR --check QUENMARL_CHECK --fixture WEB_FIXTURE --work DIR
//                         --chromium PATH [--screenshot FILE]
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {mkdirSync} from 'node:fs';
import {join, resolve} from 'node:path';
import {parseArgs} from 'node:util';
import puppeteer from 'puppeteer-core';
import {serve} from '../serve.mjs';

const {values: opt} = parseArgs({options: {
  site: {type: 'string'}, check: {type: 'string'}, fixture: {type: 'string'}, work: {type: 'string'},
  chromium: {type: 'string', default: '/usr/bin/chromium'}, screenshot: {type: 'string'},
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

async function arm() {
  await page.evaluate(() => { document.body.dataset.state = 'armed'; });
}

async function finished() {
  await page.waitForFunction(() => ['done', 'failed'].includes(document.body.dataset.state), {timeout: 0});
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

  await check('each pair\'s reason in words: rule, field and byte offset', async () => {
    await page.click('.pager button');  // back to the first page
    const rows = await page.$$eval('.folder table.entries tr', (trs) => trs.map((tr) => tr.textContent));
    const cracked = rows.find((r) => r.startsWith('Cracked.mdl'));
    assert.match(cracked, /no frame named Bip01_Pelvis/);
    assert.match(cracked, /"root frame offset" at byte offset 64 \(0x40\)/);
    assert.match(rows.find((r) => r.startsWith('Giant.mdl')),
                 /acceptable: model "Wolf_{35}", 64 meshes; plain archive/);
    assert.match(rows.find((r) => r.startsWith('Heavy.mdl')), /larger than 33554432 bytes/);
    assert.match(rows.find((r) => r.startsWith('Lonely.mdl')), /\(no Lonely\.tex\)/);
    if (opt.screenshot) await page.screenshot({path: opt.screenshot, clip: {x: 0, y: 0, width: 1280, height: 1060}});
  });

  await check('the folder picker reads the folder the same way', async () => {
    const run = await pick('#pick-folder', [folder]);
    assertSameAsCli(run, folderCli);
  });

  await check('two folders at once: one beyond the menu\'s 512 entries, one without MDL files', async () => {
    const run = await dropPaths([join(fixture, 'Crowd'), join(fixture, 'Bare')]);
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
    const bare = await menuLines(1);
    assert.deepEqual(bare.map((l) => l.text), ['QUENMARL', 'Arrows move | ENTER select | F6 close', 'Behavior: Static',
      'Rescan ModModels', 'ModModels: 0 MDL / 1 TEX (0 listed)', 'Select an MDL and press ENTER to spawn.']);
    assert.equal(bare[2].selected, true);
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

  await check('a drop of nothing says so', async () => {
    await arm();
    await page.evaluate(() => {
      document.dispatchEvent(new DragEvent('drop', {dataTransfer: new DataTransfer(), bubbles: true, cancelable: true}));
    });
    const run = await finished();
    assert.equal(run.out, '');
    assert.match(run.message, /^Nothing to check was dropped/);
    assert.equal(await download(), null, 'the download should be disabled');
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
      assert.deepEqual(pageless(shown[i].join('\n')), pageless(text.out), name);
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
    assert.match(game.at(-1), /^verdict: fix this first: Mend the pair Lone\.mdl/);
    assert.ok(bare.some((l) => l.startsWith('loader: to fix: no plug-in loader found beside the game')));
    assert.ok(bare.some((l) => l.includes('Bare-game/scripts/ModModels: a ModModels folder, but not beside the game')));
    assert.match(bare.at(-1), /^verdict: fix this first: Install a plug-in loader/);
    assert.match(run.message, /Installation check of Game: something to fix; Bare-game: something to fix/);
  });

  await check('the folder picker gives a game folder the same installation check', async () => {
    const run = await pick('#pick-folder', [join(fixture, 'Game')]);
    await assertInstallLikeCli(run, ['Game']);
  });

  await check('no script errors on the page', () => assert.deepEqual(pageErrors, []));
} finally {
  await browser.close();
  server.close();
}

console.log(`${passes} passed, ${failures} failed`);
process.exit(failures === 0 ? 0 : 1);
