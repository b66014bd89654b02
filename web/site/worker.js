// Judges dropped files off the page's thread with the checker's own code, compiled to
// WebAssembly (quenmarl-check.wasm). Nothing leaves the machine: files are read here, judged here,
// and only the results go back to the page.
//
// In:  {type: 'judge', items: [...], job}, each item one of
//        {kind: 'folder', name, entries: [{name, isRegular, file}]}  (file absent for non-files)
//        {kind: 'file', name, file}   (an .mdl, a .tex, a game executable or anything else)
//        {kind: 'install', name, entries: [{path, isRegular, file}]}  (a game folder: every entry
//          below it, by its path from the folder with '/' between the parts)
// Out: {type: 'ready'} once, then per job {type: 'progress', done, total}, {type: 'item', ...}
//      for each item in order, and {type: 'done'}, each with the job's number; {type: 'fatal',
//      message} if the module fails. A new job stops the one before it at its next file: only
//      the newest is finished.
'use strict';

let wasm = null;
const encoder = new TextEncoder();
const decoder = new TextDecoder();

function bytes() {
  return new Uint8Array(wasm.memory.buffer);
}

// Copies a string into the module's memory as UTF-8; the caller frees the pointer.
function putString(text) {
  const utf8 = encoder.encode(text);
  const ptr = wasm.qc_alloc(utf8.length);
  if (!ptr) throw new Error('the checker ran out of memory');
  bytes().set(utf8, ptr);
  return [ptr, utf8.length];
}

function withString(text, fn) {
  const [ptr, len] = putString(text);
  try {
    return fn(ptr, len);
  } finally {
    wasm.qc_free(ptr);
  }
}

function result(which) {
  const ptr = wasm.qc_result_ptr(which);
  const len = wasm.qc_result_len(which);
  return decoder.decode(bytes().subarray(ptr, ptr + len));
}

function results() {
  return {out: result(0), err: result(1), view: result(2)};
}

// Reads one file with the plug-in's limits. The size decides first, so an empty or oversized file
// is never read at all. `file` is null for an entry that exists but that the browser would not hand
// over: a failed read. Resolves to the read outcome and the bytes, not yet in the module.
async function fetchFile(file, sizeStatus = (size) => wasm.qc_size_status(size)) {
  if (!file) return {read: wasm.qc_read_failed(), buffer: null};
  const bySize = sizeStatus(file.size);
  if (bySize !== 0) return {read: bySize, buffer: null};
  try {
    const buffer = await file.arrayBuffer();
    // A file that changed size since it was chosen is a failed read, not a shorter image.
    return buffer.byteLength === file.size ? {read: 0, buffer} : {read: wasm.qc_read_failed(), buffer: null};
  } catch (e) {
    return {read: wasm.qc_read_failed(), buffer: null};
  }
}

// Copies a read file into the module's memory: {read, ptr, size} for the module's calls.
function place({read, buffer}) {
  if (read !== 0) return {read, ptr: 0, size: 0};
  const ptr = wasm.qc_alloc(buffer.byteLength);
  // No memory for it: the plug-in's reader fails the same way when the heap cannot supply it.
  if (!ptr) return {read: wasm.qc_read_failed(), ptr: 0, size: 0};
  bytes().set(new Uint8Array(buffer), ptr);
  return {read: 0, ptr, size: buffer.byteLength};
}

async function readFile(file, sizeStatus) {
  return place(await fetchFile(file, sizeStatus));
}

// The browser reads many small files far faster at once than one after another: the reads of the
// next pairs run ahead of the judging, at most AHEAD_FILES files and AHEAD_BYTES bytes in flight
// (always at least one read), so memory stays bounded however large the files are.
const AHEAD_FILES = 64;
const AHEAD_BYTES = 64 * 1024 * 1024;

function readAhead(count, sizeOf, start) {
  const started = new Array(count);
  let next = 0;
  let inFlight = 0;
  let bytesInFlight = 0;
  const fill = () => {
    while (next < count && (inFlight === 0 || (inFlight < AHEAD_FILES && bytesInFlight + sizeOf(next) <= AHEAD_BYTES))) {
      const size = sizeOf(next);
      inFlight += 1;
      bytesInFlight += size;
      started[next] = start(next).finally(() => { inFlight -= 1; bytesInFlight -= size; });
      next += 1;
    }
  };
  return async (i) => {
    fill();
    const got = await started[i];
    started[i] = null;
    fill();
    return got;
  };
}

