// The page: gathers dropped or picked files and folders, hands them to the worker (which judges
// them with the checker's WebAssembly build) and shows the results as the menu would, with the
// reasons beside them. The checker's and the plug-in's words, the menu's lines and the shown
// names come from the module; this file places them and adds only the page's own words.
'use strict';

const ATTENTION_MAX = 200;  // refused and warned pairs listed before the menu

const $ = (id) => document.getElementById(id);
const worker = new Worker('worker.js');
// The page's own instance of the checker's module, for the texts the page shows itself: names as
// the command line shows them. The judging runs in the worker's instance.
let checker = null;
const encoder = new TextEncoder();
const decoder = new TextDecoder();

function moduleText(which) {
  const ptr = checker.qc_result_ptr(which);
  return decoder.decode(new Uint8Array(checker.memory.buffer, ptr, checker.qc_result_len(which)));
}

// A name as the command line shows it: control characters and the characters that could reorder
// or break a line are escaped.
function shown(name) {
  const utf8 = encoder.encode(name);
  const ptr = checker.qc_alloc(utf8.length);
  if (!ptr) return '?';
  try {
    new Uint8Array(checker.memory.buffer).set(utf8, ptr);
    checker.qc_shown_name(ptr, utf8.length);
    return moduleText(2);
  } finally {
    checker.qc_free(ptr);
  }
}
let results = [];   // one per dropped item, in order
let busy = false;
let ready = false;
let pending = null;  // items dropped before the worker was ready
// Every drop and choice is a job; the newest wins. A job that a newer one overtook (while its
// folder was still being read, or while the worker judged it) is dropped when it reports back.
let latest = 0;
let overtaken = 0;   // how many reports of overtaken jobs were dropped (for tests)

function setState(state) {
  document.body.dataset.state = state;
}

function say(text, problem = false) {
  $('message').textContent = text;
  $('message').classList.toggle('problem', problem);
}

function el(tag, attrs = {}, ...children) {
  const node = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs)) {
    if (k === 'class') node.className = v;
    else if (k === 'text') node.textContent = v;
    else node.setAttribute(k, v);
  }
  for (const c of children) node.append(c);
  return node;
}

// ---------------------------------------------------------------------------------------------
// Gathering what was dropped or picked

// The browser hands a folder's entries out in batches; `counted` hears the total after each.
function readAllEntries(dir, counted) {
  const reader = dir.createReader();
  const all = [];
  return new Promise((resolve, reject) => {
    const next = () => reader.readEntries((batch) => {
      if (batch.length === 0) resolve(all);
      else { all.push(...batch); counted(all.length); next(); }
    }, reject);
    next();
  });
}

function fileOf(entry) {
  return new Promise((resolve) => entry.file(resolve, () => resolve(null)));
}

// A game folder holds an executable directly: it gets the installation check.
const isGame = (name) => /\.exe$/i.test(name);

// A browser hands over an entry whose name is not valid UTF-8 with an empty name, and cannot
// open it: such entries are counted, not judged.
const nameLost = (entry) => entry.name === '';

// Every entry below a dropped game folder, by its path from the folder.
async function installItem(dir, children, reading) {
  const entries = [];
  let lost = 0;
  const walk = async (prefix, list) => {
    for (const child of list) {
      if (nameLost(child)) { lost += 1; continue; }
      const path = prefix + child.name;
      if (child.isFile) entries.push({path, isRegular: true, file: await fileOf(child)});
      else {
        entries.push({path, isRegular: false});
        await walk(`${path}/`, await readAllEntries(child, (n) => reading(`Reading the folder ${shown(dir.name)}/${shown(path)}: ${n} entries read\u2026`)));
      }
    }
  };
  await walk('', children);
  return {kind: 'install', name: dir.name, entries, lost};
}

