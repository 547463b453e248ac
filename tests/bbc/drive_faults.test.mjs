// The emulated controllers' faults, proved with the DFS's own commands before anything of ours
// meets them: a bad sector under *LOAD gives the DFS's "Disk fault" with the controller's code, a
// protected disc refuses *SAVE, a drive that loses writes keeps nothing of one, an empty drive
// leaves the DFS waiting for READY; and on the 1770 machines the same faults give the words their
// own DFSs give on real drives. Run directly with node; exit 77 (skipped) when jsbeeb is not
// installed.
import assert from "node:assert/strict";
import { test } from "node:test";
import { Beeb, jsbeebDir, skipReason } from "./beeb.mjs";
import { kDamageMask, kDamagedByte, kDataCrc, kIdCrc, kNotFound } from "./drive_faults.mjs";
import { catalogueSide, kTrack } from "./fixtures.mjs";

if (!jsbeebDir()) {
  console.log(`SKIP: ${skipReason()}`);
  process.exit(77);
}

// BIG spans track 1 sector 2 to track 2 sector 1.
const kFiles = [{ name: "BIG", start: 12, sectors: 10 }, { name: "SMALL", start: 2, sectors: 1 }];

async function beebWith(side, model) {
  const beeb = await Beeb.create(model);
  beeb.loadDisc(0, side);
  beeb.startCapture();
  return beeb;
}

// Types `command` and returns what the BBC printed until its next prompt.
async function command(beeb, text, seconds = 20) {
  const from = beeb.screen.length;
  await beeb.type(text);
  await beeb.waitForScreen("\r>", seconds, { from: from + text.length });
  return beeb.screenText(from + text.length).replace(/[\r\n]+/g, " ").trim();
}

function memory(beeb, address, length) {
  return Buffer.from(Array.from({ length }, (_, i) => beeb.machine.readbyte(address + i)));
}

test("each kind of sector fault gives the DFS's Disk fault with the controller's code and place", async () => {
  const side = catalogueSide(80, 3, "FAULTS", kFiles);
  const beeb = await beebWith(side);
  for (const [kind, code] of [[kDataCrc, "0E"], [kIdCrc, "0C"], [kNotFound, "18"]]) {
    beeb.faults.clear();
    beeb.faults.add(0, 1, 5, kind);
    const said = await command(beeb, "*LOAD BIG 3000");
    assert.match(said, new RegExp(`Disk fault ${code} at 01/05`), `fault ${code}: ${said}`);
  }
  // Other sectors of the same disc still read.
  assert.equal(await command(beeb, "*LOAD SMALL 3000"), ">");
  assert.deepEqual(memory(beeb, 0x3000, 256), side.subarray(2 * 256, 3 * 256));
});

test("a fault counted out lets the sector read, with the bytes it always had", async () => {
  const side = catalogueSide(80, 5, "MARGINAL", kFiles);
  const beeb = await beebWith(side);
  // The DFS itself tries a sector 11 times before it gives up.
  beeb.faults.add(0, 1, 5, kDataCrc, 11);
  assert.match(await command(beeb, "*LOAD BIG 3000"), /Disk fault 0E at 01\/05/);
  assert.equal(beeb.faults.hits.length, 11);
  // The controller delivered the damaged sector before it saw the CRC fail.
  const delivered = memory(beeb, 0x3000 + 3 * 256, 256);
  const want = Buffer.from(side.subarray(15 * 256, 16 * 256));
  want[kDamagedByte] ^= kDamageMask;
  assert.deepEqual(delivered, want);
  assert.equal(await command(beeb, "*LOAD BIG 3000"), ">");
  assert.deepEqual(memory(beeb, 0x3000, 10 * 256), side.subarray(12 * 256, 22 * 256));
  assert.equal(beeb.faults.hits.length, 11);
});

test("a protected disc refuses *SAVE and is left as it was", async () => {
  const side = catalogueSide(80, 7, "LOCKED", kFiles);
  const beeb = await beebWith(side);
  beeb.faults.setWriteProtected(0, true);
  assert.match(await command(beeb, "*SAVE NEW 3000 3400"), /Disk read only/);
  assert.deepEqual(beeb.discImage(0).subarray(0, 2 * kTrack), side.subarray(0, 2 * kTrack));
  beeb.faults.setWriteProtected(0, false);
  assert.equal(await command(beeb, "*SAVE NEW 3000 3400"), ">");
  assert.match(await command(beeb, "*INFO NEW"), /\$\.NEW/);
});

test("a wiped track has no sectors for the DFS; a drive that loses writes takes *SAVE and keeps nothing", async () => {
  const side = catalogueSide(80, 11, "WORN", kFiles);
  const beeb = await beebWith(side);
  beeb.faults.wipeTrack(0, 1);
  assert.match(await command(beeb, "*LOAD BIG 3000"), /Disk fault 18 at 01\/02/);
  beeb.faults.clear();
  beeb.faults.setWritesLost(0, true);
  assert.equal(await command(beeb, "*SAVE NEW 3000 3400"), ">");
  assert.deepEqual(beeb.discImage(0).subarray(0, side.length), side);
});

test("an empty drive keeps READY low: the DFS waits until a disc goes in", async () => {
  const side = catalogueSide(80, 9, "LATE", kFiles);
  const beeb = await beebWith(side);
  beeb.faults.setEmpty(0);
  const from = beeb.screen.length;
  await beeb.type("*CAT");
  await beeb.run(5);
  assert.ok(!beeb.screenText(from).includes("LATE"), "no catalogue from an empty drive");
  assert.ok(!beeb.screenText(from + 4).includes(">"), "the DFS is still waiting");
  beeb.faults.setEmpty(0, beeb.makeDisc(side));
  await beeb.waitForScreen("LATE", 10, { from });
});

test("on the 1770 Model B and the Master the same faults give their DFSs' own words", async () => {
  for (const model of ["B1770", "Master"]) {
    const side = catalogueSide(80, 13, "WD1770", kFiles);
    const beeb = await beebWith(side, model);
    for (const [kind, said] of [[kDataCrc, "Disc fault 0E at :0 01/05"], [kIdCrc, "Disc fault 0C at :0 01/05"], [kNotFound, "Disc fault 18 at :0 01/05"]]) {
      beeb.faults.clear();
      beeb.faults.add(0, 1, 5, kind);
      assert.match(await command(beeb, "*LOAD BIG 3000", 60), new RegExp(said), `${model}, fault ${kind}`);
    }
    beeb.faults.clear();
    assert.equal(await command(beeb, "*LOAD BIG 3000"), ">");
    assert.deepEqual(memory(beeb, 0x3000, 10 * 256), side.subarray(12 * 256, 22 * 256));
    beeb.faults.setWriteProtected(0, true);
    assert.match(await command(beeb, "*SAVE NEW 3000 3400"), /Disc read only/, model);
    beeb.faults.setWriteProtected(0, false);
    // No disc: no index pulses, and the DFS waits for them until a disc goes in.
    beeb.faults.setEmpty(0);
    const from = beeb.screen.length;
    await beeb.type("*CAT");
    await beeb.run(5);
    assert.ok(!beeb.screenText(from + 4).includes(">"), `${model}: the DFS is still waiting`);
    beeb.faults.setEmpty(0, beeb.makeDisc(side));
    await beeb.waitForScreen("WD1770", 10, { from });
  }
});
