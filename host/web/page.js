// The page around the show: the canvas, the keyboard, the sound (Web Audio),
// the emulated retrace on animation frames, the user's own files and the
// text panel. The show itself is vzdemo.js / vzdemo.wasm (host/web/*.cpp).
//
// Address settings: ?refresh=R (emulated rate, default 60). Test mode:
// ?ideal (the ideal machine's clock), &key=N, &stop=N, &frames=a,b,c (pause
// at these retraces until vz.go()), &audio=S (keep S seconds of the mix from
// the first module played), &pick (wait for a folder before starting).
// What the page reports is on window.vz (see `vz` below) and on the console.
'use strict';

const params = new URLSearchParams(location.search);
const intParam = (name, lo, hi, fallback) => {
  const v = params.get(name);
  if (v === null || !/^[0-9]+$/.test(v)) return fallback;
  const n = Number(v);
  return n >= lo && n <= hi ? n : fallback;
};
const settings = {
  ideal: params.has('ideal'),
  refresh: intParam('refresh', 1, 1000, 60),
  key: intParam('key', 1, 1e12, 0),
  stop: intParam('stop', 1, 1e12, 0),
  frames: (params.get('frames') || '').split(',').filter(s => /^[0-9]+$/.test(s)),
  audio: intParam('audio', 1, 3600, 0),
  pick: params.has('pick'),
};

// What a test (or a curious user) can read. state: loading, ready, running, ended.
const vz = window.vz = {
  state: 'loading', retraces: 0, status: null, console: '', errors: '', trace: null,
  audio: null, missing: null, frame: 0, firstPicture: null, heapBytes: 0,
  unread: [],       // your own files that could not be read, with the reason
  readyAt: null,    // ms after navigation when the start screen could be used
  keys: 0,          // keys handed to the show
  mixedFrames: 0,   // sample frames mixed for the speakers
  // Timing of the real-time clock: for each animation frame, its time and
  // the retraces fired so far; the timer's start.
  frameTimes: [], frameRetraces: [], timerStart: null,
  drops: [],   // [time, ms]: time the clock skipped after a long gap
  pictures: [],   // real time: the retraces that brought a new picture
  waiters: [],
  // A promise that resolves once `test()` holds (checked at every report).
  when(test) {
    return new Promise(resolve => {
      if (test(vz)) resolve(true);
      else vz.waiters.push({test, resolve});
    });
  },
  go: null,      // set while the run pauses at one of &frames
  start: null,   // starts the show (as the start button does)
};
function report(what) {
  if (what) console.log('vzdemo: ' + what);
  vz.waiters = vz.waiters.filter(w => (w.test(vz) ? (w.resolve(true), false) : true));
}

const $ = id => document.getElementById(id);
const canvas = $('screen');
const ctx2d = canvas.getContext('2d', {alpha: false});
const picture = ctx2d.createImageData(640, 480);
const stage = $('stage');
const startScreen = $('start');
const statusLine = $('status');
const panel = $('console');

// ---- the picture ----------------------------------------------------------------
function fitCanvas() {
  const w = stage.clientWidth, h = stage.clientHeight;
  let scale = Math.floor(Math.min(w / 640, h / 480));
  let cw, ch;
  if (scale >= 1) {
    cw = 640 * scale; ch = 480 * scale;
  } else {
    scale = Math.min(w / 640, h / 480);
    cw = Math.floor(640 * scale); ch = Math.floor(480 * scale);
  }
  canvas.style.width = cw + 'px';
  canvas.style.height = ch + 'px';
}
window.addEventListener('resize', fitCanvas);
document.addEventListener('fullscreenchange', fitCanvas);
fitCanvas();

function draw(ptr) {
  picture.data.set(Module.HEAPU8.subarray(ptr, ptr + 640 * 480 * 4));
  ctx2d.putImageData(picture, 0, 0);
  if (vz.firstPicture === null) {
    vz.firstPicture = performance.now();
    report('first picture');
  }
}

