// The far end on an emulated BBC Micro, driven by the real program through a pseudo-terminal.
// Usage: node e2e.mjs CASE   (with SECTORIUM_CLI, SECTORIUM_FAR_END and SECTORIUM_JSBEEB set)
// Exit 0 on success, 1 on a failure, 77 when the emulator cannot be had.
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { Beeb, jsbeebDir } from "./beeb.mjs";
import { expectSame, fail, kTestSpeed, runProgram, startFarEnd } from "./far_end.mjs";
import { interleave, kTrack, makeSide } from "./fixtures.mjs";

const kAck = "-----BBC-----PC-----";
const kErrorLine = "-----BBCerror1-----PC-----";

// A side made by the program itself: a titled DFS catalogue with a few files.
async function programMadeSide(work) {
  const image = path.join(work, "cat.ssd");
  const cli = process.env.SECTORIUM_CLI;
  const files = ["ELITE", "README"].map((name, i) => {
    const file = path.join(work, name);
    fs.writeFileSync(file, Buffer.alloc(1000 + i * 3000, 65 + i));
    return file;
  });
  for (const args of [["new", image, "80ssd"], ["title", image, "CONSOLE"], ["add", image, ...files]]) {
    const result = await runCli(args);
    if (result.code !== 0) fail(`sectorium-cli ${args.join(" ")}: ${result.err}`);
  }
  return fs.readFileSync(image);
}

function runCli(args) {
  return new Promise((resolve) => {
    const child = spawn(process.env.SECTORIUM_CLI, args);
    let err = "";
    child.stderr.on("data", (d) => (err += d));
    child.on("exit", (code) => resolve({ code, err }));
  });
}

// Sends `text` to the far end over the line and collects its answer until it has been quiet for
// half a second.
async function exchange(beeb, text) {
  const got = [];
  const listener = (b) => got.push(b);
  beeb.line.listeners.push(listener);
  beeb.line.send(Buffer.from(text, "latin1"));
  let quietSince = beeb.cycles();
  let seen = 0;
  await beeb.run(15, {
    speed: kTestSpeed,
    until: () => {
      if (got.length !== seen || beeb.line.pending()) {
        seen = got.length;
        quietSince = beeb.cycles();
      }
      return got.length > 0 && beeb.cycles() - quietSince > 1000000;
    },
  });
  beeb.line.listeners.splice(beeb.line.listeners.indexOf(listener), 1);
  return Buffer.from(got).toString("latin1");
}

function expectEqual(got, want, what) {
  if (got !== want) fail(`${what}: got ${JSON.stringify(got)}, want ${JSON.stringify(want)}`);
  console.log(`${what}: ${JSON.stringify(got)}`);
}

// The lines of a BASIC listing as line number and text, for comparing a LIST with the file.
function programLines(text) {
  return text
    .split(/\r?\n|\n?\r/)
    .filter((line) => /^\s*\d+/.test(line))
    .map((line) => line.replace(/^\s*(\d+)\s?/, "$1 "));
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
  // *CAT lists the disc, a bad command gives the error line and then its message, and Q hands the
  // keyboard and screen back to BASIC.
  async console(work) {
    const side = await programMadeSide(work);
    const farEnd = await startFarEnd(work, [[0, side, false]]);
    const beeb = farEnd.beeb;
    const cat = await exchange(beeb, "*CAT\r");
    for (const want of ["CONSOLE", "ELITE", "README", kAck + "\n\r"]) {
      if (!cat.includes(want)) fail(`*CAT output lacks ${JSON.stringify(want)}: ${JSON.stringify(cat)}`);
    }
    if (!cat.endsWith(kAck + "\n\r")) fail(`*CAT output does not end with the acknowledgement line`);
    console.log(`*CAT: ${JSON.stringify(cat)}`);
    expectEqual(await exchange(beeb, "*NOSUCH\r"), kErrorLine + "\n\r", "*NOSUCH");
    expectEqual(await exchange(beeb, kErrorLine), "Bad command", "its error message");
    expectEqual(await exchange(beeb, "*DRIVE 9\r"), kErrorLine + "\n\r", "*DRIVE 9");
    expectEqual(await exchange(beeb, kErrorLine), "Bad drive", "its error message");
    expectEqual(await exchange(beeb, "*DRIVE 0\r"), kAck + "\n\r", "the far end goes on after errors");
    beeb.startCapture();
    const before = beeb.screen.length;
    beeb.line.send(Buffer.from("Q"));
    await beeb.waitForScreen(">", 10, { from: before });
    await beeb.type("PRINT 6*7");
    await beeb.waitForScreen("42", 10, { from: before });
    console.log("Q: back at the BASIC prompt, keyboard and screen working");
    farEnd.bridge.stop();
  },

  // The program typed in over the serial line at 1200 baud, as the bootstrap sender does, lists
  // exactly as the file reads, saves and runs.
  async bootstrap(work) {
    const file = fs.readFileSync(process.env.SECTORIUM_FAR_END, "latin1");
    const beeb = await Beeb.create();
    beeb.loadDisc(0, await programMadeSide(work));
    for (const line of ["*FX 7,4", "*FX 8,4", "*FX 2,1"]) await beeb.type(line);
    const lines = file.split(/\r?\n/).filter((line) => line.length > 0);
    const closing = ["REM ******************************", "REM File Transfer Complete",
      'REM Type SAVE "DFSXFER" to save file', "REM Then RUN to start program",
      "REM ******************************", "*FX 2,0"];
    beeb.line.send(Buffer.from([...lines, ...closing].map((l) => l + "\r").join(""), "latin1"));
    await beeb.run(600, { speed: kTestSpeed, until: () => beeb.line.pending() === 0 });
    await beeb.run(1, { speed: kTestSpeed });
    beeb.startCapture();
    let from = beeb.screen.length;
    await beeb.type("LIST");
    await beeb.waitForScreen("\r>", 60, { from });
    const listed = programLines(beeb.screenText(from));
    const want = programLines(file);
    if (listed.join("\n") !== want.join("\n")) {
      const at = listed.findIndex((l, i) => l !== want[i]);
      fail(`LIST differs from the file at line ${at}: ${JSON.stringify(listed[at])} against ${JSON.stringify(want[at])}`);
    }
    console.log(`LIST: ${listed.length} lines, identical to the file`);
    await beeb.type('SAVE "DFSXFER"');
    from = beeb.screen.length;
    await beeb.type("RUN");
    await beeb.waitForScreen("Waiting", 30, { from });
    expectEqual(await exchange(beeb, "*DISC\r"), kAck + "\n\r", "*DISC to the saved and running program");
    expectEqual(await exchange(beeb, "*INFO DFSXFER\r").then((s) => s.slice(0, 9)), "$.DFSXFER", "it was saved");
  },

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
