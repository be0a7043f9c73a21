// Holds fileChoice: the user's choice of how a batch of program files runs.
//
// How the user wants a batch of several program files run: as one program
// (a main program with its subprogram files, `mode` 'main', the picked file
// first) or file by file as separate operations ('ops'). Nothing chosen
// leaves both to the engine, which reads the files' program ends in the
// controller's syntax and orders and numbers the files for the run.

export function fileChoice(mode, main) {
  return {
    mode: mode === 'main' || mode === 'ops' ? mode : null,
    main: Number.isInteger(main) && main >= 0 ? main : null,
  };
}

// The files of a batch with every one given again left out, and how many
// were: on the desktop the back end marks a path that reaches a file named
// before (`sameAs`, however the path is spelt); in a browser, where a file
// has no path, a file is given again when its name, size and text are those
// of one before it (`sizes` are the files' sizes in bytes, in order).
export function keepOnce(files, sizes = []) {
  const kept = [];
  const keptSizes = [];
  files.forEach((f, i) => {
    if (Number.isInteger(f?.sameAs)) return;
    const size = sizes[i];
    const again = typeof f?.path !== 'string' && kept.some((k, j) => typeof k?.path !== 'string'
      && k?.name === f?.name && keptSizes[j] === size && k?.text === f?.text);
    if (again) return;
    kept.push(f);
    keptSizes.push(size);
  });
  return { files: kept, repeated: files.length - kept.length };
}