$('fullscreen').addEventListener('click', e => {
  e.currentTarget.blur();   // the keys after it are the show's again
  if (document.fullscreenElement) document.exitFullscreen();
  else if (stage.requestFullscreen) stage.requestFullscreen();
});

// ---- the emulated retrace on animation frames -----------------------------------
let timerOn = false, timerRate = 60, acc = 0, lastFrame = 0;
let frameWaiters = [];     // the show, waiting for the next retrace (or key)
let stepping = false;      // an animation frame is handing out its retraces
let onShowWaits = null;    // called when the show waits again
function wakeShow() {
  const w = frameWaiters;
  frameWaiters = [];
  for (const r of w) r();
}
function showWaits() {
  return new Promise(resolve => { onShowWaits = resolve; });
}
function showWaitsNow() {
  if (onShowWaits) {
    const r = onShowWaits;
    onShowWaits = null;
    r();
  }
}
async function animationFrame() {
  requestAnimationFrame(animationFrame);
  // The time now, not the frame's own time stamp: after a long task that
  // stamp can lie before the timer's start.
  const ts = performance.now();
  if (timerOn && !stepping) {
    // The time since the frame before, in emulated retraces; a gap of more
    // than a second (a hidden page) is not raced through.
    const gap = ts - lastFrame;
    acc += Math.min(gap, 1000);
    if (gap > 1000) vz.drops.push([ts, gap - 1000]);
    lastFrame = ts;
    const due = Math.floor(acc * timerRate / 1000 + 0.5);
    if (due > 0) {
      acc -= due * 1000 / timerRate;
      // One retrace at a time, and the show's work for it before the next,
      // as when they come at their own times: the show misses none.
      stepping = true;
      let changed = false;
      for (let i = 0; i < due && timerOn; ++i) {
        ++vz.retraces;
        if (Module._web_retraces(1)) {
          changed = true;
          vz.pictures.push(vz.retraces);
        }
        if (i + 1 < due && frameWaiters.length) {
          const waits = showWaits();
          wakeShow();
          await waits;
        }
      }
      stepping = false;
      if (changed) draw(Module._web_picture());
      if (vz.waiters.length) report();
    }
    vz.frameTimes.push(ts);
    vz.frameRetraces.push(vz.retraces);
  }
  feedAudio();
  wakeShow();
}
requestAnimationFrame(animationFrame);

// ---- sound ------------------------------------------------------------------------
let audioCtx = null, mixing = false, nextTime = 0;
const AUDIO_LEAD = 0.12, AUDIO_CHUNK = 1024;
function feedAudio() {
  if (!mixing || !audioCtx) return;
  const now = audioCtx.currentTime;
  if (nextTime < now) nextTime = now + 0.02;   // fell behind: start again just ahead
  while (nextTime < now + AUDIO_LEAD) {
    const ptr = Module._web_mix(AUDIO_CHUNK) >> 1;
    const pcm = Module.HEAP16;
    const buf = audioCtx.createBuffer(2, AUDIO_CHUNK, 48000);
    const l = buf.getChannelData(0), r = buf.getChannelData(1);
    for (let i = 0; i < AUDIO_CHUNK; ++i) {
      l[i] = pcm[ptr + 2 * i] / 32768;
      r[i] = pcm[ptr + 2 * i + 1] / 32768;
    }
    const src = audioCtx.createBufferSource();
    src.buffer = buf;
    src.connect(audioCtx.destination);
    src.start(nextTime);
    nextTime += AUDIO_CHUNK / 48000;
    vz.mixedFrames += AUDIO_CHUNK;
  }
}

// ---- the keyboard -------------------------------------------------------------------
const PAGE_KEYS = new Set(['F11', 'F12', 'Shift', 'Control', 'Alt', 'AltGraph', 'Meta', 'OS',
                           'CapsLock', 'NumLock', 'ScrollLock', 'Fn']);