// A dropped folder: only its direct entries matter, as in the plug-in's listing; a game folder
// gets the installation check instead. `reading` hears what is being done: the entries read so
// far, then the files handed over so far.
async function folderItem(dir, reading) {
  const all = await readAllEntries(dir, (n) => reading(`Reading the folder ${shown(dir.name)}: ${n} entries read\u2026`));
  if (all.some((c) => c.isFile && isGame(c.name))) return installItem(dir, all, reading);
  const children = all.filter((c) => !nameLost(c));
  let handed = 0;
  const files = await Promise.all(children.map(async (child) => {
    if (!child.isFile) return null;
    const file = await fileOf(child);
    handed += 1;
    if (handed % 100 === 0) reading(`Reading the folder ${shown(dir.name)}: ${handed} of ${children.length} files opened\u2026`);
    return file;
  }));
  const entries = children.map((child, i) => (child.isFile ? {name: child.name, isRegular: true, file: files[i]}
                                                           : {name: child.name, isRegular: false}));
  return {kind: 'folder', name: dir.name, entries, lost: all.length - children.length};
}

// Must run inside the drop event: the browser hands out the entries only then.
function takeDrop(dataTransfer, reading) {
  const roots = [];
  const loose = [];
  for (const item of dataTransfer.items || []) {
    if (item.kind !== 'file') continue;
    const entry = item.webkitGetAsEntry ? item.webkitGetAsEntry() : null;
    if (entry) roots.push(entry);
    else if (item.getAsFile()) loose.push(item.getAsFile());
  }
  if (roots.length === 0 && loose.length === 0) for (const f of dataTransfer.files || []) loose.push(f);
  return async () => {
    const items = [];
    for (const entry of roots) {
      if (entry.isDirectory) items.push(await folderItem(entry, reading));
      else items.push({kind: 'file', name: entry.name, file: await fileOf(entry)});
    }
    for (const f of loose) items.push({kind: 'file', name: f.name, file: f});
    return items;
  };
}

// A picked file's path from the chosen folder, as parts. The picker writes a backslash in a name
// as '/', so a file named "a\b.mdl" arrives as the path "Top/a/b.mdl"; its own name is intact, so
// the parts it took are joined again. Null when the path does not end in the file's name at all.
function pickedParts(f) {
  const parts = (f.webkitRelativePath || f.name).split('/');
  const own = f.name.split('\\');
  if (parts.length < own.length || parts.slice(-own.length).join('/') !== own.join('/')) return null;
  return [...parts.slice(0, parts.length - own.length), f.name];
}

// A folder from the folder picker arrives as the files below it, each with its path from the
// chosen folder; files deeper down only tell that a sub-folder of that name exists. The picker
// leaves out names that are not valid UTF-8 without a trace.
function pickedFolderItems(files) {
  const folders = new Map();
  const lostNames = new Map();
  const picked = [];
  for (const f of files) {
    const parts = pickedParts(f);
    const top = parts === null ? (f.webkitRelativePath || '').split('/')[0] : parts.length > 1 ? parts[0] : '';
    if (parts === null) { lostNames.set(top, (lostNames.get(top) || 0) + 1); continue; }
    picked.push([f, parts]);
    if (!folders.has(top)) folders.set(top, {kind: 'folder', name: top, entries: [], dirs: new Set()});
    const folder = folders.get(top);
    if (parts.length === 2) folder.entries.push({name: parts[1], isRegular: true, file: f});
    else if (parts.length > 2 && !folder.dirs.has(parts[1])) {
      folder.dirs.add(parts[1]);
      folder.entries.push({name: parts[1], isRegular: false});
    }
  }
  return [...folders.values()].map(({dirs, ...item}) => {
    item.lost = lostNames.get(item.name) || 0;
    if (!item.entries.some((e) => e.isRegular && isGame(e.name))) return item;
    // A game folder: every file below it, and each folder on the way.
    const entries = [];
    const seen = new Set();
    for (const [f, parts] of picked) {
      if ((parts.length > 1 ? parts[0] : '') !== item.name) continue;
      for (let i = 2; i < parts.length; i += 1) {
        const dir = parts.slice(1, i).join('/');
        if (!seen.has(dir)) { seen.add(dir); entries.push({path: dir, isRegular: false}); }
      }
      entries.push({path: parts.slice(1).join('/'), isRegular: true, file: f});
    }
    return {kind: 'install', name: item.name, entries, lost: item.lost};
  });
}

// ---------------------------------------------------------------------------------------------
// Running the checker

// Nothing was checked: the progress and the kept result of an earlier run go too.
function clearProgress() {
  sessionStorage.removeItem(KEPT);
  $('progress-box').hidden = true;
  $('progress').value = 0;
  $('progress-text').textContent = '';
}

