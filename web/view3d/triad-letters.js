// The axis triad's colours and its letters, each drawn on a small canvas (no
// font or image is fetched), once per page and shared by its views. The
// page's first such canvas has the browser set up a context for it with its
// graphics process and wait for it, up to a few hundred milliseconds on a
// busy machine: the page draws them while it is idle after loading, before
// any program arrives, not while a run's view is built. Kept in memory, they
// are sent to a view's textures without a read back.

export const AXIS_COLORS = [0xff5b4d, 0x3ddc7a, 0x4aa8ff];

let letters = null;
export function drawLetters() {
  letters ??= [0, 1, 2].map((a) => {
    const letter = document.createElement('canvas');
    letter.width = 64;
    letter.height = 64;
    const g2 = letter.getContext('2d', { willReadFrequently: true });
    if (g2) {
      g2.font = 'bold 44px system-ui, sans-serif';
      g2.textAlign = 'center';
      g2.textBaseline = 'middle';
      g2.fillStyle = `#${AXIS_COLORS[a].toString(16).padStart(6, '0')}`;
      g2.fillText('XYZ'[a], 32, 34);
    }
    return letter;
  });
  return letters;
}
