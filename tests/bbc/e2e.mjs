// The far end on an emulated BBC Micro, driven by the real program through a pseudo-terminal.
// Usage: node e2e.mjs CASE   (with SECTORIUM_CLI, SECTORIUM_FAR_END and SECTORIUM_JSBEEB set)
// Exit 0 on success, 1 on a failure, 77 when the emulator cannot be had.
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { Beeb, PtyBridge, jsbeebDir } from "./beeb.mjs";
import { interleave, kTrack, makeSide } from "./fixtures.mjs";

// Faster than real time, but not so fast that a program starved of the processor for a moment
// looks like a silent line to the BBC.
const kTestSpeed = 3;
const kAck = "-----BBC-----PC-----";
const kErrorLine = "-----BBCerror1-----PC-----";

function fail(message) {
  console.error(`FAIL: ${message}`);
  process.exit(1);
}

function firstDifference(a, b) {
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; ++i) if (a[i] !== b[i]) return i;
  return a.length === b.length ? -1 : n;
}

function expectSame(got, want, what) {
  const at = firstDifference(got, want);
  if (at >= 0) {
    fail(`${what}: ${got.length} bytes against ${want.length}, first difference at byte ${at} ` +
      `(track ${Math.floor(at / kTrack)}): ${got[at]} instead of ${want[at]}`);
  }
  console.log(`${what}: ${got.length} bytes identical`);
}

// The BBC running the far end, with a pseudo-terminal for the program.
async function startFarEnd(work, discs, { speed = kTestSpeed } = {}) {
  const beeb = await Beeb.create();
  for (const [drive, data, dsd] of discs) beeb.loadDisc(drive, data, dsd);
  await beeb.loadBasic(fs.readFileSync(process.env.SECTORIUM_FAR_END, "latin1"));
  beeb.startCapture();
  await beeb.type("RUN");
  await beeb.waitForScreen("Waiting", 20);
  beeb.stopCapture();
  const bridge = new PtyBridge(beeb, path.join(work, "ttyBBC"));
  await bridge.start();
  return { beeb, bridge, speed };
}

// Runs the program with `args` while the emulator runs; resolves to its exit code and output.
async function runProgram(farEnd, args, limitSeconds) {
  const child = spawn(process.env.SECTORIUM_CLI, args, { stdio: ["ignore", "pipe", "pipe"] });
  let out = "";
  let err = "";
  let code = null;
  child.stdout.on("data", (d) => (out += d));
  child.stderr.on("data", (d) => (err += d));
  child.on("exit", (c) => (code = c ?? 128));
  await farEnd.beeb.run(limitSeconds, { speed: farEnd.speed, until: () => code !== null });
  if (code === null) {
    child.kill();
    fail(`sectorium-cli ${args.join(" ")} did not finish within ${limitSeconds} s of BBC time\n${err}`);
  }
  // Give the pipes their last bytes.
  await new Promise((r) => setTimeout(r, 50));
  return { code, out, err };
}

async function receive(work, discs, args, want, what, limit) {
  const farEnd = await startFarEnd(work, discs);
  const image = path.join(work, "got.img");
  const started = performance.now();
  const result = await runProgram(farEnd, ["receive", "--port", farEnd.bridge.link, ...args, image], limit);
  if (result.code !== 0) fail(`receive exited ${result.code}: ${result.err}`);
  console.log(`${what}: ${((performance.now() - started) / 1000).toFixed(1)} s`);
  expectSame(fs.readFileSync(image), want, what);
  farEnd.bridge.stop();
}

const cases = {
  async receive40(work) {
    const side = makeSide(40, 3);
    await receive(work, [[0, side, false]], ["--drive", "0"], side, "40-track side", 300);
  },
  async receive80(work) {
    const side = makeSide(80, 5);
    await receive(work, [[1, side, false]], ["--drive", "1"], side, "80-track side", 500);
  },
  async receiveDsd(work) {
    const dsd = interleave(makeSide(80, 7), makeSide(80, 11));
    await receive(work, [[0, dsd, true]], ["--drive", "0", "--dsd"], dsd, "double-sided disc", 900);
  },
  async send(work) {
    const blank = makeSide(80, 13);
    const image = makeSide(80, 17, { bigBodies: true });
    const file = path.join(work, "send.ssd");
    fs.writeFileSync(file, image);
    const farEnd = await startFarEnd(work, [[0, blank, false]]);
    const result = await runProgram(farEnd, ["send", "--port", farEnd.bridge.link, "--drive", "0", ...(process.env.BBC_TRACE ? ["--trace", process.env.BBC_TRACE] : []), file], 600);
    if (result.code !== 0) fail(`send exited ${result.code}: ${result.err}`);
    expectSame(farEnd.beeb.discImage(0).subarray(0, image.length), image, "sent side on the BBC's disc");
    farEnd.bridge.stop();
  },
};

const name = process.argv[2];
if (!cases[name]) {
  console.error(`usage: e2e.mjs ${Object.keys(cases).join("|")}`);
  process.exit(2);
}
if (!jsbeebDir()) {
  console.log("SKIP: the emulated BBC (jsbeeb) is not installed; run scripts/setup with Node and npm");
  process.exit(77);
}
const work = fs.mkdtempSync(path.join(os.tmpdir(), "sectorium-bbc-"));
try {
  await cases[name](work);
  console.log(`PASS: ${name}`);
} finally {
  fs.rmSync(work, { recursive: true, force: true });
}
process.exit(0);
