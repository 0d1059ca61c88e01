// Plays one .glb or .gltf with three.js (GLTFLoader + AnimationMixer), as a web viewer does,
// and prints the clip's duration on the first line, then one line per requested time with
// every vertex of every mesh, mesh after mesh (a primitive is a mesh of its own in three.js),
// as three.js morphs it (base + each target's delta times its influence), x y z per vertex. Exit 0: played; 1: the file cannot be played; 2: three.js or
// the file could not be loaded. With --uv, a line after the duration holds every vertex's
// texture coordinate as its material's map samples it (with the texture's transform), u v;
// -9 -9 for a vertex whose material has no map (or that has no coordinates).
// Usage: node play_gltf.mjs THREE_PACKAGE_DIR FILE [--uv] TIME...
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const [threeDir, file, ...rest] = process.argv.slice(2);
const withTexCoords = rest[0] === '--uv';
const times = withTexCoords ? rest.slice(1) : rest;
if (!threeDir || !file) {
    console.error('usage: node play_gltf.mjs THREE_PACKAGE_DIR FILE TIME...');
    process.exit(2);
}
const url = (relative) => pathToFileURL(path.join(path.resolve(threeDir), relative)).href;
let THREE, GLTFLoader, MeshoptDecoder;
try {
    THREE = await import(url('build/three.module.js'));
    ({ GLTFLoader } = await import(url('examples/jsm/loaders/GLTFLoader.js')));
    // three.js's own decoder of EXT_meshopt_compression, as a web viewer sets it.
    ({ MeshoptDecoder } = await import(url('examples/jsm/libs/meshopt_decoder.module.js')));
} catch (error) {
    console.error(`three.js not found in ${threeDir}: ${error.message}`);
    process.exit(2);
}
try {
    const bytes = await readFile(file);
    const data = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
    const folder = pathToFileURL(path.dirname(path.resolve(file)) + '/').href;
    const loader = new GLTFLoader().setMeshoptDecoder(MeshoptDecoder);
    // Node has no image decoder: textures load as empty ones (the positions are the point).
    loader.register(() => ({
        name: 'tarvo_no_images',
        loadTexture: () => Promise.resolve(new THREE.Texture()),
    }));
    const gltf = await loader.parseAsync(data, folder);
    const meshes = [];
    gltf.scene.traverse((object) => {
        if (object.isMesh) meshes.push(object);
    });
    const clip = gltf.animations[0];
    gltf.scene.updateMatrixWorld(true);
    const mixer = new THREE.AnimationMixer(gltf.scene);
    if (clip) {
        // Played once and held: a looping player shows the start again at the very end.
        const action = mixer.clipAction(clip);
        action.setLoop(THREE.LoopOnce, 1);
        action.clampWhenFinished = true;
        action.play();
    }
    const lines = [String(clip ? clip.duration : 0)];
    if (withTexCoords) {
        const texCoords = [];
        for (const mesh of meshes) {
            const uv = mesh.geometry.attributes.uv;
            const map = mesh.material.map;
            for (let i = 0; i < mesh.geometry.attributes.position.count; ++i) {
                if (!map || !uv) {
                    texCoords.push(-9, -9);
                    continue;
                }
                const point = new THREE.Vector2(uv.getX(i), uv.getY(i));
                map.updateMatrix();
                point.applyMatrix3(map.matrix);
                texCoords.push(point.x, point.y);
            }
        }
        lines.push(texCoords.join(' '));
    }
    for (const time of times.map(Number)) {
        mixer.setTime(time);
        const positions = [];
        for (const mesh of meshes) {
            const geometry = mesh.geometry;
            const base = geometry.attributes.position;
            const targets = geometry.morphAttributes.position ?? [];
            if (targets.length > 0 && !geometry.morphTargetsRelative)
                throw new Error('the morph targets are not relative');
            const influences = mesh.morphTargetInfluences ?? [];
            // A quantised file places its mesh through the node's transform.
            const placed = !mesh.matrixWorld.equals(new THREE.Matrix4());
            const point = new THREE.Vector3();
            for (let i = 0; i < base.count; ++i) {
                const value = [0, 1, 2].map((c) => {
                    let v = base.getComponent(i, c);
                    for (let k = 0; k < targets.length; ++k)
                        v += (influences[k] ?? 0) * targets[k].getComponent(i, c);
                    return v;
                });
                if (placed) {
                    point.fromArray(value).applyMatrix4(mesh.matrixWorld);
                    positions.push(point.x, point.y, point.z);
                } else {
                    positions.push(...value);
                }
            }
        }
        lines.push(positions.join(' '));
    }
    console.log(lines.join('\n'));
} catch (error) {
    console.error(`cannot play ${file}: ${error.stack ?? error}`);
    process.exit(1);
}
