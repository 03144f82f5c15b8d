// Parses each model named on the command line with the reference reader and prints what it
// read, one fact a line, in the form the model tests print our reader's results in: numbers
// in decimal, float and index arrays as the hex of their little-endian bytes. A model it
// cannot parse prints "error" and the reason.
'use strict';
const fs = require('fs');
const Model = require('mdx-m3-viewer/dist/cjs/parsers/mdlx/model').default;

const hex = (typed) => Buffer.from(typed.buffer, typed.byteOffset, typed.byteLength).toString('hex');

for (const path of process.argv.slice(2)) {
    console.log(`model ${path}`);
    let m;
    try {
        m = new Model();
        m.load(new Uint8Array(fs.readFileSync(path)).buffer);
    } catch (e) {
        console.log(`error ${e}`);
        continue;
    }
    console.log(`version ${m.version}`);
    console.log(`name ${m.name}`);
    console.log(`extent ${hex(m.extent.min)}${hex(m.extent.max)}`);
    for (const s of m.sequences) console.log(`sequence ${s.name}|${s.interval[0]}|${s.interval[1]}`);
    for (const t of m.textures) console.log(`texture ${t.replaceableId}|${t.path}`);
    m.materials.forEach((mat, i) => {
        for (const l of mat.layers) console.log(`layer ${i} ${l.textureId}`);
    });
    for (const g of m.geosets) {
        console.log(`geoset ${g.materialId} ${hex(g.vertices)} ${hex(g.normals)} ${hex(g.faces)} ` +
                    g.uvSets.map(hex).join(' '));
    }
    const nodes = [].concat(m.bones, m.helpers, m.attachments, m.eventObjects, m.collisionShapes,
                            m.lights, m.particleEmitters, m.particleEmitters2, m.ribbonEmitters);
    console.log(`nodes ${nodes.map((n) => n.objectId).sort((a, b) => a - b).join(',')}`);
    console.log(`pivots ${m.pivotPoints.length}`);
    console.log(`unknown ${m.unknownChunks.map((c) => c.tag).join(',')}`);
}
