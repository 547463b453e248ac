// The transfer benchmark's measuring part; bench/bbc/run.sh sets its surroundings and describes it.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { kCyclesPerSecond } from "../../tests/bbc/beeb.mjs";
import { expectSame, fail, runProgram, startFarEnd } from "../../tests/bbc/far_end.mjs";
import { catalogueSide, kTrack } from "../../tests/bbc/fixtures.mjs";

const kTracks = 80;
const kWireBytesPerSecond = 1920;  // 19200 baud, ten bits a byte
const kByteCycles = kCyclesPerSecond / kWireBytesPerSecond;
const kReadSeconds = 0.25;  // one revolution at 300 rpm and a step
const kWriteVerifySeconds = 0.45;  // write, read back, and a step
const kGoal = 1.15;
const kLimitSeconds = 900;  // of BBC time, for one transfer

const kModels = {
  b: { jsbeeb: "B-DFS1.2", name: "Model B (8271)" },
  master: { jsbeeb: "Master", name: "Master 128 (1770)" },
};

const kCases = {
  "receive-random": { send: false, side: () => randomSide(7), what: "receive, random data" },
  "receive-e5": { send: false, side: () => e5Side(11), what: "receive, 4 files and &E5" },
  "send-random": { send: true, side: () => randomSide(13), what: "send+verify, random data" },
  "send-e5": { send: true, side: () => e5Side(17), what: "send+verify, 4 files and &E5" },
};

function usage(message) {
  if (message) console.error(message);
  console.error(
    "usage: run.sh [build folder] [--model b|master|both] [--case NAME[,NAME...]|all] [--tracks] [--no-disc-hook]\n" +
      `  cases: ${Object.keys(kCases).join(", ")}`,
  );
  process.exit(2);
}

function parseArgs(argv) {
  const options = {
    models: ["b", "master"],
    cases: Object.keys(kCases),
    tracks: !!process.env.SECTORIUM_BENCH_TRACKS,
    discHook: true,
  };
  for (let i = 0; i < argv.length; ++i) {
    const arg = argv[i];
    const value = () => (i + 1 < argv.length ? argv[++i] : usage(`${arg} needs a value`));
    if (arg === "--model") {
      const m = value();
      options.models = m === "both" ? ["b", "master"] : m.split(",");
      for (const name of options.models) if (!kModels[name]) usage(`no model ${name}`);
    } else if (arg === "--case") {
      const c = value();
      options.cases = c === "all" ? Object.keys(kCases) : c.split(",");
      for (const name of options.cases) if (!kCases[name]) usage(`no case ${name}`);
    } else if (arg === "--tracks") {
      options.tracks = true;
    } else if (arg === "--no-disc-hook") {
      options.discHook = false;
    } else {
      usage(`unknown option ${arg}`);
    }
  }
  return options;
}

// A DFS catalogue with no files, its title and the side's 800 sectors; sectors 0 and 1 otherwise 0.
function writeCatalogue(side, title) {
  side.fill(0, 0, 512);
  side.write(title.padEnd(8).slice(0, 8), 0, "latin1");
  side.write("    ", 256, "latin1");
  const sectors = kTracks * 10;
  side[256 + 6] = (sectors >> 8) & 3;
  side[256 + 7] = sectors & 0xff;
}

// Pseudo-random bytes everywhere but the catalogue: nothing for the packet coding to shorten.
function randomSide(seed) {
  const side = Buffer.alloc(kTracks * kTrack);
  let x = seed >>> 0 || 1;
  for (let i = 0; i < side.length; ++i) {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    side[i] = (x >>> 8) & 0xff;
  }
  writeCatalogue(side, `RANDOM${seed}`);
  return side;
}

// A typical disc: four files over 60 sectors after the catalogue, every other sector as DFS
// formats it (&E5).
function e5Side(seed) {
  const files = [
    { name: "LOADER", start: 2, sectors: 4 },
    { name: "GAME", start: 6, sectors: 30 },
    { name: "SCREEN", start: 36, sectors: 20 },
    { name: "README", start: 56, sectors: 6 },
  ];
  const side = catalogueSide(kTracks, seed, "FILES", files);
  side.fill(0xe5, 62 * 256);
  return side;
}

