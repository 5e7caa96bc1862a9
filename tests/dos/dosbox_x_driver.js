// Runs one case of the DOS tests in DOSBox-X, as the npm package
// "emulators" (js-dos's engine) runs it in node, without a display:
//
//   node dosbox_x_driver.js PACKAGE ROOT PROGRAMS [KEY_AT_KEY_WAIT] [KEY_AT_TOOL]
//
// ROOT holds dosbox.conf and the directories game/ and out/, PROGRAMS the
// DOS programs of the tests; all are copied into the emulator's file
// system (as game/, out/ and programs/, which dosbox.conf mounts). The
// driver waits for out/DONE.TXT, which the configuration's last line
// writes; on the way it presses the keys asked for ("ctrl-c", "ctrl-break",
// "ctrl-2", "y", "f1")
// once out/KEYWAIT.DMP (the key wait) or out/DEUSF.DMP (the sprite tool)
// is there. Then game/ and out/ are copied back into ROOT, files the run
// removed there too. Exit status 0 when the run ended in time; 75, with
// the line "dosbox_x_driver: the engine crashed: " and the error, when the
// engine itself crashed; 1 for anything else.
"use strict";
const fs = require("fs");
const path = require("path");

const [packageDir, root, programs, keyAtKeyWait = "", keyAtTool = ""] = process.argv.slice(2);
const limitMs = 120000;
const pollMs = 50;
const fallbackLookMs = 5000;
const doneMarker = "BALEMIRE-TESTS-DONE";

// js-dos's key codes.
const keyCodes = {
    "ctrl-c": [341, 67], "ctrl-break": [341, 284], "ctrl-2": [341, 50], "y": [89], "f1": [290],
};

function filesOf(hostDir, guestDir) {
    const entries = [];
    for (const name of fs.readdirSync(hostDir)) {
        const full = path.join(hostDir, name);
        if (fs.statSync(full).isFile())
            entries.push({ path: guestDir + "/" + name, contents: new Uint8Array(fs.readFileSync(full)) });
    }
    return entries;
}

function directoryNode(tree, name) {
    return (tree.nodes || []).find((node) => node.name === name && node.nodes !== null);
}

function hasFile(tree, directory, name) {
    const node = directoryNode(tree, directory);
    return node !== undefined && node.nodes.some((entry) => entry.name === name);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function press(ci, key) {
    const codes = keyCodes[key];
    if (codes === undefined) throw new Error("no such key: " + key);
    for (const code of codes) ci.sendKeyEvent(code, true);
    await sleep(100);
    for (const code of codes.slice().reverse()) ci.sendKeyEvent(code, false);
}

async function copyBack(ci, tree, directory) {
    const hostDir = path.join(root, directory);
    const node = directoryNode(tree, directory);
    const names = new Set();
    for (const entry of node ? node.nodes : []) {
        if (entry.nodes !== null) continue;
        names.add(entry.name);
        const contents = await ci.fsReadFile(directory + "/" + entry.name);
        fs.writeFileSync(path.join(hostDir, entry.name), Buffer.from(contents));
    }
    for (const name of fs.readdirSync(hostDir)) {
        const full = path.join(hostDir, name);
        if (!names.has(name) && fs.statSync(full).isFile()) fs.unlinkSync(full);
    }
}

async function main() {
    require(path.join(packageDir, "dist", "emulators.js"));
    const emulators = global.emulators;
    emulators.pathPrefix = path.join(packageDir, "dist") + "/";
    const init = [
        ...filesOf(path.join(root, "game"), "game"),
        ...filesOf(path.join(root, "out"), "out"),
        ...filesOf(programs, "programs").filter((entry) => entry.path.endsWith(".COM")),
        { dosboxConf: fs.readFileSync(path.join(root, "dosbox.conf"), "utf8"), jsdosConf: { version: "8" } },
    ];
    const ci = await emulators.dosboxXNode(init);
    let console_text = "";
    ci.events().onStdout((text) => {
        process.stdout.write(text);
        console_text += text;
    });
    const started = Date.now();
    const pending = [];
    if (keyAtKeyWait) pending.push({ file: "KEYWAIT.DMP", key: keyAtKeyWait });
    if (keyAtTool) pending.push({ file: "DEUSF.DMP", key: keyAtTool });
    // The engine's files are looked at only while a key is still to be
    // pressed: a look while DOS closes or writes files (a program ending)
    // now and then crashes the engine. The end is the batch's last line on
    // the console; a slow look at the files stays as a fallback.
    let tree = await ci.fsTree();
    let lastLook = Date.now();
    while (!console_text.includes(doneMarker) && !hasFile(tree, "out", "DONE.TXT")) {
        if (Date.now() - started > limitMs) {
            console.error("dosbox_x_driver: the run did not end within " + limitMs + " ms");
            process.exit(1);
        }
        const waiting = pending.filter((each) => !each.done);
        for (const each of waiting) {
            if (!hasFile(tree, "out", each.file)) continue;
            each.done = true;
            await press(ci, each.key);
        }
        await sleep(pollMs);
        if (waiting.length > 0 || Date.now() - lastLook > fallbackLookMs) {
            tree = await ci.fsTree();
            lastLook = Date.now();
        }
    }
    tree = await ci.fsTree();
    await copyBack(ci, tree, "game");
    await copyBack(ci, tree, "out");
    console.log("\ndosbox_x_driver: ended after " + (Date.now() - started) + " ms");
    process.exit(0);
}

// The engine's own crash (a WebAssembly runtime error inside it, seen now
// and then on a loaded machine, whatever the DOS programs did) is told apart
// from a run that went wrong, by its status and its line together: the
// caller runs the case again for that alone.
const emulatorCrashed = 75;
function isEngineCrash(error) {
    return typeof WebAssembly !== "undefined" && error instanceof WebAssembly.RuntimeError;
}
// On a line of its own, whatever the emulator's console wrote last.
function fail(error) {
    const text = error && error.stack ? error.stack : String(error);
    if (isEngineCrash(error)) {
        console.error("\ndosbox_x_driver: the engine crashed: " + text);
        process.exit(emulatorCrashed);
    }
    console.error("\ndosbox_x_driver: " + text);
    process.exit(1);
}
process.on("uncaughtException", fail);

main().catch(fail);