function release(...reads) {
  for (const r of reads) if (r.ptr) wasm.qc_free(r.ptr);
}

let done = 0;
let total = 0;
let current = 0;  // the newest job; an older one stops at its next step

class Overtaken extends Error {}

function step(job) {
  if (job !== current) throw new Overtaken();
  done += 1;
  postMessage({type: 'progress', done, total, job});
}

// Hands a folder's entries to the module, which lists and pairs them as the plug-in would.
function planFolder(item) {
  withString(item.name, (p, n) => wasm.qc_folder_begin(p, n));
  for (const e of item.entries) {
    withString(e.name, (p, n) => wasm.qc_folder_entry(p, n, e.isRegular ? 1 : 0));
  }
  wasm.qc_folder_plan();
  const plan = results();
  return {notes: plan.err, listing: JSON.parse(plan.view)};
}

async function judgeFolder(item, job) {
  const byName = new Map();
  for (const e of item.entries) {
    // Two entries cannot share a name in one folder; the first wins if a browser ever gives two.
    if (!byName.has(e.name)) byName.set(e.name, e);
  }
  const plan = planFolder(item);
  const listing = plan.listing;
  // The bytes a pair's two reads hold at most: what the size lets through.
  const readable = (file) => (file && wasm.qc_size_status(file.size) === 0 ? file.size : 0);
  const entryOf = (name) => (name === null ? undefined : byName.get(name));
  // A name that does not survive the trip through UTF-8 (a lone surrogate) finds no entry: unreadable.
  const fetchPair = async (i) => {
    const names = listing.pairs[i];
    const mdlEntry = entryOf(names.mdl);
    const texEntry = entryOf(names.tex);
    const [mdl, tex] = await Promise.all([
      fetchFile(mdlEntry ? mdlEntry.file : null),
      names.tex === null ? {read: wasm.qc_read_missing(), buffer: null}
        : !texEntry || texEntry.isRegular ? fetchFile(texEntry ? texEntry.file : null)
        : {read: wasm.qc_read_not_a_file(), buffer: null}]);
    return {mdl, tex};
  };
  const sizeOfPair = (i) => {
    const names = listing.pairs[i];
    const mdlEntry = entryOf(names.mdl);
    const texEntry = entryOf(names.tex);
    return readable(mdlEntry && mdlEntry.file) + readable(texEntry && texEntry.file);
  };
  const nextPair = readAhead(listing.pairs.length, sizeOfPair, fetchPair);
  const pairs = [];
  for (let i = 0; i < listing.pairs.length; i += 1) {
    const names = listing.pairs[i];
    const fetched = await nextPair(i);
    if (job !== current) throw new Overtaken();
    const mdl = place(fetched.mdl);
    const tex = place(fetched.tex);
    let r;
    try {
      const status = wasm.qc_folder_pair(i, mdl.read, mdl.ptr, mdl.size, tex.read, tex.ptr, tex.size);
      r = results();
      r.status = status;
    } finally {
      release(mdl, tex);
    }
    pairs.push({...names, out: r.out, err: r.err, severity: r.status, view: JSON.parse(r.view)});
    step(job);
  }
  wasm.qc_folder_summary();
  const summary = results();
  return {kind: 'folder', name: item.name, shown: listing.shown, counts: listing.counts, listed: listing.listed,
          mdlCount: listing.mdlCount, texCount: listing.texCount, perPage: listing.perPage,
          notes: plan.notes, pairs, extras: listing.extras, summary: summary.out, lost: item.lost || 0};
}

// A game executable dropped by itself gets the game-build check, with that check's read limit.
async function judgeGame(item, job) {
  const file = await readFile(item.file, (size) => wasm.qc_game_size_status(size));
  let r;
  try {
    const status = withString(item.name, (p, n) => wasm.qc_game(p, n, file.read, file.ptr, file.size));
    r = results();
    r.status = status;
  } finally {
    release(file);
  }
  step(job);
  return {kind: 'game', name: item.name, out: r.out, err: r.err, severity: r.status, view: JSON.parse(r.view)};
}

