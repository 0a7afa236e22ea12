// SPDX-License-Identifier: MIT
// The page around the show: the canvas, the keyboard, the sound (Web Audio),
// the emulated retrace on a timer, the user's own files and the text panel.
// The show itself is vzdemo.js / vzdemo.wasm (host/web/*.cpp).
//
// Address settings: ?refresh=R (emulated rate, default 60), ?scaling=integer
// (whole multiples of 640x480 only; default sharp: the largest 4:3),
// ?renderer=webgl|2d (default: WebGL where a GPU draws it, else 2D). Test mode:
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
  renderer: params.get('renderer'),   // webgl, 2d, or the best there is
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
  // Timing of the real-time clock: for each tick of the timer, its time and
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
const stage = $('stage');
const startScreen = $('start');
const statusLine = $('status');
const panel = $('console');

// ---- the picture ----------------------------------------------------------------
// The display's picture is kept as it comes, 640x480 palette indices and 256
// RGBA colours, and looked up where that is cheapest: by WebGL, a texture of
// indices and one of colours, uploaded only when they change, and a fragment
// shader that looks the colours up and scales; where WebGL is missing (or
// when it would be drawn in software, or with ?renderer=2d), in the script into a 2D canvas that is then scaled.
// vz.source is a 2D canvas holding the 640x480 picture, made on demand.
const indices = new Uint8Array(640 * 480);
const palette = new Uint8Array(256 * 4);
for (let c = 0; c < 256; ++c) palette[c * 4 + 3] = 255;
const source = document.createElement('canvas');   // the display's 640x480 picture
source.width = 640;
source.height = 480;
const sourceCtx = source.getContext('2d', {alpha: false});
const sourcePixels = sourceCtx.createImageData(640, 480);
// The rows of the picture that changed since source was drawn: [staleTop, staleEnd).
let staleTop = 0, staleEnd = 480;
function markStale(top, end) {
  if (top >= end) return;
  if (staleTop >= staleEnd) { staleTop = top; staleEnd = end; return; }
  staleTop = Math.min(staleTop, top);
  staleEnd = Math.max(staleEnd, end);
}
function drawSource() {
  if (staleTop >= staleEnd) return;
  const colour = new Uint32Array(palette.buffer);
  const out = new Uint32Array(sourcePixels.data.buffer);
  for (let i = staleTop * 640, end = staleEnd * 640; i < end; ++i) out[i] = colour[indices[i]];
  sourceCtx.putImageData(sourcePixels, 0, 0, 0, staleTop, 640, staleEnd - staleTop);
  staleTop = staleEnd = 0;
}
// Where two pictures' indices differ: {top, end, left, right}, the rows
// [top, end) and the columns [left, right) around every difference; null
// when none do.
function changedRect(a, b) {
  if (a.length !== b.length) return {top: 0, end: 480, left: 0, right: 640};
  const wa = a.byteOffset % 4 === 0 ? new Uint32Array(a.buffer, a.byteOffset, a.length / 4) : a;
  const wb = b.byteOffset % 4 === 0 ? new Uint32Array(b.buffer, b.byteOffset, b.length / 4) : b;
  const perRow = wa.length / 480, perWord = 640 / perRow;
  let first = 0, last = wa.length - 1;
  while (first < wa.length && wa[first] === wb[first]) ++first;
  if (first === wa.length) return null;
  while (wa[last] === wb[last]) --last;
  const top = Math.floor(first / perRow), end = Math.floor(last / perRow) + 1;
  // The columns: in each row of the band, its first and last differing word.
  let left = perRow, right = 0;
  for (let y = top; y < end && (left > 0 || right < perRow); ++y) {
    const row = y * perRow;
    let x = 0;
    while (x < left && wa[row + x] === wb[row + x]) ++x;
    left = Math.min(left, x);
    x = perRow - 1;
    while (x >= right && wa[row + x] === wb[row + x]) --x;
    right = Math.max(right, x + 1);
  }
  return {top, end, left: left * perWord, right: right * perWord};
}
Object.defineProperty(vz, 'source', {get() { drawSource(); return source; }});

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