function start(items, job) {
  if (job !== latest) { overtaken += 1; return; }
  if (items.length === 0) {
    busy = false;
    results = [];
    clearProgress();
    render();
    say('Nothing to check was dropped: drop a ModModels folder, or .mdl and .tex files.', true);
    setState('done');
    return;
  }
  if (!ready) {
    pending = {items, job};
    say('Starting the checker\u2026 the drop is checked as soon as it runs.');
    return;
  }
  busy = true;
  results = [];
  render();
  setState('working');
  say(`Checking ${items.length === 1 ? items[0].name : items.length + ' items'}\u2026`);
  $('progress').value = 0;
  $('progress-text').textContent = '';
  $('progress-box').hidden = false;
  worker.postMessage({type: 'judge', items, job});
}

// A new drop or choice: it overtakes whatever runs now.
function newJob(what) {
  latest += 1;
  document.body.dataset.job = String(latest);
  busy = true;
  setState('working');
  say(what);
  $('download').disabled = true;
  return latest;
}

// The last result is kept in the tab's session storage, so that a reload shows it again; the
// clear control removes it.
const KEPT = 'quenmarl-check:last';

function keep(message) {
  try {
    sessionStorage.setItem(KEPT, JSON.stringify({results, message}));
    return message;
  } catch (e) {
    sessionStorage.removeItem(KEPT);
    return `${message} (Too large to keep through a reload.)`;
  }
}

function restore() {
  let kept = null;
  try {
    kept = JSON.parse(sessionStorage.getItem(KEPT) || 'null');
  } catch (e) {
    kept = null;
  }
  if (!kept || !Array.isArray(kept.results) || kept.results.length === 0) return false;
  results = kept.results;
  render();
  say(kept.message);
  return true;
}

$('clear').addEventListener('click', () => {
  results = [];
  clearProgress();
  render();
  say('Cleared. Drop a ModModels folder, model files or a game folder here, or choose them above.');
});

const checkerReady = (async () => {
  const response = await fetch('quenmarl-check.wasm');
  if (!response.ok) throw new Error(`quenmarl-check.wasm: HTTP ${response.status}`);
  const {instance} = await WebAssembly.instantiate(await response.arrayBuffer(), {});
  checker = instance.exports;
  checker._initialize();
})();

// Ready once the worker's module runs and the page's own does.
function becomeReady() {
  checkerReady.then(() => {
    ready = true;
    setState('idle');
    if (!restore()) say('Ready. Drop a ModModels folder, model files or a game folder here, or choose them above.');
    if (pending) { const {items, job} = pending; pending = null; start(items, job); }
  }, (e) => {
    say(`The checker could not start: ${e}`, true);
    setState('failed');
  });
}

worker.onmessage = (event) => {
  const msg = event.data;
  if (msg.type === 'ready') {
    becomeReady();
  } else if (msg.job !== undefined && msg.job !== latest) {
    overtaken += 1;  // a report of a job that a newer drop or choice overtook
  } else if (msg.type === 'progress') {
    $('progress').max = Math.max(1, msg.total);
    $('progress').value = msg.done;
    $('progress-text').textContent = `${msg.done} of ${msg.total} checked`;
  } else if (msg.type === 'item') {
    results.push(msg.result);
    render();
  } else if (msg.type === 'done') {
    busy = false;
    render();
    say(keep(summary()));
    setState('done');
  } else if (msg.type === 'fatal') {
    busy = false;
    render();
    say(msg.message, true);
    setState('failed');
  }
};

worker.onerror = (event) => {
  say(`The checker stopped: ${event.message || 'the worker could not run'}.`, true);
  setState('failed');
};

// The installation check's verdict level, from the module's last JSON line: its key and its words.
const kInstallLevels = {ready: 'ready', warnings: 'ready, with warnings', fix: 'something to fix'};
function installLevelKey(r) {
  const last = r.out.trim().split('\n').at(-1);
  try {
    const level = JSON.parse(last).level;
    return level in kInstallLevels ? level : 'fix';
  } catch {
    return 'fix';
  }
}
const installLevel = (r) => kInstallLevels[installLevelKey(r)];