// Keys that work a page control: typing into a field, or Enter, Space and
// Tab on a focused button or link.
function worksControl(e) {
  const el = e.target;
  if (el instanceof HTMLInputElement || el instanceof HTMLSelectElement) return true;
  return (el instanceof HTMLButtonElement || el instanceof HTMLAnchorElement) &&
         (e.key === 'Enter' || e.key === ' ' || e.key === 'Tab');
}
document.addEventListener('keydown', e => {
  if (vz.state !== 'running' || settings.ideal) return;
  if (PAGE_KEYS.has(e.key) || worksControl(e)) return;
  if (e.ctrlKey || e.metaKey) return;   // the browser's own shortcuts
  e.preventDefault();
  ++vz.keys;
  Module._web_key();
  wakeShow();
});

// ---- the text panel -------------------------------------------------------------------
function consoleText(text, error) {
  if (!text) return;
  if (error) vz.errors += text;
  else vz.console += text;
  const span = document.createElement('span');
  if (error) span.className = 'error';
  span.textContent = text;
  panel.appendChild(span);
}

// ---- your own files -----------------------------------------------------------------------
const OWN_DIR = '/own';
let ownCount = 0;
function resetOwn() {
  const FS = Module.FS;
  if (FS.analyzePath(OWN_DIR).exists) {
    for (const f of FS.readdir(OWN_DIR)) if (f !== '.' && f !== '..') FS.unlink(OWN_DIR + '/' + f);
  } else {
    FS.mkdir(OWN_DIR);
  }
  ownCount = 0;
}
function checkOwn() {
  const p = Module.allocateUTF8(OWN_DIR);
  Module._web_check(p);
  Module._free(p);
}
function checked(text) {
  vz.missing = text;
  $('missing').textContent = text ? 'Not usable or missing:\n' + text : '';
  $('play').textContent = text ? 'Start anyway with your files' : 'Start the show with your files';
  startWith = OWN_DIR;
  report('checked');
}
let startWith = '/show';
// A file that cannot be read (removed or changed since it was chosen, or
// not readable) is named, and the rest are taken.
async function takeFiles(files) {
  if (vz.state !== 'ready') return;
  resetOwn();
  const unread = [];
  for (const f of files) {
    const rel = f.webkitRelativePath || f.name;
    if (rel.split('/').length > 2) continue;   // only the folder's own files
    let bytes;
    try {
      bytes = new Uint8Array(await f.arrayBuffer());
    } catch (err) {
      unread.push(f.name + ' (' + ((err && err.name) || 'not readable') + ')');
      continue;
    }
    Module.FS.writeFile(OWN_DIR + '/' + f.name, bytes);
    ++ownCount;
  }
  vz.unread = unread;
  let info = ownCount + (ownCount === 1 ? ' file' : ' files') + ' taken.';
  if (unread.length) info += ' Could not be read: ' + unread.join(', ') + '.';
  $('owninfo').textContent = info;
  checkOwn();
}
for (const id of ['folder', 'files']) {
  $(id).addEventListener('change', e => takeFiles(Array.from(e.target.files)));
}
// Dropped files, or the files of a dropped folder.
function readEntries(entry) {
  return new Promise(resolve => {
    if (entry.isFile) { entry.file(f => resolve([f]), () => resolve([])); return; }
    const reader = entry.createReader(), all = [];
    const more = () => reader.readEntries(list => {
      if (!list.length) { resolve(all); return; }
      for (const e of list) if (e.isFile) all.push(new Promise(r => e.file(r, () => r(null))));
      more();
    }, () => resolve(all));
    more();
  }).then(list => Promise.all(list)).then(list => list.filter(Boolean));
}
stage.addEventListener('dragover', e => { e.preventDefault(); stage.classList.add('dragging'); });
stage.addEventListener('dragleave', () => stage.classList.remove('dragging'));
stage.addEventListener('drop', async e => {
  e.preventDefault();
  stage.classList.remove('dragging');
  const entries = Array.from(e.dataTransfer.items || []).map(i => i.webkitGetAsEntry && i.webkitGetAsEntry());
  let files = [];
  if (entries.length && entries.every(Boolean)) {
    for (const en of entries) files = files.concat(await readEntries(en));
  } else {
    files = Array.from(e.dataTransfer.files);
  }
  takeFiles(files);
});

