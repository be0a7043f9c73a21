// The frame of the estimate page around its steps and result: the step boxes'
// stored open state, the collapsible sidebar, the pane sizes, the quick-start
// dialog, the toolbar menu, the window's keys and, in a browser, the page's
// own drop: a drop outside the zones is taken as one on them.

import { t } from '../lib/i18n.js';
import { isDesktop } from '../engine/desktop.js';
import { applyPanes, isOpen, makeGrip, prefs, setOpen } from './prefs.js';

const $ = (id) => document.getElementById(id);

// Step boxes keep their open state under stable keys, shared by the language copies.
const STEPS = [['dropbox', 'step:nc'], ['machinebox', 'step:machine'], ['setupbox', 'step:setup'], ['step-params', 'step:params']];

const smooth = () => (matchMedia('(prefers-reduced-motion: reduce)').matches ? 'auto' : 'smooth');

// `parts` are the page's other parts, read when called: `intake` and `samples`.
export function createPageChrome(state, parts) {
  let quickstartOpener = null;

  function wireSteps() {
    for (const [id, key] of STEPS) {
      const box = $(id);
      box.open = isOpen(key, true);
      box.addEventListener('toggle', () => setOpen(key, box.open));
    }
    for (const box of document.querySelectorAll('#colin details.step')) {
      box.querySelector('summary').addEventListener('click', (e) => {
        if (!document.body.classList.contains('sidebar-collapsed')) return;
        e.preventDefault();
        setSidebar(false);
        box.open = true;
        requestAnimationFrame(() => box.scrollIntoView({ block: 'start', behavior: smooth() }));
      });
    }
  }

  function setSidebar(collapsed) {
    document.body.classList.toggle('sidebar-collapsed', collapsed);
    const b = $('tb-sidebar-toggle');
    b.setAttribute('aria-expanded', String(!collapsed));
    const tip = collapsed ? t('展開側邊欄 (Ctrl+B)') : t('收合側邊欄 (Ctrl+B)');
    b.title = tip;
    b.setAttribute('aria-label', tip);
  }

  // Stored pane sizes, the column grip, the sidebar toggle and the toolbar's
  // open button.
  function wireLayout() {
    const workspace = $('workspace');
    applyPanes(workspace, window.innerHeight);
    makeGrip($('colgrip2'), workspace, 'inspect', () => $('inspect').getBoundingClientRect().width || prefs.inspect || 380);
    $('tb-sidebar-toggle').addEventListener('click', () => setSidebar(!document.body.classList.contains('sidebar-collapsed')));
    $('tb-openfile').addEventListener('click', () => $('drop').click());
  }

  // A drop that misses the drop zones never navigates away to the file: files
  // dropped anywhere on the page are taken as a drop on the zone (the quick
  // start, when open, closes first), as the desktop window takes a drop
  // anywhere in it. Text dragged within the page is left alone.
  function wireDropGuard() {
    if (isDesktop) return;
    const inZone = (e) => e.target?.closest?.('#drop, #qs-drop');
    const carriesFiles = (e) => [...(e.dataTransfer?.types ?? [])].includes('Files');
    window.addEventListener('dragover', (e) => { if (!inZone(e)) e.preventDefault(); });
    window.addEventListener('drop', (e) => {
      if (inZone(e)) return;
      e.preventDefault();
      if (!carriesFiles(e)) return;
      closeQuickstart();
      parts.intake.takeDrop(e.dataTransfer);
    });
  }

  function openQuickstart() {
    const backdrop = $('quickstart-backdrop');
    if (!backdrop.hidden) return;
    quickstartOpener = document.activeElement;
    backdrop.hidden = false;
    $('qs-close-btn').focus();
  }

  function closeQuickstart() {
    const backdrop = $('quickstart-backdrop');
    if (backdrop.hidden) return;
    backdrop.hidden = true;
    const back = quickstartOpener;
    quickstartOpener = null;
    // Opened at load, nothing had the focus: it goes to the drop zone.
    if (back && back !== document.body && document.contains(back)) back.focus();
    else $('drop').focus();
  }

  function wireQuickstart() {
    const backdrop = $('quickstart-backdrop');
    $('tb-quickstart').addEventListener('click', openQuickstart);
    $('bay-quickstart-btn').addEventListener('click', openQuickstart);
    $('qs-close-btn').addEventListener('click', closeQuickstart);
    $('qs-enter-btn').addEventListener('click', closeQuickstart);
    backdrop.addEventListener('click', (e) => { if (e.target === backdrop) closeQuickstart(); });
    backdrop.addEventListener('keydown', (e) => {
      if (e.key !== 'Tab') return;
      const focusable = [...$('quickstart-modal').querySelectorAll('button, [tabindex="0"], a[href]')]
        .filter((el) => !el.disabled && !el.hidden && el.offsetParent !== null);
      if (focusable.length === 0) return;
      const first = focusable[0];
      const last = focusable[focusable.length - 1];
      if (e.shiftKey && document.activeElement === first) {
        e.preventDefault();
        last.focus();
      } else if (!e.shiftKey && document.activeElement === last) {
        e.preventDefault();
        first.focus();
      }
    });

    const qsDrop = $('qs-drop');
    qsDrop.addEventListener('click', () => {
      closeQuickstart();
      $('drop').click();
    });
    qsDrop.addEventListener('keydown', (e) => {
      if (e.target !== qsDrop || (e.key !== 'Enter' && e.key !== ' ')) return;
      e.preventDefault();
      qsDrop.click();
    });
    qsDrop.addEventListener('dragover', (e) => { e.preventDefault(); qsDrop.classList.add('over'); });
    qsDrop.addEventListener('dragleave', () => qsDrop.classList.remove('over'));
    qsDrop.addEventListener('drop', (e) => {
      e.preventDefault();
      qsDrop.classList.remove('over');
      closeQuickstart();
      if (!isDesktop) parts.intake.takeDrop(e.dataTransfer);
    });
  }

  function setMenu(open) {
    $('tb-menu').hidden = !open;
    $('tb-menu-btn').setAttribute('aria-expanded', String(open));
  }

  function wireMenu() {
    const menuButton = $('tb-menu-btn');
    const menu = $('tb-menu');
    menuButton.addEventListener('click', () => setMenu(menu.hidden));
    document.addEventListener('click', (e) => {
      if (!menu.hidden && !menu.contains(e.target) && !menuButton.contains(e.target)) setMenu(false);
    });
  }

  // Escape closes the dialog and the menu, Ctrl+B folds the sidebar, Ctrl+Enter
  // and F5 run while the run button is usable.
  function wireKeys() {
    window.addEventListener('keydown', (e) => {
      if (typeof e.key !== 'string') return;
      if (e.key === 'Escape') {
        closeQuickstart();
        setMenu(false);
        return;
      }
      if (e.ctrlKey && e.key.toLowerCase() === 'b') {
        e.preventDefault();
        setSidebar(!document.body.classList.contains('sidebar-collapsed'));
        return;
      }
      if ((e.ctrlKey && e.key === 'Enter') || e.key === 'F5') {
        if ($('run').disabled || state.running) return;
        e.preventDefault();
        $('run').click();
      }
    });
  }

  return {
    wireSteps, setSidebar, wireLayout, wireDropGuard, openQuickstart, closeQuickstart, wireQuickstart, wireMenu, wireKeys,
  };
}