function summary() {
  let pairs = 0;
  let refused = 0;
  let warned = 0;
  let files = 0;
  let other = 0;
  const installs = [];
  for (const r of results) {
    if (r.kind === 'install') installs.push(`${shown(r.name)}: ${installLevel(r)}`);
    else if (r.kind === 'folder') {
      pairs += r.pairs.length;
      refused += r.pairs.filter((p) => look(p.view) === 'refused').length;
      warned += r.pairs.filter((p) => look(p.view) === 'warned').length;
    } else if (r.kind === 'other') other += 1;
    else {
      files += 1;
      if (!r.view.ok) refused += 1;
      else if (r.kind !== 'game' && look(r.view) === 'warned') warned += 1;
    }
  }
  const parts = [];
  if (pairs) parts.push(`${pairs} pair${pairs === 1 ? '' : 's'}`);
  if (files) parts.push(`${files} file${files === 1 ? '' : 's'} alone`);
  const warnings = warned ? `, ${warned} acceptable with a warning` : '';
  let text = parts.length ? `Checked ${parts.join(' and ')}: ${refused} refused${warnings}.`
                           : installs.length ? '' : 'Nothing was checked.';
  if (installs.length) text = `${text} Installation check of ${installs.join('; ')}.`.trim();
  if (other) text += ` ${other} item${other === 1 ? ' was' : 's were'} neither a folder nor a model file.`;
  return text;
}

