// Disc images for the emulated BBC's drives.
export const kTrack = 2560;

// A disc side whose tracks hold what the packet coding must get right: long runs, runs of the
// escape byte, the escape byte alone, and bytes with no runs at all. With `bigBodies` one track in
// five codes to a body longer than 2815 bytes (runs of three escape bytes), which the far end must
// still accept; the program's receive path refuses those, so sides it receives have none.
export function makeSide(tracks, seed, { bigBodies = false } = {}) {
  const side = Buffer.alloc(tracks * kTrack);
  let x = seed >>> 0 || 1;
  const next = () => ((x = (Math.imul(x, 1103515245) + 12345) >>> 0) >>> 16) & 0xff;
  for (let t = 0; t < tracks; ++t) {
    const base = t * kTrack;
    const run = 4 + (t % 7);
    for (let i = 0; i < kTrack; ++i) {
      let b;
      switch (t % 5) {
        case 0:
          b = t & 0xff;
          break;
        case 1:
          b = next();
          break;
        case 2:
          b = bigBodies ? (i % 4 === 3 ? next() : 27) : i % 16 === 15 ? 27 : next();
          break;
        case 3:
          b = Math.floor(i / run) % 3 === 0 ? 27 : next();
          break;
        default:
          b = (i * seed) & 0xff;
      }
      side[base + i] = b;
    }
  }
  // Catalogue: title, no files, and the side's sector count.
  side.fill(0x20, 0, 8);
  side.write(`SIDE${seed}`.padEnd(8), 0, "latin1");
  side.fill(0, 256, 512);
  side.write("    ", 256, "latin1");
  const sectors = tracks * 10;
  side[256 + 6] = (sectors >> 8) & 3;
  side[256 + 7] = sectors & 0xff;
  return side;
}

export function interleave(side0, side1) {
  const dsd = Buffer.alloc(side0.length * 2);
  for (let t = 0; t < side0.length / kTrack; ++t) {
    side0.copy(dsd, 2 * t * kTrack, t * kTrack, (t + 1) * kTrack);
    side1.copy(dsd, (2 * t + 1) * kTrack, t * kTrack, (t + 1) * kTrack);
  }
  return dsd;
}


// A disc side with a DFS catalogue of `files` ({name, start sector, sectors}, names without the
// "$.") filled with bytes that differ from sector to sector; the rest of the side comes from
// makeSide, so every track is still a test of the packet coding.
export function catalogueSide(tracks, seed, title, files) {
  const side = makeSide(tracks, seed);
  side.fill(0, 0, 512);
  const padded = title.padEnd(12).slice(0, 12);
  side.write(padded.slice(0, 8), 0, "latin1");
  side.write(padded.slice(8), 256, "latin1");
  const sectors = tracks * 10;
  side[256 + 5] = files.length * 8;
  side[256 + 6] = (sectors >> 8) & 3;
  side[256 + 7] = sectors & 0xff;
  // The catalogue lists the file that starts last first.
  const sorted = [...files].sort((a, b) => b.start - a.start);
  sorted.forEach((file, i) => {
    const at = 8 + i * 8;
    side.write(file.name.padEnd(7).slice(0, 7), at, "latin1");
    side[at + 7] = 0x24;  // "$"
    const length = file.sectors * 256;
    const load = 0x1900;
    side.writeUInt16LE(load, 256 + at);
    side.writeUInt16LE(load, 256 + at + 2);
    side.writeUInt16LE(length & 0xffff, 256 + at + 4);
    side[256 + at + 6] = ((file.start >> 8) & 3) | (((length >> 16) & 3) << 4);
    side[256 + at + 7] = file.start & 0xff;
    for (let s = 0; s < file.sectors; ++s) {
      const base = (file.start + s) * 256;
      for (let i = 0; i < 256; ++i) side[base + i] = (i * 7 + s * 13 + file.start) & 0xff;
    }
  });
  return side;
}
