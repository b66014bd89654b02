// The page: gathers dropped or picked files and folders, hands them to the worker (which judges
// them with the checker's WebAssembly build) and shows the results as the menu would, with the
// reasons beside them. All wording comes from the checker; this file only arranges it.
'use strict';

const PAGE = 10;  // entries on one page of the menu
const NO_REPORT_YET = 'Select an MDL and press ENTER to spawn.';
// The menu's lines: y as a fraction of the screen's height.
const Y = {title: 0.06, hints: 0.12, behaviour: 0.17, rescan: 0.22, counts: 0.28, firstEntry: 0.33, step: 0.043,
           status: 0.81};

const $ = (id) => document.getElementById(id);
const worker = new Worker('worker.js');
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

// Every entry below a dropped game folder, by its path from the folder.
async function installItem(dir, children, reading) {
  const entries = [];
  const walk = async (prefix, list) => {
    for (const child of list) {
      const path = prefix + child.name;
      if (child.isFile) entries.push({path, isRegular: true, file: await fileOf(child)});
      else {
        entries.push({path, isRegular: false});
        await walk(`${path}/`, await readAllEntries(child, (n) => reading(`Reading the folder ${dir.name}/${path}: ${n} entries read\u2026`)));
      }
    }
  };
  await walk('', children);
  return {kind: 'install', name: dir.name, entries};
}

