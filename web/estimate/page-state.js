// The state of one estimate page, made once at start and handed to every part
// of the page: the engine client, the program input and its batch, the run
// and scan numbers, the result on screen and the machine step's state. Every
// field has one writer, named below: the page's start (app.js), the intake,
// the run, the sample cards or the machine step. The other parts read it, and
// ask the writer for a change.
//
// Runs and scans are numbered: every action that replaces the input, the
// machine or the controller advances `runSeq`, and an answer that carries an
// older number is dropped without touching the page.

// `lang` is the page language (the document's `lang`, "zh-Hant" when empty).
export function createPageState(lang) {
  return {
    lang,
    // Written by the page's start.
    engine: null, // the engine client, null until it has started
    booting: null, // the engine start, settled once the client exists or failed

    // Written by the intake (intake.js). The program input: exactly one of the
    // two is set while a batch is loaded (desktop files: paths; browser files
    // and samples: the UTF-8 bytes).
    input: { bytes: null, paths: null },
    files: [], // the batch in run order
    fileName: '', // display name of the batch
    multiOp: false, // the batch runs as several operations
    fileMap: null, // where each file lies in the line space (two or more files)
    srcLines: [], // the batch's lines as the source panel holds them
    loadedOriginal: [], // the batch as it was given, before the engine ordered it
    loadedBytes: 0,
    fileMode: null, // the user's choice of mode, null until made
    mainFile: null, // the user's choice of main program, null until made
    mainGiven: null, // the file run first as the main program, as the engine arranged the batch
    repeatedFiles: 0, // files of the batch given again, left out (each file is read once)
    notReadNote: '', // what of the batch was not read (folders, unreadable files), said in its hint
    filesNote: '',
    hintSize: '',
    batchHint: '', // the hint of the loaded batch: name and size, or a sample's name and description

    // Written by the run (run.js).
    running: false, // a run is in flight
    runEntered: false, // a run was asked for and has not finished
    runSeq: 0,
    newestRun: 0, // the number of the newest run started
    settingsDropped: 0, // the run whose answer a machine or controller change dropped
    // Written by the intake.
    scanSeq: 0,
    loadingSeq: 0, // the run number of the file read in progress, 0 when none
    takeSeq: 0, // browser batches being read; only the newest is accepted
    acceptSeq: 0, // batches waiting for the engine's description; only the newest is shown
    // Written by the run.
    lastRun: null, // the result on screen
    viewRun: null, // the result on screen while its 3-D view is still being built
    ranLabel: null, // the machine label of the result on screen
    ranController: null, // the controller name of the result on screen

    // Written by the sample cards (sample-cards.js).
    activeSample: null, // { sample, card } of the sample loaded by its card
    sampleAfterRun: false, // a controller change during a run reloads the active sample once it ends

    // Written by the machine step (machine-step.js), but for `scanned`, which
    // the intake writes.
    machineState: {
      templateList: [],
      templateName: new Map(),
      classList: [],
      loadedMachineToml: null, // the machine file in force (loaded or built by the panel), null under a template
      loadedMachineName: null,
      // The machine under the panel's entries: a file the user loaded (its
      // text and name), else the template of the menus (null).
      fileToml: null,
      fileName: null,
      applied: false, // the engine holds the panel's entries on top of that machine
      machineChosen: false, // set once the user touches the axes or configuration select
      autoShape: null, // name of the template switched to for the current batch
      scanned: null, // the batch's latest Requirements
    },
  };
}

// Whether a batch is loaded.
export const hasInput = (state) => state.input.bytes !== null || state.input.paths !== null;