// A disc to send onto: its own catalogue, every other byte 0, so no track is already right.
function blankSide() {
  const side = Buffer.alloc(kTracks * kTrack);
  writeCatalogue(side, "BLANK");
  return side;
}

// Records, in BBC cycles, every byte on the line both ways, the far end's commands, and the time
// the BBC spends in OSWORD &7F (its disc commands), so that each track's time can be split.
class Recorder {
  constructor(beeb, { discHook }) {
    this.beeb = beeb;
    this.byteEnds = [];  // the cycle each byte finished crossing the line, either way, in order
    this.disc = [];  // [from, to] cycles of each OSWORD &7F call
    this.discCommands = new Map();  // the controller command in each call: calls and cycles
    this.pcTurns = [];  // [from, to] cycles from the BBC's last byte to the PC's next bytes reaching the line
    this.pcTurnFrom = -1;
    this.segments = [];  // one for each command from the PC, in the order the BBC took them
    this.current = { kind: "setup", start: 0, wall: 0, pcBytes: 0, bbcBytes: 0 };
    this.state = "command";
    this.executeMs = 0;

    const line = beeb.line;
    const send = line.send.bind(line);
    line.send = (bytes) => {
      this.closePcTurn(beeb.cycles());
      send(bytes);
    };
    const tryReceive = line.tryReceive.bind(line);
    line.tryReceive = (rts) => {
      const byte = tryReceive(rts);
      if (byte >= 0) this.fromPc(byte);
      return byte;
    };
    line.listeners.push(() => {
      // Until the BBC stops sending, the PC is not the one keeping the line idle.
      this.pcTurnFrom = beeb.cycles();
      this.byteEnds.push(this.pcTurnFrom);
      this.current.bbcBytes++;
    });

    // How much of the wall clock the emulator itself takes: near 100% it can no longer keep time.
    const processor = beeb.processor;
    const execute = processor.execute.bind(processor);
    processor.execute = (cycles) => {
      const started = performance.now();
      const result = execute(cycles);
      this.executeMs += performance.now() - started;
      return result;
    };

    if (discHook) this.hookOsword(processor);
  }

  // OSWORD is entered at &FFF1 by a JSR (or a JMP from a routine that was), so the return address
  // is on the stack; the call has ended when the processor gets there with the stack unwound.
  hookOsword(processor) {
    let inside = false;
    let returnTo = 0;
    let stack = 0;
    let from = 0;
    let command = 0;
    this.hook = processor.debugInstruction.add((addr) => {
      if (inside) {
        if (addr === returnTo && processor.s === stack) {
          const to = this.beeb.cycles();
          this.disc.push([from, to]);
          const seen = this.discCommands.get(command) ?? { calls: 0, cycles: 0 };
          this.discCommands.set(command, { calls: seen.calls + 1, cycles: seen.cycles + to - from });
          inside = false;
        }
      } else if (addr === 0xfff1 && processor.a === 0x7f) {
        const s = processor.s;
        const low = processor.readmem(0x100 + ((s + 1) & 0xff));
        const high = processor.readmem(0x100 + ((s + 2) & 0xff));
        returnTo = (((high << 8) | low) + 1) & 0xffff;
        stack = (s + 2) & 0xff;
        command = processor.readmem((processor.x | (processor.y << 8)) + 6);
        from = this.beeb.cycles();
        inside = true;
      }
      return false;
    });
  }

  closePcTurn(at) {
    if (this.pcTurnFrom >= 0 && at > this.pcTurnFrom) this.pcTurns.push([this.pcTurnFrom, at]);
    this.pcTurnFrom = -1;
  }

  begin() {
    this.startCycles = this.beeb.cycles();
    this.startWall = performance.now();
    this.current.start = this.startCycles;
    this.current.wall = this.startWall;
    this.segments.push(this.current);
  }

  end() {
    this.endCycles = this.beeb.cycles();
    this.endWall = performance.now();
  }

  open(kind) {
    this.current = {
      kind,
      start: this.beeb.cycles() - kByteCycles,
      wall: performance.now(),
      pcBytes: 0,
      bbcBytes: 0,
      fields: [],
      number: 0,
    };
    this.segments.push(this.current);
  }

