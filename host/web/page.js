// The page around the show: the canvas, the keyboard, the sound (Web Audio),
// the emulated retrace on animation frames, the user's own files and the
// text panel. The show itself is vzdemo.js / vzdemo.wasm (host/web/*.cpp).
//
// Address settings: ?refresh=R (emulated rate, default 60), ?scaling=integer
// (whole multiples of 640x480 only; default sharp: the largest 4:3). Test mode:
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
  scaling: params.get('scaling') === 'integer' ? 'integer' : 'sharp',
};

// What a test (or a curious user) can read. state: loading, ready, running, ended.
const vz = window.vz = {
  state: 'loading', retraces: 0, status: null, console: '', errors: '', trace: null,
  audio: null, missing: null, frame: 0, firstPicture: null, heapBytes: 0,
  unread: [],       // your own files that could not be read, with the reason
  readyAt: null,    // ms after navigation when the start screen could be used
  keys: 0,          // keys handed to the show
  mixedFrames: 0,   // sample frames mixed for the speakers
  skippedFrames: 0, // sample frames mixed and left out to keep the music in step
  audioSkew: 0,     // s: how far the music at the speakers is ahead of the pictures, against the start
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
const canvas = $('screen');   // what the viewer sees, one pixel per device pixel
const screenCtx = canvas.getContext('2d', {alpha: false});
const source = document.createElement('canvas');   // the display's 640x480 picture
source.width = 640;
source.height = 480;
const sourceCtx = source.getContext('2d', {alpha: false});
const picture = sourceCtx.createImageData(640, 480);
vz.source = source;
const stage = $('stage');
const startScreen = $('start');
const statusLine = $('status');
const panel = $('console');

// ---- the picture ----------------------------------------------------------------
// Where the picture goes in an output of outW x outH device pixels: the
// largest 4:3 rectangle, or the largest whole multiple of 640x480 where that
// fills nearly as much (15/16 of the width), or only whole multiples (when
// asked and at least one fits); centred.
function pictureRect(outW, outH, integerOnly) {
  if (outW <= 0 || outH <= 0) return {x: 0, y: 0, w: 0, h: 0};
  let w = outW, h = Math.floor(outW * 3 / 4);
  if (h > outH) { h = outH; w = Math.floor(outH * 4 / 3); }
  const k = Math.min(Math.floor(outW / 640), Math.floor(outH / 480));
  if (k >= 1 && (integerOnly || 640 * k * 16 >= w * 15)) { w = 640 * k; h = 480 * k; }
  return {x: Math.floor((outW - w) / 2), y: Math.floor((outH - h) / 2), w, h};
}
let fit = {x: 0, y: 0, w: 640, h: 480};
let enlarged = null;   // sharp scaling: the picture times the next whole number
// The picture onto the screen canvas: a whole multiple with the nearest
// pixel, any other size enlarged by the nearest pixel to the next whole
// multiple and then smoothly down, so that edges stay crisp and every pixel
// of the picture is as large as the others within one device pixel.
function present() {
  if (fit.w <= 0 || fit.h <= 0) return;
  if (fit.w % 640 === 0 && fit.h === fit.w * 3 / 4) {
    screenCtx.imageSmoothingEnabled = false;
    screenCtx.drawImage(source, 0, 0, fit.w, fit.h);
    return;
  }
  const n = Math.max(1, Math.ceil(fit.w / 640));
  if (!enlarged || enlarged.width !== 640 * n) {
    enlarged = document.createElement('canvas');
    enlarged.width = 640 * n;
    enlarged.height = 480 * n;
  }
  const e = enlarged.getContext('2d', {alpha: false});
  e.imageSmoothingEnabled = false;
  e.drawImage(source, 0, 0, enlarged.width, enlarged.height);
  screenCtx.imageSmoothingEnabled = true;
  screenCtx.imageSmoothingQuality = 'low';   // linear: the sharp step is the enlarging
  screenCtx.drawImage(enlarged, 0, 0, fit.w, fit.h);
}
// The stage's size in device pixels.
function fitCanvas() {
  const dpr = window.devicePixelRatio || 1;
  const box = stage.getBoundingClientRect();
  fit = pictureRect(Math.round(box.width * dpr), Math.round(box.height * dpr),
                    settings.scaling === 'integer');
  if (canvas.width !== fit.w || canvas.height !== fit.h) {
    canvas.width = Math.max(fit.w, 1);
    canvas.height = Math.max(fit.h, 1);
  }
  canvas.style.width = fit.w / dpr + 'px';
  canvas.style.height = fit.h / dpr + 'px';
  canvas.style.left = fit.x / dpr + 'px';
  canvas.style.top = fit.y / dpr + 'px';
  present();
}
if (window.ResizeObserver) new ResizeObserver(fitCanvas).observe(stage);
window.addEventListener('resize', fitCanvas);
document.addEventListener('fullscreenchange', fitCanvas);
fitCanvas();

function draw(ptr) {
  picture.data.set(Module.HEAPU8.subarray(ptr, ptr + 640 * 480 * 4));
  sourceCtx.putImageData(picture, 0, 0);
  present();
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
const MAX_CATCH_UP_MS = 100;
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
  if (timerOn && !stepping && !paused && !jumping) {
    // The time since the frame before, in emulated retraces. A gap longer
    // than a few frames (a stall of the page, a hidden tab) is not raced
    // through: the show goes on from where it was, and the music with it.
    const gap = ts - lastFrame;
    acc += Math.min(gap, MAX_CATCH_UP_MS);
    if (gap > MAX_CATCH_UP_MS) vz.drops.push([ts, gap - MAX_CATCH_UP_MS]);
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
// The music is kept in step with the retraces: the distance between the music
// at the speakers and the retrace clock, taken when both first run, is held
// (within SKEW_LIMIT) by skipping music the speakers missed (a stall) or
// holding it back (the retraces paused), never by falling behind.
let audioCtx = null, mixing = false, nextTime = 0, mixedSince = 0, audioRef = null;
const AUDIO_LEAD = 0.12, AUDIO_CHUNK = 1024, SKEW_LIMIT = 0.01;
const retraceClock = () => vz.retraces / timerRate + acc / 1000;
const musicClock = now => mixedSince / 48000 - (nextTime - now);
function skipMusic(seconds) {
  for (let frames = Math.round(seconds * 48000); frames > 0;) {
    const n = Math.min(frames, 8192);
    Module._web_mix(n);
    frames -= n;
    mixedSince += n;
    vz.skippedFrames += n;
    if (vz.afterJump && vz.afterJumpSkip === null) vz.afterJumpSkip = vz.afterJump.length / 2;
  }
}
function feedAudio() {
  if (!mixing || !audioCtx || paused || jumping) return;
  const now = audioCtx.currentTime;
  if (nextTime < now) nextTime = now + 0.02;   // fell behind: start again just ahead
  if (timerOn) {
    if (audioRef === null) audioRef = musicClock(now) - retraceClock();
    const skew = musicClock(now) - retraceClock() - audioRef;   // > 0: the music is ahead
    if (skew < -SKEW_LIMIT) skipMusic(-skew);
    else if (skew > SKEW_LIMIT) nextTime += skew;
    vz.audioSkew = musicClock(now) - retraceClock() - audioRef;
  }
  while (nextTime < now + AUDIO_LEAD) {
    const ptr = Module._web_mix(AUDIO_CHUNK) >> 1;
    const pcm = Module.HEAP16;
    // The first second mixed after a jump, for a test to compare.
    if (vz.afterJump && vz.afterJump.length < 2 * 48000)
      vz.afterJump.push(...pcm.subarray(ptr, ptr + 2 * AUDIO_CHUNK));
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
    mixedSince += AUDIO_CHUNK;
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
// The player's own keys, as in the native player.
const CONTROL_KEYS = {
  F5: () => setPaused(!paused), Pause: () => setPaused(!paused), F6: () => stepOne(),
  F7: () => jump(1), F8: () => jump(2), F9: () => jump(0),
};
document.addEventListener('keydown', e => {
  if (vz.state !== 'running' || settings.ideal) return;
  if (CONTROL_KEYS[e.key] && !e.ctrlKey && !e.metaKey && !e.altKey) {
    e.preventDefault();
    if (!e.repeat || e.key === 'F6') CONTROL_KEYS[e.key]();
    return;
  }
  if (PAGE_KEYS.has(e.key) || worksControl(e)) return;
  if (e.ctrlKey || e.metaKey) return;   // the browser's own shortcuts
  e.preventDefault();
  ++vz.keys;
  Module._web_key();
  wakeShow();
});

// A tap (or click) on the picture is the show's key, as any key is; on a
// touch screen, a tap while the controls are hidden shows them instead.
canvas.addEventListener('pointerdown', e => {
  if (vz.state !== 'running' || settings.ideal) return;
  if (audioCtx && audioCtx.state !== 'running') {
    audioCtx.resume();   // the first touch turns the sound on instead
    return;
  }
  if (e.pointerType === 'touch' && controls.hidden) {
    e.preventDefault();
    showControls();
    return;
  }
  e.preventDefault();
  ++vz.keys;
  Module._web_key();
  wakeShow();
});

// ---- the player's controls ------------------------------------------------------------
// Pause and go on, one retrace on while paused, the chapter before and the
// next, the show from its start: a bar over the picture, shown while paused
// and for a few seconds after the pointer moves or a touch, and the keys
// F5 (Pause), F6, F7, F8 and F9. A jump replays the show on the ideal clock
// from its start to the chapter's first retrace (silently, without its text),
// then goes on in real time from there, or stays paused there.
const controls = $('controls');
let paused = false, jumping = false, controlsTimer = 0;
function showControls() {
  if (vz.state !== 'running' || settings.ideal) return;
  controls.hidden = false;
  clearTimeout(controlsTimer);
  controlsTimer = setTimeout(() => { if (!paused) controls.hidden = true; }, 3000);
}
function setPaused(on) {
  if (vz.state !== 'running' || jumping || paused === on) return;
  paused = vz.paused = on;
  $('pause').textContent = on ? 'Play' : 'Pause';
  $('step').disabled = !on;
  if (!on) {
    lastFrame = performance.now();   // the clock goes on from now
    if (audioCtx) nextTime = audioCtx.currentTime + 0.02;
  }
  showControls();
  report(on ? 'paused at retrace ' + vz.retraces : 'playing');
}
// One retrace, and the show's work for it.
async function stepOne() {
  if (!paused || jumping || !timerOn || stepping) return;
  stepping = true;
  ++vz.retraces;
  if (Module._web_retraces(1)) {
    vz.pictures.push(vz.retraces);
    draw(Module._web_picture());
  }
  if (frameWaiters.length) {
    const waits = showWaits();
    wakeShow();
    await waits;
  }
  stepping = false;
  report('retrace ' + vz.retraces);
}
// 0: the start, 1: the chapter before, 2: the next.
function jump(to) {
  if (vz.state !== 'running' || settings.ideal || jumping || stepping) return;
  if (!Module._web_jump(to)) return;
  jumping = vz.jumping = true;
  $('chapter').textContent = 'going there…';
  showControls();
  wakeShow();   // the show leaves its wait, and starts again
}
for (const [id, act] of [['first', () => jump(0)], ['prev', () => jump(1)],
                         ['pause', () => setPaused(!paused)], ['step', () => stepOne()],
                         ['next', () => jump(2)]]) {
  $(id).addEventListener('click', e => {
    e.currentTarget.blur();   // the keys after it are the show's again
    act();
    showControls();
  });
}
stage.addEventListener('pointermove', e => { if (e.pointerType !== 'touch') showControls(); });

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
function useKit() {
  resetOwn();
  startWith = '/show';
  vz.missing = null;
  $('missing').textContent = '';
  $('owninfo').textContent = '';
  $('play').textContent = 'Click to start';
  $('kit').hidden = true;
}
$('kit').addEventListener('click', useKit);
// One pick replaces the one before; while it is read, start waits.
let pickNumber = 0;
async function takeFiles(files) {
  if (vz.state !== 'ready') return;
  const mine = ++pickNumber;
  resetOwn();
  vz.missing = null;
  vz.reading = true;
  $('play').disabled = true;
  $('kit').hidden = false;
  const own = files.filter(f => (f.webkitRelativePath || f.name).split('/').length <= 2);
  const unread = [];
  let done = 0;
  for (const f of own) {
    if (++done % 25 === 0 || done === own.length)
      $('owninfo').textContent = 'Reading your files: ' + done + ' of ' + own.length + '…';
    let bytes;
    try {
      bytes = new Uint8Array(await f.arrayBuffer());
    } catch (err) {
      unread.push(f.name + ' (' + ((err && err.name) || 'not readable') + ')');
      continue;
    }
    if (mine !== pickNumber) return;   // a newer pick took over
    Module.FS.writeFile(OWN_DIR + '/' + f.name, bytes);
    ++ownCount;
  }
  if (mine !== pickNumber) return;
  vz.unread = unread;
  vz.reading = false;
  $('play').disabled = false;
  let info = ownCount + (ownCount === 1 ? ' file' : ' files') + ' taken.';
  if (unread.length) info += ' Could not be read: ' + unread.join(', ') + '.';
  if (files.length > own.length)
    info += ' ' + (files.length - own.length) + ' in folders inside it left out.';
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
// The browser may keep the sound off until the user does something on the page.
function watchSound() {
  const show = () => {
    const off = audioCtx.state !== 'running' && vz.state === 'running';
    $('sound').hidden = !off;
    vz.soundOff = off;
  };
  audioCtx.onstatechange = show;
  show();
  setTimeout(show, 500);
}
$('sound').addEventListener('click', e => {
  e.currentTarget.blur();
  if (audioCtx) audioCtx.resume();
});

function start() {
  if (vz.state !== 'ready' || vz.reading) return;
  vz.state = 'running';
  startScreen.hidden = true;
  $('play').disabled = true;
  if (!settings.ideal && !audioCtx) {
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
  if (audioCtx) watchSound();
  if (startWith === OWN_DIR && vz.missing) {
    // As the player says them, before the show's own output.
    for (const line of vz.missing.split('\n')) {
      const colon = line.indexOf(': ');
      if (colon > 0)
        consoleText('vzdemo: ' + line.slice(0, colon) + ' in your files: ' + line.slice(colon + 2) +
                    '\n', true);
    }
  }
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
// After the end: the same again, or the start screen to choose other files.
$('again').addEventListener('click', e => {
  e.currentTarget.blur();
  if (vz.state !== 'ended') return;
  // The show starts again in this page, as a fresh program's.
  panel.textContent = '';
  panel.hidden = true;
  Object.assign(vz, {console: '', errors: '', status: null, retraces: 0, keys: 0, pictures: [],
                     frameTimes: [], frameRetraces: [], drops: [], chapter: null, jumps: []});
  paused = vz.paused = false;
  $('pause').textContent = 'Pause';
  $('again').hidden = true;
  $('other').hidden = true;
  vz.state = 'ready';
  vz.runs = (vz.runs || 1) + 1;
  start();
});
$('other').addEventListener('click', () => {
  const q = new URLSearchParams(location.search);
  q.delete('key');
  location.search = q.toString();
});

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
  chapter(name) {
    vz.chapter = name;
    if (!jumping) $('chapter').textContent = name;
  },
  jumped(retrace) {
    // The replay has reached the chapter (0: the show starts afresh).
    jumping = vz.jumping = false;
    vz.retraces = retrace;
    acc = 0;
    lastFrame = performance.now();
    if (retrace > 0) {
      timerOn = true;
      vz.pictures.push(retrace);
      draw(Module._web_picture());
    }
    if (audioCtx) nextTime = audioCtx.currentTime + 0.02;
    mixedSince = 0;
    audioRef = null;   // held in step from here
    vz.jumps = (vz.jumps || []).concat([retrace]);
    vz.afterJump = [];
    vz.afterJumpSkip = null;
    $('chapter').textContent = vz.chapter || '';
    report('jumped to ' + (vz.chapter || 'the start') + ', retrace ' + retrace);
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
      audioRef = null;   // the music is held in step from here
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
    mixedSince = 0;
    audioRef = null;
    return true;
  },
  ended(status) {
    timerOn = false;
    controls.hidden = true;
    clearTimeout(controlsTimer);
    showWaitsNow();
    mixing = false;
    vz.status = status;
    vz.heapBytes = Module.HEAPU8.length;
    const exit = document.createElement('span');
    exit.className = status === 0 ? 'exit' : 'exit failed';
    exit.textContent = '\n[exit status ' + status + ']\n';
    panel.appendChild(exit);
    panel.hidden = false;
    $('sound').hidden = true;
    if (status === 0) {
      statusLine.textContent = 'The show has ended.';
      statusLine.className = '';
    } else {
      const why = vz.errors.split('\n').filter(Boolean).pop() || '';
      statusLine.textContent = 'The show stopped with exit status ' + status + (why ? ': ' + why : '.');
      statusLine.className = 'failed';
    }
    $('again').hidden = false;
    $('other').hidden = false;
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

// The show itself; opened from disk the browser would not let it load its
// files, so the page says what to do instead.
if (location.protocol === 'file:') {
  statusLine.textContent = 'This page cannot load the show from a file: serve its folder ' +
      '(make web-serve, or any static server, e.g. python3 -m http.server) and open it over http://.';
  statusLine.className = 'failed';
  vz.state = 'blocked';
  report('blocked');
} else {
  const script = document.createElement('script');
  script.src = 'vzdemo.js';
  script.async = true;
  document.body.appendChild(script);
}
