// The far end running on an emulated BBC, reached by the program through a pseudo-terminal.
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { Beeb, PtyBridge } from "./beeb.mjs";
import { kTrack } from "./fixtures.mjs";

// Faster than real time, but not so fast that a program starved of the processor for a moment
// looks like a silent line to the BBC.
export const kTestSpeed = 3;

export function fail(message) {
  console.error(`FAIL: ${message}`);
  process.exit(1);
}

function firstDifference(a, b) {
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; ++i) if (a[i] !== b[i]) return i;
  return a.length === b.length ? -1 : n;
}

export function expectSame(got, want, what) {
  const at = firstDifference(got, want);
  if (at >= 0) {
    fail(`${what}: ${got.length} bytes against ${want.length}, first difference at byte ${at} ` +
      `(track ${Math.floor(at / kTrack)}): ${got[at]} instead of ${want[at]}`);
  }
  console.log(`${what}: ${got.length} bytes identical`);
}

// The BBC running the far end, with a pseudo-terminal for the program.
// With `running` false the BBC is left at the BASIC prompt with no program.
export async function startFarEnd(work, discs, { speed = kTestSpeed, running = true, model } = {}) {
  const beeb = await Beeb.create(model);
  for (const [drive, data, dsd] of discs) beeb.loadDisc(drive, data, dsd);
  if (running) {
    await beeb.loadBasic(fs.readFileSync(process.env.SECTORIUM_FAR_END, "latin1"));
    beeb.startCapture();
    await beeb.type("RUN");
    await beeb.waitForScreen("Waiting", 20);
    beeb.stopCapture();
  }
  const bridge = new PtyBridge(beeb, path.join(work, "ttyBBC"));
  await bridge.start();
  return { beeb, bridge, speed };
}

// Runs the program with `args` while the emulator runs; resolves to its exit code and output.
export async function runProgram(farEnd, args, limitSeconds) {
  const child = spawn(process.env.SECTORIUM_CLI, args, { stdio: ["ignore", "pipe", "pipe"] });
  let out = "";
  let err = "";
  let code = null;
  child.stdout.on("data", (d) => (out += d));
  child.stderr.on("data", (d) => (err += d));
  // "close" comes once the program has ended and its output has all been read.
  child.on("close", (c) => (code = c ?? 128));
  await farEnd.beeb.run(limitSeconds, { speed: farEnd.speed, until: () => code !== null });
  if (code === null) {
    child.kill();
    fail(`sectorium-cli ${args.join(" ")} did not finish within ${limitSeconds} s of BBC time\n${err}`);
  }
  return { code, out, err };
}