async function judgeFile(item, job) {
  if (withString(item.name, (p, n) => wasm.qc_is_game(p, n))) return judgeGame(item, job);
  const kind = withString(item.name, (p, n) => wasm.qc_kind_of(p, n));
  if (kind === 2) {
    withString(item.name, (p, n) => wasm.qc_not_a_model(p, n));
    step(job);
    const r = {kind: 'other', name: item.name, out: result(0), err: result(1)};
    withString(item.name, (p, n) => wasm.qc_shown_name(p, n));
    r.shown = result(2);
    return r;
  }
  const file = await readFile(item.file);
  let r;
  try {
    const status = withString(item.name, (p, n) => wasm.qc_file(kind, p, n, file.read, file.ptr, file.size));
    r = results();
    r.status = status;
  } finally {
    release(file);
  }
  step(job);
  return {kind: kind === 0 ? 'mdl' : 'tex', name: item.name, out: r.out, err: r.err, severity: r.status,
          view: JSON.parse(r.view)};
}

// The last bytes of a file, for the log's last lines.
const TAIL = 65536;

// The installation check on a game folder: the module asks for the files it reads (the
// executables, the plug-in's copies, the pairs, the log's tail), they are read here and handed
// over, and the next run makes the checks.
async function judgeInstall(item, job) {
  const byPath = new Map();
  for (const e of item.entries) if (!byPath.has(e.path)) byPath.set(e.path, e);
  withString(item.name, (p, n) => wasm.qc_install_begin(p, n));
  for (const e of item.entries) withString(e.path, (p, n) => wasm.qc_install_entry(p, n, e.isRegular ? 1 : 0));
  // Each run can only ask for more files; three runs cover the checks' order.
  for (let round = 0; round < 3 && wasm.qc_install_run() > 0; round += 1) {
    for (const key of result(1).split('\n').filter((k) => k !== '')) {
      const path = key.slice(2);
      const entry = byPath.get(path);
      let r;
      if (!entry || !entry.isRegular) r = {read: wasm.qc_read_not_a_file(), ptr: 0, size: 0};
      else if (key[0] === 'R') r = await readFile(entry.file, (size) => wasm.qc_game_size_status(size));
      else if (key[0] === 'P') r = await readFile(entry.file);
      else {
        const file = entry.file;
        r = file ? await readFile(file.slice(Math.max(0, file.size - TAIL)), () => 0) : await readFile(null);
      }
      try {
        withString(key, (p, n) => wasm.qc_install_file(p, n, r.read, r.ptr, r.size, entry && entry.file ? entry.file.size : 0));
      } finally {
        release(r);
      }
    }
  }
  const r = results();
  step(job);
  return {kind: 'install', name: item.name, out: r.out, err: r.err, text: r.view, severity: wasm.qc_install_status(),
          lost: item.lost || 0};
}

let queue = Promise.resolve();

async function judge(items, job) {
  if (job !== current) return;
  // One step per pair and per file alone; folders are planned first (names only) to know the total.
  done = 0;
  total = items.reduce((sum, item) => sum + (item.kind === 'folder' ? planFolder(item).listing.pairs.length : 1), 0);
  postMessage({type: 'progress', done, total, job});
  for (const item of items) {
    const r = item.kind === 'folder' ? await judgeFolder(item, job)
            : item.kind === 'install' ? await judgeInstall(item, job) : await judgeFile(item, job);
    postMessage({type: 'item', result: r, job});
  }
  postMessage({type: 'done', job});
}

onmessage = (event) => {
  const msg = event.data;
  if (msg.type === 'judge') {
    current = msg.job;
    queue = queue.then(() => judge(msg.items, msg.job)).catch((e) => {
      if (!(e instanceof Overtaken)) postMessage({type: 'fatal', message: String(e)});
    });
  }
};

(async () => {
  try {
    const response = await fetch('quenmarl-check.wasm');
    if (!response.ok) throw new Error(`quenmarl-check.wasm: HTTP ${response.status}`);
    const {instance} = await WebAssembly.instantiate(await response.arrayBuffer(), {});
    wasm = instance.exports;
    wasm._initialize();
    postMessage({type: 'ready'});
  } catch (e) {
    postMessage({type: 'fatal', message: `The checker could not start: ${e}`});
  }
})();
