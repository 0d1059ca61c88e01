// Validates one .glb or .gltf (with the files it names beside it) with the Khronos glTF
// validator and prints the report as JSON. Exit 0: no errors and no warnings; 1: errors or
// warnings; 2: the validator or the file could not be loaded.
// Usage: node validate_gltf.mjs VALIDATOR_PACKAGE_DIR FILE
import { createRequire } from 'node:module';
import { readFile } from 'node:fs/promises';
import path from 'node:path';

const [modules, file] = process.argv.slice(2);
if (!modules || !file) {
    console.error('usage: node validate_gltf.mjs VALIDATOR_PACKAGE_DIR FILE');
    process.exit(2);
}
let validator;
try {
    validator = createRequire(import.meta.url)(path.resolve(modules));
} catch (error) {
    console.error(`gltf-validator not found in ${modules}: ${error.message}`);
    process.exit(2);
}
try {
    const data = new Uint8Array(await readFile(file));
    const folder = path.dirname(file);
    const report = await validator.validateBytes(data, {
        uri: path.basename(file),
        maxIssues: 0,
        writeTimestamp: false,
        externalResourceFunction: async (uri) =>
            new Uint8Array(await readFile(path.join(folder, decodeURIComponent(uri)))),
    });
    console.log(JSON.stringify(report, null, 1));
    process.exit(report.issues.numErrors === 0 && report.issues.numWarnings === 0 ? 0 : 1);
} catch (error) {
    console.error(`cannot validate ${file}: ${error.message ?? error}`);
    process.exit(2);
}
