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