  // The far end's command language: G d CR t CR (read a track), g d CR t CR then a packet (length,
  // two bytes, and its body), a line after "*", "N" or "V", and "?" or "Q" alone.
  fromPc(byte) {
    const c = String.fromCharCode(byte);
    switch (this.state) {
      case "command":
        if (c === "G" || c === "g") {
          this.open(c);
          this.state = "number";
        } else if (c === "*" || c === "N" || c === "V") {
          this.open(c);
          this.state = "line";
        } else if (c === "?" || c === "Q") {
          this.open(c);
        }
        break;
      case "number": {
        const segment = this.current;
        if (byte >= 48 && byte < 58) segment.number = segment.number * 10 + byte - 48;
        if (byte === 13) {
          segment.fields.push(segment.number);
          segment.number = 0;
          if (segment.fields.length === 2) {
            [segment.drive, segment.track] = segment.fields;
            this.state = segment.kind === "g" ? "length0" : "command";
          }
        }
        break;
      }
      case "line":
        if (byte === 13) this.state = "command";
        break;
      case "length0":
        this.bodyLeft = byte;
        this.state = "length1";
        break;
      case "length1":
        this.bodyLeft += byte * 256;
        this.state = this.bodyLeft ? "body" : "command";
        break;
      case "body":
        if (--this.bodyLeft === 0) this.state = "command";
        break;
    }
    this.closePcTurn(this.beeb.cycles() - kByteCycles);
    this.byteEnds.push(this.beeb.cycles());
    this.current.pcBytes++;
  }

  // Per segment: BBC time, and how much of it the line was busy (wire), the BBC was in a disc
  // command (disc), both at once (both), and neither (wait); the wait is the PC's (pc) from the
  // BBC's last byte of a reply to the PC's next bytes reaching the line, and the BBC's the rest.
  split() {
    const wire = mergeIntervals(this.byteEnds.map((end) => [end - kByteCycles, end]));
    const disc = this.hook ? this.disc : [];
    const both = intersect(wire, disc);
    const busy = mergeIntervals([...wire, ...disc].sort((x, y) => x[0] - y[0]));
    const pcIdle = intersect(this.pcTurns, busy);
    const ends = this.segments.map((s, i) => (i + 1 < this.segments.length ? this.segments[i + 1].start : this.endCycles));
    const walls = this.segments.map((s, i) => (i + 1 < this.segments.length ? this.segments[i + 1].wall : this.endWall));
    const inWire = measurer(wire);
    const inDisc = measurer(disc);
    const inBoth = measurer(both);
    const inPcTurns = measurer(this.pcTurns);
    const inPcBusy = measurer(pcIdle);
    return this.segments.map((s, i) => {
      const time = ends[i] - s.start;
      const w = inWire(s.start, ends[i]);
      const d = inDisc(s.start, ends[i]);
      const b = inBoth(s.start, ends[i]);
      const pc = inPcTurns(s.start, ends[i]) - inPcBusy(s.start, ends[i]);
      return {
        ...s,
        time: time / kCyclesPerSecond,
        wire: w / kCyclesPerSecond,
        disc: d / kCyclesPerSecond,
        both: b / kCyclesPerSecond,
        wait: (time - w - d + b) / kCyclesPerSecond,
        pc: pc / kCyclesPerSecond,
        bbc: (time - w - d + b - pc) / kCyclesPerSecond,
        wallTime: (walls[i] - s.wall) / 1000,
      };
    });
  }
}

function mergeIntervals(list) {
  const merged = [];
  for (const [from, to] of list) {
    const last = merged[merged.length - 1];
    if (last && from <= last[1]) last[1] = Math.max(last[1], to);
    else merged.push([from, to]);
  }
  return merged;
}

function intersect(a, b) {
  const out = [];
  let i = 0;
  let j = 0;
  while (i < a.length && j < b.length) {
    const from = Math.max(a[i][0], b[j][0]);
    const to = Math.min(a[i][1], b[j][1]);
    if (from < to) out.push([from, to]);
    if (a[i][1] < b[j][1]) ++i;
    else ++j;
  }
  return out;
}

// How much of sorted, disjoint intervals lies in [from, to), for windows asked in order.
function measurer(intervals) {
  let first = 0;
  return (from, to) => {
    while (first < intervals.length && intervals[first][1] <= from) ++first;
    let total = 0;
    for (let k = first; k < intervals.length && intervals[k][0] < to; ++k) {
      total += Math.min(to, intervals[k][1]) - Math.max(from, intervals[k][0]);
    }
    return total;
  };
}

