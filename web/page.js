// The page's half of the web device (platform/web/web.cpp): the canvas, the
// events the program reads, the files it writes, printing and the console.
// The page's data (#dox-data) holds the program (WebAssembly, base64), the
// files of its working folder and the reserved areas to fill in it.
"use strict";
var Module = (function () {
  const data = JSON.parse(document.getElementById("dox-data").textContent);
  const area = document.getElementById("screen-area");
  const canvas = document.getElementById("screen");
  const ctx = canvas.getContext("2d", { alpha: false });
  const textEl = document.getElementById("screen-text");
  const consoleEl = document.getElementById("console");
  const printEl = document.getElementById("printout");
  let image = null;
  const events = [];
  let wake = null;
  let mouseOn = false;
  let args = [];

  function bytes(base64) {
    const s = atob(base64);
    const b = new Uint8Array(s.length);
    for (let i = 0; i < s.length; ++i) b[i] = s.charCodeAt(i);
    return b;
  }

  // The screen scaled by the largest whole factor of device pixels that
  // fits the page, centred on black; shrunk to fit, keeping its shape, in a
  // page smaller than the screen.
  function layout() {
    const dpr = window.devicePixelRatio || 1;
    const aw = area.clientWidth * dpr, ah = area.clientHeight * dpr;
    const sw = canvas.width, sh = canvas.height;
    let k = Math.floor(Math.min(aw / sw, ah / sh));
    let w = sw * k, h = sh * k;
    if (k < 1) {
      if (aw * sh <= ah * sw) { w = aw; h = Math.floor(aw * sh / sw); } else { h = ah; w = Math.floor(ah * sw / sh); }
    }
    canvas.style.width = w / dpr + "px";
    canvas.style.height = h / dpr + "px";
    canvas.style.left = Math.floor((aw - w) / 2) / dpr + "px";
    canvas.style.top = Math.floor((ah - h) / 2) / dpr + "px";
  }
  window.addEventListener("resize", layout);

  // A page that opens documents (fileview's): the program starts again
  // with the file chosen or dropped, named as its argument (the file waits
  // in the tab's session storage over the reload).
  const OPENED = "dox-opened-document";
  if (data.document) {
    document.body.classList.add("opens");
    const open = (file) => {
      if (!file) return;
      const reader = new FileReader();
      reader.onload = () => {
        const b = new Uint8Array(reader.result);
        let s = "";
        for (let i = 0; i < b.length; i += 0x8000) s += String.fromCharCode.apply(null, b.subarray(i, i + 0x8000));
        try {
          sessionStorage.setItem(OPENED, JSON.stringify({ name: file.name, data: btoa(s) }));
        } catch (e) {
          consoleEl.textContent += file.name + " is too large to be opened here (" + b.length + " bytes).\n";
          return;
        }
        location.reload();
      };
      reader.readAsArrayBuffer(file);
    };
    document.getElementById("open-file").addEventListener("change", (e) => open(e.target.files[0]));
    document.addEventListener("dragover", (e) => { e.preventDefault(); document.body.classList.add("dragging"); });
    document.addEventListener("dragleave", () => document.body.classList.remove("dragging"));
    document.addEventListener("drop", (e) => {
      e.preventDefault();
      document.body.classList.remove("dragging");
      open(e.dataTransfer.files[0]);
    });
    const opened = sessionStorage.getItem(OPENED);
    if (opened) {
      const o = JSON.parse(opened);
      const name = o.name.replace(/[\/\0]/g, "_");
      data.files[name] = o.data;
      args = [name];
      document.title = o.name + " - " + document.title;
    }
  }

  function push(e) {
    events.push(e);
    if (wake) { const w = wake; wake = null; w(); }
  }

  // Keys that stay with the browser: its own full screen and tools, and
  // anything with Ctrl, Alt or Meta but Ctrl+X (the programs' "stop").
  function browserKey(e) {
    if (e.key === "F11" || e.key === "F12") return true;
    if (e.ctrlKey && !e.altKey && !e.metaKey && (e.key === "x" || e.key === "X")) return false;
    return e.ctrlKey || e.altKey || e.metaKey;
  }
  document.addEventListener("keydown", (e) => {
    if (e.isComposing) return;
    const mods = (e.ctrlKey ? 1 : 0) | (e.altKey ? 2 : 0) | (e.metaKey ? 4 : 0);
    if (!browserKey(e)) e.preventDefault();
    push({ type: 1, key: e.key, a: mods });
  });
  canvas.addEventListener("mousemove", (e) => {
    if (!mouseOn || (e.movementX === 0 && e.movementY === 0)) return;
    // The size of a cell on the page, in thousandths of a pixel.
    const cw = Math.round(canvas.clientWidth / 80 * 1000), ch = Math.round(canvas.clientHeight / 25 * 1000);
    push({ type: 2, a: e.movementX, b: e.movementY, c: cw, d: ch });
  });
  canvas.addEventListener("wheel", (e) => {
    if (!mouseOn || e.deltaY === 0) return;
    e.preventDefault();
    push({ type: 3, a: Math.sign(e.deltaY) });
  }, { passive: false });

  function download(name, content) {
    const url = URL.createObjectURL(new Blob([content], { type: "application/octet-stream" }));
    const a = document.createElement("a");
    a.href = url;
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  const dox = {
    frames: 0,
    firstFrameMs: -1,
    filesOut: {},
    printed: [],
    status: null,
    show(pixels, w, h) {
      if (canvas.width !== w || canvas.height !== h || !image) {
        canvas.width = w;
        canvas.height = h;
        image = ctx.createImageData(w, h);
        layout();
      }
      const d = image.data;
      for (let i = 0, j = 0; i < w * h; ++i, j += 4) {
        const v = pixels[i];
        d[j] = (v >> 16) & 255;
        d[j + 1] = (v >> 8) & 255;
        d[j + 2] = v & 255;
        d[j + 3] = 255;
      }
      ctx.putImageData(image, 0, 0);
      if (dox.firstFrameMs < 0) dox.firstFrameMs = performance.now();
      ++dox.frames;
    },
    screenText(t) { if (textEl.textContent !== t) textEl.textContent = t; },
    console(t) { consoleEl.textContent += t; },
    fileOut(name, content) {
      dox.filesOut[name] = content;
      download(name, content);
    },
    print(text) {
      dox.printed.push(text);
      printEl.textContent = "";
      for (const page of text.split("\f")) {
        if (page === "" || page === "\n") continue;
        const pre = document.createElement("pre");
        pre.className = "page";
        pre.textContent = page;
        printEl.appendChild(pre);
      }
      setTimeout(() => window.print(), 0);
    },
    mouse(on) { mouseOn = !!on; },
    finish(status) {
      dox.status = status;
      document.body.classList.add("ended");
      // The last screen and the console's text below it, both in view
      // where the page is tall enough.
      area.style.height = Math.max(window.innerHeight / 2, window.innerHeight - consoleEl.offsetHeight) + "px";
      layout();
    },
    nextEvent() { return events.shift(); },
    wait(ms) {
      if (events.length) return Promise.resolve();
      return new Promise((resolve) => {
        let timer = null;
        wake = () => { if (timer !== null) clearTimeout(timer); resolve(); };
        if (ms >= 0) timer = setTimeout(() => { wake = null; resolve(); }, ms);
      });
    },
  };

  return {
    dox: dox,
    noInitialRun: true,
    wasmBinary: bytes(data.program),
    print: (t) => console.log(t),
    printErr: (t) => console.warn(t),
    preRun: [function () {
      // The program's files, in its working folder.
      for (const name in data.files || {}) Module.FS.writeFile(name, bytes(data.files[name]));
      // Reserved areas that the page fills with its own content.
      const which = { doc: 0, menu: 1, closing: 2, thanks: 3 };
      // Each is its size and the stretches of it that are not zeros.
      for (const name in data.areas || {}) {
        const a = data.areas[name];
        const at = Module._web_area(which[name], a.size);
        if (!at) throw new Error("the program has no area " + name + " of " + a.size + " bytes");
        Module.HEAPU8.fill(0, at, at + a.size);
        for (const [offset, part] of a.parts) Module.HEAPU8.set(bytes(part), at + offset);
      }
    }],
    onRuntimeInitialized() {
      canvas.focus();
      Module.callMain(args);
    },
  };
})();
