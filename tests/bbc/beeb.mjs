// An emulated BBC Micro (jsbeeb, headless): the Model B with the 8271 and DFS 1.20, the Model B with
// Acorn's 1770 interface and DFS 2.26, or the Master 128 with DFS 2.24; its RS423 port behaves like
// the real machine's, wired to a pseudo-terminal so that the program reaches it as it reaches a USB
// serial adapter. jsbeeb is only a test stand-in; nothing here is part of the program.
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";
import { DriveFaults } from "./drive_faults.mjs";

export const kCyclesPerSecond = 2000000;

// The serial ULA's rate bits, by value, as the real chip decodes them.
export const kUlaRates = [19200, 1200, 4800, 150, 9600, 300, 2400, 75];

// Where scripts/setup put jsbeeb (the build tree's bbc-tools folder, named by SECTORIUM_JSBEEB),
// or null, with the reason in skipReason(), when it cannot run here.
export function jsbeebDir() {
  const dir = process.env.SECTORIUM_JSBEEB;
  if (!dir || !fs.existsSync(path.join(dir, "tests", "test-machine.js"))) return null;
  if (Number(process.versions.node.split(".")[0]) < 20) return null;
  return dir;
}

export function skipReason() {
  if (Number(process.versions.node.split(".")[0]) < 20) {
    return `jsbeeb needs Node 20 or newer; this is Node ${process.versions.node}`;
  }
  return "the emulated BBC (jsbeeb) is not installed; run scripts/setup with Node and npm";
}

async function importJsbeeb(dir, file) {
  return import(pathToFileURL(path.join(dir, file)).href);
}

// The 6850 and the serial ULA as the data sheets describe them, replacing the emulator's model at
// run time: the ULA's rate table in its real order, ten bits a byte (start, eight data, stop) both
// ways, and a double-buffered transmitter that shifts each byte out at the transmit rate and
// raises the transmit-data-register-empty interrupt when the control register enables it.
export function correctSerial(processor) {
  const acia = processor.acia;
  const ula = processor.serial;
  const cpu = processor;
  const emulatorBits = acia.numBitsPerByte.bind(acia);
  acia.numBitsPerByte = () => emulatorBits() + 1;  // the start bit
  acia.transmitRate = 9600;

  ula.write = function (addr, val) {
    val &= 0xff;
    this.reg = val;
    this.transmitRate = val & 7;
    this.receiveRate = (val >>> 3) & 7;
    acia.transmitRate = kUlaRates[this.transmitRate];
    acia.setSerialReceive(kUlaRates[this.receiveRate]);
    acia.setMotor(!!(val & 0x80));
    acia.selectRs423(!!(val & 0x40));
  };

  const txInterrupt = () => (acia.sr & 0x02) !== 0 && (acia.cr & 0x60) === 0x20 && (acia.sr & 0x08) === 0;
  acia.updateIrq = function () {
    if ((this.sr & this.cr & 0x80) !== 0 || txInterrupt()) cpu.interrupt |= 0x04;
    else cpu.interrupt &= ~0x04;
  };
  const emulatorRead = acia.read.bind(acia);
  acia.read = function (addr) {
    const value = emulatorRead(addr);
    if (addr & 1) return value;
    return txInterrupt() ? value | 0x80 : value;
  };

  let holding = -1;  // the transmit data register
  let shifting = -1;  // the byte in the shift register
  const shiftDone = processor.scheduler.newTask(() => {
    if (acia.rs423Selected && acia.rs423Handler) acia.rs423Handler.onTransmit(shifting);
    shifting = -1;
    startShift();
  });
  function startShift() {
    if (shifting >= 0 || holding < 0) return;
    shifting = holding;
    holding = -1;
    acia.sr |= 0x02;
    shiftDone.reschedule(Math.round((kCyclesPerSecond * acia.numBitsPerByte()) / acia.transmitRate));
    acia.updateIrq();
  }
  const emulatorWrite = acia.write.bind(acia);
  acia.write = function (addr, val) {
    if (addr & 1) {
      this.sr &= ~0x02;
      holding = val & 0xff;
      startShift();
      this.updateIrq();
      return;
    }
    emulatorWrite(addr, val);
    if ((val & 3) === 3) holding = -1;  // master reset empties the data register
    this.updateIrq();
  };
  acia.txCompleteTask.cancel();
  acia.setSerialReceive(acia.serialReceiveRate);
}