// ---- the run ----------------------------------------------------------------------------
function start() {
  if (vz.state !== 'ready') return;
  vz.state = 'running';
  startScreen.hidden = true;
  $('play').disabled = true;
  if (!settings.ideal) {
    // Created by the click itself, so that the browser lets it play.
    const AC = window.AudioContext || window.webkitAudioContext;
    if (AC) {
      try {
        audioCtx = new AC({sampleRate: 48000, latencyHint: 'interactive'});
        audioCtx.resume();
      } catch (err) {
        audioCtx = null;
      }
    }
  }
  statusLine.textContent = settings.ideal ? 'Running on the ideal clock…' : 'Playing.';
  const args = ['--dir=' + startWith, '--refresh=' + settings.refresh];
  if (settings.ideal) args.push('--ideal');
  if (settings.key) args.push('--key=' + settings.key);
  if (settings.stop) args.push('--stop=' + settings.stop);
  if (settings.frames.length) args.push('--frames=' + settings.frames.join(','));
  if (settings.audio) args.push('--audio=' + settings.audio);
  report('start');
  Module.callMain(args);
}
vz.start = start;
$('play').addEventListener('click', start);

const page = {
  draw,
  consoleText,
  checked,
  retrace(n) {
    vz.retraces = n;
    report();
  },
  frameReached(n) {
    return new Promise(resolve => {
      vz.frame = n;
      vz.go = () => { vz.go = null; vz.frame = 0; resolve(); };
      report('frame ' + n);
    });
  },
  idealDone(trace, audio) {
    vz.trace = trace;
    vz.audio = audio;
  },
  nextFrame() {
    const p = new Promise(resolve => frameWaiters.push(resolve));
    showWaitsNow();
    return p;
  },
  timer(on, rate) {
    timerOn = on;
    if (on) {
      timerRate = rate;
      acc = 0;
      lastFrame = performance.now();
      vz.timerStart = lastFrame;
    }
  },
  audio(on) {
    if (!on) {
      mixing = false;
      return false;
    }
    if (!audioCtx) return false;
    mixing = true;
    nextTime = audioCtx.currentTime + 0.02;
    return true;
  },
  ended(status) {
    timerOn = false;
    showWaitsNow();
    mixing = false;
    vz.status = status;
    vz.heapBytes = Module.HEAPU8.length;
    const exit = document.createElement('span');
    exit.className = 'exit';
    exit.textContent = '\n[exit status ' + status + ']\n';
    panel.appendChild(exit);
    panel.hidden = false;
    statusLine.textContent = 'The show has ended (exit status ' + status + ').';
    vz.state = 'ended';
    report('ended ' + status);
    panel.scrollIntoView({behavior: 'smooth', block: 'nearest'});
  },
};

var Module = {
  noInitialRun: true,
  vzPage: page,
  print: text => console.log(text),
  printErr: text => console.warn(text),
  setStatus: text => { if (text) statusLine.textContent = text; },
  onAbort(what) {
    statusLine.textContent = 'The show cannot run in this browser: ' + what;
    report('aborted');
  },
  onRuntimeInitialized() {
    vz.state = 'ready';
    vz.readyAt = performance.now();
    $('play').disabled = false;
    statusLine.textContent = settings.ideal ? 'Test mode: the ideal clock.' : 'Ready.';
    report('ready');
    if (settings.ideal && !settings.pick) start();
  },
};