// A dropped folder: only its direct entries matter, as in the plug-in's listing; a game folder
// gets the installation check instead. `reading` hears what is being done: the entries read so
// far, then the files handed over so far.
async function folderItem(dir, reading) {
  const children = await readAllEntries(dir, (n) => reading(`Reading the folder ${dir.name}: ${n} entries read\u2026`));
  if (children.some((c) => c.isFile && isGame(c.name))) return installItem(dir, children, reading);
  let handed = 0;
  const files = await Promise.all(children.map(async (child) => {
    if (!child.isFile) return null;
    const file = await fileOf(child);
    handed += 1;
    if (handed % 100 === 0) reading(`Reading the folder ${dir.name}: ${handed} of ${children.length} files opened\u2026`);
    return file;
  }));
  const entries = children.map((child, i) => (child.isFile ? {name: child.name, isRegular: true, file: files[i]}
                                                           : {name: child.name, isRegular: false}));
  return {kind: 'folder', name: dir.name, entries};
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

// A folder from the folder picker arrives as the files below it, each with its path from the
// chosen folder; files deeper down only tell that a sub-folder of that name exists.
function pickedFolderItems(files) {
  const folders = new Map();
  for (const f of files) {
    const parts = (f.webkitRelativePath || f.name).split('/');
    const top = parts.length > 1 ? parts[0] : '';
    if (!folders.has(top)) folders.set(top, {kind: 'folder', name: top, entries: [], dirs: new Set()});
    const folder = folders.get(top);
    if (parts.length === 2) folder.entries.push({name: parts[1], isRegular: true, file: f});
    else if (parts.length > 2 && !folder.dirs.has(parts[1])) {
      folder.dirs.add(parts[1]);
      folder.entries.push({name: parts[1], isRegular: false});
    }
  }
  return [...folders.values()].map(({dirs, ...item}) => {
    if (!item.entries.some((e) => e.isRegular && isGame(e.name))) return item;
    // A game folder: every file below it, and each folder on the way.
    const entries = [];
    const seen = new Set();
    for (const f of files) {
      const parts = (f.webkitRelativePath || f.name).split('/');
      if ((parts.length > 1 ? parts[0] : '') !== item.name) continue;
      for (let i = 2; i < parts.length; i += 1) {
        const dir = parts.slice(1, i).join('/');
        if (!seen.has(dir)) { seen.add(dir); entries.push({path: dir, isRegular: false}); }
      }
      entries.push({path: parts.slice(1).join('/'), isRegular: true, file: f});
    }
    return {kind: 'install', name: item.name, entries};
  });
}

// ---------------------------------------------------------------------------------------------
// Running the checker

function start(items, job) {
  if (job !== latest) { overtaken += 1; return; }
  if (items.length === 0) {
    busy = false;
    results = [];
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

worker.onmessage = (event) => {
  const msg = event.data;
  if (msg.type === 'ready') {
    ready = true;
    setState('idle');
    say('Ready. Drop a ModModels folder or model files here, or choose them above.');
    if (pending) { const {items, job} = pending; pending = null; start(items, job); }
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
    say(summary());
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

// The installation check's verdict level, from the module's last JSON line.
const kInstallLevels = {ready: 'ready', warnings: 'ready, with warnings', fix: 'something to fix'};
function installLevel(r) {
  const last = r.out.trim().split('\n').at(-1);
  try {
    return kInstallLevels[JSON.parse(last).level] || 'something to fix';
  } catch {
    return 'something to fix';
  }
}

function summary() {
  let pairs = 0;
  let refused = 0;
  let files = 0;
  let other = 0;
  const installs = [];
  for (const r of results) {
    if (r.kind === 'install') installs.push(`${r.name}: ${installLevel(r)}`);
    else if (r.kind === 'folder') {
      pairs += r.pairs.length;
      refused += r.pairs.filter((p) => !p.view.ok).length;
    } else if (r.kind === 'other') other += 1;
    else { files += 1; if (!r.view.ok) refused += 1; }
  }
  const parts = [];
  if (pairs) parts.push(`${pairs} pair${pairs === 1 ? '' : 's'}`);
  if (files) parts.push(`${files} file${files === 1 ? '' : 's'} alone`);
  let text = parts.length ? `Checked ${parts.join(' and ')}: ${refused} refused.`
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

function menuLine(text, y, cls = '') {
  const line = el('div', {class: `line ${cls}`.trim(), text});
  line.style.top = `${(y * 100).toFixed(3)}%`;
  return line;
}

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

// A pair's status cell: the verdict once, then for a refused pair the plug-in's message, for an
// acceptable one what the plug-in reports first when it loads it, and the details.
function statusCell(view) {
  const cell = el('td', {class: 'status'});
  if (!view.ok) {
    cell.append(el('span', {class: 'verdict', text: 'refused'}), el('br'), breakable(view.status));
    return cell;
  }
  const details = view.status.replace(/^acceptable: /, '');
  cell.append(el('span', {class: 'verdict', text: 'acceptable'}), el('br'),
              'The plug-in will load it and report first: ', el('q', {class: 'report'}, breakable(view.first)),
              el('span', {class: 'details'}, ' (', breakable(details), ')'));
  return cell;
}

function folderView(r) {
  const box = el('section', {class: 'folder'});
  box.append(el('h2', {text: `${r.name || 'Folder'}/`}));
  if (r.notes) box.append(el('p', {class: 'notes', text: r.notes.trimEnd()}));
  const listed = r.pairs.slice(0, r.listed);
  const menu = el('div', {class: 'menu', tabindex: '0', role: 'group',
                          'aria-label': `The menu for ${r.name || 'the folder'}: arrows move, Enter switches the behaviour`});
  // What a screen reader says as the selection moves: the selected row and its status line.
  const spoken = el('p', {class: 'spoken', 'aria-live': 'polite'});
  const pager = el('div', {class: 'pager'});
  const table = el('table', {class: 'entries'});
  box.append(menu, spoken, pager, table);
  const rows = listed.length + 2;
  let selected = listed.length ? 2 : 0;
  let hunter = false;

  const draw = () => {
    menu.replaceChildren();
    menu.append(menuLine('QUENMARL', Y.title));
    menu.append(menuLine('Arrows move | ENTER select | F6 close', Y.hints));
    menu.append(menuLine(hunter ? 'Behavior: Hunter' : 'Behavior: Static', Y.behaviour, selected === 0 ? 'selected' : ''));
    menu.append(menuLine('Rescan ModModels', Y.rescan, selected === 1 ? 'selected' : ''));
    menu.append(menuLine(r.counts, Y.counts, 'counts'));
    const first = selected < 2 ? 0 : PAGE * Math.floor((selected - 2) / PAGE);
    for (let i = first; i < first + PAGE && i < listed.length; i += 1) {
      const t = i - first;
      const line = menuLine(listed[i].label, Y.firstEntry + Y.step * t,
                            `entry${i + 2 === selected ? ' selected' : ''}`);
      line.addEventListener('click', () => { selected = i + 2; draw(); });
      menu.append(line);
    }
    const status = selected >= 2 ? listed[selected - 2].view.status : NO_REPORT_YET;
    menu.append(menuLine(status, Y.status, 'status'));
    const row = selected === 0 ? (hunter ? 'Behavior: Hunter' : 'Behavior: Static')
      : selected === 1 ? 'Rescan ModModels' : listed[selected - 2].label;
    spoken.textContent = `${row}. ${status}`;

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

    table.replaceChildren(el('col', {class: 'name'}), el('col', {class: 'name'}), el('col', {class: 'status'}), el('col'),
                          el('tr', {}, el('th', {text: 'Menu label'}), el('th', {text: 'Texture archive'}),
                                    el('th', {text: 'Status line'}), el('th', {text: 'Why'})));
    for (let i = first; i < first + PAGE && i < listed.length; i += 1) {
      const p = listed[i];
      const tr = el('tr', {class: `${p.view.ok ? 'ok' : 'refused'}${i + 2 === selected ? ' selected' : ''}`},
                    el('td', {class: 'label'}, breakable(p.label)),
                    el('td', {class: 'label'}, breakable(p.tex === null ? `(no ${p.wanted})` : p.tex)),
                    statusCell(p.view),
                    el('td', {}, explainList(p.view)));
      tr.addEventListener('click', () => { selected = i + 2; draw(); });
      table.append(tr);
    }
  };

  menu.addEventListener('keydown', (e) => {
    if (e.key === 'ArrowUp') selected = (selected + rows - 1) % rows;
    else if (e.key === 'ArrowDown') selected = (selected + 1) % rows;
    else if (e.key === 'PageUp') selected = Math.max(listed.length ? 2 : 0, selected - PAGE);
    else if (e.key === 'PageDown') selected = Math.min(rows - 1, Math.max(2, selected + PAGE));
    else if (selected === 0 && ['ArrowLeft', 'ArrowRight', 'Enter', ' '].includes(e.key)) hunter = !hunter;
    else return;
    e.preventDefault();
    draw();
  });
  draw();
  if (r.pairs.length > r.listed) {
    box.append(el('p', {class: 'notes',
      text: `${r.pairs.length - r.listed} more MDL files are judged in the download but not listed by the menu.`}));
  }
  return box;
}

// The installation check's lines, as `quenmarl-check --install` prints them, and which checks a
// page cannot make.
function installView(r) {
  const box = el('section', {class: 'install'});
  box.append(el('h2', {text: `${r.name}/ \u2014 installation check`}));
  box.append(el('p', {class: 'notes', text: 'A page sees no absolute path and no VirtualStore folder: the path ' +
    'lengths, the code page of the paths and the VirtualStore log are skipped (quenmarl-check --install makes ' +
    'them).'}));
  const list = el('ul', {class: 'install-lines'});
  for (const line of r.text.split('\n').filter((l) => l !== '')) {
    const cls = line.startsWith('verdict:') ? 'verdict' : /^[^:]*: to fix: /.test(line) ? 'fix'
              : /^[^:]*: warning: /.test(line) ? 'warning' : '';
    list.append(el('li', {class: cls, text: line}));
  }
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
      table.append(el('tr', {class: 'refused other'}, el('td', {class: 'label'}, breakable(r.name)),
                      el('td', {class: 'status'}, el('span', {class: 'verdict', text: 'not checked'})),
                      el('td', {}, el('span', {class: 'notes', text: r.err.trimEnd()}))));
      continue;
    }
    table.append(el('tr', {class: r.view.ok ? 'ok' : 'refused'}, el('td', {class: 'label'}, breakable(r.name)),
                    el('td', {class: 'status'}, el('span', {class: 'verdict'}, breakable(r.view.status))),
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

// For scripts and tests: the output and the error lines of the last run.
window.quenmarlCheck = {jsonLines, errorLines, overtaken: () => overtaken};