// Bytes both ways between the emulated RS423 port and the outside: `input` is handed to the BBC
// one byte per received character time while the BBC holds RTS asserted; CTS is always held.
export class SerialLine {
  constructor() {
    this.input = [];
    this.inputAt = 0;
    this.listeners = [];
  }
  send(bytes) {
    for (const b of bytes) this.input.push(b & 0xff);
  }
  pending() {
    return this.input.length - this.inputAt;
  }
  onTransmit(byte) {
    for (const listener of this.listeners) listener(byte);
  }
  tryReceive(rts) {
    if (!rts || this.inputAt >= this.input.length) return -1;
    const b = this.input[this.inputAt++];
    if (this.inputAt > 65536) {
      this.input = this.input.slice(this.inputAt);
      this.inputAt = 0;
    }
    return b;
  }
}

export class Beeb {
  // `model` is jsbeeb's name for it: "B-DFS1.2", "B1770" or "Master".
  static async create(model = "B-DFS1.2", dir = jsbeebDir()) {
    if (!dir) throw new Error("jsbeeb is not installed (run scripts/setup)");
    const utils = await importJsbeeb(dir, "src/utils.js");
    utils.setNodeBasePath(dir);
    const { TestMachine } = await importJsbeeb(dir, "tests/test-machine.js");
    const fdc = await importJsbeeb(dir, "src/fdc.js");
    const disc = await importJsbeeb(dir, "src/disc.js");
    const quiet = console.log;
    console.log = () => {};
    try {
      const machine = new TestMachine(model);
      await machine.initialise();
      const beeb = new Beeb(machine, fdc, disc);
      await machine.runUntilInput(30);
      return beeb;
    } finally {
      console.log = quiet;
    }
  }

  constructor(machine, fdc, disc) {
    this.machine = machine;
    this.processor = machine.processor;
    this.fdc = fdc;
    this.disc = disc;
    this.line = new SerialLine();
    correctSerial(this.processor);
    this.processor.acia.setRs423Handler(this.line);
    this.faults = new DriveFaults(this.processor.fdc);
    this.screen = [];
    this.capture = null;
    this.sliceHooks = [];
  }

  // Collects every character written through OSWRCH (screen and RS423 alike). It slows the
  // emulator, so it is on only where a test reads the screen.
  startCapture() {
    if (this.capture) return;
    const oswrch = this.machine.readword(0x20e);
    this.capture = this.processor.debugInstruction.add((addr) => {
      if (addr === oswrch) this.screen.push(this.processor.a);
      return false;
    });
  }

  stopCapture() {
    if (this.capture) this.capture.remove();
    this.capture = null;
  }

  cycles() {
    return this.processor.scheduler.epoch;
  }

  // Runs the machine for `seconds` of its own time, in slices so that timers and pipes are served,
  // at most `speed` times as fast as the wall clock (1: real time).
  async run(seconds, { speed = Infinity, until = null, sliceMs = 5 } = {}) {
    const slice = (kCyclesPerSecond * sliceMs) / 1000;
    const end = this.cycles() + seconds * kCyclesPerSecond;
    const startCycles = this.cycles();
    const startWall = performance.now();
    while (this.cycles() < end) {
      this.processor.execute(Math.min(slice, end - this.cycles()));
      for (const hook of this.sliceHooks) hook();
      if (until && until()) return true;
      const ahead = ((this.cycles() - startCycles) / kCyclesPerSecond) * 1000 / speed - (performance.now() - startWall);
      await new Promise((resolve) => (ahead > 1 ? setTimeout(resolve, ahead) : setImmediate(resolve)));
    }
    return until ? until() : true;
  }

  // Keys held about 35 ms with gaps of 25 ms, as OS 1.20's 100 Hz keyboard scan needs.
  async type(text) {
    const sysvia = this.processor.sysvia;
    if (sysvia.capsLockLight) await this.pressKey(20, false);  // CAPS LOCK off for lower case
    for (const ch of text + "\r") {
      const key = this.machine._charToKey(ch);
      await this.pressKey(key.code, key.shift);
    }
  }