// Rounded, with no "-0.00" for a difference that is nothing.
const f2 = (x) => (Math.abs(x) < 0.005 ? 0 : x).toFixed(2);
const f3 = (x) => x.toFixed(3);

async function runCase(work, modelKey, caseKey, options) {
  const model = kModels[modelKey];
  const which = kCases[caseKey];
  const side = which.side();
  const image = path.join(work, `${modelKey}-${caseKey}.ssd`);
  if (which.send) fs.writeFileSync(image, side);
  const farEnd = await startFarEnd(work, [[0, which.send ? blankSide() : side, false]], { speed: 1, model: model.jsbeeb });
  const recorder = new Recorder(farEnd.beeb, options);
  const args = [which.send ? "send" : "receive", "--port", farEnd.bridge.link, "--drive", "0", image];
  console.log(`\n== ${which.what}: ${model.name} ==`);
  recorder.begin();
  const result = await runProgram(farEnd, args, kLimitSeconds);
  recorder.end();
  if (recorder.hook) recorder.hook.remove();
  farEnd.bridge.stop();
  if (result.code !== 0) fail(`sectorium-cli ${args.join(" ")} ended with ${result.code}: ${result.err}`);
  if (which.send) expectSame(farEnd.beeb.discImage(0), side, "disc after the send");
  else expectSame(fs.readFileSync(image), side, "received side");
  return report(recorder, which, model, options);
}

function report(recorder, which, model, options) {
  const wallSeconds = (recorder.endWall - recorder.startWall) / 1000;
  const bbcSeconds = (recorder.endCycles - recorder.startCycles) / kCyclesPerSecond;
  const segments = recorder.split();
  const kind = which.send ? "g" : "G";
  const discFloor = which.send ? kWriteVerifySeconds : kReadSeconds;
  const attempts = new Map();
  for (const s of segments) {
    if (s.kind !== kind) continue;
    if (!attempts.has(s.track)) attempts.set(s.track, []);
    attempts.get(s.track).push(s);
  }
  const missing = [];
  for (let t = 0; t < kTracks; ++t) if (!attempts.has(t)) missing.push(t);
  if (missing.length) fail(`no command seen for tracks ${missing.join(", ")}: the traffic was not understood`);

  // Each track's floor from its last (successful) attempt; its time, split, from all of them.
  const rows = [];
  for (let t = 0; t < kTracks; ++t) {
    const list = attempts.get(t);
    const last = list[list.length - 1];
    const bytes = last.pcBytes + last.bbcBytes;
    const row = { track: t, tries: list.length, bytes, floor: Math.max(bytes / kWireBytesPerSecond, discFloor) };
    for (const key of ["time", "wire", "disc", "both", "wait", "bbc", "pc", "wallTime"]) row[key] = list.reduce((sum, s) => sum + s[key], 0);
    rows.push(row);
  }
  const sum = (list, key) => list.reduce((total, r) => total + r[key], 0);
  const floor = sum(rows, "floor");
  const ratio = wallSeconds / floor;
  const trackSegments = new Set(segments.filter((s) => s.kind === kind));
  const firstTrack = segments.findIndex((s) => trackSegments.has(s));
  let lastTrack = -1;
  segments.forEach((s, i) => trackSegments.has(s) && (lastTrack = i));
  const before = segments.slice(0, firstTrack);
  const after = segments.slice(lastTrack + 1);
  const between = segments.slice(firstTrack, lastTrack + 1).filter((s) => !trackSegments.has(s));
  const retries = rows.reduce((n, r) => n + r.tries - 1, 0);
  const hooked = !!recorder.hook;

  console.log(
    `time ${f2(wallSeconds)} s (BBC ${f2(bbcSeconds)} s)   floor ${f2(floor)} s   ratio ${f3(ratio)}` +
      ` (goal <= ${kGoal}${ratio <= kGoal ? ", met" : ", not met"})`,
  );
  const allBytes = sum(rows, "bytes");
  console.log(
    `tracks ${kTracks}, retries ${retries}; track bytes ${allBytes} both ways (${f2(allBytes / kWireBytesPerSecond)} s on the wire),` +
      ` disc floor ${f2(kTracks * discFloor)} s`,
  );
  const t = {};
  for (const key of ["time", "wire", "disc", "both", "wait", "bbc", "pc"]) t[key] = sum(rows, key);
  console.log(
    `tracks' BBC time ${f2(t.time)} s: wire ${f2(t.wire)} s, ${which.send ? "write+verify" : "read"} ` +
      (hooked ? `${f2(t.disc)} s (${f2(t.both)} s of it with the line busy), ` : "not measured, ") +
      `wait ${f2(t.wait)} s (the BBC's ${f2(t.bbc)} s, the PC's ${f2(t.pc)} s)`,
  );
  if (hooked) {
    const names = { 0x4b: "write", 0x53: "read", 0x5b: "read IDs", 0x69: "seek" };
    const calls = [...recorder.discCommands].sort((a, b) => a[0] - b[0]).map(([command, { calls, cycles }]) => {
      const name = names[command] ? ` ${names[command]}` : "";
      return `&${command.toString(16).toUpperCase()}${name} ${calls} x ${f3(cycles / calls / kCyclesPerSecond)} s`;
    });
    console.log(`OSWORD &7F calls, by controller command: ${calls.join(", ")}`);
  }
  console.log(
    `outside the tracks: before the first ${f2(sum(before, "time"))} s, between them ${f2(sum(between, "time"))} s,` +
      ` after the last ${f2(sum(after, "time"))} s (BBC time)`,
  );
  console.log(
    `emulator: busy ${((100 * recorder.executeMs) / 1000 / wallSeconds).toFixed(1)}% of the wall clock,` +
      ` BBC time behind the wall clock by ${f2(wallSeconds - bbcSeconds)} s` +
      (hooked ? "; OSWORD &7F timed by an instruction hook" : "; no instruction hook"),
  );
  if (options.tracks) {
    console.log("track tries  bytes  floor   time  ratio   wire   disc   both   wait    bbc     pc   wall");
    for (const r of rows) {
      console.log(
        `${String(r.track).padStart(5)} ${String(r.tries).padStart(5)} ${String(r.bytes).padStart(6)}` +
          ` ${f3(r.floor).padStart(6)} ${f3(r.time).padStart(6)} ${f2(r.time / r.floor).padStart(6)}` +
          ` ${f3(r.wire).padStart(6)} ${(hooked ? f3(r.disc) : "-").padStart(6)} ${(hooked ? f3(r.both) : "-").padStart(6)}` +
          ` ${f3(r.wait).padStart(6)} ${f3(r.bbc).padStart(6)} ${f3(r.pc).padStart(6)} ${f3(r.wallTime).padStart(6)}`,
      );
    }
  }
  return { what: which.what, model: model.name, wallSeconds, bbcSeconds, floor, ratio, ...t, hooked };
}