// The same bytes as `quenmarl-check --json --why` on the same items, in the same order.
function jsonLines() {
  let out = '';
  for (const r of results) {
    if (r.kind === 'folder') {
      for (const p of r.pairs) out += p.out;
      out += (r.extras || '') + (r.summary || '');
    }
    else out += r.out;
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Showing the results

function explainList(view) {
  return el('ul', {class: 'explain'}, ...view.explain.map((s) => el('li', {}, breakable(s))));
}

// Text that may wrap after a path separator, underscore, dot or hyphen as well as at spaces, so
// that a long file or model name breaks at its own joints rather than anywhere.
function breakable(text) {
  const box = document.createDocumentFragment();
  for (const part of text.split(/(?<=[\/\\_.\-])/)) {
    if (box.childNodes.length) box.append(el('wbr'));
    box.append(part);
  }
  return box;
}

// The three looks of a verdict: refused, acceptable with a warning, acceptable.
const look = (view) => (!view.ok ? 'refused' : view.warnings && view.warnings.length ? 'warned' : 'ok');
const VERDICT = {refused: 'refused', warned: 'acceptable with a warning', ok: 'acceptable'};

function warningLines(view) {
  return (view.warnings || []).map((w) => el('span', {class: 'warning', text: `warning: ${w}`}));
}

// A pair's status cell: the verdict once, then for a refused pair the plug-in's message, for an
// acceptable one what the plug-in reports first when it loads it, and the details; a warning on
// the row itself.
function statusCell(view) {
  const cell = el('td', {class: 'status'});
  cell.append(el('span', {class: 'verdict', text: VERDICT[look(view)]}), el('br'));
  if (!view.ok) {
    cell.append(breakable(view.status));
    return cell;
  }
  const details = view.status.replace(/^acceptable: /, '');
  cell.append('The plug-in will load it and report first: ', el('q', {class: 'report'}, breakable(view.first)),
              el('span', {class: 'details'}, ' (', breakable(details), ')'));
  for (const w of warningLines(view)) cell.append(el('br'), w);
  return cell;
}

const plural = (n, one, many) => `${n} ${n === 1 ? one : many}`;

// Entries the browser handed over without their names: counted, and the folder sent to the
// command line, which sees them.
function lostNote(lost) {
  return el('p', {class: 'notes lost', text: `${plural(lost, 'entry whose name', 'entries whose names')} the browser ` +
    'could not pass on; check this folder with quenmarl-check'});
}

function pairRow(p, selected, onPick) {
  const tr = el('tr', {class: `${look(p.view)}${selected ? ' selected' : ''}`},
                el('td', {class: 'label'}, breakable(p.label)),
                el('td', {class: 'label'}, breakable(p.tex === null ? `(no ${p.wantedShown})` : p.texShown)),
                statusCell(p.view),
                el('td', {}, explainList(p.view)));
  if (onPick) tr.addEventListener('click', onPick);
  return tr;
}

function pairTable(rows) {
  return [el('col', {class: 'name'}), el('col', {class: 'name'}), el('col', {class: 'status'}), el('col'),
          el('tr', {}, el('th', {text: 'Menu label'}), el('th', {text: 'Texture archive'}),
                    el('th', {text: 'Status line'}), el('th', {text: 'Why'})), ...rows];
}

// A pager of its own over `count` items, `size` a page: calls show(first) on a turn.
function pagedList(count, size, show) {
  const box = el('div', {class: 'pager'});
  let page = 0;
  const pages = Math.max(1, Math.ceil(count / size));
  const draw = (focus) => {
    const prev = el('button', {type: 'button', class: 'page-up', text: '\u25c0 Previous'});
    const next = el('button', {type: 'button', class: 'page-down', text: 'Next \u25b6'});
    prev.disabled = page === 0;
    next.disabled = page + 1 >= pages;
    prev.addEventListener('click', () => { page -= 1; draw('page-up'); });
    next.addEventListener('click', () => { page += 1; draw('page-down'); });
    box.replaceChildren(prev, el('span', {class: 'page', text: `page ${page + 1} of ${pages}`}), next);
    show(page * size);
    if (focus) {
      const b = box.querySelector(`.${focus}`);
      (b.disabled ? box.querySelector(focus === 'page-up' ? '.page-down' : '.page-up') : b).focus();
    }
  };
  draw(null);
  return box;
}

// One frame of the menu as the plug-in draws it, from the module: its lines, placed here at the
// module's x and y (fractions of the screen), scale and colour, with the entries' labels from the
// listing; the widest line's length (the text scales so that it fits, as the game never wraps a
// line); what a screen reader says; the first entry of the page shown.
function drawnMenu(r, listed, selected, hunter, open) {
  if (!open) {
    return {lines: [el('p', {class: 'closed', text: 'The menu is closed (F6 opens it).'})], widest: 1,
            spoken: 'The menu is closed.', first: 0};
  }
  const status = selected >= 2 ? listed[selected - 2].view.status : '';
  const utf8 = encoder.encode(status);
  const ptr = utf8.length ? checker.qc_alloc(utf8.length) : 0;
  if (ptr) new Uint8Array(checker.memory.buffer).set(utf8, ptr);
  try {
    checker.qc_menu(selected, hunter ? 1 : 0, r.mdlCount, r.texCount, listed.length, ptr, ptr ? utf8.length : 0);
  } finally {
    if (ptr) checker.qc_free(ptr);
  }
  const frame = JSON.parse(moduleText(2));
  let widest = 1;
  let selectedText = '';
  let statusText = '';
  const lines = frame.lines.map((l) => {
    const text = l.kind === 'entry' ? listed[l.entry].label : l.text;
    widest = Math.max(widest, text.length);
    if (l.highlight) selectedText = text;
    if (l.kind === 'status') statusText = text;
    const line = el('div', {class: `line ${l.kind}${l.highlight ? ' selected' : ''}`, text});
    line.style.left = `${(l.x * 100).toFixed(3)}%`;
    line.style.top = `${(l.y * 100).toFixed(3)}%`;
    line.style.setProperty('--scale', String(l.scale));
    line.style.color = `rgb(${l.colour[0]} ${l.colour[1]} ${l.colour[2]} / ${l.colour[3] / 255})`;
    if (l.kind === 'entry') line.dataset.row = String(l.entry + 2);
    return line;
  });
  return {lines, widest, spoken: `${selectedText}. ${statusText}`, first: frame.first};
}

function folderView(r) {
  const box = el('section', {class: 'folder'});
  box.append(el('h2', {text: `${r.shown || 'Folder'}/`}));
  if (r.lost) box.append(lostNote(r.lost));
  if (r.notes) box.append(el('p', {class: 'notes', text: r.notes.trimEnd()}));
  const listed = r.pairs.slice(0, r.listed);
  const rows = listed.length + 2;
  const PAGE = r.perPage;  // the menu's entries a page, from the module
  let selected = listed.length ? 2 : 0;
  let hunter = false;
  let open = true;

  // In a folder of more than one page, the refused and warned pairs first, each a way to its row.
  const attention = r.pairs.map((p, i) => [p, i]).filter(([p]) => look(p.view) !== 'ok');
  if (r.pairs.length > r.perPage && attention.length) {
    const list = el('ul', {class: 'attention'});
    const shownHere = attention.slice(0, ATTENTION_MAX);
    for (const [p, i] of shownHere) {
      const item = el('button', {type: 'button', class: `pick ${look(p.view)}`}, breakable(p.label));
      item.addEventListener('click', () => {
        if (i < listed.length) { selected = i + 2; draw(); menu.focus(); menu.scrollIntoView({block: 'nearest'}); }
        else showBeyond(i);
      });
      list.append(el('li', {}, item, ` ${VERDICT[look(p.view)]}: `,
                     p.view.ok ? (p.view.warnings || []).join('; ') : p.view.status));
    }
    box.append(el('h3', {text: `${plural(attention.length, 'pair needs', 'pairs need')} a look`}), list);
    if (attention.length > shownHere.length) {
      box.append(el('p', {class: 'notes', text: `and ${attention.length - shownHere.length} more, in the pages below`}));
    }
  }

  const menu = el('div', {class: 'menu', tabindex: '0', role: 'group',
                          'aria-label': `The menu for ${r.shown || 'the folder'}: arrows move, Enter selects`});
  // What a screen reader says as the selection moves: the selected row and its status line.
  const spoken = el('p', {class: 'spoken', 'aria-live': 'polite'});
  // The selected row's verdict and reasons, beside the menu, so that they stay in sight.
  const reason = el('div', {class: 'reason'});
  const keys = el('p', {class: 'page-keys', text: 'Keys of this page, not of the game: Home and End, Page Up and ' +
    'Page Down move through the list; Enter on an entry shows its verdict.'});
  const pager = el('div', {class: 'pager'});
  const table = el('table', {class: 'entries'});
  box.append(el('div', {class: 'menu-and-reason'}, menu, reason), keys, spoken, pager, table);

  const draw = () => {
    const frame = drawnMenu(r, listed, selected, hunter, open);
    menu.replaceChildren(...frame.lines);
    menu.style.setProperty('--chars', String(frame.widest));
    spoken.textContent = frame.spoken;
    const first = frame.first;
    const p = selected >= 2 ? listed[selected - 2] : null;
    reason.replaceChildren(...(p === null ? [el('p', {class: 'notes-plain', text: frame.spoken})] : [
      el('p', {class: `verdict ${look(p.view)}`, text: `${p.label}: ${VERDICT[look(p.view)]}`}),
      el('p', {}, breakable(p.view.status)), ...warningLines(p.view),
      ...(p.view.means ? [el('p', {class: 'means', text: `The game's message means: ${p.view.means.replace(/`/g, '')}`})] : []),
      explainList(p.view)]));
    reason.className = `reason ${p === null ? '' : look(p.view)}`.trim();

    const pages = Math.max(1, Math.ceil(listed.length / PAGE));
    const page = first / PAGE;
    const prev = el('button', {type: 'button', class: 'page-up', text: '\u25c0 Page up'});
    const next = el('button', {type: 'button', class: 'page-down', text: 'Page down \u25b6'});
    prev.disabled = page === 0;
    next.disabled = page + 1 >= pages;
    // The pager is drawn again after a press: the focus stays on the button of the same name.
    const refocus = (cls) => {
      const b = pager.querySelector(`.${cls}`);
      const other = pager.querySelector(cls === 'page-up' ? '.page-down' : '.page-up');
      if (!b.disabled) b.focus();
      else if (!other.disabled) other.focus();
      else menu.focus();
    };
    prev.addEventListener('click', () => { selected = 2 + PAGE * (page - 1); draw(); refocus('page-up'); });
    next.addEventListener('click', () => { selected = 2 + PAGE * (page + 1); draw(); refocus('page-down'); });
    pager.replaceChildren(prev, el('span', {class: 'page', text: `page ${page + 1} of ${pages}`}), next);

    const shownRows = [];
    for (let i = first; i < first + PAGE && i < listed.length; i += 1) {
      shownRows.push(pairRow(listed[i], i + 2 === selected, () => { selected = i + 2; draw(); }));
    }
    table.replaceChildren(...pairTable(shownRows));
  };

  menu.addEventListener('click', (e) => {
    const row = e.target.closest('.line.entry');
    if (row) { selected = Number(row.dataset.row); draw(); }
  });
  menu.addEventListener('keydown', (e) => {
    if (e.key === 'F6' || (e.key === 'Escape' && open)) open = e.key === 'F6' ? !open : false;
    else if (!open) return;
    else if (e.key === 'ArrowUp') selected = (selected + rows - 1) % rows;
    else if (e.key === 'ArrowDown') selected = (selected + 1) % rows;
    else if (e.key === 'PageUp') selected = Math.max(listed.length ? 2 : 0, selected - PAGE);
    else if (e.key === 'PageDown') selected = Math.min(rows - 1, Math.max(2, selected + PAGE));
    else if (e.key === 'Home') selected = listed.length ? 2 : 0;
    else if (e.key === 'End') selected = rows - 1;
    else if (selected === 0 && ['ArrowLeft', 'ArrowRight', 'Enter', ' '].includes(e.key)) hunter = !hunter;
    else if (selected >= 2 && e.key === 'Enter') {
      e.preventDefault();
      reason.classList.add('shown');
      reason.scrollIntoView({block: 'nearest'});
      return;
    } else return;
    e.preventDefault();
    draw();
    // The selected row's reasons stay in sight as the selection moves.
    reason.scrollIntoView({block: 'nearest'});
  });
  draw();

  // MDL files beyond the menu's 512: judged like the rest, on pages of their own.
  let showBeyond = () => {};
  if (r.pairs.length > r.listed) {
    const beyond = r.pairs.slice(r.listed);
    const more = el('table', {class: 'entries beyond'});
    const size = 50;
    box.append(el('h3', {text: `${plural(beyond.length, 'MDL file', 'MDL files')} beyond the ${r.listed} the menu lists`}),
               el('p', {class: 'notes', text: `${beyond.length} more MDL files are judged in the download but not listed by the menu.`}));
    let turn = null;
    const pagerBeyond = pagedList(beyond.length, size, (from) => {
      more.replaceChildren(...pairTable(beyond.slice(from, from + size).map((p) => pairRow(p, false, null))));
    });
    turn = (i) => {
      const want = Math.floor((i - r.listed) / size);
      for (let k = 0; k < 1000; k += 1) {
        const now = Number(pagerBeyond.querySelector('.page').textContent.match(/\d+/)[0]) - 1;
        if (now === want) break;
        pagerBeyond.querySelector(now < want ? '.page-down' : '.page-up').click();
      }
      more.scrollIntoView({block: 'start'});
    };
    showBeyond = turn;
    box.append(pagerBeyond, more);
  }
  return box;
}

// The installation check's lines, as `quenmarl-check --install` prints them, its verdict first,
// and which checks a page cannot make.
function installView(r) {
  const box = el('section', {class: 'install'});
  box.append(el('h2', {text: `${shown(r.name)}/ \u2014 installation check`}));
  const level = installLevelKey(r);
  const all = r.text.split('\n').filter((l) => l !== '');
  const verdicts = all.filter((l) => l.startsWith('verdict:'));
  box.append(el('p', {class: `level ${{ready: 'ok', warnings: 'warned', fix: 'refused'}[level]}`,
                      text: kInstallLevels[level]}));
  const cls = (line) => (line.startsWith('verdict:') ? 'verdict' : /^[^:]*: to fix: /.test(line) ? 'fix'
                         : /^[^:]*: warning: /.test(line) ? 'warning' : '');
  const first = el('ul', {class: 'install-verdict'});
  for (const line of verdicts) first.append(el('li', {class: 'verdict', text: line}));
  box.append(first);
  if (r.lost) box.append(lostNote(r.lost));
  box.append(el('p', {class: 'notes', text: 'A page sees no absolute path and no VirtualStore folder: the path ' +
    'lengths, the code page of the paths and the VirtualStore log are skipped (quenmarl-check --install makes ' +
    'them).'}));
  const list = el('ul', {class: 'install-lines'});
  for (const line of all) list.append(el('li', {class: cls(line), text: line}));
  box.append(list);
  if (r.err) box.append(el('p', {class: 'notes', text: r.err.trimEnd()}));
  return box;
}

function filesView(files) {
  const box = el('section', {class: 'files'});
  box.append(el('h2', {text: 'Files judged alone'}));
  const table = el('table', {class: 'entries'});
  table.append(el('col', {class: 'name'}), el('col', {class: 'status'}), el('col'));
  table.append(el('tr', {}, el('th', {text: 'File'}), el('th', {text: 'Verdict'}), el('th', {text: 'Why'})));
  for (const r of files) {
    if (r.kind === 'other') {
      table.append(el('tr', {class: 'refused other'}, el('td', {class: 'label'}, breakable(r.shown)),
                      el('td', {class: 'status'}, el('span', {class: 'verdict', text: 'not checked'})),
                      el('td', {}, el('span', {class: 'notes', text: r.err.trimEnd()}))));
      continue;
    }
    const cell = el('td', {class: 'status'}, el('span', {class: 'verdict'}, breakable(r.view.status)));
    for (const w of warningLines(r.view)) cell.append(el('br'), w);
    table.append(el('tr', {class: r.kind === 'game' ? (r.view.ok ? 'ok' : 'refused') : look(r.view)},
                    el('td', {class: 'label'}, breakable(r.view.shown)), cell,
                    el('td', {}, explainList(r.view), r.err ? el('span', {class: 'notes', text: r.err.trimEnd()}) : '')));
  }
  box.append(table);
  return box;
}

function render() {
  const main = $('results');
  main.replaceChildren();
  const files = results.filter((r) => r.kind !== 'folder' && r.kind !== 'install');
  for (const r of results) if (r.kind === 'install') main.append(installView(r));
  for (const r of results) if (r.kind === 'folder') main.append(folderView(r));
  if (files.length) main.append(filesView(files));
  $('download').disabled = busy || jsonLines() === '';
  $('clear').disabled = busy || results.length === 0;
}

$('download').addEventListener('click', () => {
  const blob = new Blob([jsonLines()], {type: 'application/x-ndjson'});
  const a = el('a', {href: URL.createObjectURL(blob), download: 'quenmarl-check.jsonl'});
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 60000);
});

// ---------------------------------------------------------------------------------------------
// Input

let dragDepth = 0;
document.addEventListener('dragenter', (e) => { e.preventDefault(); dragDepth += 1; $('drop-hint').hidden = false; });
document.addEventListener('dragleave', () => { dragDepth = Math.max(0, dragDepth - 1); if (!dragDepth) $('drop-hint').hidden = true; });
document.addEventListener('dragover', (e) => { e.preventDefault(); e.dataTransfer.dropEffect = 'copy'; });
document.addEventListener('drop', (e) => {
  e.preventDefault();
  dragDepth = 0;
  $('drop-hint').hidden = true;
  const job = newJob('Reading what was dropped\u2026');
  const gather = takeDrop(e.dataTransfer, (text) => { if (job === latest) say(text); });
  gather().then((items) => start(items, job), (err) => {
    if (job !== latest) { overtaken += 1; return; }
    busy = false;
    say(`The drop could not be read: ${err}`, true);
    setState('done');
  });
});

// The choosers are buttons (reachable with Tab, pressed with Enter or Space) that open the
// browser's file inputs.
$('choose-files').addEventListener('click', () => $('pick-files').click());
$('choose-folder').addEventListener('click', () => $('pick-folder').click());

$('pick-files').addEventListener('change', (e) => {
  const files = [...e.target.files];
  e.target.value = '';
  start(files.map((f) => ({kind: 'file', name: f.name, file: f})), newJob('Reading the chosen files\u2026'));
});

$('pick-folder').addEventListener('change', (e) => {
  const files = [...e.target.files];
  e.target.value = '';
  const job = newJob('Reading the chosen folder\u2026');
  if (files.length === 0) {
    busy = false;
    results = [];
    clearProgress();
    render();
    say('The chosen folder holds no files, so there is nothing to check.', true);
    setState('done');
    return;
  }
  start(pickedFolderItems(files), job);
});

// The error lines `quenmarl-check --json --why` would print on the same items.
function errorLines() {
  let err = '';
  for (const r of results) {
    if (r.kind === 'folder') err += r.notes + r.pairs.map((p) => p.err).join('');
    else err += r.err;
  }
  return err;
}

// After its first visit the page works offline: a service worker keeps its files.
if ('serviceWorker' in navigator) navigator.serviceWorker.register('sw.js').catch(() => {});

// For scripts and tests: the output and the error lines of the last run.
window.quenmarlCheck = {jsonLines, errorLines, overtaken: () => overtaken};