  async pressKey(code, shift) {
    const sysvia = this.processor.sysvia;
    if (shift) sysvia.keyDown(16);
    sysvia.keyDown(code);
    await this.run(0.035);
    sysvia.keyUp(code);
    if (shift) sysvia.keyUp(16);
    await this.run(0.025);
  }

  // Runs until the screen shows `text` (after `from` characters of output), or fails.
  async waitForScreen(text, seconds, options = {}) {
    const from = options.from ?? 0;
    const found = await this.run(seconds, { ...options, until: () => this.screenText(from).includes(text) });
    if (!found) throw new Error(`BBC screen never showed ${JSON.stringify(text)}: ${JSON.stringify(this.screenText(from))}`);
  }

  // The Mode 7 screen as it stands: 25 rows of 40 characters, from the screen memory at the
  // start address the OS keeps (it moves when the screen scrolls); control codes read as spaces.
  screenRows() {
    const start = this.machine.readbyte(0x350) | (this.machine.readbyte(0x351) << 8);
    const rows = [];
    for (let row = 0; row < 25; ++row) {
      let text = "";
      for (let col = 0; col < 40; ++col) {
        const address = 0x7c00 + ((start - 0x7c00 + row * 40 + col) & 0x3ff);
        const c = this.machine.readbyte(address) & 0x7f;
        text += c >= 32 ? String.fromCharCode(c) : " ";
      }
      rows.push(text);
    }
    return rows;
  }

  screenText(from = 0) {
    return String.fromCharCode(...this.screen.slice(from));
  }

  // Disc images: `data` as an .ssd (one side) or .dsd (interleaved sides) image in drive 0 or 1.
  loadDisc(drive, data, doubleSided = false) {
    this.faults.setEmpty(drive, this.makeDisc(data, doubleSided));
  }

  makeDisc(data, doubleSided = false) {
    const name = doubleSided ? "disc.dsd" : "disc.ssd";
    return this.fdc.discFor(this.processor.fdc, name, new Uint8Array(data));
  }

  // The disc in `drive` as an image: 80 tracks a side, sides interleaved when double-sided.
  discImage(drive) {
    return Buffer.from(this.disc.toSsdOrDsd(this.processor.fdc._drives[drive].disc));
  }

  async loadBasic(text) {
    await this.machine.loadBasic(text);
  }
}

// A pseudo-terminal whose other end is the BBC's RS423 port: socat makes the PTY (linked at
// `link`) and relays it to and from this process.
export class PtyBridge {
  constructor(beeb, link) {
    this.beeb = beeb;
    this.link = link;
    this.fromPc = [];
    this.toPc = [];
    this.sent = 0;  // bytes the BBC sent to the PC
    beeb.line.listeners.push((byte) => this.toPc.push(byte));
    beeb.sliceHooks.push(() => this.flush());
  }

  async start() {
    this.spawnSocat();
    // A busy machine may take a while to start socat.
    const until = performance.now() + 30000;
    while (!fs.existsSync(this.link) && performance.now() < until) await new Promise((r) => setTimeout(r, 10));
    if (!fs.existsSync(this.link)) throw new Error("socat made no pseudo-terminal within 30 s");
  }

  spawnSocat() {
    // ignoreeof keeps the terminal when the program closes and reopens the port.
    this.socat = spawn("socat", ["-b", "65536", `PTY,link=${this.link},rawer,echo=0,ignoreeof`, "STDIO"], {
      stdio: ["pipe", "pipe", "inherit"],
    });
    this.socat.stdout.on("data", (chunk) => {
      for (const b of chunk) this.fromPc.push(b);
      this.beeb.line.send(chunk);
    });
    this.socat.on("error", () => {});
  }

  // Hands what the BBC sent to the PC; called between emulator slices.
  flush() {
    if (this.toPc.length && this.socat) {
      this.socat.stdin.write(Buffer.from(this.toPc));
      this.sent += this.toPc.length;
      this.toPc = [];
    }
  }

  stop() {
    if (this.socat) this.socat.kill();
    this.socat = null;
  }
}