const options = parseArgs(process.argv.slice(2));
const work = fs.mkdtempSync(path.join(os.tmpdir(), "sectorium-bench-"));
const results = [];
try {
  console.log(
    "Times are wall-clock at real speed; the split is BBC time. Each track runs from the BBC taking its command to\n" +
      "taking the next one: wire is the line busy either way, disc the BBC inside OSWORD &7F (a read ahead of the\n" +
      "next track falls in the one before), both the two at once, wait neither: the PC's from the BBC's last byte\n" +
      "of a reply to the PC's next bytes reaching the emulated line (pty, socat and 5 ms emulator slices included),\n" +
      "the BBC's the rest (computing, or holding the PC's bytes). Tables give BBC seconds.",
  );
  for (const modelKey of options.models) {
    for (const caseKey of options.cases) results.push(await runCase(work, modelKey, caseKey, options));
  }
} finally {
  fs.rmSync(work, { recursive: true, force: true });
}
console.log("\nsummary                                            time    BBC  floor  ratio   wire   disc    bbc     pc");
for (const r of results) {
  console.log(
    `${`${r.what}: ${r.model}`.padEnd(48)} ${f2(r.wallSeconds).padStart(6)} ${f2(r.bbcSeconds).padStart(6)}` +
      ` ${f2(r.floor).padStart(6)} ${f3(r.ratio).padStart(6)} ${f2(r.wire).padStart(6)}` +
      ` ${(r.hooked ? f2(r.disc) : "-").padStart(6)} ${f2(r.bbc).padStart(6)} ${f2(r.pc).padStart(6)}`,
  );
}
process.exit(0);
