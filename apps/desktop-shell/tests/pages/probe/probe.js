// Loaded as a module script by the probe page of the window tests.
window.probeModule = true;