// The picture onto the screen canvas: a whole multiple with the nearest
// pixel, any other size enlarged by the nearest pixel to the next whole
// multiple and then smoothly down, so that edges stay crisp and every pixel
// of the picture is as large as the others within one device pixel.
// In the shader, the smooth step is a linear mix of the four enlarged pixels
// around the output pixel's centre, each one a source pixel's colour.
const VERTEX_SHADER = `
attribute vec2 corner;
void main() { gl_Position = vec4(corner, 0.0, 1.0); }`;
const FRAGMENT_SHADER = `
precision highp float;
uniform sampler2D picture;   // palette indices, 640x480 LUMINANCE
uniform sampler2D colours;   // 256x1 RGBA
uniform vec2 outSize;        // the picture's size on the screen, device pixels
uniform float enlarge;       // 0: whole multiple, nearest pixel; else the next whole multiple
const vec2 SIZE = vec2(640.0, 480.0);
vec4 colourAt(vec2 px) {     // px: a source pixel, clamped to the picture
  px = clamp(px, vec2(0.0), SIZE - 1.0);
  float index = floor(texture2D(picture, (px + 0.5) / SIZE).r * 255.0 + 0.5);
  return texture2D(colours, vec2((index + 0.5) / 256.0, 0.5));
}
void main() {
  // The output pixel's centre, from the picture's top left, in source pixels.
  vec2 at = vec2(gl_FragCoord.x, outSize.y - gl_FragCoord.y) * SIZE / outSize;
  if (enlarge == 0.0) { gl_FragColor = colourAt(floor(at)); return; }
  vec2 e = at * enlarge - 0.5;   // in enlarged pixels, from the first one's centre
  vec2 e0 = floor(e), f = e - e0;
  vec2 a = floor(e0 / enlarge), b = floor((e0 + 1.0) / enlarge);
  gl_FragColor = mix(mix(colourAt(a), colourAt(vec2(b.x, a.y)), f.x),
                     mix(colourAt(vec2(a.x, b.y)), colourAt(b), f.x), f.y);
}`;
const SOFTWARE_GL = /SwiftShader|llvmpipe|softpipe|Software/i;
// Whether WebGL here is drawn by the processor (tried on a canvas of its own:
// the screen canvas keeps the first kind of context it is asked for).
function softwareWebgl() {
  const gl = document.createElement('canvas').getContext('webgl',
                                                         {failIfMajorPerformanceCaveat: true});
  if (!gl) return true;
  const info = gl.getExtension('WEBGL_debug_renderer_info');
  const name = info ? gl.getParameter(info.UNMASKED_RENDERER_WEBGL) : '';
  const lose = gl.getExtension('WEBGL_lose_context');
  if (lose) lose.loseContext();
  return SOFTWARE_GL.test(name);
}
function webglScreen(evenSoftware) {
  if (!evenSoftware && softwareWebgl()) return null;
  const gl = canvas.getContext('webgl', {alpha: false, antialias: false, depth: false,
                                         stencil: false, premultipliedAlpha: false});
  if (!gl) return null;
  const shader = (kind, text) => {
    const sh = gl.createShader(kind);
    gl.shaderSource(sh, text);
    gl.compileShader(sh);
    return sh;
  };
  const program = gl.createProgram();
  gl.attachShader(program, shader(gl.VERTEX_SHADER, VERTEX_SHADER));
  gl.attachShader(program, shader(gl.FRAGMENT_SHADER, FRAGMENT_SHADER));
  gl.linkProgram(program);
  if (!gl.getProgramParameter(program, gl.LINK_STATUS)) return null;
  gl.useProgram(program);
  gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
  gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]), gl.STATIC_DRAW);
  const corner = gl.getAttribLocation(program, 'corner');
  gl.enableVertexAttribArray(corner);
  gl.vertexAttribPointer(corner, 2, gl.FLOAT, false, 0, 0);
  gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
  const texture = (unit, format, w, h, data) => {
    const t = gl.createTexture();
    gl.activeTexture(gl.TEXTURE0 + unit);
    gl.bindTexture(gl.TEXTURE_2D, t);
    for (const [k, v] of [[gl.TEXTURE_MIN_FILTER, gl.NEAREST], [gl.TEXTURE_MAG_FILTER, gl.NEAREST],
                          [gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE], [gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE]])
      gl.texParameteri(gl.TEXTURE_2D, k, v);
    gl.texImage2D(gl.TEXTURE_2D, 0, format, w, h, 0, format, gl.UNSIGNED_BYTE, data);
  };
  texture(0, gl.LUMINANCE, 640, 480, indices);
  texture(1, gl.RGBA, 256, 1, palette);
  gl.uniform1i(gl.getUniformLocation(program, 'picture'), 0);
  gl.uniform1i(gl.getUniformLocation(program, 'colours'), 1);
  const outSize = gl.getUniformLocation(program, 'outSize');
  const enlarge = gl.getUniformLocation(program, 'enlarge');
  return {
    name: 'webgl',
    // New indices (or colours) into their textures; null: unchanged.
    upload(newIndices, newColours) {
      if (newIndices) {
        gl.activeTexture(gl.TEXTURE0);
        gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 640, 480, gl.LUMINANCE, gl.UNSIGNED_BYTE, newIndices);
      }
      if (newColours) {
        gl.activeTexture(gl.TEXTURE1);
        gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 256, 1, gl.RGBA, gl.UNSIGNED_BYTE, newColours);
      }
    },
    present() {
      gl.viewport(0, 0, fit.w, fit.h);
      gl.uniform2f(outSize, fit.w, fit.h);
      const whole = fit.w % 640 === 0 && fit.h === fit.w * 3 / 4;
      gl.uniform1f(enlarge, whole ? 0 : Math.max(1, Math.ceil(fit.w / 640)));
      gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
    },
    // Row y of what was presented, as RGBA (drawn again: a WebGL canvas
    // keeps its picture only until it is shown).
    row(y) {
      const out = new Uint8Array(fit.w * 4);
      this.present();
      gl.readPixels(0, fit.h - 1 - y, fit.w, 1, gl.RGBA, gl.UNSIGNED_BYTE, out);
      return out;
    },
  };
}
function canvasScreen() {
  const ctx = canvas.getContext('2d', {alpha: false});
  let enlarged = null;   // sharp scaling: the picture times the next whole number
  return {
    name: '2d',
    upload() { drawSource(); },
    // Only the part of the screen that picture rows [top, end) and columns
    // [left, right) reach is drawn again (the whole picture, drawn through a
    // clip, so that it comes out as a whole drawing makes it).
    present(top = 0, end = 480, left = 0, right = 640) {
      if (top >= end || left >= right) return;
      const y0 = Math.max(0, Math.floor(top * fit.h / 480) - 1);
      const y1 = Math.min(fit.h, Math.ceil(end * fit.h / 480) + 1);
      const x0 = Math.max(0, Math.floor(left * fit.w / 640) - 1);
      const x1 = Math.min(fit.w, Math.ceil(right * fit.w / 640) + 1);
      const whole = top === 0 && end === 480 && left === 0 && right === 640;
      if (!whole) {
        ctx.save();
        ctx.beginPath();
        ctx.rect(x0, y0, x1 - x0, y1 - y0);
        ctx.clip();
      }
      this.scaled(top, end, left, right);
      if (!whole) ctx.restore();
    },
    scaled(top, end, left, right) {
      if (fit.w % 640 === 0 && fit.h === fit.w * 3 / 4) {
        ctx.imageSmoothingEnabled = false;
        ctx.drawImage(source, 0, 0, fit.w, fit.h);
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
      // Rows [top - 1, end + 1) and columns [left - 1, right + 1) of the
      // picture, a whole number of enlarged pixels each.
      const t = Math.max(0, top - 1), b = Math.min(480, end + 1);
      const l = Math.max(0, left - 1), r = Math.min(640, right + 1);
      e.drawImage(source, l, t, r - l, b - t, l * n, t * n, (r - l) * n, (b - t) * n);
      ctx.imageSmoothingEnabled = true;
      ctx.imageSmoothingQuality = 'low';   // linear: the sharp step is the enlarging
      ctx.drawImage(enlarged, 0, 0, fit.w, fit.h);
    },
    row(y) {
      return ctx.getImageData(0, y, fit.w, 1).data;
    },
  };
}
// WebGL drawn in software (no GPU) costs far more than the 2D canvas: it is
// used then only when asked for (?renderer=webgl).
// Chosen once the show's script is on its way (the check takes a while).
let painter = null;
function choosePainter() {
  if (!painter) {
    painter = (settings.renderer !== '2d' && webglScreen(settings.renderer === 'webgl')) ||
              canvasScreen();
    vz.renderer = painter.name;
    present();
  }
  return painter;
}
setTimeout(choosePainter, 0);
// Presents the picture, or the part of it that rows [top, end) and columns
// [left, right) changed.
function present(top = 0, end = 480, left = 0, right = 640) {
  if (fit.w > 0 && fit.h > 0 && painter) painter.present(top, end, left, right);
}
// Row y of the screen canvas as the viewer sees it (RGBA), for tests.
vz.screenRow = y => Array.from(choosePainter().row(y));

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

// A new picture: its indices (640x480 bytes) and colours (256 RGBA) in the
// wasm memory at these addresses.
function draw(indicesAt, paletteAt) {
  pictureDue = false;
  const heap = Module.HEAPU8;
  showPicture(heap.subarray(indicesAt, indicesAt + indices.length),
              heap.subarray(paletteAt, paletteAt + palette.length));
  if (vz.firstPicture === null) {
    vz.firstPicture = performance.now();
    report('first picture');
  }
}
// Only what changed is uploaded, converted and drawn again.
function showPicture(newIndices, newColours) {
  let coloursChanged = false;
  for (let i = 0; i < palette.length; ++i) {
    if (newColours[i] !== palette[i]) { coloursChanged = true; break; }
  }
  const at = coloursChanged ? {top: 0, end: 480, left: 0, right: 640}
                           : changedRect(newIndices, indices);
  if (!at) return;
  indices.set(newIndices);
  if (coloursChanged) palette.set(newColours);
  markStale(at.top, at.end);
  choosePainter().upload(indices, coloursChanged ? palette : null);
  present(at.top, at.end, at.left, at.right);
}
// A picture of the script's own (for tests): Uint8Arrays of indices and colours.
vz.showPicture = showPicture;

$('fullscreen').addEventListener('click', e => {
  e.currentTarget.blur();   // the keys after it are the show's again
  // The browser may refuse (Firefox does when headless, or for a click it
  // does not count as the user's): the page then stays as it is.
  const refused = () => {};
  if (document.fullscreenElement) document.exitFullscreen().catch(refused);
  else if (stage.requestFullscreen) stage.requestFullscreen().catch(refused);
});

// ---- the emulated retrace on a timer ---------------------------------------------
// The retraces are kept on the real clock by a timer, not by animation frames:
// the browser then draws (and composites) only when there is a new picture,
// not at every frame of the monitor. Each tick adds the time since the tick
// before to an accumulator and fires the retraces that fell due, one at a
// time with the show's work for each in between, then asks for one
// animation frame, in which the newest picture is drawn: pictures that come
// faster than the monitor shows them are drawn once.
let timerOn = false, timerRate = 60, acc = 0, lastFrame = 0;
const MAX_CATCH_UP_MS = 100;
// Ticks come once a retrace, or for as many retraces as take MIN_TICK_MS
// at high emulated rates; while the show's clock stands, as often as a
// monitor's frames; while the page is hidden only to see it shown again.
const MIN_TICK_MS = 10, IDLE_TICK_MS = 1000 / 60, HIDDEN_TICK_MS = 250;
let frameWaiters = [];     // the show, waiting for the next retrace (or key)
let stepping = false;      // a tick is handing out its retraces
let onShowWaits = null;    // called when the show waits again
let tickTimer = 0;         // the next tick's timeout
let pictureDue = false;    // an animation frame is asked for, to draw a new picture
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
// The time from now to the next tick: when the accumulator reaches the
// next retraces (rounded, as they are fired). In whole milliseconds, rounded
// up: the browser keeps a timer to the millisecond, and a tick that came a
// fraction too early would find nothing due and cost a tick more.
function tickDelay() {
  if (document.hidden) return HIDDEN_TICK_MS;
  if (!timerOn || paused || jumping) return IDLE_TICK_MS;
  const period = 1000 / timerRate;
  const retraces = Math.max(1, Math.ceil(MIN_TICK_MS / period));
  return Math.max(0, Math.ceil((retraces - 0.5) * period - acc));
}
function scheduleTick(delay) {
  clearTimeout(tickTimer);
  tickTimer = setTimeout(tick, delay);
}
async function tick() {
  // The time now, not a time stamp of the event loop's: after a long task
  // that can lie before the timer's start.
  const ts = performance.now();
  // A hidden page stands still, as after a stall: the first tick once it is
  // shown again goes on from where the show was, and the music with it.
  const running = !document.hidden && timerOn && !stepping && !paused && !jumping;
  let due = 0;
  if (running) {
    // The time since the tick before, in emulated retraces. A gap longer
    // than a few frames (a stall of the page, a hidden tab) is not raced
    // through: the show goes on from where it was, and the music with it.
    const gap = ts - lastFrame;
    acc += Math.min(gap, MAX_CATCH_UP_MS);
    if (gap > MAX_CATCH_UP_MS) vz.drops.push([ts, gap - MAX_CATCH_UP_MS]);
    lastFrame = ts;
    due = Math.floor(acc * timerRate / 1000 + 0.5);
    acc -= due * 1000 / timerRate;
  }
  scheduleTick(tickDelay());
  if (document.hidden) return;
  if (due > 0) {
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
    if (changed) askPicture();
    if (vz.waiters.length) report();
  }
  if (running) {
    vz.frameTimes.push(ts);
    vz.frameRetraces.push(vz.retraces);
  }
  feedAudio();
  wakeShow();
}
// The newest picture, drawn in the next animation frame.
function askPicture() {
  if (pictureDue) return;
  pictureDue = true;
  requestAnimationFrame(() => {
    if (!pictureDue) return;   // drawn meanwhile (a jump, a step)
    pictureDue = false;
    if (timerOn) draw(Module._web_picture(), Module._web_picture_palette());
  });
}
document.addEventListener('visibilitychange', () => {
  if (!document.hidden) scheduleTick(0);
});
scheduleTick(0);

// ---- sound ------------------------------------------------------------------------
// The music is kept in step with the retraces: the distance between the music
// at the speakers and the retrace clock, taken when both first run, is held
// (within SKEW_LIMIT) by skipping music the speakers missed (a stall) or
// holding it back (the retraces paused), never by falling behind. The show
// mixes the music one retrace at a time, as the ideal machine does, whatever
// amounts are taken here, so that played, left out or held back it stays the
// ideal machine's sample stream; a step while paused takes its retrace's.
let audioCtx = null, mixing = false, nextTime = 0, mixedSince = 0, audioRef = null;
const AUDIO_LEAD = 0.12, AUDIO_CHUNK = 1024, SKEW_LIMIT = 0.01;
const AFTER_JUMP_FRAMES = 3 * 48000;   // kept after a jump for a test to compare
const retraceClock = () => vz.retraces / timerRate + acc / 1000;
const musicClock = now => mixedSince / 48000 - (nextTime - now);
// The mix's next `frames` (at most 8192) stereo frames, 16 bit, in the wasm
// memory: valid until the next call.
function takeMix(frames) {
  const ptr = Module._web_mix(frames) >> 1;
  const pcm = Module.HEAP16.subarray(ptr, ptr + 2 * frames);
  mixedSince += frames;
  // What was mixed after a jump, played or left out, for a test to compare.
  if (vz.afterJump && vz.afterJump.length < 2 * AFTER_JUMP_FRAMES) vz.afterJump.push(...pcm);
  return pcm;
}
function dropMix(frames) {
  for (let left = frames; left > 0;) {
    const n = Math.min(left, 8192);
    takeMix(n);
    left -= n;
  }
}
function skipMusic(seconds) {
  const frames = Math.round(seconds * 48000);
  dropMix(frames);
  vz.skippedFrames += frames;
}
// The sample frames of retrace n at the timer's rate.
const retraceFrames = n => Math.floor(n * 48000 / timerRate) - Math.floor((n - 1) * 48000 / timerRate);
// The audio clock now, read smoothly: currentTime moves in steps of the
// browser's audio callbacks (19 ms apart in Firefox), and a step's lag, read
// as the music falling behind, would skip music that was never late. The
// highest of its recent leads over performance.now() carries it on.
const clockLeads = [];
function audioNow() {
  const perf = performance.now() / 1000;
  clockLeads.push(audioCtx.currentTime - perf);
  if (clockLeads.length > 16) clockLeads.shift();
  return perf + Math.max(...clockLeads);
}
function feedAudio() {
  if (!mixing || !audioCtx || paused || jumping) return;
  if (audioRef === null) clockLeads.length = 0;   // read afresh from a new start
  const now = audioCtx.currentTime, heard = audioNow();
  if (nextTime < now) nextTime = now + 0.02;   // fell behind: start again just ahead
  if (timerOn) {
    if (audioRef === null) audioRef = musicClock(heard) - retraceClock();
    const skew = musicClock(heard) - retraceClock() - audioRef;   // > 0: the music is ahead
    if (skew < -SKEW_LIMIT) skipMusic(-skew);
    else if (skew > SKEW_LIMIT) nextTime += skew;
    vz.audioSkew = musicClock(heard) - retraceClock() - audioRef;
  }
  while (nextTime < now + AUDIO_LEAD) {
    const pcm = takeMix(AUDIO_CHUNK);
    const buf = audioCtx.createBuffer(2, AUDIO_CHUNK, 48000);
    const l = buf.getChannelData(0), r = buf.getChannelData(1);
    for (let i = 0; i < AUDIO_CHUNK; ++i) {
      l[i] = pcm[2 * i] / 32768;
      r[i] = pcm[2 * i + 1] / 32768;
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
  showKey();
});

// A tap (or click) on the picture is the show's key, as any key is; on a
// touch screen, a tap while the controls are hidden shows them instead.
canvas.addEventListener('pointerdown', e => {
  if (vz.state !== 'running' || settings.ideal) return;
  if (audioCtx && audioCtx.state !== 'running') {
    audioCtx.resume();   // the first touch turns the sound on instead
    return;
  }
  if (!chapterList.hidden) {   // a tap beside the open list closes it
    e.preventDefault();
    closeChapters();
    return;
  }
  if (e.pointerType === 'touch' && controls.hidden) {
    e.preventDefault();
    showControls();
    return;
  }
  e.preventDefault();
  showKey();
});

// ---- the player's controls ------------------------------------------------------------
// Pause and go on, one retrace on while paused, the chapter before and the
// next, the show from its start, and a list of the chapters to pick from: a
// bar over the picture, shown while paused and for a few seconds after the
// pointer moves or a touch, and the keys F5 (Pause), F6, F7, F8 and F9.
// Paused, the show goes on on the ideal clock, a retrace at each step. A jump
// replays the show on the ideal clock from its start to the chapter's first
// retrace (silently, without its text), then goes on in real time from there,
// or stays paused there.
const controls = $('controls');
const chapterList = $('chapters');
let paused = false, jumping = false, controlsTimer = 0;
function showControls() {
  if (vz.state !== 'running' || settings.ideal) return;
  controls.hidden = false;
  clearTimeout(controlsTimer);
  controlsTimer = setTimeout(() => {
    if (!paused && chapterList.hidden) controls.hidden = true;
  }, 3000);
}
// The show's key (a key, a click or tap on the picture); paused, the show
// goes on playing so that the key can end it.
function showKey() {
  if (paused) setPaused(false);
  ++vz.keys;
  Module._web_key();
  wakeShow();
}
function setPaused(on) {
  if (vz.state !== 'running' || jumping || paused === on) return;
  paused = vz.paused = on;
  Module._web_pause(on ? 1 : 0);
  $('pause').textContent = on ? 'Play' : 'Pause';
  $('step').disabled = !on;
  if (!on) {
    lastFrame = performance.now();   // the clock goes on from now
    if (audioCtx) nextTime = audioCtx.currentTime + 0.02;
  }
  showControls();
  report(on ? 'paused at retrace ' + vz.retraces : 'playing');
}
// One retrace on the ideal clock, and the show's work up to the next: the
// show fires it when it comes to it (page.stepped).
function stepOne() {
  if (!paused || jumping || !timerOn) return;
  Module._web_step();
  wakeShow();
}
function chapterText(text) {
  $('chaptername').textContent = text;
}
// 0: the start, 1: the chapter before, 2: the next; or a chapter of the list.
function jump(to, chapter = null) {
  if (vz.state !== 'running' || settings.ideal || jumping || stepping) return;
  if (!(chapter === null ? Module._web_jump(to) : Module._web_jump_to(chapter))) return;
  jumping = vz.jumping = true;
  chapterText('going there…');
  closeChapters();
  showControls();
  wakeShow();   // the show leaves its wait, and starts again
}

// The chapter list: opened from the chapter's name, picked from by mouse,
// touch or keyboard (arrows, Home, End, Enter; Escape closes it).
function chapterItems() {
  if (!chapterList.childElementCount) {
    const lines = Module.UTF8ToString(Module._web_chapter_list()).split('\n').filter(Boolean);
    for (const line of lines) {
      const [key, name] = line.split('\t');
      const item = document.createElement('button');
      item.type = 'button';
      item.setAttribute('role', 'option');
      item.id = 'chapter-' + key;
      item.dataset.chapter = key;
      item.textContent = name;
      item.addEventListener('click', e => {
        e.stopPropagation();
        e.currentTarget.blur();   // the keys after it are the show's again
        jump(0, Number(key));
      });
      chapterList.appendChild(item);
    }
  }
  return Array.from(chapterList.children);
}
function openChapters() {
  if (vz.state !== 'running' || settings.ideal || jumping) return;
  const items = chapterItems();
  chapterList.hidden = false;
  // Over the chapter's name, as far as the bar's width lets it.
  const name = $('chapter');
  chapterList.style.left = Math.max(8, Math.min(name.offsetLeft,
                                                controls.clientWidth - chapterList.offsetWidth - 8)) + 'px';
  name.setAttribute('aria-expanded', 'true');
  const here = items.find(i => i.textContent === vz.chapter) || items[0];
  for (const i of items) i.setAttribute('aria-selected', i === here ? 'true' : 'false');
  here.scrollIntoView({block: 'nearest'});
  here.focus({preventScroll: true});
  showControls();
  report('chapters open');
}
function closeChapters() {
  if (chapterList.hidden) return;
  chapterList.hidden = true;
  $('chapter').setAttribute('aria-expanded', 'false');
  if (chapterList.contains(document.activeElement)) document.activeElement.blur();
  showControls();
}
$('chapter').addEventListener('click', e => {
  e.currentTarget.blur();
  if (chapterList.hidden) openChapters();
  else closeChapters();
});
// Enter works the chapter's name and the list's entries here, not by the
// browser's own activation of a focused button (which some browsers leave
// out while their window is not the focused one).
$('chapter').addEventListener('keydown', e => {
  if (e.key !== 'Enter') return;
  e.preventDefault();
  e.stopPropagation();
  e.currentTarget.click();
});
// Escape closes the open list wherever the focus is, and is not the show's key then.
document.addEventListener('keydown', e => {
  if (e.key !== 'Escape' || chapterList.hidden) return;
  e.preventDefault();
  e.stopImmediatePropagation();
  closeChapters();
}, true);
// The list's keys are its own, not the show's.
chapterList.addEventListener('keydown', e => {
  const items = chapterItems();
  const at = items.indexOf(document.activeElement);
  const moves = {ArrowDown: at + 1, ArrowUp: at - 1, Home: 0, End: items.length - 1,
                 PageDown: at + 10, PageUp: at - 10};
  if (e.key in moves) {
    const to = items[Math.max(0, Math.min(items.length - 1, moves[e.key]))];
    to.focus();
    to.scrollIntoView({block: 'nearest'});
  } else if (e.key === 'Enter') {
    e.preventDefault();
    if (at >= 0) items[at].click();
  } else if (e.key !== ' ' && e.key !== 'Tab') {
    return;   // any other key is the show's, as ever
  }
  if (e.key !== 'Enter' && e.key !== ' ' && e.key !== 'Tab') e.preventDefault();
  e.stopPropagation();
  showControls();
});
for (const [id, act] of [['first', () => jump(0)], ['prev', () => jump(1)],
                         ['pause', () => setPaused(!paused)], ['step', () => stepOne()],
                         ['next', () => jump(2)]]) {
  $(id).addEventListener('click', e => {
    e.currentTarget.blur();   // the keys after it are the show's again
    closeChapters();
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
    if (!jumping) chapterText(name);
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
      draw(Module._web_picture(), Module._web_picture_palette());
    }
    if (audioCtx) nextTime = audioCtx.currentTime + 0.02;
    mixedSince = 0;
    audioRef = null;   // held in step from here
    vz.jumps = (vz.jumps || []).concat([retrace]);
    vz.afterJump = [];
    chapterText(vz.chapter || '');
    report('jumped to ' + (vz.chapter || 'the start') + ', retrace ' + retrace);
  },
  stepped(retrace, changed) {
    // A step's retrace, fired by the show on the ideal clock; the music
    // goes on by its samples, unheard.
    vz.retraces = retrace;
    if (changed) {
      vz.pictures.push(retrace);
      draw(Module._web_picture(), Module._web_picture_palette());
    }
    if (mixing) dropMix(retraceFrames(retrace));
    report('retrace ' + retrace);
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
    closeChapters();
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
